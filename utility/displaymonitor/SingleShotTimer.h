#pragma once
// A timer of the utility's kind: single-shot, re-armed by its own work. Arm
// starts the wait anew from now; a shot that nothing re-arms leaves it off.

#include "platform/timer/TimerService.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace UtilityDisplays {

class SingleShotTimer {
public:
    explicit SingleShotTimer(std::function<void()> action) { mTimer.setAction(std::move(action)); }

    // One start: the period is set while the timer is off, then the mode starts it.
    void Arm(std::int64_t periodMs)
    {
        mTimer.setMode(qtimer::Timer::Mode::Off);
        mTimer.setPeriod(periodMs);
        mTimer.setMode(qtimer::Timer::Mode::Single);
    }
    // The new period, counted from now when the timer is armed.
    void SetPeriod(std::int64_t periodMs)
    {
        mTimer.setPeriod(periodMs);
        mTimer.reset();
    }
    void Stop() { mTimer.setMode(qtimer::Timer::Mode::Off); }
    bool IsRunning() const { return mTimer.enabled(); }
    std::int64_t PeriodMs() const { return mTimer.period(); }

private:
    qtimer::Timer mTimer;
};

} // namespace UtilityDisplays
