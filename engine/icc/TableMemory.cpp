#include "engine/icc/TableMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TABLE_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TABLE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
// A poisoned gap after each table, so that a read past its end is caught.
constexpr size_t kGap = 64;
#else
#define TABLE_POISON(p, n) ((void)(p), (void)(n))
#define TABLE_UNPOISON(p, n) ((void)(p), (void)(n))
constexpr size_t kGap = 0;
#endif

namespace trelmo {
namespace {

constexpr size_t kChunk = size_t(2) << 20;
constexpr size_t kAlign = 64;

// At the start of each chunk: how many of its tables are in use, and how far it is taken.
struct ChunkHead {
    size_t live;
    size_t used;
};
static_assert(sizeof(ChunkHead) <= kAlign);

constexpr size_t kLargest = kChunk - kAlign - kGap;

size_t rounded(size_t bytes) { return (bytes + kGap + kAlign - 1) & ~(kAlign - 1); }

ChunkHead* headOf(char* chunk) { return reinterpret_cast<ChunkHead*>(chunk); }

class Chunks {
public:
    void* take(size_t bytes) {
        const size_t size = rounded(bytes);
        std::lock_guard<std::mutex> hold(mLock);
        if (!mCurrent || headOf(mCurrent)->used + size > kChunk) {
            if (mCurrent && headOf(mCurrent)->live == 0) {
                headOf(mCurrent)->used = kAlign;
            } else {
                char* made = nullptr;
                if (!mSpare.empty()) {
                    made = mSpare.back();
                    mSpare.pop_back();
                    headOf(made)->used = kAlign;
                } else if (!(made = map())) {
                    throw std::bad_alloc();
                }
                // The chunk left behind is let go once its last table is.
                mCurrent = made;
            }
        }
        ChunkHead* head = headOf(mCurrent);
        char* p = mCurrent + head->used;
        head->used += size;
        head->live++;
        TABLE_UNPOISON(p, bytes);
        return p;
    }

    void give(void* p, size_t bytes) noexcept {
        char* chunk = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunk - 1));
        TABLE_POISON(p, bytes);
        std::lock_guard<std::mutex> hold(mLock);
        ChunkHead* head = headOf(chunk);
        if (--head->live > 0)
            return;
        if (chunk == mCurrent) {
            head->used = kAlign;
            return;
        }
        // A few empty chunks are kept for the next tables (an export's tables go when the
        // next export's are made); the others go back to the system.
        if (mSpare.size() < kSpare) {
            mSpare.push_back(chunk);
            return;
        }
        TABLE_UNPOISON(chunk, kChunk);
        munmap(chunk, kChunk);
    }

private:
    // A chunk aligned to its size (a huge page's), its head written.
    static char* map() {
        void* p = mmap(nullptr, 2 * kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(p), end = start + 2 * kChunk;
        const uintptr_t at = (start + kChunk - 1) & ~uintptr_t(kChunk - 1);
        if (at > start)
            munmap(p, at - start);
        if (end > at + kChunk)
            munmap(reinterpret_cast<void*>(at + kChunk), end - (at + kChunk));
        char* chunk = reinterpret_cast<char*>(at);
        // Where the system has no huge pages for it, the chunk is paged as any other memory.
        madvise(chunk, kChunk, MADV_HUGEPAGE);
        *headOf(chunk) = ChunkHead{0, kAlign};
        TABLE_POISON(chunk + kAlign, kChunk - kAlign);
        return chunk;
    }

    static constexpr size_t kSpare = 4;
    std::mutex mLock;
    char* mCurrent = nullptr;
    std::vector<char*> mSpare;
};

// Never destroyed: tables kept in objects of static duration are freed after it would be.
Chunks& chunks() {
    static Chunks* made = new Chunks;
    return *made;
}

}   // namespace

void* allocateTable(size_t bytes) {
    if (bytes < kLargeTableBytes || bytes > kLargest)
        return ::operator new(bytes, std::align_val_t(kAlign));
    return chunks().take(bytes);
}

void freeTable(void* p, size_t bytes) noexcept {
    if (!p)
        return;
    if (bytes < kLargeTableBytes || bytes > kLargest) {
        ::operator delete(p, std::align_val_t(kAlign));
        return;
    }
    chunks().give(p, bytes);
}

}   // namespace trelmo
