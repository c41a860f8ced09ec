#pragma once
// The status menu's side of the utility's start-up: the status item and its
// menu, the command timer, the icon, the suite probes, What's New, the welcome
// notification and the companion launch.
//
// Plugging it into the program: create it after the application object and hand
// it to the program's subsystems, which pass every status-menu call on to it:
//
//     statusmenu::StatusMenuSubsystems statusMenu(app);
//     programSubsystems.SetStatusMenu(&statusMenu);   // utility::ProgramSubsystems
//
// It must outlive the application's start-up and run. Commands that belong to
// other parts of the utility (room light and curve clearing) are reached
// through Actions(), which the program may
// fill in before start-up creates the command timer; an empty action does
// nothing. DoBuildQuelloCMenu answers False only when no status item can be made
// at all; start-up then shows "Cocoa not loaded." and quits (this class shows
// nothing). A desktop whose status area has not come yet gets an item that docks
// when it comes.

#include "utility/app/Subsystems.h"
#include "utility/statusmenu/CommandDispatch.h"
#include "utility/statusmenu/StatusMenu.h"
#include "utility/statusmenu/WhatsNewTimer.h"

#include <memory>

class Preferences;

namespace statusmenu {

class StatusMenuSubsystems final : public utility::UtilitySubsystems {
public:
    // services: the menu's hooks; the defaults ask the suite's mutexes, use the
    // real tray icon and find the main calibration program next to the utility.
    explicit StatusMenuSubsystems(UtilityApp& app, MenuServices services = {});
    ~StatusMenuSubsystems() override;

    CommandActions& Actions() { return mActions; }
    // Whether the sensor is connected, for the welcome notification; none: not connected.
    std::function<bool()> sensorConnected;
    // What the What's New command shows and opens.
    WhatsNewDialogServices whatsNewDialog = DefaultWhatsNewDialogServices();
    StatusMenu& Menu() { return mMenu; }

    bool MerloIsRunning(UtilityApp& app) override;
    bool TarselIsRunning(UtilityApp& app) override;
    void SaveMerloStatus(UtilityApp& app, bool running) override;
    void SetMainAppName(UtilityApp& app) override;
    std::unique_ptr<utility::SubsystemTimer> CreateCommandTimer(UtilityApp& app) override;
    std::unique_ptr<utility::SubsystemTimer> CreateWhatsNewTimer(UtilityApp& app) override;
    void DoWhatsNewCheck(UtilityApp& app) override;
    bool DoBuildQuelloCMenu(UtilityApp& app) override;
    bool BringMenuOnScreen(UtilityApp& app) override;
    void DoNotificationWelcome(UtilityApp& app, bool manual) override;
    void DoLaunchTovrel(UtilityApp& app) override;
    void DoSetMenuIcon(UtilityApp& app, std::int64_t ambient, std::int64_t lut, std::int64_t recal,
                       std::int64_t certified) override;

private:
    UtilityApp& mApp;
    CommandActions mActions;
    StatusMenu mMenu;
};

// UtilityApp.SetMainAppName: the first main calibration program found in
// app.fAppFolder, in the order of the bundle names and last the suite's own
// QuelloTarsel (short name "Quello"), sets Globals::gMainApp and gMainAppName;
// gLaunchAppName is "Quello". None found: gMainApp empty and gMainAppName
// "QuelloApplication".
void SetMainAppName(UtilityApp& app);

} // namespace statusmenu
