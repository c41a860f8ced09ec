#pragma once

// A vector whose new elements are left uninitialised where they are made without a value
// (resize, the size constructor), for the large tables of words and floats that are
// written whole before they are read: clearing them first is a second pass over memory
// that a first export touches for the first time. Their memory is the engine's table
// memory (TableMemory).

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/icc/TableMemory.h"

namespace trelmo {

template <typename T>
struct UnclearedAllocator : TableAllocator<T> {
    template <typename U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <typename U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using UnclearedVector = std::vector<T, UnclearedAllocator<T>>;

}   // namespace trelmo
