#pragma once

// Work shared out over threads: jobs numbered 0 to count - 1, each taken by whichever
// worker is free. A job writes only its own result, so the outcome never depends on
// the number of workers or on which one ran a job.

#include <atomic>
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

}   // namespace trelmo
