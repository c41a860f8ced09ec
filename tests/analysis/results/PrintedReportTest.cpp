// The printed report: the combined document printed to PDF with the page header
// and footer, read back with pdftotext.
#include "analysis/results/PageDecoration.h"
#include "analysis/results/ReportFill.h"
#include "analysis/richtext/RichPrinter.h"

#include "PrintSupport.h"
#include "RecordingSections.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Called first by each test that paints, since drawing text with QPainter needs a running
// application object; the footer line test formats strings and does without it.
void app()
{
    testsupport::ensureApplication();
}

// Fills the struct by position: title, name caption, display name, date caption, date. Swapping
// two of the strings still compiles, so the order here must follow the declaration of
// PageDecorationTexts.
PageDecorationTexts englishTexts(QDate date)
{
    return {QStringLiteral("Quello Tarsel"), QStringLiteral("Display Name:"), QStringLiteral("Studio 27"),
            QStringLiteral("Date:"), date};
}

TEST(PageFooterLine, NamesAndDateWithoutLeadingZeros)
{
    struct Case {
        QDate date;
        const char* name;
        const char* line;
    };
    // The date is written year-month-day without padding, so 7 March 2024 becomes 2024-3-7 and not
    // 2024-03-07. An empty name leaves the space after its caption in place, so the gap before the
    // date caption is one space wider in the second case.
    const Case cases[] = {
        {QDate(2024, 3, 7), "Studio 27", "Display Name: Studio 27            Date: 2024-3-7"},
        {QDate(2026, 12, 15), "", "Display Name:             Date: 2026-12-15"},
    };
    for (const Case& c : cases) {
        PageDecorationTexts texts = englishTexts(c.date);
        texts.displayName = QString::fromLatin1(c.name);
        EXPECT_EQ(PageFooterLine(texts), QString::fromLatin1(c.line));
    }
}

TEST(PrintedReport, EveryPageCarriesHeaderAndFooterWithItsNumber)
{
    app();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ReportContent content;
    RecordingSections sections(content);
    // The fill calls the recording builders, and both write into the same content. The recorded
    // call text thus becomes the body of each printed page and can be searched for in the PDF.
    ReportFill fill(content, sections);
    // Gamut, one tone set and the rating: three builder calls, three pages.
    const QByteArray xml = "<r><Version>2</Version><DisplayName>Studio 27</DisplayName>"
                           "<gamut><white>1;1;1</white></gamut><tone><set><lum>1;1;1</lum></set></tone></r>";
    fill.FillAll(quello::ParseBoundedXml(xml).root, FillFlags::all());

    const QString path = folder.filePath("report.pdf");
    QImage logo(300, 90, QImage::Format_RGB32);
    logo.fill(Qt::white);
    int pages = 0;
    {
        // The writer has its own block so that it is destroyed, and the PDF finished on disk,
        // before the file is read back below.
        QPdfWriter writer(path);
        writer.setResolution(300);
        pages = richtext::printDocument(content.combined(), writer, -1, -1,
                                        [&](QPainter& painter, const richtext::PageDrawnEvent& page) {
                                            // Runs once for each page drawn and paints the
                                            // decoration with the same painter as the body.
                                            DrawPageDecoration(painter, page, englishTexts(QDate(2024, 3, 7)), logo);
                                        });
    }
    EXPECT_EQ(pages, 3);

    // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the last
    // page, which SkipEmptyParts drops.
    const QStringList pageTexts = printtest::pdfText(path).split(QChar('\f'), Qt::SkipEmptyParts);
    // Fatal on purpose: the loop below indexes three entries.
    ASSERT_GE(pageTexts.size(), 3);
    // The bodies stand in the order of the builder calls for a version 2 document, so entry i
    // belongs to page i + 1.
    const char* bodies[] = {"FillGamut", "FillTone", "FillMonitorRating"};
    for (int i = 0; i < 3; ++i) {
        const QString& text = pageTexts[i];
        EXPECT_TRUE(text.contains("Quello Tarsel")) << i;
        EXPECT_TRUE(text.contains(QStringLiteral("p. %1").arg(i + 1))) << text.toStdString();
        EXPECT_TRUE(text.contains("Display Name: Studio 27")) << text.toStdString();
        EXPECT_TRUE(text.contains("Date: 2024-3-7")) << text.toStdString();
        EXPECT_TRUE(text.contains(bodies[i])) << text.toStdString();
        // The title stands above the body, the footer below it.
        EXPECT_LT(text.indexOf("Quello Tarsel"), text.indexOf(bodies[i]));
        EXPECT_GT(text.indexOf("Date:"), text.indexOf(bodies[i]));
    }
}

