// The report's figures in the user's language, tables and charts alike: the
// English figures with the language's decimal mark, and the figures of a list kept
// apart where that mark is not "." ("6500 (0,313; 0,329)" in German, never
// "6500 (0,313,0,329)"). The charts' scales, point values and legends are drawn
// with the same marks as the tables beside them.
#include "tests/analysis/sections/SectionsHarness.h"
#include "tests/support/SessionLocale.h"

#include "analysis/charts/LabelTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace sectiontest;

namespace {

struct Session {
    const char* locale;
    const char* name;
    char16_t point;         // the language's decimal mark
    const char* whitePoint; // the White Point cell of a D65 white
    const char* labCell;    // the colour uniformity cell of the D65 area
};

const Session kSessions[] = {
    {"C", "English", u'.', "6500 (0.313,0.329)", "100.00,    .00,    .00"},
    {"de_DE.UTF-8", "German", u',', "6500 (0,313; 0,329)", "100,00;    ,00;    ,00"},
    {"tr_TR.UTF-8", "Turkish", u',', "6500 (0,313; 0,329)", "100,00;    ,00;    ,00"},
    // The digits 0 to 9 with the Arabic decimal mark (U+066B), as the utility
    // writes them too.
    {"ar_EG.UTF-8", "Arabic", u'\u066B', "6500 (0\u066B313; 0\u066B329)", "100\u066B00;    \u066B00;    \u066B00"},
    {"fa_IR.UTF-8", "Persian", u'\u066B', "6500 (0\u066B313; 0\u066B329)", "100\u066B00;    \u066B00;    \u066B00"},
};

class SessionFigures : public ::testing::TestWithParam<Session> {
protected:
    void SetUp() override
    {
        mSession = std::make_unique<testsupport::SessionLocale>(GetParam().locale);
        ASSERT_EQ(mSession->failure(), "");
    }
    void TearDown() override { mSession.reset(); }

    // An English figure with the session's decimal mark.
    static QString InSession(const char* english)
    {
        return QString::fromLatin1(english).replace(u'.', QChar(GetParam().point));
    }

private:
    std::unique_ptr<testsupport::SessionLocale> mSession;
};

INSTANTIATE_TEST_SUITE_P(Sessions, SessionFigures, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

// A white of luminance y at D65's chromaticity.
XYZColor d65White(double y)
{
    return {0.31271 * y / 0.32903, y, (1 - 0.31271 - 0.32903) * y / 0.32903};
}

std::vector<XYZColor> ramp(double gamma, int n = 9, double black = 0.2)
{
    std::vector<XYZColor> steps;
    for (int i = 0; i < n; ++i) {
        const double y = black + 100 * std::pow(static_cast<double>(i) / (n - 1), gamma);
        steps.push_back({0.95047 * y, y, 1.08883 * y});
    }
    return steps;
}

// Nine areas: the middle one D65's white, the others leaning red.
std::vector<XYZColor> uniformityCells()
{
    std::vector<XYZColor> cells(9, XYZColor{110, 100, 90});
    cells[4] = {95.0166, 100, 108.7654};
    return cells;
}

// The texts a chart measures are the texts it draws: every label, value, legend
// and title, while the sections run.
class DrawnTexts {
public:
    DrawnTexts()
    {
        charts::SetTextMeasure([this](const QString&, double, const QString& text) {
            texts << text;
            return QSizeF(6.0 * text.size(), 14.0);
        });
    }
    ~DrawnTexts() { charts::SetTextMeasure({}); }
    DrawnTexts(const DrawnTexts&) = delete;
    DrawnTexts& operator=(const DrawnTexts&) = delete;
    QStringList texts;
};

} // namespace

TEST_P(SessionFigures, TheFiguresOfAListReadApart)
{
    const Session& s = GetParam();
    Harness h;
    h.builders().FillContrast({{0.2, 0.2, 0.2}}, {d65White(250)});
    const std::vector<QStringList>& rows = h.chart(QStringLiteral("contrast")).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][4], QString::fromUtf8(s.whitePoint));
    EXPECT_EQ(rows[1][1], InSession("250.0")) << "the brightness beside it, with the same decimal mark";

    h.builders().FillOSD({QStringLiteral("Standard")}, {{0.2, 0.2, 0.2}}, {d65White(250)});
    const std::vector<QStringList>& presets = h.chart(QStringLiteral("osd")).rows;
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[1][4], QString::fromUtf8(s.whitePoint));

    h.builders().FillUniformity(QStringLiteral("Uniformity for Brightness 100%"), uniformityCells(), true);
    const std::vector<QStringList>& cells = h.chart(QStringLiteral("uniformityTable")).rows;
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[5][1], QString::fromUtf8(s.labCell));
    // Every L*, a*, b* cell as wide as the English one: the column stays aligned.
    for (std::size_t r = 1; r < cells.size(); ++r)
        EXPECT_EQ(cells[r][1].size(), QString::fromLatin1(kSessions[0].labCell).size()) << cells[r][1].toStdString();
}

TEST_P(SessionFigures, ChartsDrawTheirFiguresAsTheTablesWriteThem)
{
    const QChar point(GetParam().point);
    Harness h;
    DrawnTexts drawn;
    h.builders().FillTone(ramp(2.2), QStringLiteral("Standard"), 2.2);
    h.builders().FillUniformity(QStringLiteral("Uniformity for Brightness 100%"), uniformityCells(), true);
    h.builders().FillUniformity(QStringLiteral("Uniformity for Brightness 100%"), uniformityCells(), false);
    const std::string all = drawn.texts.join(u'|').toStdString();

    // The reference curves' legends, and the colour pass's scale in steps of 0.5.
    for (const char* english : {"Gamma 1.8", "Gamma 2.2", "0.5", "1.5", "9.5"})
        EXPECT_TRUE(drawn.texts.contains(InSession(english))) << "no chart drew " << english << "; drawn: " << all;
    // No figure is drawn with a decimal mark other than the language's.
    for (const QString& text : drawn.texts) {
        for (const QChar other : {QChar(u'.'), QChar(u','), QChar(0x066B)}) {
            if (other == point)
                continue;
            for (int i = 1; i + 1 < text.size(); ++i)
                EXPECT_FALSE(text[i] == other && text[i - 1].isDigit() && text[i + 1].isDigit())
                    << "\"" << text.toStdString() << "\" is drawn with a decimal mark not the language's";
        }
    }
    // The section's gamma line, written beside the chart, with the same mark.
    EXPECT_TRUE(h.section(ReportSection::Tone).join(u'\n').contains(InSession("Gamma: 2.2 (0.00)")))
        << h.section(ReportSection::Tone).join(u'\n').toStdString();
}
