/*
 * Pins down a clock that counts sixtieths of a second and its fake form, whose sleeps move the
 * time themselves instead of waiting. ScopedClock makes a fake the one that Clock::instance()
 * returns until the scope ends. With auto-advance off, a sleeping thread blocks until another
 * thread moves the time past its deadline or switches auto-advance back on.
 */
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qclock;

namespace {

TEST(Clock, TicksAreSixtiethsOfASecond)
{
    struct Case {
        std::int64_t us;
        std::int64_t ticks;
    };
    // Part ticks are dropped: 16666 us is 0.99996 of a tick and counts 0, 16667 us is 1.00002 and
    // counts 1.
    for (const Case& c : {Case{0, 0}, Case{16666, 0}, Case{16667, 1}, Case{1000000, 60}, Case{250000, 15},
                          Case{10LL * 24 * 3600 * 1000000, 10LL * 24 * 3600 * 60}}) {
        FakeClock clock(c.us);
        EXPECT_EQ(clock.ticks(), c.ticks) << c.us;
    }
    EXPECT_EQ(Clock::ticksToMicroseconds(15), 250000);
    EXPECT_EQ(Clock::ticksToMicroseconds(1), 16667); // never short
    // Tick-by-tick sleeps and steps add up exactly, with no drift.
    FakeClock clock;
    // Adding a rounded 16667 us per sleep would give 100002000 here, so the fraction must be
    // carried along.
    for (int i = 0; i < 6000; ++i)
        clock.sleepTicks(1);
    EXPECT_EQ(clock.microseconds(), 100000000);
    for (int i = 0; i < 59; ++i)
        clock.advanceTicks(1);
    EXPECT_EQ(clock.ticks(), 6059);
}

TEST(Clock, FakeSleepsAdvanceTimeAtOnce)
{
    const auto wall = std::chrono::system_clock::from_time_t(1700000000);
    FakeClock clock(0, wall);
    ScopedClock installed(clock);
    ASSERT_EQ(&Clock::instance(), &clock);
    Clock::instance().sleepTicks(15);
    Clock::instance().sleepMs(750);
    Clock::instance().sleepMs(-5); // no time travel
    EXPECT_EQ(clock.ticks(), 60);
    EXPECT_EQ(clock.microseconds(), 1000000);
    EXPECT_EQ(clock.now(), wall + std::chrono::seconds(1));
    clock.advanceTicks(60);
    EXPECT_EQ(clock.ticks(), 120);
    EXPECT_EQ(clock.sleptMicroseconds(), 1000000);
}

TEST(Clock, ScopedClockRestoresThePrevious)
{
    Clock& system = Clock::instance();
    {
        FakeClock fake;
        // Declared after the fake, so it is destroyed first and the old clock is back before the
        // fake goes.
        ScopedClock a(fake);
        EXPECT_EQ(&Clock::instance(), &fake);
    }
    EXPECT_EQ(&Clock::instance(), &system);
    const std::int64_t t0 = system.microseconds();
    EXPECT_GE(system.microseconds(), t0); // monotonic
}

TEST(Clock, ManualFakeClockLetsATestStepAWorker)
{
    FakeClock clock;
    clock.setAutoAdvance(false);
    std::atomic<int> woke{0};
    std::thread worker([&] {
        clock.sleepTicks(30);
        woke = 1;
        clock.sleepTicks(30);
        woke = 2;
    });
    // Without this wait the 29 ticks could pass before the worker sleeps, and its deadline would
    // be tick 59 instead of 30.
    clock.waitForSleepers(1);
    clock.advanceTicks(29);
    EXPECT_EQ(woke, 0);
    EXPECT_EQ(clock.sleepers(), 1);
    clock.advanceTicks(1);
    // The worker wakes and goes to sleep again; step it through the second wait.
    while (woke != 1 || clock.sleepers() != 1)
        std::this_thread::yield();
    clock.advanceTicks(30);
    worker.join();
    EXPECT_EQ(woke, 2);
    EXPECT_EQ(clock.ticks(), 60);
}

TEST(Clock, SwitchingAutoAdvanceBackOnReleasesSleepers)
{
    FakeClock clock;
    clock.setAutoAdvance(false);
    std::thread worker([&] { clock.sleepMs(100000); });
    clock.waitForSleepers(1);
    clock.setAutoAdvance(true);
    worker.join();
    EXPECT_EQ(clock.sleepers(), 0);
    EXPECT_EQ(clock.microseconds(), 100000LL * 1000);
}

} // namespace
