#pragma once
// The worker-thread base of the analysis tests and its queue of steps to the
// main thread.
//
// A test's worker posts numbered steps (UpdateUI with a Dictionary) and waits
// (Suspend); the main thread takes the steps out one at a time, first in first
// out, and hands them to the test's UpdateUI handler, which drives the windows
// and resumes the worker.
//
// Our threads run in parallel, so the hand-shake is made safe here:
//  - Resume is a counted permit: a Resume that comes before the worker's
//    Suspend is kept and releases that Suspend at once (unless the run has been
//    cancelled by then).
//  - Kill wakes a suspended or sleeping worker and ends it with the ThreadKilled
//    exception; the base still queues its Killed event.
//  - Every task belongs to the test run that was in force when it was made
//    (TestRun). Cancelling that run wakes its suspended workers, which end as if
//    killed, as does a later Suspend, permit or not; the UI side of a task acts only while its own run is live, so a
//    late step of an abandoned worker never reaches the next run.
//  - Any other exception of a worker, or of a step handler, goes to the
//    program's unhandled-error handler on the main thread.
//  - Steps of one task are handed out strictly one at a time: while a handler
//    of this task runs (and shows a modal window, whose event loop may run the
//    dispatcher again), the task's later steps wait until it returns. Other
//    tasks' steps are delivered meanwhile.

#include "analysis/measure/Dictionary.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QDomDocument;

namespace measure {

class Task;

// The exception that ends a killed worker. Deliberately not a std::exception, so
// that handlers for ordinary errors let it pass.
struct ThreadKilled {};

// How work reaches the main thread. The program's poster queues a call into the
// Qt event loop of the application; tests may install their own.
class MainThreadPoster {
public:
    virtual ~MainThreadPoster() = default;
    // Any thread. The call runs later on the main thread, in posting order, never
    // inside Post itself.
    virtual void Post(std::function<void()> call) = 0;
};
// Null restores the Qt poster.
void SetMainThreadPoster(std::shared_ptr<MainThreadPoster> poster);
std::shared_ptr<MainThreadPoster> CurrentPoster();

// The program's handling of an exception that nothing caught (main thread). The
// default writes it to standard error and ends the program.
void SetUnhandledErrorHandler(std::function<void(std::exception_ptr)> handler);
void ReportUnhandledError(std::exception_ptr error);

// One analysis run, from Begin Tests to the next Begin Tests: its abort flag (the
// program's stopThread) and its results document.
class TestRun {
public:
    explicit TestRun(std::shared_ptr<QDomDocument> document = nullptr);

    bool Cancelled() const { return mCancelled.load(); }
    // Sets the abort flag for good and wakes the run's waiting workers.
    void Cancel();
    std::shared_ptr<QDomDocument> Document() const { return mDocument; }

private:
    friend class Task;
    void Attach(const std::shared_ptr<Task>& task);

    std::atomic<bool> mCancelled{false};
    std::shared_ptr<QDomDocument> mDocument;
    std::mutex mMutex;
    std::vector<std::weak_ptr<Task>> mTasks;
};

// The run in force (never null; at start a live run without a document).
std::shared_ptr<TestRun> CurrentRun();
// Begin Tests: cancels the run in force and starts a new one with the document.
std::shared_ptr<TestRun> BeginRun(std::shared_ptr<QDomDocument> document);
// The program's abort flag, read and set as one Boolean: the run in force.
bool StopThread();
void SetStopThread();

struct TaskEvent {
    enum Types : std::int64_t { Begin = 0, Finished = 1, UpdateUI = 2, Killed = 3 };
    explicit TaskEvent(std::int64_t type = Begin) : Type(type) {}
    std::int64_t Type;
    std::shared_ptr<const Dictionary> Arguments; // UpdateUI only
};

class Task : public std::enable_shared_from_this<Task> {
public:
    // Main thread. The task joins the run in force.
    Task();
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Starts the worker (main thread). A task whose worker has ended may be started
    // again. Answers false, and does nothing, while the worker is alive.
    bool Run();
    bool IsAlive() const;

    // The worker waits on itself until resumed (one permit per Resume). Throws
    // ThreadKilled when the task is killed or its run is cancelled, before or
    // during the wait, even with a permit kept.
    void Suspend();
    // Any thread. Gives one permit; no effect on a task whose worker is not alive.
    void Resume();
    // Ends the worker at its next wait, sleep or yield; no effect when not alive.
    void Kill();
    // Any thread: whether Kill has come since the worker started.
    bool Killed() const;
    // Blocks until the worker has ended (any thread but the worker's). False on
    // timeout (milliseconds of real time; negative waits for ever).
    bool WaitEnded(std::int64_t timeoutMs = -1) const;

    // Queue a step from the worker. The pairs form builds a new Dictionary (a later
    // pair with the same key wins) and goes through the virtual dictionary form.
    virtual void UpdateUI(std::shared_ptr<const Dictionary> arguments);
    void UpdateUI(std::initializer_list<Dictionary::Pair> pairs);

    // The abort flag of this task's run.
    bool Stopped() const { return mRun->Cancelled(); }
    const std::shared_ptr<TestRun>& Run_() const { return mRun; }

    // The task whose worker is the calling thread; null on other threads.
    static Task* Current();
    // Sleeps the calling thread on the suite's clock; a worker wakes early, and
    // ends with ThreadKilled, when killed.
    static void SleepCurrentThread(std::int64_t milliseconds);
    static void SleepTicks(double ticks);
    // Lets other threads run; a killed worker ends here.
    static void YieldCurrentThread();

    // Main thread: the dispatcher, normally run by the poster after a push.
    void InternalDispatchEvents();
    // Steps still queued (any thread).
    std::size_t PendingEvents() const;

protected:
    // Raised on the worker: the test's body.
    virtual void Event_Run() = 0;
    // Raised on the main thread; the base handles none of them.
    virtual void Event_Begin() {}
    virtual void Event_Finished() {}
    virtual void Event_Killed() {}
    virtual void Event_UpdateUI(const Dictionary& arguments) { (void)arguments; }

private:
    void ThreadBody(std::shared_ptr<Task> self);
    void InternalPushEvent(TaskEvent event);
    void Raise(const TaskEvent& event);
    void WakeForCancel();
    void CheckKilled() const;
    friend class TestRun;

    std::shared_ptr<TestRun> mRun;

    mutable std::mutex mLock; // mEvents, mArmed
    std::deque<TaskEvent> mEvents;
    bool mArmed = false;
    bool mDispatching = false; // main thread only

    mutable std::mutex mStateMutex; // everything below
    mutable std::condition_variable mStateChanged;
    bool mAlive = false;
    bool mKilled = false;
    std::int64_t mPermits = 0;
    std::thread mThread; // guarded by mStateMutex, except in the destructor
};

// While one lives (main thread), no task's steps are handed out: they stay queued,
// and a worker waits at its next hand-over; with a ReadingHold beside it (the
// question whether to stop the tests raises both) it waits at its next reading as
// well, so that a test takes no reading while the user is asked whether to stop
// it. The steps follow once the last hold ends.
class StepHold {
public:
    StepHold();
    ~StepHold();
    StepHold(const StepHold&) = delete;
    StepHold& operator=(const StepHold&) = delete;
};

// Every task whose worker is alive.
std::vector<std::shared_ptr<Task>> LiveTasks();
// Quit: kills every live worker and waits until each has ended.
void KillAllTasks();

} // namespace measure
