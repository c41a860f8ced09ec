/*
 * Tests the timer service in its two forms. The VirtualTimers tests drive a fake clock by hand:
 * advance() moves program time and fires what falls due on the way, so hours pass at once and
 * exact times can be compared. The QtTimers tests run a real event loop and measure real time, so
 * they check bounds rather than exact values. Code under test reaches the service through
 * TimerService::instance(), which a ScopedTimerService redirects for as long as it lives.
 */
#include "platform/timer/TimerService.h"

#include "platform/clock/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Member order matters: the service refers to the clock and the scoped objects to both, so these
// are built first and destroyed last.
struct VirtualTimers : ::testing::Test {
    qclock::FakeClock clock;
    qclock::ScopedClock useClock{clock};
    qtimer::VirtualTimerService timers{clock};
    qtimer::ScopedTimerService useTimers{timers};
    std::vector<std::string> fired;
};

TEST_F(VirtualTimers, DueTimersFireInDueOrderThenStartOrder)
{
    // Started first but due last, so start order alone would give the wrong sequence.
    timers.start(300, false, [&] { fired.push_back("c@" + std::to_string(timers.nowMs())); });
    timers.start(100, false, [&] { fired.push_back("a@" + std::to_string(timers.nowMs())); });
    timers.start(100, false, [&] { fired.push_back("b@" + std::to_string(timers.nowMs())); });
    timers.advance(250);
    // Both are due at 100 and fire in start order. Inside the action nowMs() is the due time, not
    // the 250 where the advance ends.
    EXPECT_EQ(fired, (std::vector<std::string>{"a@100", "b@100"}));
    EXPECT_EQ(timers.nowMs(), 250);
    // 250 + 50 is exactly 300: a timer due at the very end of an advance still fires.
    timers.advance(50);
    EXPECT_EQ(fired.back(), "c@300");
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(VirtualTimers, RepeatingTimerAndTimersStartedByTimersFireWithinOneAdvance)
{
    int ticks = 0;
    const auto repeating = timers.start(60000, true, [&] { ++ticks; });
    timers.start(1000, false, [&] {
        fired.push_back("outer");
        timers.start(500, false, [&] { fired.push_back("inner@" + std::to_string(timers.nowMs())); });
    });
    // Ten hours of program time.
    timers.advance(10LL * 3600 * 1000);
    // 36,000,000 ms / 60,000 ms = 600, the last tick falling on the final millisecond. The inner
    // timer counts from the moment its starter fired, 1000 + 500 = 1500.
    EXPECT_EQ(ticks, 600);
    EXPECT_EQ(fired, (std::vector<std::string>{"outer", "inner@1500"}));
    timers.stop(repeating);
    EXPECT_FALSE(timers.isActive(repeating));
    timers.advance(120000);
    EXPECT_EQ(ticks, 600);
}

TEST_F(VirtualTimers, StopInsideOwnActionAndAllowEventsForNested)
{
    // Declared before start() because the action captures it by reference and needs the id that
    // start() returns.
    qtimer::TimerId id = 0;
    int count = 0;
    id = timers.start(10, true, [&] {
        if (++count == 3)
            timers.stop(id);
    });
    // Waits from inside an action while advance() is still running. The ticks due at 10, 20 and 30
    // lie within this wait from 5 to 105, and the outer advance must still end at 1000, not 100
    // later.
    timers.start(5, false, [&] { qtimer::TimerService::instance().allowEventsFor(100); });
    timers.advance(1000);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(timers.nowMs(), 1000);
}

TEST_F(VirtualTimers, TimerControlModesPeriodsAndReset)
{
    int n = 0;
    qtimer::Timer t([&] { ++n; });
    t.setPeriod(1000);
    t.setMode(qtimer::Timer::Mode::Single);
    timers.advance(999);
    EXPECT_EQ(n, 0);
    // At 999 the due time moves from 1000 to 1999, so the next 999 ms pass silently and one more
    // fires it.
    t.reset(); // the period starts over
    timers.advance(999);
    EXPECT_EQ(n, 0);
    timers.advance(1);
    EXPECT_EQ(n, 1);
    // A Single timer switches itself off after firing but keeps its period: Multiple then ticks
    // 5000 / 1000 = 5 times, giving 6 in all.
    EXPECT_EQ(t.mode(), qtimer::Timer::Mode::Off);
    t.setMode(qtimer::Timer::Mode::Multiple);
    timers.advance(5000);
    EXPECT_EQ(n, 6);
    t.setMode(qtimer::Timer::Mode::Off);
    timers.advance(5000);
    EXPECT_EQ(n, 6);
}

TEST(TimerLifetime, TimerOutlivingItsServiceStopsSafely)
{
    // Held outside the block so that it is still there when the service it was started on is gone.
    auto t = std::make_unique<qtimer::Timer>([] {});
    {
        qclock::FakeClock clock;
        qtimer::VirtualTimerService timers(clock);
        qtimer::ScopedTimerService use(timers);
        t->setMode(qtimer::Timer::Mode::Multiple);
    }
    t.reset(); // must not reach the destroyed service
    SUCCEED();
}

TEST(QtTimers, SingleShotAndLongPeriodOnTheEventLoop)
{
    // QCoreApplication keeps a reference to argc, so the variable must outlive it.
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    auto& service = qtimer::TimerService::instance();
    bool fired = false;
    service.start(5, false, [&] { fired = true; });
    // 40 days are 3,456,000,000 ms, above the int limit of 2,147,483,647; the LL keeps the product
    // from overflowing.
    const auto longOne = service.start(40LL * 24 * 3600 * 1000, false, [] {}); // beyond int milliseconds
    service.allowEventsFor(200);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(service.isActive(longOne));
    service.stop(longOne);
    EXPECT_FALSE(service.isActive(longOne));
}

// A wait on the event loop sleeps in it: what comes during the wait (a timer that
// falls due, an event another thread posts) is handled as it comes, and the wait
// ends no sooner than asked. A thread with no event loop sleeps out its wait.
TEST(QtTimers, AWaitHandlesWhatComesDuringItAndLastsAsLongAsAsked)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    auto& service = qtimer::TimerService::instance();
    struct Seen {
        // -1 means not seen. The lower bounds below catch it, since -1 would pass the "less than
        // 400" checks.
        std::int64_t timerAt = -1, postedAt = -1;
    } seen;
    const std::int64_t start = service.nowMs();
    service.start(60, false, [&] { seen.timerAt = service.nowMs() - start; });
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // With app as context the action runs in app's thread, during its wait, so seen is written
        // by one thread only and needs no lock.
        QTimer::singleShot(0, &app, [&] { seen.postedAt = service.nowMs() - start; });
    });
    service.allowEventsFor(400);
    const std::int64_t waited = service.nowMs() - start;
    poster.join();
    EXPECT_GE(waited, 400);
    EXPECT_GE(seen.timerAt, 60);
    EXPECT_LT(seen.timerAt, 400) << "the timer due within the wait fired after it";
    EXPECT_GE(seen.postedAt, 150);
    EXPECT_LT(seen.postedAt, 400) << "the event posted during the wait was handled after it";

    std::int64_t threadWaited = -1;
    std::thread plain([&] {
        const std::int64_t from = service.nowMs();
        service.allowEventsFor(120);
        threadWaited = service.nowMs() - from;
    });
    // Joining first makes threadWaited safe to read here.
    plain.join();
    EXPECT_GE(threadWaited, 120);
}

} // namespace
