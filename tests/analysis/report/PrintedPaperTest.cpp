// The printed report of a complete run on the paper of the page setup: the PDF's
// page is the paper chosen in Page Setup, nothing is printed within a printer's
// unprintable strip, and every chart and table lies whole between the margins,
// read back from the PDF (pdfinfo, pdftoppm, pdftohtml), not from the program's
// page layout. The RTF
// export shows the same pictures no wider than its page's printable width.
#include "analysis/report/ReportDefaults.h"
#include "analysis/report/ReportScreenshots.h"
#include "analysis/report/wndReport.h"
#include "analysis/shell/App.h"

#include "analysis/measure/TarselResultsDocument.h"

#include "tests/analysis/results/PrintSupport.h"
#include "tests/analysis/sections/GrayRampPixels.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>

using testsupport::WindowDriver;

namespace {

constexpr double kMarginPoints = 0.8 * 72; // the combined document's margins

// A PDF file standing in for the printer, whose own paper is `paper` until the
// print sets it.
class PdfPrinterJob : public PrintJob {
public:
    PdfPrinterJob(const QString& path, QPageSize::PageSizeId paper) : mWriter(path)
    {
        mWriter.setResolution(300);
        mWriter.setPageSize(QPageSize(paper));
    }
    QPagedPaintDevice& device() override { return mWriter; }

private:
    QPdfWriter mWriter;
};

// The program's own page-setup step (the application's page setup, whose dialog
// the test answers); the printer is a PDF file, the RTF goes to the folder.
class PdfDialogs : public ReportDialogs {
public:
    PdfDialogs(QString folder, QPageSize::PageSizeId printerPaper)
        : mQt(MakeQtReportDialogs()), mFolder(std::move(folder)), mPrinterPaper(printerPaper)
    {
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QString&,
                                          const QString& extension) override
    {
        if (extension == "xml")
            return std::nullopt;
        return mFolder + "/report.rtf";
    }
    bool confirmReplace(const QString&) override { return true; }
    void showMessage(const QString& text) override { ADD_FAILURE() << text.toStdString(); }
    bool pageSetup() override { return mQt->pageSetup(); }
    std::unique_ptr<PrintJob> printerDialog() override
    {
        return std::make_unique<PdfPrinterJob>(mFolder + "/report.pdf", mPrinterPaper);
    }

private:
    std::unique_ptr<ReportDialogs> mQt;
    QString mFolder;
    QPageSize::PageSizeId mPrinterPaper;
};

struct Paper {
    const char* name;
    QPageSize::PageSizeId chosen;  // in Page Setup
    QPageSize::PageSizeId printer; // the printer's own paper before the print
    const char* pdfinfoName;
    double marginMm = 0; // all four margins in Page Setup; 0 leaves them as they are
};

// One paper per test, so that each stays well inside the time a test may take.
void printOnPaper(const Paper& c)
{
    const std::string root = testsupport::enterPrivateWorld("printed-paper");
    testsupport::ensureApplication();
    {
        SCOPED_TRACE(c.name);
        App::ResetForTests();
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.path();

        // File > Page Setup...: the user picks the paper and confirms.
        int pageSetups = 0;
        App::pageSetupDialog = [&](QPageLayout& layout) {
            ++pageSetups;
            layout.setPageSize(QPageSize(c.chosen));
            if (c.marginMm > 0) {
                layout.setUnits(QPageLayout::Millimeter);
                layout.setMargins(QMarginsF(c.marginMm, c.marginMm, c.marginMm, c.marginMm));
            }
            return true;
        };
        App::_FilePageSetup_Action();

        wndReport::Services services = DefaultReportServices();
        services.dialogs = [path, c] { return std::make_unique<PdfDialogs>(path, c.printer); };
        services.today = [] { return QDate(2026, 12, 15); };
        wndReport::SetServices(services);
        wndReport& report = wndReport::instance();
        report.show();
        report.SaveAndShowReport(SampleRunDocument(), QStringLiteral("Studio Display 27"));
        for (int i = 0; i < 7; ++i)
            ASSERT_NE(report.mMonitorRating()[i], -1) << "a complete run rates section " << i;

        // Print, as the user presses it; the page setup is shown again and kept.
        WindowDriver::find("wndReport").press("Print");
        EXPECT_EQ(pageSetups, 2) << "Print shows the page setup once more";
        ASSERT_TRUE(QFileInfo::exists(path + "/report.pdf"));

        // The paper is the one chosen, on every page.
        const QString info = printtest::toolOutput("pdfinfo", {"-f", "1", "-l", "99", "report.pdf"}, path);
        const QStringList sizes = info.split('\n').filter(QRegularExpression("^Page +\\d+ size:"));
        ASSERT_FALSE(sizes.isEmpty()) << info.toStdString();
        for (const QString& line : sizes)
            EXPECT_TRUE(line.contains(QLatin1String(c.pdfinfoName))) << line.toStdString();

        // The pages as printed, read back from the PDF: its pixels, and the boxes
        // its pictures are drawn into.
        QString why;
        const std::optional<programtest::PrintedDocument> printed =
            programtest::ReadPrintedDocument(path + "/report.pdf", &why);
        ASSERT_TRUE(printed) << why.toStdString();
        ASSERT_GE(printed->pages.size(), 8u) << "a page for each of the report's sections";
        const QSizeF paper = QPageSize(c.chosen).size(QPageSize::Point);
        // Page Setup's margins, or a printer's unprintable strip where they are smaller.
        const double edge = std::max(programtest::kUnprintablePoints, c.marginMm * 72 / 25.4);
        const double side = std::max(kMarginPoints, edge);
        for (std::size_t p = 0; p < printed->pages.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "page " << p + 1);
            const programtest::PrintedPage& page = printed->pages[p];
            EXPECT_NEAR(page.paper.width(), paper.width(), 1);
            EXPECT_NEAR(page.paper.height(), paper.height(), 1);
            // Nothing, header and footer included, within the margins on any of
            // the four edges (to the pixel of the rendering, which is a point: a
            // line at the margin inks the pixel it starts in).
            EXPECT_EQ(page.inkNearEdges(edge - 1).toStdString(), "");
            // The header ends with its rule and the footer begins with its own.
            const auto rules = page.headerAndFooterRules(edge);
            ASSERT_TRUE(rules) << "the header's and the footer's rules";
            const auto [headerEnd, footerTop] = *rules;
            // The header's ink and the body's never meet: a blank strip lies under
            // the header's rule, the logo and the title stand wholly above it, and
            // every other word and picture of the page below it.
            EXPECT_EQ(printed->headerMeetsBody(int(p), edge, {"Quello", "Tarsel"}).toStdString(), "");
            // Between the header and the footer nothing stands in the side margins.
            const double W = page.paper.width();
            const QRectF leftBand(0, headerEnd + 1, side - 1, footerTop - headerEnd - 2);
            const QRectF rightBand(W - side + 1, headerEnd + 1, side - 1, footerTop - headerEnd - 2);
            EXPECT_TRUE(page.inkIn(leftBand).isEmpty()) << "ink in the left margin";
            EXPECT_TRUE(page.inkIn(rightBand).isEmpty()) << "ink in the right margin";
        }
        // Every chart and table lies whole between the margins on all four edges,
        // where the PDF draws it, and shows there; the header's logo stands above
        // the top margin, inside the printable area.
        int pictures = 0;
        for (const programtest::PrintedPicture& picture : printed->pictures) {
            ASSERT_LT(std::size_t(picture.page), printed->pages.size());
            const programtest::PrintedPage& page = printed->pages[std::size_t(picture.page)];
            const QRectF sheet(QPointF(0, 0), page.paper);
            const double m = picture.box.top() < kMarginPoints ? programtest::kUnprintablePoints : kMarginPoints;
            // pdftohtml gives whole points.
            EXPECT_TRUE(sheet.adjusted(m - 1, m - 1, 1 - m, 1 - m).contains(picture.box))
                << "page " << picture.page + 1 << ": a picture from (" << picture.box.left() << ", "
                << picture.box.top() << ") to (" << picture.box.right() << ", " << picture.box.bottom() << ")";
            EXPECT_FALSE(page.inkIn(picture.box).isEmpty()) << "page " << picture.page + 1;
            pictures += m == kMarginPoints ? 1 : 0;
        }
        EXPECT_GE(pictures, 10) << "every section's charts and tables were looked at";

        // The RTF export keeps working, its pictures no wider than the printable width.
        report.SaveReports();
        QFile rtf(path + "/report.rtf");
        ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(rtf.readAll());
        const double printableTwips = report.content().combined().page.printableWidth() * 1440;
        int widths = 0;
        QRegularExpressionMatchIterator goals = QRegularExpression("\\\\picwgoal(\\d+)").globalMatch(text);
        while (goals.hasNext()) {
            EXPECT_LE(goals.next().captured(1).toDouble(), printableTwips + 1);
            ++widths;
        }
        EXPECT_GE(widths, 10);
        const QString html = printtest::toolOutput("unrtf", {"--html", "report.rtf"}, path);
        EXPECT_GE(html.count("<img"), 10);

        report.Close();
        WindowDriver::processEvents();
    }
    App::pageSetupDialog = nullptr;
    App::ResetForTests();
    std::filesystem::remove_all(root);
}

