/*
 * Lets the display monitor reach the health monitors and their host by passing its calls on, and
 * asks two functions given by the creator whether the application is opening and whether the curve
 * timer exists.
 */
#include "utility/monitors/DisplayMonitorBridge.h"

#include "utility/displaymonitor/PluginTracker.h"

namespace UtilityMonitors {

DisplayMonitorBridge::DisplayMonitorBridge(HealthMonitors& monitors, std::function<bool()> isOpening,
                                           std::function<bool()> curveReloadTimerExists)
    : mMonitors(monitors), mIsOpening(std::move(isOpening)), mCurveReloadTimerExists(std::move(curveReloadTimerExists))
{
}

void DisplayMonitorBridge::StatusLogAdd(const QString& text)
{
    mMonitors.Host().StatusLogAdd(text);
}

bool DisplayMonitorBridge::MerloIsRunning()
{
    return mMonitors.Host().MerloIsRunning();
}

bool DisplayMonitorBridge::TarselIsRunning()
{
    return mMonitors.Host().TarselIsRunning();
}

bool DisplayMonitorBridge::DoingProfileManagement()
{
    return mMonitors.Host().DoingProfileManagement();
}

bool DisplayMonitorBridge::IsOpening()
{
    // An empty function counts as not opening.
    return mIsOpening && mIsOpening();
}

std::shared_ptr<CurvantTracker> DisplayMonitorBridge::NewGammaTracker()
{
    return UtilityDisplays::NewPluginTracker(mMonitors.Runtime());
}

void DisplayMonitorBridge::ScheduleCurveReload(std::int64_t delayMs)
{
    // With no function to ask, the reload is scheduled; with one, a request made before the timer
    // exists is dropped, not kept for later.
    if (!mCurveReloadTimerExists || mCurveReloadTimerExists())
        mMonitors.ScheduleCurveReload(delayMs);
}

void DisplayMonitorBridge::DoRefreshRLSDisplays(bool checkDisplays)
{
    mMonitors.DoRefreshRLSDisplays(checkDisplays);
}

} // namespace UtilityMonitors
