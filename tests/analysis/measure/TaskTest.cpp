// The task base without an event loop: a poster of our own stands for the main
// thread, and the test thread plays it by running what was posted. So this file
// also runs under ThreadSanitizer.
#include "analysis/measure/Task.h"

#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using measure::Dictionary;
using measure::Task;
using measure::Where;

namespace {

// Workers call Post from their own threads while the test thread calls RunPending and Pending, so
// the queue is touched only under mMutex. Calls run in posting order, on the thread that calls
// RunPending.
class ManualPoster final : public measure::MainThreadPoster {
public:
    void Post(std::function<void()> call) override
    {
        std::lock_guard lock(mMutex);
        mCalls.push_back(std::move(call));
        mPosted.notify_all();
    }
    // Runs every call posted so far (and those they post); answers how many ran.
    int RunPending()
    {
        // Counts calls, not events: a task can deliver several events in one call, so the answer
        // may be smaller than the number of handlers that ran.
        int ran = 0;
        for (;;) {
            std::function<void()> call;
            {
                // The lock covers the taking of one call and is released before that call runs.
                // The mutex is not recursive, so a call that posts again, or a handler that calls
                // RunPending itself, would deadlock if it were still held.
                std::lock_guard lock(mMutex);
                if (mCalls.empty())
                    return ran;
                // The call leaves the queue before it runs, so a nested RunPending goes on with
                // the next one instead of running this one a second time.
                call = std::move(mCalls.front());
                mCalls.pop_front();
            }
            call();
            ++ran;
        }
    }
    std::size_t Pending()
    {
        std::lock_guard lock(mMutex);
        return mCalls.size();
    }

private:
    std::mutex mMutex;
    std::condition_variable mPosted;
    std::deque<std::function<void()>> mCalls;
};

// A task whose body and handlers are given as functions; every delivered event is
// recorded as text ("Begin", "UpdateUI where=3", "Finished", "Killed").
class ScriptTask final : public Task {
public:
    // Runs on the worker thread, while onUpdate runs inside RunPending. Both are set while no
    // worker is alive, because nothing here guards them.
    std::function<void(ScriptTask&)> body;
    std::function<void(ScriptTask&, const Dictionary&)> onUpdate;
    // Has no lock: the handlers that append to it run inside RunPending, which these tests call on
    // the test thread, the same thread that reads it.
    std::vector<std::string> events;
    // False keeps Begin, Finished and Killed out of events, but they are still posted and
    // delivered, and still count in PendingEvents while they wait.
    bool recordLifecycle = true;

    using Task::Suspend;

protected:
    void Event_Run() override
    {
        // Nothing is caught here. What the body throws goes on to the task base, which turns
        // ThreadKilled into a Killed event and hands other errors to the unhandled error handler.
        if (body)
            body(*this);
    }
    void Event_Begin() override
    {
        if (recordLifecycle)
            events.push_back("Begin");
    }
    void Event_Finished() override
    {
        if (recordLifecycle)
            events.push_back("Finished");
    }
    void Event_Killed() override
    {
        if (recordLifecycle)
            events.push_back("Killed");
    }
    void Event_UpdateUI(const Dictionary& arguments) override
    {
        std::string text = "UpdateUI";
        // A char, not " ": GCC 12 bug 105329 (-Wrestrict) at -O3.
        for (const auto& [key, value] : arguments.Entries())
            text += ' ' + key.toStdString() + "=" + value.toString().toStdString();
        // Recorded before onUpdate is called, so a step whose handler throws still shows up, and a
        // handler that looks at events finds its own step there.
        events.push_back(text);
        if (onUpdate)
            onUpdate(*this, arguments);
    }
};

// Gives each test its own poster, an error list and a live run. A test posts through its task's
// worker, then plays the main thread with RunPending or Drain.
class MeasureTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        measure::SetMainThreadPoster(poster);
        // The handler holds a bare pointer to this fixture, so TearDown has to take it out again.
        measure::SetUnhandledErrorHandler([this](std::exception_ptr error) {
            try {
                // Rethrowing is how the text is got out of an exception_ptr. Something not derived
                // from std::exception would pass through this handler.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                unhandled.push_back(e.what());
            }
        });
        // A test may leave its run cancelled, and a worker started under a cancelled run ends at
        // its first wait. Each test therefore begins a new one.
        measure::BeginRun(nullptr);
    }
    void TearDown() override
    {
        // The order counts: the tasks are killed first, then what they have posted runs while the
        // poster and the error handler are still in place, and both are removed last.
        measure::KillAllTasks();
        poster->RunPending();
        measure::SetMainThreadPoster(nullptr);
        measure::SetUnhandledErrorHandler(nullptr);
    }

    // Plays the main thread until the task has ended and everything posted ran.
    void Drain(Task& task)
    {
        // The short wait lets the worker move on between two passes. A body left at a Suspend that
        // nobody resumes keeps this loop going for good.
        while (!task.WaitEnded(1))
            poster->RunPending();
        // The worker may have posted between the last pass and its end, typically its Finished or
        // Killed, so one more pass is needed.
        poster->RunPending();
    }

    std::shared_ptr<ManualPoster> poster = std::make_shared<ManualPoster>();
    std::vector<std::string> unhandled;
};

