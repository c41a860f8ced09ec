// The utility's windows for the screenshot mode: one row per window, each opening
// its window, saving it with qui::saveWindowShot and closing it again.
#include "utility/app/Screenshots.h"

#include "shared/settings/QCU_Prefs.h"
#include "utility/app/AlertDialog.h"
#include "utility/app/DisplayErrorDial.h"
#include "utility/app/SplashScreen.h"
#include "utility/app/TextPromptWindow.h"
#include "utility/app/UtilityApp.h"
#include "utility/browser/BrowserScreenshot.h"
#include "utility/settings/PreferencesDialog.h"
#include "utility/statusmenu/StatusMenu.h"
#include "platform/statusitem/StatusItem.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

#include <QLabel>
#include <QMenu>

namespace utilityshots {

namespace {

// The settings dialog on one of its pages (the settings store is made when missing).
void PreferencesShot(const QString& folder, const char* name, int page)
{
    // Made only when missing and then kept in the global, so the later settings rows use the same
    // store.
    if (!Globals::gPrefs)
        Globals::gPrefs = std::make_unique<QCU_Prefs>(UtilityAppTexts::kCompanyName(), QStringLiteral("QuelloUtility"),
                                                      QStringLiteral("Preferences"));
    PreferencesDialog dialog;
    // The page is chosen before the picture is taken. Each settings row opens a new dialog, so no
    // row depends on the page another one left.
    dialog.PagePanel1()->setValue(page);
    qui::saveWindowShot(&dialog, folder, name);
    // The dialog is left through its Cancel action, not its OK, before the local object is
    // destroyed.
    dialog.CancelButton_Action();
}

} // namespace

// Each row pairs the picture's name with a function that receives the folder and that name.
// Building the table opens no window; that happens when a row's function is called. The table is
// built on the first call and lives until the program ends, so the returned reference stays good.
const std::vector<qui::ScreenshotRow>& screenshotTable()
{
    static const std::vector<qui::ScreenshotRow> rows = {
        {"UtilityAlert",
         [](const QString& folder, const char* name) {
             // The window is a local object, so it is gone when the row's function returns. The
             // rows below that build a window in place work the same way.
             AlertDialog alert(UtilityStrings::kQuitConfirm(), true);
             qui::saveWindowShot(&alert, folder, name);
         }},
        {"UtilityErrorWindow",
         [](const QString& folder, const char* name) {
             DisplayErrorDial window;
             window.msg()->setText(QStringLiteral("The sensor did not answer."));
             window.where()->setText(Utils::ErrorWhereText(255, QStringLiteral("/src/Sensor.cpp"), QStringLiteral("42")));
             window.what()->setText(Utils::ErrorWhatText(255));
             qui::saveWindowShot(&window, folder, name);
         }},
        {"UtilityAboutBox",
         [](const QString& folder, const char* name) {
             // Opened as it is outside start-up, with a delay of 15 seconds. The constructor shows
             // the window and starts that timer itself, so the picture follows at once.
             SplashScreen about(false, false, 15);
             qui::saveWindowShot(&about, folder, name);
         }},
        {"UtilityTextPrompt",
         [](const QString& folder, const char* name) {
             TextPromptWindow prompt(FennickStrings::kRenameTo(), QStringLiteral("Display Profile"), true, 0);
             qui::saveWindowShot(&prompt, folder, name);
         }},
        {"UtilityWhatsNew",
         [](const QString& folder, const char* name) {
             // The shorter constructor, taking a text and a flag, gives the news window; the
             // rename prompt above uses the one with a caption and a first value.
             TextPromptWindow news(QStringLiteral("Room light profiles now follow the light through the day."), true);
             qui::saveWindowShot(&news, folder, name);
         }},
        {"UtilityPreferencesGeneral", [](const QString& f, const char* n) { PreferencesShot(f, n, 0); }},
        {"UtilityPreferencesRoomLight", [](const QString& f, const char* n) { PreferencesShot(f, n, 1); }},
        {"UtilityPreferencesCertification", [](const QString& f, const char* n) { PreferencesShot(f, n, 3); }},
        {"UtilityPreferencesRecalibration", [](const QString& f, const char* n) { PreferencesShot(f, n, 4); }},
        {"UtilityProfileBrowser", [](const QString& f, const char* n) { ProfileBrowser::TakeBrowserScreenshot(f, n); }},
        {"UtilityStatusMenu",
         [](const QString& folder, const char* name) {
             // The menu as a click on the status item builds it, shown as the tray shows it.
             const auto menu = qstatus::makeMenuWidget(statusmenu::BuildMenuEntries(App(), {}));
             // The menu is not popped up here, so it is given the size its entries need before it
             // is saved.
             menu->adjustSize();
             qui::saveWindowShot(menu.get(), folder, name);
         }},
    };
    return rows;
}

} // namespace utilityshots
