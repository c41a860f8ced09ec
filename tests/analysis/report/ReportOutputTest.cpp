// The report of a complete run with the real section builders, printed to PDF and
// exported as RTF: every section reaches both, pictures included.
#include "analysis/report/ReportDefaults.h"
#include "analysis/report/ReportScreenshots.h"
#include "analysis/report/wndReport.h"

#include "tests/analysis/results/PrintSupport.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>

namespace {

// Fills the report from a sample run, prints it and exports it, then reads both results back with
// outside tools: pdftotext for the PDF, unrtf for the RTF. The dialogs answer without a user and
// put both outputs in one temporary folder, where the tools then run. The services are set before
// the window is fetched, so its dialogs and its date are the test's.
class FileDialogs : public ReportDialogs {
public:
    explicit FileDialogs(QString folder) : mFolder(std::move(folder)) {}
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QString&,
                                          const QString& extension) override
    {
        // Declines the Save As for the run itself, which SaveAndShowReport brings, so that just
        // the RTF export writes through this dialog.
        if (extension == "xml")
            return std::nullopt;
        // Given without an extension; the test reads report.rtf, so the export has to complete the
        // name.
        return mFolder + "/report";
    }
    bool confirmReplace(const QString&) override { return true; }
    void showMessage(const QString& text) override { ADD_FAILURE() << text.toStdString(); }
    bool pageSetup() override { return true; }
    std::unique_ptr<PrintJob> printerDialog() override { return std::make_unique<printtest::PdfJob>(mFolder + "/report.pdf"); }

private:
    QString mFolder;
};

TEST(ReportOutput, CompleteRunPrintsAndExportsEverySection)
{
    const std::string root = testsupport::enterPrivateWorld("report-output");
    testsupport::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    wndReport::Services services = DefaultReportServices();
    const QString path = folder.path();
    services.dialogs = [path] { return std::make_unique<FileDialogs>(path); };
    services.today = [] { return QDate(2026, 12, 15); };
    wndReport::SetServices(services);

    wndReport& report = wndReport::instance();
    report.show();
    report.SaveAndShowReport(SampleRunDocument(), QStringLiteral("Studio Display 27"));
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(report.mMonitorRating()[i], -1) << i;

    report.PrintReports();
    const QString pdf = printtest::toolOutput("pdftotext", {"-layout", "report.pdf", "-"}, path);
    // pdftotext ends a page with a form feed. Without SkipEmptyParts the piece after the last one
    // would count as a page with no footer.
    const QStringList pages = pdf.split(QChar('\f'), Qt::SkipEmptyParts);
    EXPECT_GE(pages.size(), 7);
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("p. %1").arg(i + 1))) << i;
        EXPECT_TRUE(pages[i].contains("Display Name: Studio Display 27")) << i;
        EXPECT_TRUE(pages[i].contains("Date: 2026-12-15")) << i;
    }

    report.SaveReports();
    const QString html = printtest::toolOutput("unrtf", {"--html", "report.rtf"}, path);
    // unrtf turns a page break into a rule, so seven pages parted by six form feeds need six
    // rules.
    EXPECT_EQ(html.count("<hr>"), report.content().combined().plainText().count(QChar('\f')));
    EXPECT_GE(html.count("<img"), 7);
    EXPECT_GE(QDir(path).entryList({"pict*.png"}).size(), 7);
    QString text = html;
    // Tags go first, as formatting inside a heading would split the words looked for.
    text.remove(QRegularExpression("<[^>]*>"));
    EXPECT_TRUE(text.contains("Monitor Rating")) << text.left(2000).toStdString();

    report.Close();
    testsupport::WindowDriver::processEvents();
    std::filesystem::remove_all(root);
}

} // namespace
