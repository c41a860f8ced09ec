#include "engine/lut/CubeNumbers.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/text/FixedDecimal.h"

namespace trelmo {

std::size_t writeCubeValue(char* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Negative values (-0 included, which printf writes with its sign), values above 1
    // and not-a-number go the general way.
    if (bits > 0x3f800000u) {
        const std::string text = fixedText(v, 7, 6);
        const std::size_t n = text.size() < kCubeValueMax ? text.size() : kCubeValueMax;
        std::memcpy(out, text.data(), n);
        return n;
    }
    // v is m * 2^-s; its millionths, m * 10^6 / 2^s, are rounded to the nearest, a tie to
    // the even one. m * 10^6 stays below 2^44, so from s = 45 on (and for 0 and the
    // subnormals) there is less than half a millionth.
    const int exponent = int(bits >> 23);
    const int s = 150 - exponent;
    unsigned millionths = 0;
    if (exponent != 0 && s < 45) {
        const uint64_t scaled = uint64_t((bits & 0x7fffffu) | 0x800000u) * 1000000u;
        uint64_t q = scaled >> s;
        const uint64_t rest = scaled & ((uint64_t(1) << s) - 1), half = uint64_t(1) << (s - 1);
        if (rest > half || (rest == half && (q & 1)))
            q++;
        millionths = unsigned(q);
    }
    if (millionths >= 1000000) {
        std::memcpy(out, "1.000000", 8);
        return 8;
    }
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    out[0] = '0';
    out[1] = '.';
    std::memcpy(out + 2, kPairs + 2 * (millionths / 10000), 2);
    std::memcpy(out + 4, kPairs + 2 * (millionths / 100 % 100), 2);
    std::memcpy(out + 6, kPairs + 2 * (millionths % 100), 2);
    return 8;
}

}   // namespace trelmo
