#pragma once
// The health monitors and the display-configuration monitor as the application's
// start-up sees them (utility/app/Subsystems.h): the application object serves
// as their host, and their timers are handed out as the start-up's timers. The
// status texts and room-light values the monitors keep are the application
// object's own fields (HealthMonitors::State() refers to them).

#include "utility/app/Subsystems.h"
#include "utility/displaymonitor/MonitorMonitors.h"
#include "utility/monitors/DisplayMonitorBridge.h"
#include "utility/monitors/HealthMonitors.h"
#include "utility/monitors/Hq_Access.h"

#include <memory>

class UtilityApp;

namespace UtilityMonitors {

// The application object as the health monitors' host.
class AppHealthHost final : public HealthHost {
public:
    explicit AppHealthHost(UtilityApp& app) : mApp(app) {}

    void StatusLogAdd(const QString& text) override;
    bool MerloIsRunning() override;
    bool TarselIsRunning() override;
    bool DoingProfileManagement() override;
    void DoSetMenuIcon(std::int64_t ambient, std::int64_t lut, std::int64_t recal, std::int64_t certified) override;
    bool DoAlert(const QString& text, bool withDontShowBox, bool withCancel, bool autoDismiss) override;
    void DisplayError(const QString& message, std::int64_t err, const QString& file, const QString& line, bool fatal,
                      std::int64_t infoID) override;
    bool IsMyProcessVisible() override;
    void DoActivate() override;
    void DoSetVisibility(bool visible) override;
    void MonitorMonitorsEvent() override;

private:
    UtilityApp& mApp;
};

// Everything of subsystems 17 and 19 that start-up creates, in one place: the
// host object, the health monitors and the display monitor. The start-up's
// Create... calls hand out views of these; this object must outlive them.
class MonitorSubsystems {
public:
    explicit MonitorSubsystems(UtilityApp& app);

    HealthMonitors& Monitors() { return mMonitors; }

    std::unique_ptr<utility::HostCallbacks> CreateHostCallbacks();
    // Hands the host object made by CreateHostCallbacks to both plug-ins.
    void HandHostObjectToPlugins(utility::HostCallbacks* callbacks);
    std::unique_ptr<utility::DisplayConfigurationMonitor> CreateMonitorMonitors();
    std::unique_ptr<utility::SubsystemTimer> CreateLUTLoadTimer();
    std::unique_ptr<utility::SubsystemTimer> CreateRecalReminderTimer();
    std::unique_ptr<utility::SubsystemTimer> CreateCertificationTimer();
    std::unique_ptr<utility::SubsystemTimer> CreateAmbientLightTimer();
    void MyLoadAllLUTs(bool report);
    // One run of each check as Explain Status asks for it; the timers stay as they are.
    void RunCertificationCheck();
    void RunRecalibrationCheck();

private:
    // The warm-up counts from the application's fStartTime, set before any timer.
    void TakeStartTime();

    UtilityApp& mApp;
    AppHealthHost mHost;
    HealthMonitors mMonitors;
    bool mCurveReloadTimerCreated = false;
};

} // namespace UtilityMonitors
