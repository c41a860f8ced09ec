// A reading is taken only while nothing covers the measured patch: on the main
// thread (the tests that measure there let events run while they wait) and on a
// test's worker (which sleeps, and waits for a hold to end), on the suite's clock.
#include "analysis/measure/UncoveredReading.h"

#include "analysis/measure/AnalysisTask.h"
#include "analysis/measure/Task.h"
#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using measure::ReadingSurroundings;

// The patch's surroundings as a script: covered at the looks listed (counted
// from 0), or covered from a look on for good.
struct Script {
    std::vector<int> coveredAt;
    int coveredFrom = -1;
    int looks = 0;
    int reads = 0;
    int repaints = 0;
    bool stopAtCover = false;
    bool stopped = false;
    bool underWayWhileRead = false;

    ReadingSurroundings surroundings()
    {
        ReadingSurroundings s;
        s.read = [this] {
            ++reads;
            underWayWhileRead = measure::ReadingUnderWay();
            return XYZColor{double(reads), 0.0, 0.0};
        };
        s.coveredBy = [this]() -> std::optional<QString> {
            const int look = looks++;
            const bool covered = (coveredFrom >= 0 && look >= coveredFrom) ||
                                 std::find(coveredAt.begin(), coveredAt.end(), look) != coveredAt.end();
            if (!covered)
                return std::nullopt;
            stopped = stopped || stopAtCover;
            return QStringLiteral("the window \"Quello\" 482 x 84 at 399, 470");
        };
        s.stopped = [this] { return stopped; };
        s.repaint = [this] { ++repaints; };
        return s;
    }
};

class UncoveredReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousClock = qclock::Clock::setInstance(&clock);
        previousTimers = qtimer::TimerService::setInstance(&timers);
    }
    void TearDown() override
    {
        qtimer::TimerService::setInstance(previousTimers);
        qclock::Clock::setInstance(previousClock);
    }
    std::int64_t nowMs() const { return clock.microseconds() / 1000; }

    qclock::FakeClock clock;
    qtimer::VirtualTimerService timers{clock};
    qclock::Clock* previousClock = nullptr;
    qtimer::TimerService* previousTimers = nullptr;
};

// On the main thread. Looks: one before each reading begins, one after it.
TEST_F(UncoveredReading, ReadsOnlyOnAClearPatchAndAgainWhereAWindowCameOverIt)
{
    const struct {
        const char* what;
        std::vector<int> coveredAt;
        int reads;
        int repaints;
        std::int64_t waitedMs;
    } cases[] = {
        {"a clear patch is read once", {}, 1, 0, 0},
        {"a window over the patch is waited for, the patch painted anew", {0, 1, 2}, 1, 1, 300},
        {"a window that came during the reading has it read again", {1}, 2, 1, 0},
        {"and again, as often as one comes", {1, 4}, 3, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script.coveredAt = c.coveredAt;
        const std::int64_t start = nowMs();
        const XYZColor reading = measure::ReadUncovered(script.surroundings());
        EXPECT_EQ(script.reads, c.reads);
        EXPECT_EQ(reading.X, double(c.reads)) << "the last reading is the one kept";
        EXPECT_EQ(script.repaints, c.repaints);
        EXPECT_EQ(nowMs() - start, c.waitedMs);
        EXPECT_TRUE(script.underWayWhileRead);
        EXPECT_FALSE(measure::ReadingUnderWay());
    }
}

TEST_F(UncoveredReading, APatchCoveredForTenMinutesStopsTheTestWithTheWindowNamed)
{
    Script script;
    script.coveredFrom = 0;
    const std::int64_t start = nowMs();
    try {
        measure::ReadUncovered(script.surroundings());
        FAIL() << "a reading on a patch that stays covered";
    } catch (const measure::RunFailure& failure) {
        EXPECT_EQ(failure.message(), measure::CoveredPatchText(QStringLiteral("the window \"Quello\" 482 x 84 at 399, 470")));
        EXPECT_TRUE(failure.message().contains(QStringLiteral("482 x 84 at 399, 470")));
        EXPECT_NE(std::string(failure.what()).find("600 s"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(script.reads, 0);
    EXPECT_EQ(nowMs() - start, measure::kClearPatchLimitMs);

    // The run stopped while the reading waited: no reading, and nothing more to say.
    Script stopped;
    stopped.coveredAt = {0};
    stopped.stopAtCover = true;
    try {
        measure::ReadUncovered(stopped.surroundings());
        FAIL() << "a reading after the run stopped";
    } catch (const measure::RunFailure& failure) {
        EXPECT_TRUE(failure.message().isEmpty());
    }
    EXPECT_EQ(stopped.reads, 0);
}

// A poster that runs nothing: the worker's steps are not looked at here.
class IdlePoster final : public measure::MainThreadPoster {
public:
    void Post(std::function<void()>) override {}
};

class ReadingTask final : public measure::Task {
public:
    explicit ReadingTask(Script& script) : mScript(script) {}
    std::atomic<bool> read{false};
    std::atomic<bool> killed{false};

protected:
    void Event_Run() override
    {
        ReadingSurroundings s = mScript.surroundings();
        s.stopped = [this] { return Stopped(); };
        try {
            measure::ReadUncovered(s);
            read = true;
        } catch (const measure::ThreadKilled&) {
            killed = true;
            throw;
        }
    }

private:
    Script& mScript;
};

// A hold (the question whether to stop the tests coming up) keeps a worker from its
// next reading until it ends; a run stopped meanwhile ends the worker unread.
TEST_F(UncoveredReading, AWorkerWaitsWhileAHoldIsInForceAndEndsUnreadWhenTheRunStops)
{
    measure::SetMainThreadPoster(std::make_shared<IdlePoster>());
    clock.setAutoAdvance(false);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "the run stopped" : "the hold ended");
        measure::BeginRun(nullptr);
        Script script;
        auto task = std::make_shared<ReadingTask>(script);
        {
            measure::ReadingHold hold(QStringLiteral("the question whether to stop the tests"));
            ASSERT_TRUE(task->Run());
            clock.waitForSleepers(1);
            clock.advanceMs(measure::kClearPatchPollMs);
            clock.waitForSleepers(1);
            EXPECT_EQ(script.reads, 0) << "no reading while the hold is in force";
            EXPECT_EQ(script.looks, 0) << "nor a look at the screen";
            if (stop)
                measure::SetStopThread();
        }
        clock.setAutoAdvance(true);
        ASSERT_TRUE(task->WaitEnded(20000));
        clock.setAutoAdvance(false);
        EXPECT_EQ(task->read.load(), !stop);
        EXPECT_EQ(task->killed.load(), stop);
        EXPECT_EQ(script.reads, stop ? 0 : 1);
        EXPECT_EQ(script.repaints, stop ? 0 : 1) << "the patch the hold's window lay over is painted anew";
    }
    clock.setAutoAdvance(true);
    measure::SetMainThreadPoster(nullptr);
    measure::BeginRun(nullptr);
}

} // namespace
