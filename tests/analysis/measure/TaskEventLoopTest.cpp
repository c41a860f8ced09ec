// The task base on the program's own poster, the Qt event loop: a step handler
// that runs a modal event loop sees other tasks' steps meanwhile, and its own
// next step only after it has returned.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

class LoopTask final : public measure::Task {
public:
    std::function<void(LoopTask&, int)> onStep;
    std::vector<int> steps;
    int count = 1;

protected:
    void Event_Run() override
    {
        for (int i = 1; i <= count; ++i) {
            UpdateUI({measure::Where(i)});
            Suspend();
        }
    }
    void Event_UpdateUI(const measure::Dictionary& d) override
    {
        const int stage = d.Lookup(QStringLiteral("where")).toInt();
        steps.push_back(stage);
        if (onStep)
            onStep(*this, stage);
    }
};

// Waits, without handling any event, until the task's worker has queued this many
// events.
bool WaitQueued(const measure::Task& task, std::size_t count, qint64 limitMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (task.PendingEvents() < count) {
        if (waited.elapsed() > limitMs)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs an event loop, as the program's main loop or a modal window does, until
// done holds or the limit has passed; answers done. Its only news of its own is a
// timer, which posts nothing.
bool ExecUntil(const std::function<bool()>& done, qint64 limitMs = 20000)
{
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    bool reached = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        reached = done();
        if (reached || waited.elapsed() > limitMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return reached;
}

} // namespace

TEST(MeasureTaskEventLoop, AModalLoopInAHandlerHoldsBackOnlyItsOwnTasksSteps)
{
    measuretest::World& world = measuretest::World::Get();
    measure::SetMainThreadPoster(nullptr);
    measure::BeginRun(nullptr);

    auto other = std::make_shared<LoopTask>();
    other->onStep = [](LoopTask& t, int) { t.Resume(); };
    auto task = std::make_shared<LoopTask>();
    task->count = 2;
    std::vector<int> ownSeenInModal;
    std::vector<int> otherSeenInModal;
    bool modalSawBoth = false;
    task->onStep = [&](LoopTask& t, int stage) {
        if (stage == 1) {
            t.Resume(); // the worker posts step 2 while our modal loop runs
            other->Run();
            QEventLoop modal;
            QTimer::singleShot(0, [&] {
                modalSawBoth = world.PumpUntil([&] { return !other->IsAlive() && t.PendingEvents() > 0; });
                modal.quit();
            });
            modal.exec();
            ownSeenInModal = t.steps;
            otherSeenInModal = other->steps;
        } else {
            t.Resume();
        }
    };
    ASSERT_TRUE(task->Run());
    ASSERT_TRUE(world.PumpUntil([&] { return !task->IsAlive() && task->PendingEvents() == 0; }))
        << "the task's worker did not end with its steps delivered";
    EXPECT_TRUE(modalSawBoth) << "inside the modal loop: the other task did not end, or the task's step 2 was not queued";
    EXPECT_EQ(ownSeenInModal, std::vector<int>{1});
    EXPECT_EQ(otherSeenInModal, std::vector<int>{1});
    EXPECT_EQ(task->steps, (std::vector<int>{1, 2}));
}

TEST(MeasureTaskEventLoop, AModalLoopInAHandlerDeliversAnotherTasksStepQueuedBehindIt)
{
    measuretest::World::Get(); // the application whose event loop delivers the steps
    measure::SetMainThreadPoster(nullptr);
    measure::BeginRun(nullptr);

    auto other = std::make_shared<LoopTask>();
    other->onStep = [](LoopTask& t, int) { t.Resume(); };
    auto task = std::make_shared<LoopTask>();
    bool otherSeenInModal = false;
    task->onStep = [&](LoopTask& t, int) {
        otherSeenInModal = ExecUntil([&] { return !other->steps.empty(); });
        t.Resume();
    };
    // Both tasks' steps are queued, the other's behind this one's, before the main
    // loop handles anything.
    ASSERT_TRUE(task->Run());
    ASSERT_TRUE(WaitQueued(*task, 2)) << "the task's worker did not queue its start and step 1";
    ASSERT_TRUE(other->Run());
    ASSERT_TRUE(WaitQueued(*other, 2)) << "the other task's worker did not queue its start and step 1";

    ASSERT_TRUE(ExecUntil([&] {
        return !task->IsAlive() && !other->IsAlive() && task->PendingEvents() == 0 && other->PendingEvents() == 0;
    })) << "the two workers did not end with their steps delivered";
    EXPECT_TRUE(otherSeenInModal) << "the other task's step 1 did not reach its handler while the modal loop ran";
    EXPECT_EQ(other->steps, std::vector<int>{1});
    EXPECT_EQ(task->steps, std::vector<int>{1});
}
