#pragma once

// Work shared out over threads: jobs numbered 0 to count - 1, each taken by whichever
// worker is free. A job writes only its own result, so the outcome never depends on
// the number of workers or on which one ran a job.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace trelmo {

// The cores this process may run on (its affinity, which a container or `taskset` may
// narrow), at least one.
int usableCores();

// Runs job(i) for every i in [0, count) on up to `workers` threads, the calling thread
// among them, and returns once all are done. A thread the system refuses leaves its
// share to the others. The job must not throw.
template <typename Job>
void forEachIndex(int count, int workers, Job&& job) {
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            job(i);
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers && w < count; w++) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : threads)
        t.join();
}

// The same, on threads kept for a piece of work of several rounds (an export's builds,
// survey and rows): each round goes to the threads started once, instead of to threads
// started and ended for it, which on a busy machine cost more than a small round's work.
// A round's job must not start another round of the same crew.
class Crew {
public:
    // Up to `workers` threads, the calling thread among them.
    explicit Crew(int workers);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    int workers() const { return int(mThreads.size()) + 1; }

    // Runs job(i) for every i in [0, count) and returns once all are done.
    template <typename Job>
    void forEachIndex(int count, Job&& job) {
        if (mThreads.empty() || count <= 1) {
            for (int i = 0; i < count; i++)
                job(i);
            return;
        }
        const std::function<void(int)> each = [&job](int i) { job(i); };
        run(count, each);
    }

private:
    void run(int count, const std::function<void(int)>& job);
    void work(const std::function<void(int)>& job, int count);
    void serve();

    std::vector<std::thread> mThreads;
    std::mutex mMutex;
    std::condition_variable mStart, mDone;
    const std::function<void(int)>* mJob = nullptr;
    int mCount = 0;
    // The rounds handed out so far, and the threads still at the current one.
    unsigned long mRound = 0;
    int mBusy = 0;
    bool mClosing = false;
    std::atomic<int> mNext{0};
};

}   // namespace trelmo