// The three ways out differ after the second step: a return gives Finished, ThreadKilled gives
// Killed, and another exception gives neither but reaches the unhandled error handler.
TEST_F(MeasureTask, EventsArriveInPostingOrderForEveryWayOut)
{
    struct Case {
        const char* name;
        std::function<void(ScriptTask&)> tail; // after the two steps
        std::vector<std::string> events;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"returns", [](ScriptTask&) {}, {"Begin", "UpdateUI where=1", "UpdateUI where=2", "Finished"}, {}},
        {"killed", [](ScriptTask&) { throw measure::ThreadKilled{}; },
         {"Begin", "UpdateUI where=1", "UpdateUI where=2", "Killed"}, {}},
        {"fails", [](ScriptTask&) { throw std::runtime_error("sensor gone"); },
         {"Begin", "UpdateUI where=1", "UpdateUI where=2"}, {"sensor gone"}},
    };
    for (const Case& c : cases) {
        // The list belongs to the fixture and would carry the errors of one case into the next.
        unhandled.clear();
        auto task = std::make_shared<ScriptTask>();
        // The case is captured by reference. That holds because cases outlives the loop and Drain
        // waits for the worker before the next turn.
        task->body = [&c](ScriptTask& t) {
            t.UpdateUI({Where(1)});
            t.UpdateUI({Where(2)});
            c.tail(t);
        };
        ASSERT_TRUE(task->Run());
        Drain(*task);
        EXPECT_EQ(task->events, c.events) << c.name;
        EXPECT_EQ(unhandled, c.errors) << c.name;
    }
}

TEST_F(MeasureTask, PairsMakeOneDictionaryPerStep)
{
    auto task = std::make_shared<ScriptTask>();
    task->recordLifecycle = false;
    task->body = [](ScriptTask& t) {
        // No pairs still make a step: the handler gets an empty dictionary, recorded as plain
        // "UpdateUI".
        t.UpdateUI({});
        // "WHERE" meets the key "where" already there, so its value 7 replaces 1 while the first
        // spelling and place stay: "where=7 id=2".
        t.UpdateUI({Where(1), {QStringLiteral("WHERE"), 7}, {QStringLiteral("id"), 2}});
    };
    std::vector<std::int64_t> stages;
    task->onUpdate = [&](ScriptTask&, const Dictionary& d) {
        std::int64_t stage = -99;
        // StageOf is called before the branch is chosen, so stage is filled in by then. The -99
        // marks a dictionary without a stage, as the first one is.
        stages.push_back(measure::StageOf(d, stage) ? stage : -99);
    };
    task->Run();
    Drain(*task);
    // The later pair wins, whatever the letter case of its key.
    EXPECT_EQ(task->events, (std::vector<std::string>{"UpdateUI", "UpdateUI where=7 id=2"}));
    EXPECT_EQ(stages, (std::vector<std::int64_t>{-99, 7}));
}

