#pragma once
// Time for the whole suite: monotonic ticks (60 per second, the unit the
// programs and plug-ins count waits in), microseconds, the wall clock and
// sleeps. Every timed wait goes through Clock::instance() so that tests can put
// a FakeClock in its place and never sleep for real.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qclock {

inline constexpr std::int64_t kTicksPerSecond = 60;

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic ticks since an arbitrary start (1/60 s each).
    virtual std::int64_t ticks() const;
    // Monotonic microseconds since the same start.
    virtual std::int64_t microseconds() const = 0;
    // Wall-clock time.
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Sleeps; a non-positive duration returns at once.
    virtual void sleepMicroseconds(std::int64_t us) = 0;
    void sleepMs(std::int64_t ms) { sleepMicroseconds(ms * 1000); }
    virtual void sleepTicks(std::int64_t ticks) { sleepMicroseconds(ticksToMicroseconds(ticks)); }

    // A tick is 16666.67 microseconds; rounding up keeps a sleep from ever
    // ending before its last tick has passed.
    static std::int64_t ticksToMicroseconds(std::int64_t ticks)
    {
        return (ticks * 1000000 + kTicksPerSecond - 1) / kTicksPerSecond;
    }
    // Whole ticks elapsed at us microseconds (rounded down).
    static std::int64_t microsecondsToTicks(std::int64_t us) { return us * kTicksPerSecond / 1000000; }

    // The clock in use: the system clock unless a test installed another.
    static Clock& instance();
    // Installs a clock (null restores the system clock); answers the previous
    // one. The caller keeps ownership and must keep it alive while installed.
    static Clock* setInstance(Clock* clock);
};

// The real clock: steady_clock, system_clock, this_thread::sleep_for.
class SystemClock final : public Clock {
public:
    std::int64_t microseconds() const override;
    std::chrono::system_clock::time_point now() const override;
    void sleepMicroseconds(std::int64_t us) override;
};

// A clock for tests. Time stands still until advanced. A sleep advances the
// clock by its duration and returns at once (auto-advance, the default), or,
// with auto-advance off, blocks until other threads advance the clock far
// enough, which lets a test step a worker thread through its waits. Switching
// auto-advance back on wakes every sleeper with time moved to its deadline.
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t startMicroseconds = 0,
                       std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::time_point{});

    std::int64_t microseconds() const override;
    std::chrono::system_clock::time_point now() const override;
    void sleepMicroseconds(std::int64_t us) override;
    // Sleeps until the tick count has grown by ticks. Counting in whole ticks
    // keeps tick-by-tick steps exact, where adding 16666.67 us at a time would drift.
    void sleepTicks(std::int64_t ticks) override;

    void advanceMicroseconds(std::int64_t us);
    void advanceMs(std::int64_t ms) { advanceMicroseconds(ms * 1000); }
    // Moves to the start of the tick ticks() + ticks.
    void advanceTicks(std::int64_t ticks);
    void setAutoAdvance(bool on);
    // Threads blocked in sleep right now (auto-advance off).
    int sleepers() const;
    // Blocks until at least count threads are asleep (auto-advance off), so a
    // test can advance time exactly when a worker waits.
    void waitForSleepers(int count) const;
    // Total time requested by sleeps so far.
    std::int64_t sleptMicroseconds() const;

private:
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t until, std::int64_t requested);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::int64_t now_;
    std::chrono::system_clock::time_point wallStart_;
    std::int64_t start_;
    std::int64_t slept_ = 0;
    bool autoAdvance_ = true;
    int sleepers_ = 0;
};

// Installs a clock for the life of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(Clock::setInstance(&clock)) {}
    ~ScopedClock() { Clock::setInstance(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace qclock
