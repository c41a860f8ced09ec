#pragma once

// The C library's single-precision arctangent and sine/cosine, worked out inline for the
// arguments the hue conversions give them (LabHue.h): the 3D-LUT's chroma reduction takes
// both at every step, and its tables' bytes depend on the exact floats, so these give the
// library's float itself, not merely an accurate one.
//
// The library's functions are not correctly rounded, so no other algorithm gives their
// floats: each replica does the library's own operations in its order and precision.
//  - atanf: float arithmetic, an argument reduction into four intervals and an odd
//    polynomial in two halves (the classic single-precision algorithm).
//  - sincosf: the argument in double, reduced by the nearest multiple of pi/2 below 120,
//    a double polynomial for each. The library has a build with fused multiply-adds
//    (taken on processors with FMA and AVX2) and one without; over the domain below both
//    give the same floats (every float compared: the fused and the unfused operations
//    differ in the double only far from a float's rounding edge), so the replica does the
//    unfused operations, which need no FMA. (The build's -ffp-contract=off keeps the
//    compiler from fusing them, here and in every lane form.)
// Every float of the domains below was compared with the library (the check under bench/,
// engine_float_trig_check, repeats it, on both of the library's builds). Another C
// library, or another build of it, may round differently: each replica is used only after
// a check, once per process, finds it giving the running library's floats for a fixed set
// of arguments, among them arguments where the library's floats are not the correctly
// rounded ones; otherwise the library is called for the whole run.

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

