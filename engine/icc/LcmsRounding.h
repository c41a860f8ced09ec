#pragma once

#include <cstdint>
#include <cstring>

namespace trelmo {

// The 16-bit value Little CMS takes for a double: rounded half up and held within
// 0..65535, the floor found by its own quick floor (the double moved by 1.5 * 2^36, whose
// low word then holds the value in 16.16 fixed point).
inline uint16_t lcmsSaturateWord(double d) {
    d += 0.5;
    if (d <= 0)
        return 0;
    if (d >= 65535.0)
        return 0xffff;
    const double moved = (d - 32767.0) + 68719476736.0 * 1.5;
    uint64_t bits;
    std::memcpy(&bits, &moved, sizeof bits);
    const int floor = int32_t(uint32_t(bits)) >> 16;
    return uint16_t(uint16_t(floor) + 32767);
}

}   // namespace trelmo
