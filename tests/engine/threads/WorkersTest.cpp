// A crew hands every round's jobs out exactly once each, round after round on the same
// threads, whatever the round's size against the crew's.

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/threads/Workers.h"

namespace {

TEST(TrelmoCrew, EveryRoundRunsEachJobOnce) {
    for (int workers : {1, 2, 7, 64}) {
        trelmo::Crew crew(workers);
        EXPECT_GE(crew.workers(), 1);
        EXPECT_LE(crew.workers(), workers);
        // Rounds of no job, one, fewer than the threads, and many, one after another.
        for (int count : {0, 1, 3, 1000, 2, 257, 0, 5000}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(count) + " jobs");
            std::vector<std::atomic<int>> runs(size_t(count) + 1);
            crew.forEachIndex(count, [&](int i) { runs[size_t(i)].fetch_add(1); });
            int wrong = 0;
            for (int i = 0; i < count; i++)
                wrong += runs[size_t(i)].load() != 1;
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(runs[size_t(count)].load(), 0);
        }
    }
}

}   // namespace
