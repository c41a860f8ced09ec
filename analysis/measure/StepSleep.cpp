/*
 * Sleeps through Task on a worker; on any other thread it sleeps in 10 ms slices, looks for a quit
 * signal between them, and turns one into a cancel of the current run.
 */
#include "analysis/measure/StepSleep.h"

#include "analysis/measure/Task.h"
#include "platform/clock/Clock.h"
#include "shared/ui/QuitOnSignals.h"

#include <algorithm>
#include <cmath>

namespace measure {

namespace {

// A signal is seen this soon.
constexpr std::int64_t kSliceMicroseconds = 10000;

} // namespace

bool SleepInStep(double ticks)
{
    if (Task::Current() != nullptr) {
        Task::SleepTicks(ticks);
        return false;
    }
    // Rounded up so that no positive wait is cut short: 1 tick is slept as 16667 microseconds.
    // Zero, negative and NaN ticks give 0.
    std::int64_t remaining =
        ticks > 0.0 ? static_cast<std::int64_t>(std::ceil(ticks * 1000000.0 / qclock::kTicksPerSecond)) : 0;
    qclock::Clock& clock = qclock::Clock::instance();
    while (remaining > 0 && !qui::quitSignalled()) {
        const std::int64_t slice = std::min(remaining, kSliceMicroseconds);
        clock.sleepMicroseconds(slice);
        remaining -= slice;
    }
    // Asked even when nothing was slept, so a signal that came before the call also stops the run.
    if (!qui::quitSignalled())
        return false;
    SetStopThread();
    return true;
}

bool SleepInStepMs(std::int64_t milliseconds)
{
    return SleepInStep(static_cast<double>(milliseconds) * qclock::kTicksPerSecond / 1000.0);
}

} // namespace measure
