// The engine's table memory: every table its own bytes, aligned, from any number of
// threads at once, whatever its size and however tables come and go; and under
// AddressSanitizer a read past a table's end or of a table freed is caught.

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/TableMemory.h"
#include "engine/icc/UnclearedVector.h"

namespace tablememorytest {
namespace {

struct Held {
    unsigned char* p;
    size_t bytes;
    unsigned char mark;
};

// Each table filled with its own mark; false where any byte of any table is not its own.
bool allTheirOwn(const std::vector<Held>& held) {
    for (const Held& h : held)
        for (size_t i = 0; i < h.bytes; i += 61)
            if (h.p[i] != h.mark || h.p[h.bytes - 1] != h.mark)
                return false;
    return true;
}

TEST(TableMemory, EveryTableHoldsItsOwnBytesWhateverItsSizeAndFromManyThreads) {
    // Sizes below the large tables', at their edge, a display curve's words and results,
    // nearly a chunk, and more than a chunk.
    const std::vector<size_t> sizes = {100,         (64u << 10) - 1, 64u << 10,  128u << 10,
                                       256u << 10,  (1u << 20) + 3,  (2u << 20) - 256, 3u << 20};
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            std::vector<Held> held;
            uint32_t state = 77u + uint32_t(t);
            for (int round = 0; round < 60; round++) {
                state = state * 1664525u + 1013904223u;
                // Take a table, or give back one of those held (an export's tables go in
                // another order than they came).
                if (held.empty() || state % 3 != 0) {
                    const size_t bytes = sizes[(state >> 8) % sizes.size()];
                    auto* p = static_cast<unsigned char*>(trelmo::allocateTable(bytes));
                    if (reinterpret_cast<uintptr_t>(p) % 64 != 0)
                        wrong[size_t(t)]++;
                    const unsigned char mark = static_cast<unsigned char>(state >> 24 | 1);
                    std::memset(p, mark, bytes);
                    held.push_back({p, bytes, mark});
                } else {
                    const size_t at = (state >> 8) % held.size();
                    trelmo::freeTable(held[at].p, held[at].bytes);
                    held.erase(held.begin() + long(at));
                }
                if (!allTheirOwn(held))
                    wrong[size_t(t)]++;
            }
            for (const Held& h : held)
                trelmo::freeTable(h.p, h.bytes);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));

    // The tables' vectors grow, copy and shrink through it.
    trelmo::UnclearedVector<float> a(65536);
    for (size_t i = 0; i < a.size(); i++)
        a[i] = float(i);
    trelmo::UnclearedVector<float> b = a;
    b.resize(200000);
    b.resize(1000);
    b.shrink_to_fit();
    EXPECT_EQ(b[999], 999.0f);
    EXPECT_EQ(a[65535], 65535.0f);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(TableMemoryDeathTest, AReadPastATablesEndOrOfAFreedTableIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile unsigned char*>(trelmo::allocateTable(128u << 10));
            (void)p[128u << 10];
        },
        "AddressSanitizer");
    EXPECT_DEATH(
        {
            void* table = trelmo::allocateTable(256u << 10);
            trelmo::freeTable(table, 256u << 10);
            (void)static_cast<volatile unsigned char*>(table)[1000];
        },
        "AddressSanitizer");
}
#endif

}   // namespace
}   // namespace tablememorytest
