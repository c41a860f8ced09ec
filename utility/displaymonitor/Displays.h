#pragma once
// The raw material of the display-configuration monitor: the active displays' ids
// (Displays, whose state is class-wide) and one display's rectangle (RectObject),
// with the two display functions they come from.

#include <QString>

#include <array>
#include <cstdint>

namespace STRUCTs {

// A display's bounds as edges (right and bottom are edge coordinates).
struct MyRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

} // namespace STRUCTs

namespace DeviceSupportMac {

// The active displays, at most 32: count and ids(0 .. count - 1) in the platform's
// order, answering 0. When the list cannot be had, the platform's non-zero status
// and count and ids untouched.
std::uint32_t GetDisplayList_Mac(std::int64_t& count, std::array<std::uint32_t, 65>& ids);

// The display's bounds from the display plug-in's GetRect, each cut to 32 bits; 0.
std::int64_t GetMonitorRect_Mac(std::uint32_t displayID, STRUCTs::MyRect& rect);

} // namespace DeviceSupportMac

namespace DeviceSupport {

std::int64_t GetMonitorRect(std::uint32_t displayID, STRUCTs::MyRect& rect);

} // namespace DeviceSupport

// The active displays' ids. The count and the id array are shared by every object;
// a new object clears the count, a load fills both.
class Displays {
public:
    Displays();

    // Load_Mac's status: 0, or the platform's error code (the count then stays 0).
    std::int64_t Load();
    std::int64_t Load_Mac();
    // The other platform's loader: nothing to do.
    std::int64_t Load_Win();

    static std::int64_t mCount;
    // Elements from mCount on may still hold ids of an earlier load.
    static std::array<std::uint32_t, 65> mHandle;
};

// One display's rectangle as four 64-bit edges.
class RectObject {
public:
    std::int64_t bottom = 0;
    std::int64_t left = 0;
    std::int64_t right = 0;
    std::int64_t top = 0;

    static RectObject FromMyRect(const STRUCTs::MyRect& rect);
    // "top, left, bottom, right" in plain decimal.
    QString ToString() const;

    std::int64_t Width() const { return right - left; }
    std::int64_t Height() const { return bottom - top; }
    bool operator==(const RectObject&) const = default;
};
