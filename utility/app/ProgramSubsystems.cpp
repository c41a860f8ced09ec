#include "utility/app/ProgramSubsystems.h"

#include "utility/app/UtilityApp.h"
#include "utility/browser/BrowserSession.h"
#include "utility/monitors/AppSubsystems.h"

#include "platform/wake/WakeWatcher.h"

#include <cstdio>

namespace utility {

namespace {

// The one workspace notification the utility acts on: the wake from sleep.
class WakeObserver final : public SubsystemObject {
public:
    explicit WakeObserver(std::function<void()> onWake) : mWatcher(std::move(onWake)) {}
    bool Listening() const { return mWatcher.listening(); }

private:
    qwake::WakeWatcher mWatcher;
};

} // namespace

ProgramSubsystems::ProgramSubsystems(UtilityApp& app)
    : mApp(app), mPrevious(app.fSubsystems), mMonitors(std::make_unique<UtilityMonitors::MonitorSubsystems>(app))
{
    mApp.fSubsystems = this;
    UtilityApp* owner = &app;
    ProfileBrowser::services().MonitorMonitorsUpdate = [owner] {
        if (owner->fMonitorMonitors) {
            std::int64_t count = 0;
            (void)owner->fMonitorMonitors->MonitorMonitorsUpdate(count);
        }
    };
}

ProgramSubsystems::~ProgramSubsystems()
{
    ProfileBrowser::services().MonitorMonitorsUpdate = [] {};
    // Everything below was made here or by the status menu and may point into them.
    mApp.fWhatsNewTimer.reset();
    mApp.fTimerCommand.reset();
    mApp.fMyNSApplicationDelegateMBS.reset();
    mApp.fMacWorkspaceNotifications.reset();
    mApp.fTimerAmbientLight.reset();
    mApp.fTimerCertification.reset();
    mApp.fTimerRecalReminder.reset();
    mApp.fTimerLUTLoad.reset();
    mApp.fMonitorMonitors.reset();
    mApp.fHqA.reset();
    if (mApp.fSubsystems == this)
        mApp.fSubsystems = mPrevious;
}

void ProgramSubsystems::SetStatusMenu(UtilitySubsystems* statusMenu)
{
    mStatusMenu = statusMenu ? statusMenu : &mDefaults;
}

std::unique_ptr<HostCallbacks> ProgramSubsystems::CreateHostCallbacks(UtilityApp&)
{
    return mMonitors->CreateHostCallbacks();
}

void ProgramSubsystems::HqA_SetObject(HostCallbacks* callbacks)
{
    // The hand-over goes to the calibration plug-in, then the sensor plug-in.
    mMonitors->HandHostObjectToPlugins(callbacks);
}

void ProgramSubsystems::HqA_SetObject_Probex(HostCallbacks*)
{
    // Done with HqA_SetObject, which reaches both plug-ins in their order.
}

std::unique_ptr<DisplayConfigurationMonitor> ProgramSubsystems::CreateMonitorMonitors(UtilityApp&)
{
    return mMonitors->CreateMonitorMonitors();
}

std::unique_ptr<SubsystemObject> ProgramSubsystems::CreateWorkspaceObserver(UtilityApp& app)
{
    UtilityMonitors::HealthMonitors& monitors = mMonitors->Monitors();
    auto observer = std::make_unique<WakeObserver>([&monitors] { monitors.ScheduleWakeReload(); });
    if (!observer->Listening()) {
        // Said where the user can read it too, not only in a log that may be off.
        const QString note = QStringLiteral("No system bus: the curves are not reloaded after the computer wakes.");
        app.LogWrite(note, true, 0, 0);
        std::fprintf(stderr, "QuelloUtility: %s\n", note.toUtf8().constData());
        std::fflush(stderr);
    }
    return observer;
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateLUTLoadTimer(UtilityApp&)
{
    return mMonitors->CreateLUTLoadTimer();
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateRecalReminderTimer(UtilityApp&)
{
    return mMonitors->CreateRecalReminderTimer();
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateCertificationTimer(UtilityApp&)
{
    return mMonitors->CreateCertificationTimer();
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateAmbientLightTimer(UtilityApp&)
{
    return mMonitors->CreateAmbientLightTimer();
}

void ProgramSubsystems::MyLoadAllLUTs(UtilityApp&, bool startup)
{
    mMonitors->MyLoadAllLUTs(startup);
}

void ProgramSubsystems::RunCertificationCheck(UtilityApp&)
{
    mMonitors->RunCertificationCheck();
}

void ProgramSubsystems::RunRecalibrationCheck(UtilityApp&)
{
    mMonitors->RunRecalibrationCheck();
}

} // namespace utility
