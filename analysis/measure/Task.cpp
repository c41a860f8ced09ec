#include "analysis/measure/Task.h"

#include "platform/clock/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

namespace measure {

namespace {

class QtPoster final : public MainThreadPoster {
public:
    void Post(std::function<void()> call) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            std::fputs("measure: no application object; a step to the main thread was dropped\n", stderr);
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [call = std::move(call)] {
                // A call may open a modal loop (a step handler's window). Under the
                // glib dispatcher that loop takes the calls already queued behind
                // this one as seen, and would hold other tasks' steps back until
                // something else posts; a wake-up makes it deliver them.
                if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
                    dispatcher->wakeUp();
                call();
            },
            Qt::QueuedConnection);
    }
};

std::mutex gGlobalsMutex;
std::shared_ptr<MainThreadPoster> gPoster;
std::function<void(std::exception_ptr)> gUnhandled;
std::shared_ptr<TestRun> gCurrentRun;
std::vector<std::weak_ptr<Task>> gLiveTasks;

thread_local Task* tCurrentTask = nullptr;

// Sleeps are cut into slices of at most this much, so that Kill is seen soon.
constexpr std::int64_t kSleepSliceMicroseconds = 10000;

void DefaultUnhandled(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
    } catch (...) {
        std::fputs("Unhandled exception\n", stderr);
    }
    std::terminate();
}

void RegisterLive(const std::shared_ptr<Task>& task)
{
    std::lock_guard lock(gGlobalsMutex);
    std::erase_if(gLiveTasks, [](const std::weak_ptr<Task>& t) { return t.expired(); });
    gLiveTasks.push_back(task);
}

// Main thread: how many holds are in force, and the tasks whose steps wait for
// their release.
int gStepHolds = 0;
std::vector<std::weak_ptr<Task>> gHeldTasks;

} // namespace

void SetMainThreadPoster(std::shared_ptr<MainThreadPoster> poster)
{
    std::lock_guard lock(gGlobalsMutex);
    gPoster = std::move(poster);
}

std::shared_ptr<MainThreadPoster> CurrentPoster()
{
    static const auto qtPoster = std::make_shared<QtPoster>();
    std::lock_guard lock(gGlobalsMutex);
    return gPoster ? gPoster : qtPoster;
}

void SetUnhandledErrorHandler(std::function<void(std::exception_ptr)> handler)
{
    std::lock_guard lock(gGlobalsMutex);
    gUnhandled = std::move(handler);
}

void ReportUnhandledError(std::exception_ptr error)
{
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(gGlobalsMutex);
        handler = gUnhandled;
    }
    if (handler)
        handler(error);
    else
        DefaultUnhandled(error);
}

// ---- TestRun ----------------------------------------------------------------

TestRun::TestRun(std::shared_ptr<QDomDocument> document) : mDocument(std::move(document)) {}

void TestRun::Cancel()
{
    mCancelled.store(true);
    std::vector<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(mMutex);
        for (const auto& weak : mTasks)
            if (auto task = weak.lock())
                tasks.push_back(std::move(task));
    }
    for (const auto& task : tasks)
        task->WakeForCancel();
}

void TestRun::Attach(const std::shared_ptr<Task>& task)
{
    std::lock_guard lock(mMutex);
    std::erase_if(mTasks, [](const std::weak_ptr<Task>& t) { return t.expired(); });
    mTasks.push_back(task);
}

std::shared_ptr<TestRun> CurrentRun()
{
    std::lock_guard lock(gGlobalsMutex);
    if (!gCurrentRun)
        gCurrentRun = std::make_shared<TestRun>();
    return gCurrentRun;
}

std::shared_ptr<TestRun> BeginRun(std::shared_ptr<QDomDocument> document)
{
    auto run = std::make_shared<TestRun>(std::move(document));
    std::shared_ptr<TestRun> previous;
    {
        std::lock_guard lock(gGlobalsMutex);
        previous = std::exchange(gCurrentRun, run);
    }
    if (previous)
        previous->Cancel();
    return run;
}

bool StopThread()
{
    return CurrentRun()->Cancelled();
}

void SetStopThread()
{
    CurrentRun()->Cancel();
}

// ---- Task -------------------------------------------------------------------

Task::Task() : mRun(CurrentRun()) {}

