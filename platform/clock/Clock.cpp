/*
 * Supplies the process-wide clock and two implementations of it, one on the system's time and one
 * moved by hand. Callers reach the current clock through instance(), which falls back to the
 * system clock while none is installed. The fake clock keeps its time, sleep total and sleeper
 * count under one mutex, and a single condition variable carries news both ways: to sleepers that
 * time moved, and to a waiting controller that a thread went to sleep.
 */
#include "platform/clock/Clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace qclock {

namespace {

SystemClock& systemClock()
{
    static SystemClock* clock = new SystemClock; // used until the very end of the process
    return *clock;
}

std::atomic<Clock*> gInstalled{nullptr};

} // namespace

std::int64_t Clock::ticks() const
{
    return microsecondsToTicks(microseconds());
}

Clock& Clock::instance()
{
    // Pairs with the release in setInstance, so a thread that sees the pointer also sees the
    // finished clock behind it.
    Clock* c = gInstalled.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

// Returns the clock installed before, null for the system clock; handing that back restores it.
// Nothing here deletes a clock.
Clock* Clock::setInstance(Clock* clock)
{
    return gInstalled.exchange(clock, std::memory_order_acq_rel);
}

std::int64_t SystemClock::microseconds() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::chrono::system_clock::time_point SystemClock::now() const
{
    return std::chrono::system_clock::now();
}

void SystemClock::sleepMicroseconds(std::int64_t us)
{
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

FakeClock::FakeClock(std::int64_t startMicroseconds, std::chrono::system_clock::time_point wallStart)
    : now_(startMicroseconds), wallStart_(wallStart), start_(startMicroseconds)
{
}

std::int64_t FakeClock::microseconds() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::chrono::system_clock::time_point FakeClock::now() const
{
    std::lock_guard lock(mutex_);
    // Wall time moves in step with the fake time: started at 1000 and now at 3500, it reads
    // wallStart_ plus 2500 microseconds.
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::microseconds(now_ - start_));
}

void FakeClock::sleepMicroseconds(std::int64_t us)
{
    if (us <= 0)
        return;
    std::unique_lock lock(mutex_);
    sleepUntil(lock, now_ + us, us);
}

void FakeClock::sleepTicks(std::int64_t ticks)
{
    if (ticks <= 0)
        return;
    std::unique_lock lock(mutex_);
    // Uses the same conversion as advanceTicks, so from the same time an advance by as many ticks
    // reaches this deadline exactly.
    const std::int64_t until = ticksToMicroseconds(microsecondsToTicks(now_) + ticks);
    sleepUntil(lock, until, until - now_);
}

// The caller holds the lock. The request is added to the total before the sleep, so a thread still
// asleep is already counted in it.
void FakeClock::sleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t until, std::int64_t requested)
{
    slept_ += requested;
    if (autoAdvance_) {
        now_ = std::max(now_, until);
        changed_.notify_all();
        return;
    }
    ++sleepers_;
    changed_.notify_all();
    // Wakes when time reaches the deadline, or when auto-advance is switched
    // back on (which releases every sleeper at once).
    changed_.wait(lock, [&] { return now_ >= until || autoAdvance_; });
    now_ = std::max(now_, until); // released by auto-advance: the sleep still took its time
    --sleepers_;
    changed_.notify_all();
}

void FakeClock::advanceMicroseconds(std::int64_t us)
{
    std::lock_guard lock(mutex_);
    if (us > 0)
        now_ += us;
    changed_.notify_all();
}

void FakeClock::advanceTicks(std::int64_t ticks)
{
    std::lock_guard lock(mutex_);
    if (ticks > 0)
        now_ = std::max(now_, ticksToMicroseconds(microsecondsToTicks(now_) + ticks));
    changed_.notify_all();
}

void FakeClock::setAutoAdvance(bool on)
{
    std::lock_guard lock(mutex_);
    // Each released sleeper lifts the time to its own deadline at least: from 0, with deadlines
    // 100 and 300, the time ends at 300 whichever wakes first.
    autoAdvance_ = on;
    changed_.notify_all();
}

int FakeClock::sleepers() const
{
    std::lock_guard lock(mutex_);
    return sleepers_;
}

void FakeClock::waitForSleepers(int count) const
{
    std::unique_lock lock(mutex_);
    // A sleeper leaves the count when its thread runs again, not at the moment the time is
    // advanced.
    changed_.wait(lock, [&] { return sleepers_ >= count; });
}

std::int64_t FakeClock::sleptMicroseconds() const
{
    std::lock_guard lock(mutex_);
    return slept_;
}

} // namespace qclock