namespace trelmo::floattrig {

inline uint32_t floatBits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

inline float bitsFloat(uint32_t u) {
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------------------
// Arctangent of a non-negative float: every float from +0 to +infinity (bits 0 to
// 0x7f800000). Negative numbers and NaNs go to the library.
inline constexpr uint32_t kAtanLastBits = 0x7f800000u;

namespace atanconst {
// atan(0.5), atan(1), atan(1.5), atan(inf) split into a float and the float of the rest.
inline constexpr uint32_t kHi[4] = {0x3eed6338u, 0x3f490fdau, 0x3f7b985eu, 0x3fc90fdau};
inline constexpr uint32_t kLo[4] = {0x31ac3769u, 0x33222168u, 0x33140fb4u, 0x33a22168u};
// The polynomial's coefficients of z^1..z^11 (z = x^2), even then odd terms.
inline constexpr uint32_t kT[11] = {0x3eaaaaabu, 0xbe4ccccdu, 0x3e124925u, 0xbde38e38u,
                                    0x3dba2e6eu, 0xbd9d8795u, 0x3d886b35u, 0xbd6ef16bu,
                                    0x3d4bda59u, 0xbd15a221u, 0x3c8569d7u};
}   // namespace atanconst

// The library's atanf for bits(x) <= kAtanLastBits.
inline float atanNonNegative(float x) {
    using namespace atanconst;
    const uint32_t ix = floatBits(x);
    if (ix >= 0x4c000000u)   // 2^25 and above: pi/2 as the float sum of its two parts
        return bitsFloat(kLo[3]) + bitsFloat(kHi[3]);
    int id;
    if (ix < 0x3ee00000u) {   // below 0.4375
        if (ix < 0x31000000u)   // below 2^-29
            return x;
        id = -1;
    } else if (ix < 0x3f980000u) {   // below 1.1875
        if (ix < 0x3f300000u) {   // below 0.6875
            id = 0;
            x = (x + x - 1.0f) / (x + 2.0f);
        } else {
            id = 1;
            x = (x - 1.0f) / (x + 1.0f);
        }
    } else if (ix < 0x401c0000u) {   // below 2.4375
        id = 2;
        x = (x - 1.5f) / (x * 1.5f + 1.0f);
    } else {
        id = 3;
        x = -1.0f / x;
    }
    const float z = x * x, w = z * z;
    const float s1 =
        (((((bitsFloat(kT[10]) * w + bitsFloat(kT[8])) * w + bitsFloat(kT[6])) * w + bitsFloat(kT[4])) * w +
          bitsFloat(kT[2])) * w + bitsFloat(kT[0])) * z;
    const float s2 =
        ((((bitsFloat(kT[9]) * w + bitsFloat(kT[7])) * w + bitsFloat(kT[5])) * w + bitsFloat(kT[3])) * w +
         bitsFloat(kT[1])) * w;
    const float t = (s1 + s2) * x;
    if (id < 0)
        return x - t;
    return bitsFloat(kHi[id]) - ((t - bitsFloat(kLo[id])) - x);
}

// ---------------------------------------------------------------------------------------
// Sine and cosine of every float from +0 to 6.2832 (bits 0 to kSinCosLastBits), which
// holds h * 0.01745328f for every hue h in [0, 360). Other arguments go to the library.
inline constexpr uint32_t kSinCosLastBits = 0x40c90ff9u;   // 6.2832f

namespace sincosconst {
inline constexpr double kHalfPiInverse = 0x1.45f306dc9c883p+23;   // 2^24 * 2 / pi
inline constexpr double kHalfPi = 0x1.921fb54442d18p+0;
// cos: c0 + c1 x^2 + c2 x^4 + c3 x^6 + c4 x^8; sin: x + s1 x^3 + s2 x^5 + s3 x^7.
inline constexpr double kC0 = 0x1p+0, kC1 = -0x1.ffffffd0c621cp-2, kC2 = 0x1.55553e1068f19p-5,
                        kC3 = -0x1.6c087e89a359dp-10, kC4 = 0x1.99343027bf8c3p-16;
inline constexpr double kS1 = -0x1.555545995a603p-3, kS2 = 0x1.1107605230bc4p-7,
                        kS3 = -0x1.994eb3774cf24p-13;
// The quadrant n the replica below reduces a float y by, from 0 to 4 over its domain.
constexpr int quadrantOf(float y) { return (int32_t(double(y) * kHalfPiInverse) + 0x800000) >> 24; }
// The least float from which quadrantOf is j or more (j = 1 to 4). quadrantOf never falls
// as y grows (a product with a positive constant, a truncation, a sum and a shift, each
// monotonic), so n >= j exactly where y >= quadrantStart(j): the lanes' comparisons with
// these give the replica's n without its conversions to integers and back.
constexpr float quadrantStart(int j) {
    float y = float(double(2 * j - 1) * 0x1p23 / kHalfPiInverse);
    while (quadrantOf(y) >= j)
        y = std::bit_cast<float>(std::bit_cast<uint32_t>(y) - 1u);
    while (quadrantOf(y) < j)
        y = std::bit_cast<float>(std::bit_cast<uint32_t>(y) + 1u);
    return y;
}
inline constexpr float kQuadrantStart[4] = {quadrantStart(1), quadrantStart(2), quadrantStart(3), quadrantStart(4)};
static_assert([] {
    for (int j = 1; j <= 4; j++) {
        const float y = kQuadrantStart[j - 1];
        if (quadrantOf(y) != j || quadrantOf(std::bit_cast<float>(std::bit_cast<uint32_t>(y) - 1u)) != j - 1)
            return false;
    }
    return quadrantOf(std::bit_cast<float>(kSinCosLastBits)) == 4;
}());
// The cosine's coefficients c0..c4 for quadrants 0 and 1, then negated for 2 and 3.
inline constexpr double kCos[2][5] = {{kC0, kC1, kC2, kC3, kC4}, {-kC0, -kC1, -kC2, -kC3, -kC4}};
// The sine argument's sign in each quadrant.
inline constexpr double kSineSign[4] = {1.0, -1.0, -1.0, 1.0};
}   // namespace sincosconst

// The library's operations for bits(y) <= kSinCosLastBits; mulAdd(a, b, c) is a * b + c,
// rounded twice or fused as the library's build does it. The quadrant n of the reduced
// argument chooses the signs: the sine's argument negated in quadrants 1 and 2, the
// cosine's coefficients negated from 2 on, and sine and cosine swapped in odd quadrants.
// (Where the library's second table negates each coefficient, a negated step rounds to
// the negated float: the replica's table of negated coefficients is the same operation.)
template <class MulAdd>
[[gnu::always_inline]] inline void sinCosReplica(float y, float& sinOut, float& cosOut, MulAdd mulAdd) {
    using namespace sincosconst;
    if (((floatBits(y) >> 20) & 0x7ffu) < 0x398u) {   // below 2^-12
        sinOut = y;
        cosOut = 1.0f;
        return;
    }
    const double x = y;
    // Below 0.75 the library skips the reduction; n is 0 there and the reduced argument x
    // itself, so one path serves both.
    const int n = (int32_t(x * kHalfPiInverse) + 0x800000) >> 24;
    const double r = mulAdd(-double(n), kHalfPi, x);
    const double xs = r * kSineSign[n & 3];
    const double x2 = r * r;
    const double* cc = kCos[(n >> 1) & 1];
    const double s1 = mulAdd(x2, kS3, kS2), c2 = mulAdd(x2, cc[4], cc[3]);
    const double x3 = x2 * xs, x4 = x2 * x2;
    const double x5 = x2 * x3, x6 = x2 * x4;
    const double c1 = mulAdd(x2, cc[1], cc[0]);
    const double s = mulAdd(x3, kS1, xs), c = mulAdd(x4, cc[2], c1);
    const float sv = float(mulAdd(x5, s1, s)), cv = float(mulAdd(x6, c2, c));
    sinOut = n & 1 ? cv : sv;
    cosOut = n & 1 ? sv : cv;
}

struct RoundedTwice {
    double operator()(double a, double b, double c) const { return a * b + c; }
};

// The library's sine and cosine for bits(y) <= kSinCosLastBits.
inline void sinCosReplica(float y, float& s, float& c) {
    sinCosReplica(y, s, c, RoundedTwice{});
}

// ---------------------------------------------------------------------------------------
using AtanReference = float (*)(float);
using SinCosReference = void (*)(float, float*, float*);

// The start-up check's arguments.
std::span<const float> atanCheckArguments();
std::span<const float> sinCosCheckArguments();

// Whether the replica gives reference's floats at every check argument.
bool atanReplicaAgrees(AtanReference reference);
bool sinCosReplicaAgrees(SinCosReference reference);

namespace detail {
// -1 not yet checked, 0 the library, 1 the replica.
inline std::atomic<int> atanState{-1};
inline std::atomic<int> sinCosState{-1};
int checkAtan() noexcept;
int checkSinCos() noexcept;
}   // namespace detail

// This process's choices, checked against the running library on first use (once,
// whichever thread comes first; the others wait for its answer).
inline bool atanReplicaInUse() {
    int s = detail::atanState.load(std::memory_order_acquire);
    if (s < 0) [[unlikely]]
        s = detail::checkAtan();
    return s != 0;
}

inline bool sinCosReplicaInUse() {
    int s = detail::sinCosState.load(std::memory_order_acquire);
    if (s < 0) [[unlikely]]
        s = detail::checkSinCos();
    return s != 0;
}

// std::atan(r) for r = |b / a| as the hue conversions take it.
inline float atanOfRatio(float r) {
    if (floatBits(r) <= kAtanLastBits && atanReplicaInUse())
        return atanNonNegative(r);
    return std::atan(r);
}

// std::sin(y) and std::cos(y).
inline void sinCos(float y, float& s, float& c) {
    if (floatBits(y) <= kSinCosLastBits && sinCosReplicaInUse()) {
        sinCosReplica(y, s, c);
        return;
    }
    s = std::sin(y);
    c = std::cos(y);
}

}   // namespace trelmo::floattrig
