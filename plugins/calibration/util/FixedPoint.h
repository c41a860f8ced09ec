#pragma once
// Number forms of the ICC data the plug-in writes and reads: big-endian loads and
// stores, s15.16 fixed point, the u8.8 'curv' gamma and the u16.16 luminance pair.
// Everything works on byte pointers so that no caller depends on alignment.

#include "plugins/calibration/math/ColourMaths.h" // X2Fix, Fix2X

#include <cstdint>
#include <cstring>

namespace curvant {

inline void storeBE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void storeBE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint16_t loadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t loadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// Fields that the private block keeps in the writing machine's own order.
template <typename T> inline void storeHost(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }
template <typename T> inline T loadHost(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The four characters of a signature as a 32-bit value, first character highest.
constexpr uint32_t sig(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// u8.8 of a 'curv' gamma: value x 256 truncated toward zero, kept to 16 bits.
uint16_t gammaToU8Fixed8(double gamma);

// The u16.16 luminance pair: integer part and fraction x 65536, each truncated
// toward zero and kept to 16 bits.
struct U16Pair {
    uint16_t integer;
    uint16_t fraction;
};
U16Pair toU16Pair(double value);
inline double fromU16Pair(uint16_t integer, uint16_t fraction) { return integer + fraction / 65536.0; }

// Is this machine little-endian? The private block records it.
inline bool hostIsLittleEndian()
{
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Reads a big-endian u8.8 value: high byte + low byte / 256.
inline double Fixed16ToFloat(const uint8_t* p) { return p[0] + p[1] / 256.0; }

} // namespace curvant
