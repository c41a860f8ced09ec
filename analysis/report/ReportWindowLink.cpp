/*
 * Forwards the main window's report hand-off to the one wndReport and supplies the services that
 * lead back to the main window. Hiding and the close check use existing(), which may be null,
 * while the other calls go to instance().
 */
#include "analysis/report/ReportWindowLink.h"

#include "analysis/report/ReportDefaults.h"
#include "analysis/report/wndReport.h"
#include "analysis/shell/App.h"
#include "analysis/wizard/ReportHandOff.h"
#include "analysis/wizard/WizardStartup.h"
#include "analysis/wizard/wndMain.h"

#include <stdexcept>

namespace {

class ReportWindowLink final : public wizard::ReportWindow {
public:
    void Show() override { wndReport::instance().show(); }
    void Hide() override
    {
        if (wndReport* report = wndReport::existing())
            report->hide();
    }
    void ShowModal() override { wndReport::instance().ShowModal(); }
    void SaveAndShowReport(std::shared_ptr<QDomDocument> document, const QString& displayName) override
    {
        wndReport::instance().SaveAndShowReport(std::move(document), displayName);
    }
    // The main window tells the user when a file cannot be shown.
    void LoadFromXML(const QString& path) override
    {
        QString unreadable;
        const QString error = wndReport::instance().OpenResultsFile(path, &unreadable);
        // Checked first, so an unreadable file keeps its own exception type even when the general
        // error is set too.
        if (!unreadable.isEmpty())
            throw wizard::UnreadableFile(unreadable.toStdString());
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
    // While set, closing the report asks nothing about an unsaved run and skips the start page;
    // that close clears it.
    void SetOpenPrev(bool openprev) override { wndReport::instance().openprev = openprev; }
    QWidget* Widget() override { return &wndReport::instance(); }
    bool MayClose() override
    {
        // A missing or hidden report cannot hold up closing; a visible one may ask about its
        // unsaved run.
        wndReport* report = wndReport::existing();
        return report == nullptr || !report->isVisible() || report->MayClose();
    }
};

} // namespace

void InstallReportWindow()
{
    // SetServices replaces the whole set, so the additions start from the defaults.
    wndReport::Services services = DefaultReportServices();
    services.startingPage = [] { wndMain::Instance().DoStartingPage(); };
    services.quitting = [] { return App::fQuitting; };
    services.fileMenu = [] { return wizard::FileMenu(); };
    wndReport::SetServices(std::move(services));
    wizard::SetReportWindow(std::make_shared<ReportWindowLink>());
}