TEST_F(MeasureTask, StepsPostedBeforeTheDispatcherRunsArriveInOneFiring)
{
    std::atomic<bool> go{false};
    auto task = std::make_shared<ScriptTask>();
    task->recordLifecycle = false;
    task->body = [&](ScriptTask& t) {
        for (int i = 1; i <= 3; ++i)
            t.UpdateUI({Where(i)});
        // Set after the third post, so once the test sees it, Begin and all three steps are in the
        // queue.
        go = true;
        t.Suspend();
    };
    task->Run();
    while (!go)
        std::this_thread::yield();
    // Begin and three steps share one armed firing.
    EXPECT_EQ(poster->Pending(), 1u);
    // Four events are delivered, Begin among them, yet RunPending answers 1 because they share one
    // posted call.
    EXPECT_EQ(poster->RunPending(), 1);
    EXPECT_EQ(task->events, (std::vector<std::string>{"UpdateUI where=1", "UpdateUI where=2", "UpdateUI where=3"}));
    task->Resume();
    Drain(*task);
}

TEST_F(MeasureTask, AResumeBeforeTheSuspendIsNotLost)
{
    // 0 holds the worker back until both resumes are made, 1 lets it go to its waits, and 2 shows
    // that it passed both.
    std::atomic<int> stage{0};
    auto task = std::make_shared<ScriptTask>();
    task->body = [&](ScriptTask& t) {
        while (stage.load() == 0)
            std::this_thread::yield(); // both resumes come before the first wait
        t.Suspend();
        t.Suspend();
        stage = 2;
    };
    task->Run();
    task->Resume();
    // Permits are counted. If two resumes merged into one, the second Suspend would never be
    // released and Drain would not return.
    task->Resume();
    stage = 1;
    Drain(*task);
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(task->events.back(), "Finished");
}

TEST_F(MeasureTask, AResumeToAnEndedWorkerIsNotKeptForItsNextStart)
{
    auto task = std::make_shared<ScriptTask>();
    task->body = [](ScriptTask&) {};
    task->Run();
    Drain(*task);
    task->Resume(); // no worker: no effect
    std::atomic<bool> waited{false};
    // The body may be replaced here because Drain has seen the first worker end.
    task->body = [&](ScriptTask& t) {
        t.Suspend();
        waited = true;
    };
    ASSERT_TRUE(task->Run());
    // The poster is not run meanwhile, so an end within the 50 ms could come only from a permit
    // left by the Resume above.
    EXPECT_FALSE(task->WaitEnded(50)) << "a stale permit released the new wait";
    task->Resume();
    Drain(*task);
    EXPECT_TRUE(waited);
    // A second Begin ... Finished through the same queue.
    EXPECT_EQ(task->events, (std::vector<std::string>{"Begin", "Finished", "Begin", "Finished"}));
}

TEST_F(MeasureTask, StartIsRefusedWhileTheWorkerIsAlive)
{
    auto task = std::make_shared<ScriptTask>();
    task->body = [](ScriptTask& t) { t.Suspend(); };
    ASSERT_TRUE(task->Run());
    // The refusal must leave no trace in the queue either: the check at the end finds a single
    // Begin.
    EXPECT_FALSE(task->Run());
    task->Resume();
    Drain(*task);
    EXPECT_EQ(task->events, (std::vector<std::string>{"Begin", "Finished"}));
}

TEST_F(MeasureTask, KillWakesASuspendedOrSleepingWorker)
{
    qclock::SystemClock realClock; // a long sleep that only Kill can cut short
    qclock::ScopedClock useClock(realClock);
    for (const bool sleeping : {false, true}) {
        std::atomic<bool> waiting{false};
        std::atomic<bool> after{false};
        auto task = std::make_shared<ScriptTask>();
        task->body = [&](ScriptTask& t) {
            waiting = true;
            // An hour against the 5 seconds allowed below, so the worker cannot have ended by
            // sleeping its time out.
            if (sleeping)
                Task::SleepCurrentThread(60 * 60 * 1000);
            else
                t.Suspend();
            after = true;
        };
        task->Run();
        while (!waiting)
            std::this_thread::yield();
        // The flag goes up just before the wait, so Kill may arrive before the worker has really
        // begun to wait. It has to end the worker in both cases.
        task->Kill();
        ASSERT_TRUE(task->WaitEnded(5000)) << (sleeping ? "sleeping" : "suspended");
        poster->RunPending();
        EXPECT_FALSE(after);
        EXPECT_EQ(task->events, (std::vector<std::string>{"Begin", "Killed"}));
    }
}

