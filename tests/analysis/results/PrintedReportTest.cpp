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

void app()
{
    testsupport::ensureApplication();
}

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
        QPdfWriter writer(path);
        writer.setResolution(300);
        pages = richtext::printDocument(content.combined(), writer, -1, -1,
                                        [&](QPainter& painter, const richtext::PageDrawnEvent& page) {
                                            DrawPageDecoration(painter, page, englishTexts(QDate(2024, 3, 7)), logo);
                                        });
    }
    EXPECT_EQ(pages, 3);

    const QStringList pageTexts = printtest::pdfText(path).split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pageTexts.size(), 3);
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

TEST(PrintedReport, NothingIsDrawnOnScreen)
{
    app();
    QImage surface(200, 200, QImage::Format_RGB32);
    surface.fill(Qt::white);
    const QImage before = surface;
    QPainter painter(&surface);
    DrawPageDecoration(painter, richtext::PageDrawnEvent{0, false, 1.0, surface.size()},
                       englishTexts(QDate(2024, 3, 7)), QImage());
    painter.end();
    EXPECT_EQ(surface, before);
}

} // namespace
