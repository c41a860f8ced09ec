/*
 * Runs the curve reload as a single-shot job: Start arms the timer, Event_Action passes through
 * the shared work cycle, and LUTLoadTimerEvent loads the curves and stops.
 */
#include "utility/monitors/LUTLoadTimer.h"

#include "utility/monitors/HealthMonitors.h"
#include "utility/monitors/LoadLUTs.h"

namespace UtilityMonitors {

LUTLoadTimer::LUTLoadTimer(HealthMonitors& monitors) : mMonitors(monitors), mTimer([this] { Event_Action(); })
{
    Stop();
    fEnabled = true;
}

void LUTLoadTimer::Start(std::int64_t periodMs)
{
    const std::int64_t minutes = HealthMonitors::Setting("LoadLookUpTables");
    // A setting of 5 gives 300000 ms.
    if (periodMs == -1)
        periodMs = minutes * 60000;
    if (!firstTime && minutes < 1) {
        Stop();
        return;
    }
    firstTime = false;
    mTimer.Arm(periodMs);
}

void LUTLoadTimer::SetPeriod(std::int64_t periodMs)
{
    mTimer.SetPeriod(periodMs);
}

void LUTLoadTimer::Stop()
{
    mTimer.Stop();
}

void LUTLoadTimer::Event_Action()
{
    mMonitors.RunWorkCycle(QStringLiteral("Load"), kRetryMs, [this](std::int64_t ms) { Start(ms); },
                           [this] { LUTLoadTimerEvent(); });
}

void LUTLoadTimer::LUTLoadTimerEvent()
{
    if (!fEnabled) {
        // While disabled, nothing is loaded and both state flags stay set for a later run.
        Start(-1);
        return;
    }
    LoadLUTs::MyLoadAllLUTs(mMonitors, true);
    // Cleared only after the load, which picks its log wording from these flags.
    mMonitors.State().fWakingFromSleep = false;
    mMonitors.State().fChangedScreenParameters = false;
    Stop();
}

} // namespace UtilityMonitors
