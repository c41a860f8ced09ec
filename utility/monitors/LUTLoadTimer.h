#pragma once
// The curve-reload timer: armed by a wake (10 s) or a change of the displays
// (15 s), it reloads every calibrated display's curves once and stops.

#include "utility/displaymonitor/SingleShotTimer.h"

#include <cstdint>

namespace UtilityMonitors {

class HealthMonitors;

class LUTLoadTimer {
public:
    static constexpr std::int64_t kRetryMs = 30000;

    explicit LUTLoadTimer(HealthMonitors& monitors);

    // -1: the "LoadLookUpTables" minutes. The first start of a run arms the timer
    // whatever the setting says; later ones stop it while the setting is below 1.
    void Start(std::int64_t periodMs);
    void SetPeriod(std::int64_t periodMs);
    void Stop();
    void Enable() { fEnabled = true; }
    void Disable() { fEnabled = false; }
    bool IsRunning() const { return mTimer.IsRunning(); }
    std::int64_t PeriodMs() const { return mTimer.PeriodMs(); }

    void Event_Action();
    void LUTLoadTimerEvent();

    bool fEnabled = true;

private:
    HealthMonitors& mMonitors;
    bool firstTime = true;
    UtilityDisplays::SingleShotTimer mTimer;
};

} // namespace UtilityMonitors