TEST(PrintedReport, LogoAndRulesStandAtTheMargins)
{
    app();
    struct Case {
        double scale;
        int margin;  // trunc(10 * s)
        QRect logo;  // for a 40 x 20 logo, relative to the right edge: left is W - (lw + m)
    };
    // At 300/72 = 4.1667 the 40 x 20 logo is shown at half size times the scale: trunc(83.3) = 83
    // by trunc(41.7) = 41. Its left edge is 83 + 41 = 124 pixels from the right side, and its top
    // is the margin less 10, here 31.
    const Case cases[] = {{1.0, 10, QRect(-30, 0, 20, 10)}, {300 / 72.0, 41, QRect(-124, 31, 83, 41)}};
    for (const Case& c : cases) {
        const QSize size(static_cast<int>(8.5 * 72 * c.scale), static_cast<int>(11 * 72 * c.scale));
        QImage surface(size, QImage::Format_RGB32);
        surface.fill(Qt::white);
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::black);
        {
            // The painter must end before the pixels are read, hence the block.
            QPainter painter(&surface);
            DrawPageDecoration(painter, richtext::PageDrawnEvent{2, true, c.scale, size},
                               englishTexts(QDate(2024, 3, 7)), logo);
        }
        const int W = size.width();
        const int H = size.height();
        auto black = [&](int x, int y) { return qGray(surface.pixel(x, y)) < 128; };
        const QRect logoRect = c.logo.translated(W, 0);
        EXPECT_TRUE(black(logoRect.left(), logoRect.top())) << c.scale;
        // QRect::right() and bottom() are the last pixels inside the rectangle, so the + 1 probes
        // below touch the first ones outside it.
        EXPECT_TRUE(black(logoRect.right(), logoRect.bottom())) << c.scale;
        EXPECT_FALSE(black(logoRect.right() + 1, logoRect.top())) << c.scale;
        EXPECT_FALSE(black(logoRect.left(), logoRect.bottom() + 1)) << c.scale;
        // At scale 1 the logo starts in row 0, and there is no row above it to probe.
        if (logoRect.top() > 0) {
            EXPECT_FALSE(black(logoRect.left(), logoRect.top() - 1)) << c.scale;
        }

        // The two rules: the only rows that are black from m to W - m.
        std::vector<int> rules;
        for (int y = 0; y < H; ++y) {
            int first = -1, last = -1, count = 0;
            for (int x = 0; x < W; ++x)
                if (black(x, y)) {
                    if (first < 0)
                        first = x;
                    last = x;
                    ++count;
                }
            // At scale 1 a row needs 612 - 20 - 2 = 590 black pixels to count as a rule; the two
            // spare pixels allow for rounding at the ends. Rows of text or logo fall far short of
            // that.
            if (count >= W - 2 * c.margin - 2) {
                EXPECT_NEAR(first, c.margin, 1) << c.scale << " row " << y;
                EXPECT_NEAR(last, W - c.margin, 1) << c.scale << " row " << y;
                // A rule can be several rows thick. Rows up to 3 below the first row of the last
                // rule found are taken as the same rule.
                if (rules.empty() || y > rules.back() + 3)
                    rules.push_back(y);
            }
        }
        ASSERT_EQ(rules.size(), 2u) << c.scale;
        EXPECT_GT(rules[0], 2 * c.margin) << "the header rule stands below the title's baseline";
        EXPECT_LT(rules[1], H - c.margin - 10) << "the footer rule stands above the footer line";
    }
}

TEST(PrintedReport, NothingIsDrawnOnScreen)
{
    app();
    QImage surface(200, 200, QImage::Format_RGB32);
    surface.fill(Qt::white);
    // QImage shares its pixels until one copy is written to, so this stays white whatever is
    // painted on the surface.
    const QImage before = surface;
    QPainter painter(&surface);
    // The second field is false here and true in the test above; with false, the decoration must
    // leave all pixels untouched.
    DrawPageDecoration(painter, richtext::PageDrawnEvent{0, false, 1.0, surface.size()},
                       englishTexts(QDate(2024, 3, 7)), QImage());
    painter.end();
    EXPECT_EQ(surface, before);
}

} // namespace
