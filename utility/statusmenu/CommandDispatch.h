#pragma once
// From a menu choice to a finished command. Choosing an entry only arms the
// command timer with its tag and title; 500 ms later the timer lets the command
// through when the suite allows it, takes the busy semaphore without waiting and
// dispatches. A command that cannot run then is dropped, never retried; a second
// choice within the 500 ms replaces the first. Quit alone does not wait for the
// semaphore: the user may quit from the menu while a window of the utility is open.

#include "platform/timer/TimerService.h"
#include "utility/app/Subsystems.h"

#include <QString>

#include <cstdint>
#include <functional>

class UtilityApp;

namespace statusmenu {

// Command tags of the status menu.
enum CommandTag : std::int64_t {
    kTagExplainStatus = 2360,
    kTagLaunch = 2361,
    kTagLoadLUTs = 2363,
    kTagClearLUTs = 2364,
    kTagPreferences = 2366,
    kTagStartupLUTs = 2367,
    kTagAbout = 2368,
    kTagRoomLight = 2369,
    kTagProfileManagement = 2370,
    kTagWhatsNew = 2371,
    kTagQuit = 2372,
};

// The work of the commands, which other parts of the utility own. A missing
// entry does nothing.
struct CommandActions {
    std::function<void()> activate;          // UtilityApp.DoActivate
    std::function<void()> about;             // DoAbout(False, False)
    std::function<void()> preferences;       // DoPrefs
    std::function<void(bool startup)> loadAllLUTs;
    std::function<void()> clearAllLUTs;
    std::function<void()> status;            // DoStatus
    std::function<void()> roomLight;         // TakeManualMeasurement
    std::function<void()> launchMain;        // open Globals.gMainApp
    std::function<void()> profileManagement; // DoProfileManagement
    std::function<void()> whatsNew;          // DoWhatsNewDialog
    std::function<void(std::int64_t index)> oneClickCalibrate;
    std::function<void(std::int64_t index)> oneClickRecalibrate;
    std::function<void(const QString& text)> messageBox;
    // The suite probes (Part of the suite coordination).
    std::function<bool()> merloRunning;
    std::function<bool()> tarselRunning;
};

// The range of the per-display Calibrate and Revanta tags, kept by the menu build.
struct OneClickTags {
    std::int64_t firstCalibrate = 2500, lastCalibrate = 2499;
    std::int64_t firstRecalibrate = 2600, lastRecalibrate = 2599;
};

// UtilityApp.DoHandleQuelloCMenu.
void DoHandleQuelloCMenu(UtilityApp& app, const CommandActions& actions, const OneClickTags& tags, std::int64_t tag,
                         const QString& title);

class CommandTimer final : public utility::SubsystemTimer {
public:
    CommandTimer(UtilityApp& app, CommandActions actions, const OneClickTags& tags);
    // Arms the timer for the entry; a pending command is replaced.
    void Start(std::int64_t periodMs, std::int64_t tag, const QString& title);
    void Start(std::int64_t periodMs) override { Start(periodMs, fCommand, fTitle); }
    void Stop() override { mTimer.setMode(qtimer::Timer::Mode::Off); }
    bool IsRunning() const override { return mTimer.enabled(); }
    // The command cycle.
    void Event_Action();
    // The tag of the command under way (the window it opened still open); 0
    // when none is.
    std::int64_t RunningCommand() const { return mRunning; }

    std::int64_t fCommand = 0;
    QString fTitle;

private:
    UtilityApp& mApp;
    CommandActions mActions;
    const OneClickTags& mTags;
    qtimer::Timer mTimer;
    std::int64_t mRunning = 0;
};

} // namespace statusmenu
