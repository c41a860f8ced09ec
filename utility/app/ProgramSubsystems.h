#pragma once
// The subsystems the QuelloUtility program installs in its application object:
// each start-up call goes to the subsystem that owns it. The health monitors and
// the display-configuration monitor are built in; the status menu (status item,
// menu, commands, notifications, What's New, companion) plugs in with
// SetStatusMenu and receives every call the monitors do not own. Until one is
// plugged in, those calls keep the quiet defaults.

#include "utility/app/Subsystems.h"

#include <memory>

class UtilityApp;

namespace UtilityMonitors {
class MonitorSubsystems;
}

namespace utility {

// Installs itself in the application object (and the profile browser's display
// update) for its lifetime; going, it lets go of what the application holds of
// it and puts the application's previous subsystems back.
class ProgramSubsystems final : public UtilitySubsystems {
public:
    explicit ProgramSubsystems(UtilityApp& app);
    ~ProgramSubsystems() override;
    ProgramSubsystems(const ProgramSubsystems&) = delete;
    ProgramSubsystems& operator=(const ProgramSubsystems&) = delete;

    // The status menu's subsystems; not owned, must outlive this object. Null
    // puts the defaults back.
    void SetStatusMenu(UtilitySubsystems* statusMenu);
    UtilityMonitors::MonitorSubsystems& Monitors() { return *mMonitors; }

    // Status menu.
    bool MerloIsRunning(UtilityApp& app) override { return mStatusMenu->MerloIsRunning(app); }
    bool TarselIsRunning(UtilityApp& app) override { return mStatusMenu->TarselIsRunning(app); }
    void SaveMerloStatus(UtilityApp& app, bool running) override { mStatusMenu->SaveMerloStatus(app, running); }
    void SetMainAppName(UtilityApp& app) override { mStatusMenu->SetMainAppName(app); }
    std::unique_ptr<SubsystemTimer> CreateCommandTimer(UtilityApp& app) override
    {
        return mStatusMenu->CreateCommandTimer(app);
    }
    std::unique_ptr<SubsystemTimer> CreateWhatsNewTimer(UtilityApp& app) override
    {
        return mStatusMenu->CreateWhatsNewTimer(app);
    }
    void DoWhatsNewCheck(UtilityApp& app) override { mStatusMenu->DoWhatsNewCheck(app); }
    bool DoBuildQuelloCMenu(UtilityApp& app) override { return mStatusMenu->DoBuildQuelloCMenu(app); }
    bool BringMenuOnScreen(UtilityApp& app) override { return mStatusMenu->BringMenuOnScreen(app); }
    std::unique_ptr<SubsystemObject> CreateApplicationDelegate(UtilityApp& app) override
    {
        return mStatusMenu->CreateApplicationDelegate(app);
    }
    void DoNotificationWelcome(UtilityApp& app, bool manual) override { mStatusMenu->DoNotificationWelcome(app, manual); }
    void DoLaunchTovrel(UtilityApp& app) override { mStatusMenu->DoLaunchTovrel(app); }
    void DoSetMenuIcon(UtilityApp& app, std::int64_t ambient, std::int64_t lut, std::int64_t recal,
                       std::int64_t certified) override
    {
        mStatusMenu->DoSetMenuIcon(app, ambient, lut, recal, certified);
    }

    // Health monitors, host callbacks and the display-configuration monitor.
    std::unique_ptr<HostCallbacks> CreateHostCallbacks(UtilityApp& app) override;
    void HqA_SetObject(HostCallbacks* callbacks) override;
    void HqA_SetObject_Probex(HostCallbacks* callbacks) override;
    std::unique_ptr<DisplayConfigurationMonitor> CreateMonitorMonitors(UtilityApp& app) override;
    // The wake watcher on the system bus: a wake schedules the curve reload. Without
    // a system bus the log says so once and the utility runs without it.
    std::unique_ptr<SubsystemObject> CreateWorkspaceObserver(UtilityApp& app) override;
    std::unique_ptr<SubsystemTimer> CreateLUTLoadTimer(UtilityApp& app) override;
    std::unique_ptr<SubsystemTimer> CreateRecalReminderTimer(UtilityApp& app) override;
    std::unique_ptr<SubsystemTimer> CreateCertificationTimer(UtilityApp& app) override;
    std::unique_ptr<SubsystemTimer> CreateAmbientLightTimer(UtilityApp& app) override;
    void MyLoadAllLUTs(UtilityApp& app, bool startup) override;
    void RunCertificationCheck(UtilityApp& app) override;
    void RunRecalibrationCheck(UtilityApp& app) override;

private:
    UtilityApp& mApp;
    UtilitySubsystems* mPrevious;
    std::unique_ptr<UtilityMonitors::MonitorSubsystems> mMonitors;
    UtilitySubsystems mDefaults;
    UtilitySubsystems* mStatusMenu = &mDefaults;
};

} // namespace utility
