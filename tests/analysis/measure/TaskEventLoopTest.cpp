// The task base on the program's own poster, the Qt event loop: a step handler
// that runs a modal event loop sees other tasks' steps meanwhile, and its own
// next step only after it has returned.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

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
    task->onStep = [&](LoopTask& t, int stage) {
        if (stage == 1) {
            t.Resume(); // the worker posts step 2 while our modal loop runs
            other->Run();
            QEventLoop modal;
            QTimer::singleShot(0, [&] {
                world.PumpUntil([&] { return !other->IsAlive() && t.PendingEvents() > 0; });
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
    ASSERT_TRUE(world.PumpUntil([&] { return !task->IsAlive() && task->PendingEvents() == 0; }));
    EXPECT_EQ(ownSeenInModal, std::vector<int>{1});
    EXPECT_EQ(otherSeenInModal, std::vector<int>{1});
    EXPECT_EQ(task->steps, (std::vector<int>{1, 2}));
}