TEST_F(MeasureTask, CancellingTheRunEndsItsWaitingWorkersAndOnlyThem)
{
    auto waiting = std::make_shared<ScriptTask>();
    waiting->body = [](ScriptTask& t) { t.Suspend(); };
    waiting->Run();
    // Taken before BeginRun puts another run in its place, so that the old one can still be asked
    // whether it was cancelled.
    std::shared_ptr<measure::TestRun> old = measure::CurrentRun();
    // The next Begin Tests cancels the run in force and starts a live one.
    measure::BeginRun(nullptr);
    // No posted call is run during this wait: a cancelled worker has to end without help from the
    // main thread.
    ASSERT_TRUE(waiting->WaitEnded(5000));
    poster->RunPending();
    EXPECT_TRUE(old->Cancelled());
    EXPECT_TRUE(waiting->Stopped());
    EXPECT_EQ(waiting->events, (std::vector<std::string>{"Begin", "Killed"}));

    auto fresh = std::make_shared<ScriptTask>();
    fresh->body = [](ScriptTask& t) { t.Suspend(); };
    fresh->Run();
    EXPECT_FALSE(fresh->Stopped());
    // A worker of the new run must stay at its wait. Had the cancel carried over, it would have
    // ended within the 30 ms.
    EXPECT_FALSE(fresh->WaitEnded(30));
    fresh->Resume();
    Drain(*fresh);
    EXPECT_EQ(fresh->events.back(), "Finished");
}

// The step handler that cancels resumes the worker on its way out, and the user's
// Cancel may come after the Resume of a step but before the worker wakes: the
// permit it finds must not let it measure once more.
TEST_F(MeasureTask, APermitKeptFromBeforeTheCancelDoesNotReleaseTheWait)
{
    std::atomic<bool> atWait{false};
    std::atomic<bool> after{false};
    auto task = std::make_shared<ScriptTask>();
    task->body = [&](ScriptTask& t) {
        while (!atWait.load())
            std::this_thread::yield(); // the Resume and the cancel both come first
        t.Suspend();
        after = true;
    };
    task->Run();
    // The worker reaches Suspend with a permit in hand and its run already cancelled, because
    // atWait is set last. The cancel has to win over the permit.
    task->Resume();
    measure::SetStopThread();
    atWait = true;
    ASSERT_TRUE(task->WaitEnded(5000)) << "the worker to end at its wait";
    poster->RunPending();
    EXPECT_FALSE(after) << "the worker went on past the cancel";
    EXPECT_EQ(task->events, (std::vector<std::string>{"Begin", "Killed"}));
}

TEST_F(MeasureTask, AFailingHandlerLeavesTheRestQueuedUntilTheNextPost)
{
    std::atomic<bool> posted{false};
    auto task = std::make_shared<ScriptTask>();
    task->recordLifecycle = false;
    task->body = [&](ScriptTask& t) {
        t.UpdateUI({Where(1)});
        t.UpdateUI({Where(2)});
        t.UpdateUI({Where(3)});
        posted = true;
        t.Suspend();
        t.UpdateUI({Where(4)});
        t.Suspend();
    };
    task->onUpdate = [](ScriptTask&, const Dictionary& d) {
        if (d.Lookup(QStringLiteral("where")).toInt() == 1)
            throw std::runtime_error("handler failed");
    };
    task->Run();
    while (!posted)
        std::this_thread::yield();
    // Begin and step 1 are taken from the queue, then the handler throws. The dispatch ends there,
    // and no new call is posted for the steps left.
    poster->RunPending();
    EXPECT_EQ(unhandled, (std::vector<std::string>{"handler failed"}));
    EXPECT_EQ(task->events, (std::vector<std::string>{"UpdateUI where=1"}));
    EXPECT_EQ(task->PendingEvents(), 2u); // steps 2 and 3 wait
    task->Resume();
    // Steps 2 and 3 plus the new step 4 make three. The worker then stops at its second Suspend,
    // so Finished cannot be among them.
    while (task->PendingEvents() < 3)
        std::this_thread::yield();
    // The post of step 4 armed a new firing, which delivers the older steps first.
    poster->RunPending();
    EXPECT_EQ(task->events, (std::vector<std::string>{"UpdateUI where=1", "UpdateUI where=2", "UpdateUI where=3",
                                                      "UpdateUI where=4"}));
    task->Resume();
    Drain(*task);
}