TEST(PrintedPaper, A4ChosenInPageSetupHoldsEveryPictureWhole)
{
    printOnPaper({"A4", QPageSize::A4, QPageSize::Letter, "(A4)"});
}

TEST(PrintedPaper, LetterChosenInPageSetupHoldsEveryPictureWhole)
{
    printOnPaper({"Letter", QPageSize::Letter, QPageSize::A4, "(letter)"});
}

// Page Setup's margins hold for every page, the header and the footer included.
TEST(PrintedPaper, MarginsChosenInPageSetupKeepEveryInkInside)
{
    printOnPaper({"A4, 25 mm margins", QPageSize::A4, QPageSize::Letter, "(A4)", 25});
}

// The grey ramp of a display that warms towards black, printed: its lowest point
// (12.5 %) and its highest (the white step) lie whole inside the plot on paper,
// read from the chart picture the PDF holds (pdfimages).
TEST(PrintedPaper, TheGrayRampPrintsEveryPointWhole)
{
    const std::string root = testsupport::enterPrivateWorld("printed-gray-ramp");
    testsupport::ensureApplication();
    {
        App::ResetForTests();
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.path();
        App::pageSetupDialog = [](QPageLayout&) { return true; };
        wndReport::Services services = DefaultReportServices();
        services.dialogs = [path] { return std::make_unique<PdfDialogs>(path, QPageSize::A4); };
        wndReport::SetServices(services);

        namespace doc = TarselResultsDocument;
        auto document = doc::Create(QStringLiteral("Studio Display 27"));
        std::vector<doc::ToneSet> sets(1);
        sets[0].title = QStringLiteral("Warm blacks");
        // About 5000 K at 12.5 %, 6500 K at white.
        const std::vector<XYZColor> steps = grayramp::TintedSteps({0.3450, 0.3516}, {0.3127, 0.3290});
        std::copy(steps.begin(), steps.end(), sets[0].lum.begin());
        doc::WriteTone(*document, sets);
        wndReport& report = wndReport::instance();
        report.show();
        report.SaveAndShowReport(document, QStringLiteral("Studio Display 27"));
        WindowDriver::find("wndReport").press("Print");
        ASSERT_TRUE(QFileInfo::exists(path + "/report.pdf"));

        // The page that carries the grey ramp, and the chart pictures on it.
        const QStringList pages = printtest::pdfText(path + "/report.pdf").split(QLatin1Char('\f'));
        int page = 0;
        while (page < pages.size() && !pages[page].contains(QLatin1String("Gray Ramp")))
            ++page;
        ASSERT_LT(page, pages.size()) << "a page with the grey ramp";
        const QStringList list = printtest::toolOutput("pdfimages", {"-list", "report.pdf"}, path).split('\n');
        printtest::toolOutput("pdfimages", {"-png", "report.pdf", "picture"}, path);
        int charts = 0;
        for (const QString& line : list) {
            // page num type width height ...
            const QStringList f = line.simplified().split(QLatin1Char(' '));
            if (f.size() < 5 || f[0].toInt() != page + 1 || f[2] != QLatin1String("image") ||
                QSize(f[3].toInt(), f[4].toInt()) != grayramp::kChart)
                continue;
            const QImage printed(QStringLiteral("%1/picture-%2.png").arg(path).arg(f[1].toInt(), 3, 10, QLatin1Char('0')));
            ASSERT_FALSE(printed.isNull()) << "picture " << f[1].toStdString();
            EXPECT_EQ(grayramp::CutPoint(printed).toStdString(), "");
            ++charts;
        }
        EXPECT_EQ(charts, 1) << "the grey ramp's chart on page " << page + 1;
        report.Close();
        WindowDriver::processEvents();
    }
    App::pageSetupDialog = nullptr;
    App::ResetForTests();
    std::filesystem::remove_all(root);
}

} // namespace
