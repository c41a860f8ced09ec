#pragma once
// A single-shot timer for periods longer than a timer's 32-bit millisecond period
// can hold: the period runs in pieces of at most 2,147,483 s, and the long event
// (Event_ActionLong) follows once the whole period has run.

#include "platform/timer/TimerService.h"

#include <cstdint>

namespace UtilityMonitors {

class LongTimer {
public:
    // The longest piece whose milliseconds fit a 32-bit period.
    static constexpr std::int64_t kPieceLimit = 2147483;

    LongTimer();
    virtual ~LongTimer() = default;
    LongTimer(const LongTimer&) = delete;
    LongTimer& operator=(const LongTimer&) = delete;

    // Below 1 stops the timer; otherwise arms the period single-shot.
    void StartLong(std::int64_t seconds);
    // Arms the first piece of the period.
    void SetPeriod(std::int64_t seconds);
    void Stop();
    void Enable() { fEnabled = true; }
    void Disable() { fEnabled = false; }
    bool IsRunning() const { return mTimer.enabled(); }
    // The piece now armed, in milliseconds.
    std::int64_t PieceMs() const { return mTimer.period(); }

    // Read only by the recalibration reminder's work.
    bool fEnabled = true;
    std::int64_t fSecondsLeft = 0;
    std::int64_t fSecondsPerCycle = 0;

protected:
    // The Start of the hourly checks: -1 asks for the setting's hours, any other
    // period is milliseconds; a setting below 1 hour stops the timer.
    void StartFromHours(std::int64_t settingHours, std::int64_t periodMs);
    // The whole period has run.
    virtual void Event_ActionLong() {}

private:
    void Event_Action();

    qtimer::Timer mTimer;
};

} // namespace UtilityMonitors
