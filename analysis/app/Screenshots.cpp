// The display-analysis program's windows for the screenshot mode: one row per
// window, each opening its window, saving it with qui::saveWindowShot and closing
// it again. Modal dialogs are shown without their modal run.
#include "analysis/app/Screenshots.h"

#include "analysis/report/ReportScreenshots.h"
#include "analysis/sections/ReportPages.h"

#include "analysis/shell/About.h"
#include "analysis/shell/AlertDialog.h"
#include "analysis/shell/App.h"
#include "analysis/shell/TextPromptWindowModal.h"
#include "analysis/shell/ZoomPanel.h"
#include "analysis/wizard/WizardScreenshots.h"
#include "shared/ui/Window.h"

#include <QFile>

#include <memory>

namespace tarselshots {

namespace {

// Supplies the table that the screenshot mode in main works through, each row pairing a picture
// name with a function that takes the target folder and that name. The dialog rows build their
// window on the heap and give it to shoot, which owns it for the length of one picture. The report
// tab rows pass a tab index to ShootReportTab, and the ReportPages row writes its files without
// going through shoot. screenshotTable joins these rows with the wizard's on its first call and
// hands out the same vector from then on.
template <class W>
void shoot(std::unique_ptr<W> window, const QString& folder, const char* name)
{
    // Gets a plain pointer, as ownership stays with this function: the window is destroyed when
    // shoot returns, so nothing may keep the pointer past that.
    qui::saveWindowShot(window.get(), folder, name);
    window->hide();
}

} // namespace

// Both vectors are function-local statics, so they are built on the first call and the returned
// reference stays valid until the program ends. Building the rows below creates none of their
// windows; that happens when a row's function is called.
const std::vector<qui::ScreenshotRow>& screenshotTable()
{
    static const std::vector<qui::ScreenshotRow> rows = {
        {"About", [](const QString& folder, const char* name) { shoot(std::make_unique<About>(), folder, name); }},
        {"AlertDialog",
         [](const QString& folder, const char* name) {
             shoot(std::make_unique<AlertDialog>(QStringLiteral("The sensor is not connected.\n\nConnect the "
                                                                "sensor and click OK to try again."),
                                                 true, App::GetQuelloIcon(), true, 0),
                   folder, name);
         }},
        {"AlertDialogDontShow",
         [](const QString& folder, const char* name) {
             // Passes one more bool before the icon than the row above and so picks a different
             // constructor; check which one is chosen when changing an argument.
             shoot(std::make_unique<AlertDialog>(QStringLiteral("Place the sensor on the display."), false, false,
                                                 App::GetQuelloIcon(), true, 0),
                   folder, name);
         }},
        {"TextPromptWindowModal",
         [](const QString& folder, const char* name) {
             shoot(std::make_unique<TextPromptWindowModal>(QStringLiteral("Display Preset"),
                                                           QStringLiteral("Enter the name of the preset:"),
                                                           QString(), QStringLiteral("Standard"), QPixmap(), 20),
                   folder, name);
         }},
        {"TextPromptWindowModalMasked",
         [](const QString& folder, const char* name) {
             // Differs from the row above in having a third text that is not empty and an icon, so
             // the two pictures cover the dialog with and without them.
             shoot(std::make_unique<TextPromptWindowModal>(QStringLiteral("Brightness"),
                                                           QStringLiteral("Enter the brightness setting:"),
                                                           QStringLiteral("999"), QStringLiteral("100"),
                                                           App::GetQuelloIcon(), 20),
                   folder, name);
         }},
        {"wndReport_Gamut", [](const QString& folder, const char* name) { ShootReportTab(folder, name, 0); }},
        {"wndReport_ToneResponse", [](const QString& folder, const char* name) { ShootReportTab(folder, name, 1); }},
        {"wndReport_Contrast", [](const QString& folder, const char* name) { ShootReportTab(folder, name, 2); }},
        {"wndReport_OSDSettings", [](const QString& folder, const char* name) { ShootReportTab(folder, name, 3); }},
        {"wndReport_Uniformity", [](const QString& folder, const char* name) { ShootReportTab(folder, name, 4); }},
        {"wndReport_ColorAccuracy", [](const QString& folder, const char* name) { ShootReportTab(folder, name, 5); }},
        {"wndReport_MonitorRating", [](const QString& folder, const char* name) { ShootReportTab(folder, name, 6); }},
        // The printed report of the sample run: <name>-<page>.png and <name>.pdf, and its
        // first page again as <name>.png.
        {"ReportPages",
         [](const QString& folder, const char* name) {
             const QString base = QString::fromLatin1(name);
             // The copy needs page 1 to exist, so it is left out when no page was saved. The
             // document from SampleRunDocument lives until the end of this condition, which covers
             // the whole save.
             if (SaveReportPages(*SampleRunDocument(), folder, base) > 0)
                 QFile::copy(folder + u'/' + base + QStringLiteral("-1.png"), folder + u'/' + base + QStringLiteral(".png"));
         }},
        {"ZoomPanel",
         [](const QString& folder, const char* name) {
             // The panel is placed in a plain window of its own because shoot works on a window it
             // can own, save and hide.
             auto holder = std::make_unique<qui::Window>(QStringLiteral("ZoomPanelHolder"), qui::WindowKind::Plain);
             holder->setContentSize(72, 24);
             // No pointer is kept here: the panel is given the holder as its parent, and the
             // holder then moves into shoot with the panel in it.
             new ZoomPanel(holder.get());
             shoot(std::move(holder), folder, name);
         }},
    };
    // The main window, the guidance windows and the patch window.
    static const std::vector<qui::ScreenshotRow> all = [] {
        std::vector<qui::ScreenshotRow> joined = rows;
        // Moves the wizard's rows in behind the ones above, so the table's order is this program's
        // dialogs and report first, then the wizard's windows.
        for (qui::ScreenshotRow& row : wizard::ScreenshotRows())
            joined.push_back(std::move(row));
        return joined;
    }();
    return all;
}

} // namespace tarselshots