Task::~Task()
{
    // The worker holds a reference to its task while it runs, so the last one
    // goes either on the worker itself, at the very end of its body (which then
    // touches nothing of the task any more), or on another thread once the body
    // is over.
    if (!mThread.joinable())
        return;
    if (mThread.get_id() == std::this_thread::get_id())
        mThread.detach();
    else
        mThread.join();
}

bool Task::Run()
{
    std::shared_ptr<Task> self = shared_from_this();
    if (IsAlive())
        return false;
    // Known before the worker starts, so that Cancel and KillAllTasks reach it.
    mRun->Attach(self);
    RegisterLive(self);
    std::unique_lock lock(mStateMutex);
    if (mAlive)
        return false;
    if (mThread.joinable()) {
        // The previous worker's body is over; only its last instructions remain.
        std::thread previous = std::move(mThread);
        lock.unlock();
        previous.join();
        lock.lock();
    }
    mAlive = true;
    mKilled = false;
    mPermits = 0;
    mThread = std::thread([this, self]() mutable { ThreadBody(std::move(self)); });
    return true;
}

bool Task::IsAlive() const
{
    std::lock_guard lock(mStateMutex);
    return mAlive;
}

void Task::Suspend()
{
    if (tCurrentTask != this)
        throw std::logic_error("Task::Suspend: only a worker can suspend itself");
    std::unique_lock lock(mStateMutex);
    mStateChanged.wait(lock, [&] { return mKilled || mPermits > 0 || mRun->Cancelled(); });
    // A cancel ends the worker here even when a permit waits: the handler that
    // cancelled may resume it on its way out, and a worker slow to wake may find
    // the user's Cancel behind the Resume of its last step. Either way the
    // windows are closed and the curves back, so nothing may be measured now.
    if (mKilled || mRun->Cancelled())
        throw ThreadKilled{};
    --mPermits;
}

void Task::Resume()
{
    std::lock_guard lock(mStateMutex);
    if (!mAlive)
        return;
    ++mPermits;
    mStateChanged.notify_all();
}

void Task::Kill()
{
    std::lock_guard lock(mStateMutex);
    if (!mAlive)
        return;
    mKilled = true;
    mStateChanged.notify_all();
}

bool Task::Killed() const
{
    std::lock_guard lock(mStateMutex);
    return mKilled;
}

void Task::WakeForCancel()
{
    std::lock_guard lock(mStateMutex);
    mStateChanged.notify_all();
}

void Task::CheckKilled() const
{
    std::lock_guard lock(mStateMutex);
    if (mKilled)
        throw ThreadKilled{};
}

bool Task::WaitEnded(std::int64_t timeoutMs) const
{
    if (tCurrentTask == this)
        throw std::logic_error("Task::WaitEnded: a worker cannot wait for itself");
    std::unique_lock lock(mStateMutex);
    if (timeoutMs < 0) {
        mStateChanged.wait(lock, [&] { return !mAlive; });
        return true;
    }
    return mStateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !mAlive; });
}

Task* Task::Current()
{
    return tCurrentTask;
}

void Task::SleepCurrentThread(std::int64_t milliseconds)
{
    qclock::Clock& clock = qclock::Clock::instance();
    std::int64_t remaining = milliseconds * 1000;
    Task* task = tCurrentTask;
    if (task == nullptr) {
        clock.sleepMicroseconds(remaining);
        return;
    }
    task->CheckKilled();
    while (remaining > 0) {
        const std::int64_t slice = std::min(remaining, kSleepSliceMicroseconds);
        clock.sleepMicroseconds(slice);
        remaining -= slice;
        task->CheckKilled();
    }
}

void Task::SleepTicks(double ticks)
{
    if (!(ticks > 0.0))
        return;
    const auto microseconds = static_cast<std::int64_t>(std::ceil(ticks * 1000000.0 / qclock::kTicksPerSecond));
    qclock::Clock& clock = qclock::Clock::instance();
    Task* task = tCurrentTask;
    std::int64_t remaining = microseconds;
    while (remaining > 0) {
        const std::int64_t slice = task ? std::min(remaining, kSleepSliceMicroseconds) : remaining;
        clock.sleepMicroseconds(slice);
        remaining -= slice;
        if (task)
            task->CheckKilled();
    }
}

