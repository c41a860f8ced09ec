#pragma once

// Memory for the engine's large tables: a display curve's 65,536 words and results, a
// checker's maps of words, a separable table's results. An export makes some eight
// megabytes of them before it fills its grid, each page touched for the first time; the
// kernel hands a process a page of fresh memory at a few microseconds (zeroed, and
// counted to its memory group), a third of a small first export. Tables of 64 KiB and
// more are taken from chunks of 2 MiB that the kernel is asked to back with huge pages
// (MADV_HUGEPAGE: one fault a chunk where the system grants them, pages as before where
// it does not); a chunk goes back to the system once the last of its tables is freed, but
// for the one tables are being taken from and up to four more, which are used again (an
// export's tables are freed when the next export's are made). Anything larger than a
// chunk, and smaller tables, come from the C++ allocator. Under AddressSanitizer every
// byte of a chunk but the tables in use is poisoned, with a poisoned gap after each table.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace trelmo {

// Below this, the C++ allocator.
constexpr size_t kLargeTableBytes = size_t(64) << 10;

// `bytes` of memory aligned to 64 bytes (throws std::bad_alloc), and its release with the
// same size.
void* allocateTable(size_t bytes);
void freeTable(void* p, size_t bytes) noexcept;

// An allocator that takes large blocks through allocateTable.
template <typename T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateTable(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { freeTable(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const TableAllocator<U>&) const noexcept {
        return true;
    }
};

// A table of `Count` elements held by a unique_ptr, released with its size.
template <typename T, size_t Count>
struct TableRelease {
    void operator()(T* p) const noexcept { freeTable(p, Count * sizeof(T)); }
};
template <typename T, size_t Count>
using TablePtr = std::unique_ptr<T[], TableRelease<T, Count>>;
// A new table of `Count` elements, uninitialised.
template <typename T, size_t Count>
TablePtr<T, Count> newTable() {
    return TablePtr<T, Count>(static_cast<T*>(allocateTable(Count * sizeof(T))));
}

}   // namespace trelmo
