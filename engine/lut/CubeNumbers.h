#pragma once

// The numbers of a .cube table's rows: each channel written as "%7.6f" writes it in the
// "C" locale, digit for digit.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trelmo {

// The longest text writeCubeValue writes ("-0.000000").
constexpr std::size_t kCubeValueMax = 16;

namespace cubenumbers {

// The three digits of each number below 1000, as three characters in the low bytes of a
// word, the first digit lowest.
inline constexpr std::array<uint32_t, 1000> kTriples = [] {
    std::array<uint32_t, 1000> t{};
    for (uint32_t i = 0; i < 1000; i++)
        t[i] = uint32_t('0' + i / 100) | uint32_t('0' + i / 10 % 10) << 8 | uint32_t('0' + i % 10) << 16;
    return t;
}();

// writeCubeValue for values outside 0..1 and not-a-number, through appendFixed.
std::size_t writeOutside(char* out, float v);

// The text of a value of 0 to 1 from its millionths, rounded as printf rounds them.
inline std::size_t writeMillionths(char* out, uint32_t millionths) {
    if (millionths >= 1000000) {
        std::memcpy(out, "1.000000", 8);
        return 8;
    }
    const uint32_t high = kTriples[millionths / 1000], low = kTriples[millionths % 1000];
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t text = uint64_t('0') | uint64_t('.') << 8 | uint64_t(high) << 16 | uint64_t(low) << 40;
        std::memcpy(out, &text, 8);
    } else {
        out[0] = '0';
        out[1] = '.';
        for (int i = 0; i < 3; i++) {
            out[2 + i] = char(high >> (8 * i));
            out[5 + i] = char(low >> (8 * i));
        }
    }
    return 8;
}

}   // namespace cubenumbers

// Writes v at out as printf's "%7.6f" gives it and answers the length. A value within
// 0..1 takes the quick way: its millionths are found exactly and rounded as printf rounds
// them (to nearest, a tie to the even last digit); anything else goes through
// appendFixed. Every float from 0 to 1 gives printf's text
// (bench/engine/lut/CubeNumbersCheck.cpp compares them all).
inline std::size_t writeCubeValue(char* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Negative values (-0 included, which printf writes with its sign), values above 1
    // and not-a-number go the general way.
    if (bits > 0x3f800000u)
        return cubenumbers::writeOutside(out, v);
#if defined(__SSE2__)
    // v times a million is exact in a double (v's 24 bits times 15625 * 2^6 take 38), and
    // the conversion to an integer rounds it to the nearest, a tie to the even one, as
    // printf rounds in the default rounding mode.
    const uint32_t millionths = uint32_t(_mm_cvtsd_si32(_mm_set_sd(double(v) * 1e6)));
#else
    // v is m * 2^-s; its millionths, m * 10^6 / 2^s, are rounded to the nearest, a tie to
    // the even one. m * 10^6 stays below 2^44, so from s = 45 on (and for 0 and the
    // subnormals) there is less than half a millionth. Up to 1, s is 23 or more.
    const int exponent = int(bits >> 23);
    const int s = 150 - exponent;
    uint32_t millionths = 0;
    if (exponent != 0 && s < 45) {
        const uint64_t scaled = uint64_t((bits & 0x7fffffu) | 0x800000u) * 1000000u;
        // Half a unit less one, and one more where the quotient below is odd, carries into
        // the quotient exactly where the rest is above half, or half and the quotient odd.
        const uint64_t odd = (scaled >> s) & 1;
        millionths = uint32_t((scaled + (uint64_t(1) << (s - 1)) - 1 + odd) >> s);
    }
#endif
    return cubenumbers::writeMillionths(out, millionths);
}

// A table's points, three values each: every value held within 0..1 (std::clamp of the
// double, then its float, NaN and -0 kept as they are) and written as writeCubeValue
// writes it, followed by a space, or after a point's third by a line's end. Answers the
// length; out has room for kCubeValueMax + 1 characters a value.
inline std::size_t writeCubePoints(char* out, const double* values, int points) {
    char* at = out;
    auto writePoint = [&at](const double* v) {
        for (int c = 0; c < 3; c++) {
            at += writeCubeValue(at, float(std::clamp(v[c], 0.0, 1.0)));
            *at++ = c < 2 ? ' ' : '\n';
        }
    };
    int p = 0;
#if defined(__SSE2__)
    // Four points at once where no value is NaN or -0, which the clamp keeps and printf
    // writes apart: there the clamp is max and min, and the millionths are those
    // writeCubeValue finds (the float's product by a million, exact in a double, rounded
    // to the nearest, a tie to the even one).
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0), million = _mm_set1_pd(1e6);
    for (; p + 4 <= points; p += 4) {
        const double* v = values + 3 * p;
        uint32_t m[12];
        int apart = 0;
        for (int i = 0; i < 12; i += 2) {
            const __m128d x = _mm_loadu_pd(v + i);
            apart |= _mm_movemask_pd(_mm_cmpunord_pd(x, x)) | (_mm_movemask_pd(x) & _mm_movemask_pd(_mm_cmpeq_pd(x, zero)));
            const __m128d f = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_min_pd(_mm_max_pd(x, zero), one)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(m + i), _mm_cvtpd_epi32(_mm_mul_pd(f, million)));
        }
        if (apart) {
            for (int j = 0; j < 4; j++)
                writePoint(v + 3 * j);
            continue;
        }
        for (int i = 0; i < 12; i += 3) {
            at += cubenumbers::writeMillionths(at, m[i]);
            *at++ = ' ';
            at += cubenumbers::writeMillionths(at, m[i + 1]);
            *at++ = ' ';
            at += cubenumbers::writeMillionths(at, m[i + 2]);
            *at++ = '\n';
        }
    }
#endif
    for (; p < points; p++)
        writePoint(values + 3 * p);
    return std::size_t(at - out);
}

}   // namespace trelmo
