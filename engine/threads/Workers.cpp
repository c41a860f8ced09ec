/*
 * Counts the usable processors and runs a crew of standing threads. Each round publishes a job
 * under the mutex, wakes the threads, and lets them and the caller draw indexes from one atomic
 * counter. The caller leaves only when the busy count is back to 0.
 */
#include "engine/threads/Workers.h"

#include <algorithm>

#include <sched.h>

namespace trelmo {

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    // The affinity call can fail, and hardware_concurrency may answer 0; the clamp then still
    // gives 1.
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 256);
}

Crew::Crew(int workers) {
    for (int w = 1; w < workers; w++) {
        try {
            mThreads.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

Crew::~Crew() {
    {
        const std::lock_guard<std::mutex> held(mMutex);
        mClosing = true;
    }
    mStart.notify_all();
    for (std::thread& t : mThreads)
        t.join();
}

void Crew::work(const std::function<void(int)>& job, int count) {
    for (int i = mNext.fetch_add(1, std::memory_order_relaxed); i < count;
         i = mNext.fetch_add(1, std::memory_order_relaxed))
        job(i);
}

void Crew::run(int count, const std::function<void(int)>& job) {
    {
        const std::lock_guard<std::mutex> held(mMutex);
        mJob = &job;
        mCount = count;
        mNext.store(0, std::memory_order_relaxed);
        mBusy = int(mThreads.size());
        mRound++;
    }
    mStart.notify_all();
    work(job, count);
    // The round ends when every thread has left it: none still holds the job.
    std::unique_lock<std::mutex> held(mMutex);
    // The job lives on the caller's stack, and a thread still drawing indexes would take some from
    // the next round's reset counter.
    mDone.wait(held, [this] { return mBusy == 0; });
    mJob = nullptr;
}

void Crew::serve() {
    unsigned long done = 0;
    std::unique_lock<std::mutex> held(mMutex);
    for (;;) {
        // Comparing round numbers covers a wake-up sent before this thread was waiting, and
        // spurious ones.
        mStart.wait(held, [&] { return mClosing || mRound != done; });
        if (mClosing)
            return;
        done = mRound;
        const std::function<void(int)>& job = *mJob;
        const int count = mCount;
        held.unlock();
        work(job, count);
        held.lock();
        if (--mBusy == 0)
            mDone.notify_one();
    }
}

}   // namespace trelmo
