/*
 * Ties the application object to the health monitors and the display monitor, in both directions.
 * Calls from the monitors go through AppHealthHost to the application. Start-up in turn gets small
 * views from MonitorSubsystems, which refer to the monitors held there. Status texts and sensor
 * values are kept once, in the application's fields, and the state built here refers to them.
 * Creating the curve timer also lets through the curve reloads that the display monitor asks for.
 */
#include "utility/monitors/AppSubsystems.h"

#include "utility/monitors/AmbientLightTimer.h"
#include "utility/monitors/CertificationTimer.h"
#include "utility/monitors/LUTLoadTimer.h"
#include "utility/monitors/LoadLUTs.h"
#include "utility/monitors/RecalReminderTimer.h"

#include "utility/app/DisplayErrorDial.h"
#include "utility/app/UtilityApp.h"

namespace UtilityMonitors {

void AppHealthHost::StatusLogAdd(const QString& text)
{
    mApp.StatusLogAdd(text);
}

bool AppHealthHost::MerloIsRunning()
{
    // Without fSubsystems the answer is false, the same as when Merlo is not running, so a caller
    // cannot tell the two apart.
    return mApp.fSubsystems && mApp.fSubsystems->MerloIsRunning(mApp);
}

bool AppHealthHost::TarselIsRunning()
{
    return mApp.fSubsystems && mApp.fSubsystems->TarselIsRunning(mApp);
}

bool AppHealthHost::DoingProfileManagement()
{
    return mApp.fDoingProfileManagement;
}

void AppHealthHost::DoSetMenuIcon(std::int64_t ambient, std::int64_t lut, std::int64_t recal, std::int64_t certified)
{
    mApp.DoSetMenuIcon(ambient, lut, recal, certified);
}

bool AppHealthHost::DoAlert(const QString& text, bool withDontShowBox, bool withCancel, bool autoDismiss)
{
    return mApp.DoAlert(text, withDontShowBox, withCancel, autoDismiss);
}

void AppHealthHost::DisplayError(const QString& message, std::int64_t err, const QString& file, const QString& line,
                                 bool fatal, std::int64_t infoID)
{
    Utils::DisplayError(message, err, file, line, fatal, infoID);
}

bool AppHealthHost::IsMyProcessVisible()
{
    return mApp.IsMyProcessVisible();
}

void AppHealthHost::DoActivate()
{
    mApp.DoActivate();
}

void AppHealthHost::DoSetVisibility(bool visible)
{
    mApp.DoSetVisibility(visible);
}

void AppHealthHost::MonitorMonitorsEvent()
{
    // Until a display monitor is stored in the application, the event does nothing.
    if (mApp.fMonitorMonitors)
        (void)mApp.fMonitorMonitors->MonitorMonitorsEvent();
}

namespace {

class HostObjectView final : public utility::HostCallbacks {
public:
    explicit HostObjectView(std::unique_ptr<Hq_Access> object) : mObject(std::move(object)) {}
    Hq_Access& Object() { return *mObject; }

private:
    std::unique_ptr<Hq_Access> mObject;
};

// A timer of the health monitors as the start-up's timer; the monitors own it.
template <typename TimerType>
class TimerView final : public utility::SubsystemTimer {
public:
    // Holds a reference and has no destructor of its own, so dropping the view does not stop the
    // timer.
    explicit TimerView(TimerType& timer) : mTimer(timer) {}
    void Start(std::int64_t periodMs) override { mTimer.Start(periodMs); }
    void Stop() override { mTimer.Stop(); }
    bool IsRunning() const override { return mTimer.IsRunning(); }

private:
    TimerType& mTimer;
};

class DisplayMonitorView final : public utility::DisplayConfigurationMonitor {
public:
    // mBridge must stay declared before mMonitor, which is built on it. fIsOpening is read through
    // the reference at each call, so a later change of it is seen.
    DisplayMonitorView(HealthMonitors& monitors, UtilityApp& app, std::function<bool()> curveReloadTimerExists)
        : mBridge(monitors, [&app] { return app.fIsOpening; }, std::move(curveReloadTimerExists)), mMonitor(mBridge)
    {
    }
    void Start(std::int64_t periodMs) override { mMonitor.Start(periodMs); }
    void Stop() override { mMonitor.Stop(); }
    bool IsRunning() const override { return mMonitor.Timer().IsRunning(); }
    bool MonitorMonitorsEvent() override { return mMonitor.MonitorMonitorsEvent(); }
    bool MonitorMonitorsUpdate(std::int64_t& count) override { return mMonitor.MonitorMonitorsUpdate(count); }

private:
    DisplayMonitorBridge mBridge;
    UtilityDisplays::MonitorMonitors mMonitor;
};

} // namespace

namespace {

// Filled by position: the order must match the members of HealthState, or two fields of the same
// type could change places without a compile error.
UtilityMonitors::HealthState AppState(UtilityApp& app)
{
    return {app.fStatusAmbient,   app.fStatusCertified, app.fStatusCalibration, app.fCurrentAmbientAverageVal,
            app.fExactSensor,     app.fIsInRLSSet,      app.fWakingFromSleep,   app.fChangedScreenParameters,
            false,                {}};
}

} // namespace

MonitorSubsystems::MonitorSubsystems(UtilityApp& app) : mApp(app), mHost(app), mMonitors(mHost, AppState(app)) {}

void MonitorSubsystems::TakeStartTime()
{
    // An unset start time leaves the monitors' own value as it is. Otherwise the milliseconds are
    // carried over unchanged: 5000 becomes the epoch plus 5 seconds.
    if (mApp.fStartTime.isValid())
        mMonitors.State().fStartTime =
            std::chrono::system_clock::time_point{} + std::chrono::milliseconds(mApp.fStartTime.toMSecsSinceEpoch());
}

std::unique_ptr<utility::HostCallbacks> MonitorSubsystems::CreateHostCallbacks()
{
    return std::make_unique<HostObjectView>(std::make_unique<Hq_Access>(mHost));
}

void MonitorSubsystems::HandHostObjectToPlugins(utility::HostCallbacks* callbacks)
{
    // A null pointer or callbacks of another type give a null view, and nothing is handed on.
    auto* view = dynamic_cast<HostObjectView*>(callbacks);
    if (!view)
        return;
    view->Object().HandToPlugins();
    // The monitors get a plain pointer while the callbacks object keeps ownership, so it must stay
    // alive as long as they use it.
    mMonitors.SetHostObject(&view->Object());
}

std::unique_ptr<utility::DisplayConfigurationMonitor> MonitorSubsystems::CreateMonitorMonitors()
{
    // The flag is read when a reload is wanted, not now, so the display monitor may be created
    // before the curve timer.
    return std::make_unique<DisplayMonitorView>(mMonitors, mApp, [this] { return mCurveReloadTimerCreated; });
}

std::unique_ptr<utility::SubsystemTimer> MonitorSubsystems::CreateLUTLoadTimer()
{
    TakeStartTime();
    // From here on the display monitor's reload requests go through. Destroying the returned view
    // does not clear the flag.
    mCurveReloadTimerCreated = true;
    return std::make_unique<TimerView<LUTLoadTimer>>(mMonitors.LUTLoad());
}

std::unique_ptr<utility::SubsystemTimer> MonitorSubsystems::CreateRecalReminderTimer()
{
    TakeStartTime();
    return std::make_unique<TimerView<RecalReminderTimer>>(mMonitors.RecalReminder());
}

std::unique_ptr<utility::SubsystemTimer> MonitorSubsystems::CreateCertificationTimer()
{
    TakeStartTime();
    return std::make_unique<TimerView<CertificationTimer>>(mMonitors.Certification());
}

std::unique_ptr<utility::SubsystemTimer> MonitorSubsystems::CreateAmbientLightTimer()
{
    TakeStartTime();
    return std::make_unique<TimerView<AmbientLightTimer>>(mMonitors.AmbientLight());
}

void MonitorSubsystems::MyLoadAllLUTs(bool report)
{
    LoadLUTs::MyLoadAllLUTs(mMonitors, report);
}

void MonitorSubsystems::RunCertificationCheck()
{
    mMonitors.Certification().CertificationTimerEvent(false);
}

void MonitorSubsystems::RunRecalibrationCheck()
{
    mMonitors.RecalReminder().RecalReminderTimerEvent(false);
}

} // namespace UtilityMonitors