void Task::YieldCurrentThread()
{
    std::this_thread::yield();
    if (Task* task = tCurrentTask)
        task->CheckKilled();
}

void Task::UpdateUI(std::shared_ptr<const Dictionary> arguments)
{
    TaskEvent event(TaskEvent::UpdateUI);
    event.Arguments = std::move(arguments);
    InternalPushEvent(std::move(event));
}

void Task::UpdateUI(std::initializer_list<Dictionary::Pair> pairs)
{
    UpdateUI(std::make_shared<const Dictionary>(pairs));
}

void Task::InternalPushEvent(TaskEvent event)
{
    std::lock_guard lock(mLock);
    mEvents.push_back(std::move(event));
    if (!mArmed) {
        mArmed = true;
        std::weak_ptr<Task> weak = weak_from_this();
        CurrentPoster()->Post([weak] {
            if (auto task = weak.lock())
                task->InternalDispatchEvents();
        });
    }
}

std::size_t Task::PendingEvents() const
{
    std::lock_guard lock(mLock);
    return mEvents.size();
}

void Task::InternalDispatchEvents()
{
    if (mDispatching)
        return; // a modal window inside one of our handlers; the outer pass goes on
    mDispatching = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{mDispatching};
    // Keeps the task alive while its handlers run, even if one of them drops it.
    std::shared_ptr<Task> keep = shared_from_this();
    for (;;) {
        if (gStepHolds > 0) {
            // The steps stay queued and the dispatcher armed; the release hands
            // them out.
            gHeldTasks.push_back(keep);
            return;
        }
        TaskEvent event;
        {
            std::lock_guard lock(mLock);
            if (mEvents.empty()) {
                mArmed = false;
                return;
            }
            event = std::move(mEvents.front());
            mEvents.pop_front();
        }
        try {
            Raise(event);
        } catch (...) {
            // The rest of the queue waits for the next push, which arms the dispatcher.
            {
                std::lock_guard lock(mLock);
                mArmed = false;
            }
            ReportUnhandledError(std::current_exception());
            return;
        }
        std::this_thread::yield();
    }
}

void Task::Raise(const TaskEvent& event)
{
    switch (event.Type) {
    case TaskEvent::Begin:
        Event_Begin();
        break;
    case TaskEvent::Finished:
        Event_Finished();
        break;
    case TaskEvent::UpdateUI:
        Event_UpdateUI(event.Arguments ? *event.Arguments : Dictionary());
        break;
    case TaskEvent::Killed:
        Event_Killed();
        break;
    default:
        break;
    }
}

void Task::ThreadBody(std::shared_ptr<Task> self)
{
    tCurrentTask = this;
    std::exception_ptr failure;
    try {
        InternalPushEvent(TaskEvent(TaskEvent::Begin));
        try {
            Event_Run();
            InternalPushEvent(TaskEvent(TaskEvent::Finished));
        } catch (const ThreadKilled&) {
            InternalPushEvent(TaskEvent(TaskEvent::Killed));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        CurrentPoster()->Post([failure] { ReportUnhandledError(failure); });
    tCurrentTask = nullptr;
    {
        std::lock_guard lock(mStateMutex);
        mAlive = false;
        mKilled = false;
        mPermits = 0;
        mStateChanged.notify_all();
    }
    self.reset(); // may be the last reference: see ~Task
}

StepHold::StepHold()
{
    ++gStepHolds;
}

StepHold::~StepHold()
{
    if (--gStepHolds > 0)
        return;
    for (const std::weak_ptr<Task>& weak : std::exchange(gHeldTasks, {})) {
        CurrentPoster()->Post([weak] {
            if (auto task = weak.lock())
                task->InternalDispatchEvents();
        });
    }
}

std::vector<std::shared_ptr<Task>> LiveTasks()
{
    std::vector<std::shared_ptr<Task>> live;
    std::lock_guard lock(gGlobalsMutex);
    for (const auto& weak : gLiveTasks)
        if (auto task = weak.lock(); task && task->IsAlive())
            live.push_back(std::move(task));
    return live;
}

void KillAllTasks()
{
    const auto live = LiveTasks();
    for (const auto& task : live)
        task->Kill();
    for (const auto& task : live)
        if (Task::Current() != task.get())
            task->WaitEnded();
}

} // namespace measure