// The handler of step 1 runs the poster itself, as a modal window would. The other task's step
// must come through, while step 2 of this task waits until the handler has returned.
TEST_F(MeasureTask, ANestedDispatchHoldsBackTheSameTasksStepsOnly)
{
    std::atomic<bool> otherPosted{false};
    auto other = std::make_shared<ScriptTask>();
    other->recordLifecycle = false;
    other->body = [&](ScriptTask& t) {
        t.UpdateUI({Where(100)});
        otherPosted = true;
    };

    std::vector<std::string> seenInsideModal;
    auto task = std::make_shared<ScriptTask>();
    task->recordLifecycle = false;
    task->body = [&](ScriptTask& t) {
        t.UpdateUI({Where(1)});
        t.Suspend(); // the "modal window" of step 1 resumes us
        t.UpdateUI({Where(2)});
    };
    task->onUpdate = [&](ScriptTask& t, const Dictionary& d) {
        // Step 2 comes through this handler too and must not start the other task again.
        if (d.Lookup(QStringLiteral("where")).toInt() != 1)
            return;
        // A modal window: its own event loop runs whatever is posted meanwhile.
        t.Resume();
        other->Run();
        // Waits until both workers have ended, so step 2 is certainly queued by the time events is
        // copied. Without that, its absence would prove nothing.
        while (!t.WaitEnded(1) || !otherPosted || !other->WaitEnded(1))
            poster->RunPending();
        poster->RunPending();
        seenInsideModal = t.events;
        EXPECT_EQ(other->events, (std::vector<std::string>{"UpdateUI where=100"}));
    };
    task->Run();
    Drain(*task);
    EXPECT_EQ(seenInsideModal, (std::vector<std::string>{"UpdateUI where=1"}));
    EXPECT_EQ(task->events, (std::vector<std::string>{"UpdateUI where=1", "UpdateUI where=2"}));
}

TEST_F(MeasureTask, ThousandsOfPostSuspendResumeCyclesNeverHang)
{
    constexpr int kCycles = 5000;
    std::atomic<int> delivered{0};
    auto task = std::make_shared<ScriptTask>();
    task->recordLifecycle = false;
    task->body = [](ScriptTask& t) {
        for (int i = 0; i < kCycles; ++i) {
            t.UpdateUI({Where(i)});
            t.Suspend();
        }
    };
    int expected = 0;
    bool inOrder = true;
    // The plain variables expected and inOrder need no lock, since this handler runs on the test
    // thread, which also reads them.
    task->onUpdate = [&](ScriptTask& t, const Dictionary& d) {
        // One step out of turn leaves inOrder false for good, even if later numbers match again.
        inOrder = inOrder && d.Lookup(QStringLiteral("where")).toInt() == expected;
        ++expected;
        ++delivered;
        t.Resume(); // at once: often before the worker has begun its wait
    };
    task->events.reserve(kCycles);
    task->Run();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A limit of 0 asks without waiting, so the test thread goes straight back to delivering
    // steps.
    while (!task->WaitEnded(0)) {
        poster->RunPending();
        // A lost wake-up would leave the worker at its wait for ever. The deadline turns that into
        // a failure that tells how far it came.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "hung after " << delivered << " steps";
    }
    poster->RunPending();
    EXPECT_EQ(delivered.load(), kCycles);
    EXPECT_TRUE(inOrder);
}

} // namespace
