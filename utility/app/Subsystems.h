#pragma once
// What the application's start-up and quit call in the utility's other
// subsystems: the health monitors and curve reload, the status menu and its
// commands, the display-configuration monitor, the profile browser and the
// plug-ins' host callbacks. The subsystems implement these small interfaces;
// the program (main.cpp) installs the real ones in UtilitySubsystems, and tests
// install recording fakes. Without an installed subsystem its calls do nothing,
// so the application object stands on its own.

#include <QString>

#include <cstdint>
#include <memory>

class UtilityApp;

namespace utility {

// A timer of another subsystem, as the application and the settings dialog use
// it. Start(periodMs) runs it once after that period; -1 means "the period of its
// own setting" (Parts of the owning subsystem say which).
class SubsystemTimer {
public:
    virtual ~SubsystemTimer() = default;
    virtual void Start(std::int64_t periodMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// The display-configuration monitor: a timer with its check.
class DisplayConfigurationMonitor : public SubsystemTimer {
public:
    // Compares the displays with the last-known configuration; True on a change.
    virtual bool MonitorMonitorsEvent() = 0;
    // The same check without its follow-up work (curve reload, room light,
    // re-arming); True when it started tracking the displays anew. count becomes
    // the number of known displays.
    virtual bool MonitorMonitorsUpdate(std::int64_t& count)
    {
        count = 0;
        return false;
    }
};

// An object that only has to live as long as the application (observers, the delegate).
class SubsystemObject {
public:
    virtual ~SubsystemObject() = default;
};

// The host-callback object handed to both plug-ins; owned by the application.
class HostCallbacks {
public:
    virtual ~HostCallbacks() = default;
};

// Every call the start-up makes outside the application shell. The defaults do
// nothing and create nothing.
class UtilitySubsystems {
public:
    virtual ~UtilitySubsystems() = default;

    // Coordination with the suite's other programs (status menu).
    virtual bool MerloIsRunning(UtilityApp&) { return false; }
    virtual bool TarselIsRunning(UtilityApp&) { return false; }
    // Keeps whether the main calibration program ran when the utility started.
    virtual void SaveMerloStatus(UtilityApp&, bool /*running*/) {}
    virtual void SetMainAppName(UtilityApp&) {}

    // Plug-ins: the host-callback object and its hand-over to Curvant, then Probex.
    virtual std::unique_ptr<HostCallbacks> CreateHostCallbacks(UtilityApp&) { return nullptr; }
    virtual void HqA_SetObject(HostCallbacks*) {}
    virtual void HqA_SetObject_Probex(HostCallbacks*) {}

    // Timers and monitors, created stopped.
    virtual std::unique_ptr<SubsystemTimer> CreateCommandTimer(UtilityApp&) { return nullptr; }
    virtual std::unique_ptr<DisplayConfigurationMonitor> CreateMonitorMonitors(UtilityApp&) { return nullptr; }
    virtual std::unique_ptr<SubsystemTimer> CreateLUTLoadTimer(UtilityApp&) { return nullptr; }
    virtual std::unique_ptr<SubsystemTimer> CreateRecalReminderTimer(UtilityApp&) { return nullptr; }
    virtual std::unique_ptr<SubsystemTimer> CreateCertificationTimer(UtilityApp&) { return nullptr; }
    virtual std::unique_ptr<SubsystemTimer> CreateAmbientLightTimer(UtilityApp&) { return nullptr; }
    // Starts itself with 15000 ms.
    virtual std::unique_ptr<SubsystemTimer> CreateWhatsNewTimer(UtilityApp&) { return nullptr; }

    // Status menu, notifications and What's New.
    virtual void DoWhatsNewCheck(UtilityApp&) {}
    // Builds the status item and its menu; False when no status item can be made
    // at all (start-up then shows "Cocoa not loaded." and ends the program itself).
    // An item waiting for a status area to come counts as made.
    virtual bool DoBuildQuelloCMenu(UtilityApp&) { return true; }
    // A second start asks for the menu: where no status area shows the item, the
    // menu comes onto the screen at the pointer and the answer is True; False
    // where the item sits in a status area (the second start then says a copy runs).
    virtual bool BringMenuOnScreen(UtilityApp&) { return false; }
    virtual std::unique_ptr<SubsystemObject> CreateWorkspaceObserver(UtilityApp&) { return nullptr; }
    virtual std::unique_ptr<SubsystemObject> CreateApplicationDelegate(UtilityApp&) { return nullptr; }
    virtual void DoNotificationWelcome(UtilityApp&, bool) {}
    virtual void DoLaunchTovrel(UtilityApp&) {}

    // Curve reload of every display.
    virtual void MyLoadAllLUTs(UtilityApp&, bool /*startup*/) {}

    // One run of the certification check and of the recalibration reminder, their
    // timers untouched: Explain Status shows what they find now.
    virtual void RunCertificationCheck(UtilityApp&) {}
    virtual void RunRecalibrationCheck(UtilityApp&) {}

    // The status item's icon states (room light, curve reload, recalibration,
    // certification; 0 OK, 1 disconnected, 2 warning, -1 keep). The default keeps
    // the states in the application object; the status menu also shows the picture.
    virtual void DoSetMenuIcon(UtilityApp& app, std::int64_t ambient, std::int64_t lut, std::int64_t recal,
                               std::int64_t certified);
};

} // namespace utility
