#include "analysis/charts/NumberFormat.h"
#include "tests/support/SessionLocale.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using charts::FigureSeparator;
using charts::FormatNumber;
using charts::FormatScaleValue;
using charts::LeadingZerosAsBlanks;

namespace {

// The report's numbers in an English, a German, a Turkish, an Arabic and a Persian
// session: the same figures, with the separators of the user's language. The C library follows the
// session too, as it does in the program once the toolkit has started.
struct Session {
    const char* locale;
    char16_t decimal;
    char16_t group;
};

class NumberFormat : public ::testing::TestWithParam<Session> {
protected:
    void SetUp() override
    {
        mSession = std::make_unique<testsupport::SessionLocale>(GetParam().locale);
        ASSERT_EQ(mSession->failure(), "");
    }
    void TearDown() override { mSession.reset(); }
    // An English expectation in the session's language: "." its decimal mark, ","
    // its thousands separator.
    static QString Localized(const char* english)
    {
        QString text = QString::fromUtf8(english);
        for (QChar& c : text) {
            if (c == u'.')
                c = QChar(GetParam().decimal);
            else if (c == u',')
                c = QChar(GetParam().group);
        }
        return text;
    }

private:
    std::unique_ptr<testsupport::SessionLocale> mSession;
};

INSTANTIATE_TEST_SUITE_P(Sessions, NumberFormat,
                         ::testing::Values(Session{"C", u'.', u','}, Session{"de_DE.UTF-8", u',', u'.'},
                                           Session{"tr_TR.UTF-8", u',', u'.'},
                                           // The digits 0 to 9 with the Arabic marks (U+066B, U+066C).
                                           Session{"ar_EG.UTF-8", u'\u066B', u'\u066C'},
                                           Session{"fa_IR.UTF-8", u'\u066B', u'\u066C'}),
                         [](const ::testing::TestParamInfo<Session>& info) {
                             return std::string(info.param.locale) == "C"
                                        ? std::string("English")
                                        : std::string(info.param.locale).substr(0, 2);
                         });

} // namespace

TEST_P(NumberFormat, PatternsOfTheReport)
{
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {251.26, "#0.0", "251.3"},       {0.2349, "#0.00", "0.23"},      {0.00005, "#0.00", "0.00"},
        {1250, "#0", "1250"},            {923.08, "#0", "923"},          {0.5, "#.0", ".5"},
        {0, "#.0", ".0"},                {12.34, "#.0", "12.3"},         {0.31271, "#0.000", "0.313"},
        {3.5, "0.0", "3.5"},             {4, "0.0", "4.0"},              {7, "000", "007"},
        {1234, "000", "1234"},           {12.34, "000.00", "012.34"},    {101.5, "000.00", "101.50"},
        {0.5, "000.00", "000.50"},       {-2.25, "000.00", "-002.25"},   {1.5, "+00.00", "+01.50"},
        {-3.4, "+00.00", "-03.40"},      {-12.5, "+00.00", "-12.50"},    {0.04, "+00.00", "+00.04"},
        {0.12, "-#0%", "12%"},           {-0.05, "-#0%", "-5%"},         {0.0, "-#0%", "0%"},
        {2.25, "-#0.0", "2.3"},          {-2.25, "-#0.0", "-2.3"},       {1234567, "#,##0", "1,234,567"},
        // Rounding: an exact half goes away from zero, decided on the exact binary value.
        {2.5, "#0", "3"},                {-2.5, "#0", "-3"},             {0.125, "0.00", "0.13"},
        {1.005, "0.00", "1.00"}, // 1.005 is stored below the half
        {9.96, "#0.0", "10.0"},          {99.995, "+00.00", "+100.00"},
        // A value that rounds to zero has no sign.
        {-0.001, "#0.00", "0.00"},       {-0.004, "+00.00", "+00.00"},
        // Non-finite values are the dash alone, whatever the pattern (no "%", no sign).
        {std::numeric_limits<double>::quiet_NaN(), "#0.0", "\u2014"},
        {std::numeric_limits<double>::quiet_NaN(), "000.00", "\u2014"},
        {std::numeric_limits<double>::infinity(), "+00.00", "\u2014"},
        {-std::numeric_limits<double>::infinity(), "-#0%", "\u2014"},
        // Figures of a virtual-world report: the gamma line, a brightness setting
        // and a rating, whole numbers among them.
        {2.194745328964265, "#0.0", "2.2"},       {0.0014903044517538808, "#0.00", "0.00"},
        {25, "#0.#", "25"},                       {37.5, "#0.#", "37.5"},
        {16.0009, "#0.0", "16.0"},                {5, "0.0", "5.0"},
        // The widest a double is written: all its integer digits.
        {1e300, "#0", "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, QString::fromLatin1(c.pattern)), Localized(c.expected))
            << c.value << " with " << c.pattern;
}

TEST_P(NumberFormat, LeadingZerosBecomeBlanksUpToThePoint)
{
    struct Case {
        const char* formatted;
        const char* expected;
    };
    const Case cases[] = {
        {"012.34", " 12.34"}, {"101.50", "101.50"},  {"000.50", "   .50"}, {"002.25", "  2.25"},
        {"-002.25", "  -2.25"}, {"000", "  0"},      {"\u2014", "\u2014"}, {"", ""},
        {"000.00", "   .00"}, {"-000.35", "   -.35"}, {"100.05", "100.05"}, {"010.00", " 10.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeadingZerosAsBlanks(Localized(c.formatted)), Localized(c.expected)) << c.formatted;
    // As the report uses it.
    EXPECT_EQ(LeadingZerosAsBlanks(FormatNumber(0.5, QStringLiteral("000.00"))), Localized("   .50"));
}

TEST_P(NumberFormat, ChartScalesWriteTheShortestFigure)
{
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0"},       {0.5, "0.5"},      {1, "1"},         {1.5, "1.5"},       {10, "10"},
        {6500, "6500"}, {-2.5, "-2.5"},    {0.1 + 0.2, "0.3"}, {6499.75, "6499.75"}, {1e-3, "0.001"},
        // Ten significant digits: the float noise of a step sum is not shown.
        {0.30000000000000004, "0.3"},      {123456.7891, "123456.7891"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScaleValue(c.value), QString::fromUtf8(c.expected).replace(u'.', QChar(GetParam().decimal)))
            << c.value;
}

TEST_P(NumberFormat, FiguresOfAListAreKeptApartFromTheirDecimals)
{
    // English keeps its lists as written; where the decimal mark is not "." the
    // figures are set apart with "; ".
    const bool point = GetParam().decimal == u'.';
    EXPECT_EQ(FigureSeparator(QStringLiteral(",")), point ? QStringLiteral(",") : QStringLiteral("; "));
    EXPECT_EQ(FigureSeparator(QStringLiteral(", ")), point ? QStringLiteral(", ") : QStringLiteral("; "));
    const QString pair = FormatNumber(0.31271, QStringLiteral("#0.000")) + FigureSeparator(QStringLiteral(","))
                         + FormatNumber(0.32903, QStringLiteral("#0.000"));
    EXPECT_EQ(pair, point ? QStringLiteral("0.313,0.329") : Localized("0.313") + QStringLiteral("; ") + Localized("0.329"));
    // Each figure reads alone: split at the separator, two figures with one mark each.
    const QStringList figures = pair.split(FigureSeparator(QStringLiteral(",")));
    ASSERT_EQ(figures.size(), 2);
    for (const QString& figure : figures)
        EXPECT_EQ(figure.count(QChar(GetParam().decimal)), 1) << figure.toStdString();
}
