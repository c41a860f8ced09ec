/*
 * Runs a long wait as a chain of single-shot pieces. SetPeriod arms one piece, and Event_Action
 * subtracts it and starts again with the rest until nothing is left.
 */
#include "utility/monitors/LongTimer.h"

#include "shared/settings/MessageHook.h"

namespace UtilityMonitors {

LongTimer::LongTimer()
{
    mTimer.setAction([this] { Event_Action(); });
    Stop();
    fEnabled = true;
}

void LongTimer::StartLong(std::int64_t seconds)
{
    if (seconds < 1) {
        Stop();
        return;
    }
    mTimer.setMode(qtimer::Timer::Mode::Single);
    SetPeriod(seconds);
}

void LongTimer::StartFromHours(std::int64_t settingHours, std::int64_t periodMs)
{
    if (settingHours < 1) {
        Stop();
        return;
    }
    mTimer.setMode(qtimer::Timer::Mode::Single);
    SetPeriod(periodMs == -1 ? settingHours * 3600 : periodMs / 1000);
}

void LongTimer::SetPeriod(std::int64_t seconds)
{
    fSecondsLeft = seconds;
    fSecondsPerCycle = seconds;
    // Halving gives the piece: 6,000,000 s becomes 3,000,000 and then 1,500,000. After that piece
    // 4,500,000 s remain, and StartLong works out a new piece for them.
    if (seconds >= kPieceLimit)
        while (fSecondsPerCycle > kPieceLimit)
            fSecondsPerCycle /= 2;
    const std::int64_t ms = fSecondsPerCycle * 1000;
    if (ms < 0)
        quello::ShowMessage("LongTimer.SetPeriod -- mSeconds overflow");
    mTimer.setPeriod(ms);
}

void LongTimer::Stop()
{
    mTimer.setMode(qtimer::Timer::Mode::Off);
}

void LongTimer::Event_Action()
{
    const std::int64_t remaining = fSecondsLeft - fSecondsPerCycle;
    // A rest below one second ends the wait.
    if (remaining >= 1) {
        StartLong(remaining);
        return;
    }
    Event_ActionLong();
}

} // namespace UtilityMonitors
