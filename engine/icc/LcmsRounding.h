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

// A module's float result as a sample of 0 to maximum, rounded half away from zero and
// clamped: the module's float results reach past 0..1 for colours outside the
// destination's gamut. What is not above zero (NaN too) is 0; above it, adding a half
// and truncating rounds, without a call to floor (a gamut check takes six of these, where
// the checker's code can have them in line).
template <typename T>
inline T resultSample(float v, double maximum) {
    const double x = double(v) * maximum;
    if (!(x > 0))
        return 0;
    const double r = x + 0.5;
    return r >= maximum + 1 ? T(maximum) : T(uint32_t(r));
}

// A module's float result as a 16-bit sample.
inline uint16_t resultWord(float v) { return resultSample<uint16_t>(v, 65535.0); }

}   // namespace trelmo
