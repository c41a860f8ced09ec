// The printed report of a complete run on the paper of the page setup: the PDF's
// page is the paper chosen in Page Setup, and every chart and table lies whole
// between the margins, read back from the PDF with pdfinfo and pdftoppm. The RTF
// export shows the same pictures no wider than its page's printable width.
#include "analysis/report/ReportDefaults.h"
#include "analysis/report/ReportScreenshots.h"
#include "analysis/report/wndReport.h"
#include "analysis/richtext/RichLayout.h"
#include "analysis/shell/App.h"

#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>

using testsupport::WindowDriver;

namespace {

constexpr int kDpi = 144;              // pixels per inch of the rendered pages
constexpr double kPixelsPerPoint = kDpi / 72.0;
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

QString run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << "waited for " << program.toStdString() << " to end";
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool isInk(QRgb pixel)
{
    return qGray(pixel) < 235;
}

// The right-most column of a picture that is not white (a transparent pixel counts
// as the white of the paper); -1 when it has none.
int rightmostInk(const QImage& picture)
{
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, picture);
    }
    int right = -1;
    for (int y = 0; y < onWhite.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
        for (int x = onWhite.width() - 1; x > right; --x)
            if (isInk(row[x])) {
                right = x;
                break;
            }
    }
    return right;
}

TEST(PrintedPaper, ThePageSetupsPaperHoldsEveryPictureWhole)
{
    const std::string root = testsupport::enterPrivateWorld("printed-paper");
    testsupport::ensureApplication();

    struct Case {
        const char* name;
        QPageSize::PageSizeId chosen;  // in Page Setup
        QPageSize::PageSizeId printer; // the printer's own paper before the print
        const char* pdfinfoName;
    };
    const Case cases[] = {
        {"A4", QPageSize::A4, QPageSize::Letter, "(A4)"},
        {"Letter", QPageSize::Letter, QPageSize::A4, "(letter)"},
    };
    for (const Case& c : cases) {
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
        const QString info = run("pdfinfo", {"-f", "1", "-l", "99", "report.pdf"}, path);
        const QStringList sizes = info.split('\n').filter(QRegularExpression("^Page +\\d+ size:"));
        ASSERT_FALSE(sizes.isEmpty()) << info.toStdString();
        for (const QString& line : sizes)
            EXPECT_TRUE(line.contains(QLatin1String(c.pdfinfoName))) << line.toStdString();

        // The report laid out on that paper, to know where each picture stands.
        richtext::Document printed = report.content().combined();
        const QSizeF paper = QPageSize(c.chosen).size(QPageSize::Inch);
        printed.page.width = paper.width();
        printed.page.height = paper.height();
        const richtext::PageLayout layout(printed, richtext::ViewMode::Page);

        run("pdftoppm", {"-r", QString::number(kDpi), "-png", "report.pdf", "page"}, path);
        const QStringList pngs = QDir(path).entryList({"page-*.png"}, QDir::Files, QDir::Name);
        ASSERT_EQ(pngs.size(), layout.pageCount());
        int pictures = 0;
        for (int p = 0; p < pngs.size(); ++p) {
            const QImage page = QImage(QDir(path).filePath(pngs[p])).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(page.isNull()) << pngs[p].toStdString();
            const int W = page.width();
            const int H = page.height();
            EXPECT_NEAR(W, paper.width() * kDpi, 2);
            const int margin = static_cast<int>(kMarginPoints * kPixelsPerPoint);
            // Between the header and the footer nothing stands in the side margins:
            // no picture runs past the right margin, none is cut by the paper's edge.
            for (int y = margin; y < H - margin; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
                for (int x = W - margin + 2; x < W; ++x)
                    ASSERT_FALSE(isInk(row[x])) << "page " << p + 1 << ": ink in the right margin at " << x << "," << y;
                for (int x = 0; x < margin - 2; ++x)
                    ASSERT_FALSE(isInk(row[x])) << "page " << p + 1 << ": ink in the left margin at " << x << "," << y;
            }
            // Each picture's right-most drawing (the white point column of the
            // brightness and preset tables, the fifth star column of the rating,
            // the last label of the colour scales) is on the page.
            for (const richtext::PlacedBlock& block : layout.blocks()) {
                if (block.page != p || block.picture.isNull())
                    continue;
                ++pictures;
                EXPECT_LE(block.rect.right(), paper.width() * 72 - kMarginPoints + 0.5) << "page " << p + 1;
                const int inkColumn = rightmostInk(block.picture);
                if (inkColumn < 0)
                    continue;
                const double onPage =
                    (block.rect.left() + (inkColumn + 0.5) * block.rect.width() / block.picture.width()) *
                    kPixelsPerPoint;
                bool found = false;
                const int top = std::max(0, static_cast<int>(block.rect.top() * kPixelsPerPoint));
                const int bottom = std::min(H - 1, static_cast<int>(block.rect.bottom() * kPixelsPerPoint));
                const int from = std::max(0, static_cast<int>(onPage) - 3);
                const int to = std::min(W - 1, static_cast<int>(onPage) + 3);
                for (int y = top; y <= bottom && !found; ++y) {
                    const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
                    for (int x = from; x <= to && !found; ++x)
                        found = isInk(row[x]);
                }
                EXPECT_TRUE(found) << "page " << p + 1 << ": the right-most drawing of a "
                                   << block.picture.width() << "x" << block.picture.height()
                                   << " picture is not at x " << onPage;
            }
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
        const QString html = run("unrtf", {"--html", "report.rtf"}, path);
        EXPECT_GE(html.count("<img"), 10);

        report.Close();
        WindowDriver::processEvents();
    }
    App::pageSetupDialog = nullptr;
    App::ResetForTests();
    std::filesystem::remove_all(root);
}

} // namespace
