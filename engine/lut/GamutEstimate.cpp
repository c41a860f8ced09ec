#include "engine/lut/GamutEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace trelmo {
namespace {

constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};   // D50, as the profile connection space

// L*a*b*'s f(t) is a cube root above kCubeFrom, and f's inverse a cube above kCubedFrom.
constexpr double kCubeFrom = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
constexpr double kCubedFrom = 24.0 / 116.0;
constexpr uint64_t kCubeRootGuess = 0x2a9f7893782da1ceull;

// A first guess at the cube root of a positive number, from its bits.
double cubeRootGuess(double t) {
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3 + kCubeRootGuess;
    double y;
    std::memcpy(&y, &bits, sizeof bits);
    return y;
}

// The cube roots of three positive numbers side by side, from a guess in their bits and
// two of Halley's steps: within a few units in the last place, and several times quicker
// than the library's.
void cubeRoots(const double t[3], double y[3]) {
    for (int c = 0; c < 3; c++)
        y[c] = cubeRootGuess(t[c]);
    for (int i = 0; i < 2; i++)
        for (int c = 0; c < 3; c++) {
            const double y3 = y[c] * y[c] * y[c];
            y[c] *= (y3 + 2.0 * t[c]) / (2.0 * y3 + t[c]);
        }
}

// L*a*b*'s f(t) for three values.
void labF(const double t[3], double f[3]) {
    double roots[3], positive[3];
    for (int c = 0; c < 3; c++)
        positive[c] = t[c] > kCubeFrom ? t[c] : 1.0;
    cubeRoots(positive, roots);
    for (int c = 0; c < 3; c++)
        f[c] = t[c] <= kCubeFrom ? (841.0 / 108.0) * t[c] + 16.0 / 116.0 : roots[c];
}

double labFInverse(double t) {
    return t <= kCubedFrom ? (108.0 / 841.0) * (t - 16.0 / 116.0) : t * t * t;
}

bool invert(const double m[3][3], double out[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-12))
        return false;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

}   // namespace

GamutEstimate::GamutEstimate(cmsHPROFILE profile, Lanes lanes) {
    if (!profile || cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile) ||
        cmsIsCLUT(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT) ||
        cmsIsCLUT(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT))
        return;
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                          cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; c++) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c]));
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
        if (!xyz || !curve)
            return;
        mToXyz[0][c] = xyz->X;
        mToXyz[1][c] = xyz->Y;
        mToXyz[2][c] = xyz->Z;
        // The device range 0..1 reaches these linear values.
        const double a = cmsEvalToneCurveFloat(curve, 0.0f), b = cmsEvalToneCurveFloat(curve, 1.0f);
        mLow[c] = std::min(a, b);
        mHigh[c] = std::max(a, b);
    }
    mValid = invert(mToXyz, mToRgb);
    // Relative to the white, as L*a*b* takes XYZ.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            mToRgb[r][c] *= kWhite[c];
            mToXyz[r][c] /= kWhite[r];
        }
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            for (int lane = 0; lane < 4; lane++) {
                mLanes[3 * r + c][lane] = mToRgb[r][c];
                mLanes[9 + 3 * r + c][lane] = mToXyz[r][c];
            }
        for (int lane = 0; lane < 4; lane++) {
            mLanes[18 + r][lane] = mLow[r];
            mLanes[21 + r][lane] = mHigh[r];
        }
    }
#if defined(__x86_64__)
    mFourLanes = lanes == Lanes::Widest && __builtin_cpu_supports("avx2");
#endif
}

double GamutEstimate::deltaE(double L, double a, double b) const {
    return std::sqrt(squaredDeltaE(L, a, b));
}

double GamutEstimate::squaredDeltaE(double L, double a, double b) const {
    // The checker's 16-bit L*a*b* holds L within 0..100 and a and b within -128..127.
    const double Lc = std::clamp(L, 0.0, 100.0), ac = std::clamp(a, -128.0, 127.0),
                 bc = std::clamp(b, -128.0, 127.0);
    const double fy = (Lc + 16.0) * (1.0 / 116.0);
    const double xyz[3] = {labFInverse(fy + ac * (1.0 / 500.0)), labFInverse(fy),
                           labFInverse(fy - bc * (1.0 / 200.0))};
    double rgb[3];
    bool held = false;
    for (int r = 0; r < 3; r++) {
        const double v = mToRgb[r][0] * xyz[0] + mToRgb[r][1] * xyz[1] + mToRgb[r][2] * xyz[2];
        rgb[r] = std::clamp(v, mLow[r], mHigh[r]);
        held = held || rgb[r] != v;
    }
    // A colour the device range holds comes back as it went.
    double back[3] = {Lc, ac, bc};
    if (held) {
        double t[3], f[3];
        for (int r = 0; r < 3; r++)
            t[r] = mToXyz[r][0] * rgb[0] + mToXyz[r][1] * rgb[1] + mToXyz[r][2] * rgb[2];
        labF(t, f);
        back[0] = 116.0 * f[1] - 16.0;
        back[1] = 500.0 * (f[0] - f[1]);
        back[2] = 200.0 * (f[1] - f[2]);
    }
    const double dL = L - back[0], da = a - back[1], db = b - back[2];
    return dL * dL + da * da + db * db;
}

namespace {

#if defined(__x86_64__)

// cubeRootGuess in vector registers: bits / 3 as the high half of bits times
// 0xAAAAAAAAAAAAAAAB = (2^65 + 1) / 3, shifted right by 65, which is bits / 3 exactly for
// every 64-bit number. The 128-bit product is put together from the 32-bit halves' products
// (bits = xh 2^32 + xl, the factor = kThirdHigh 2^32 + kThirdLow), none of whose partial
// sums passes 2^64: xh kThirdLow + (xl kThirdLow >> 32) < 2^64, and its low half plus
// xl kThirdHigh < 2^64.
constexpr long long kThirdHigh = 0xAAAAAAAAll, kThirdLow = 0xAAAAAAABll;

// Two colours in the SSE2 registers every x86-64 processor has.
namespace sse2 {

using Pack = __m128d;
constexpr int kPackLanes = 2;
inline Pack set1(double v) { return _mm_set1_pd(v); }
// Built from the floats one by one, so that a load never waits for narrower stores.
inline Pack loadFloats(const float* p) { return _mm_set_pd(p[1], p[0]); }
inline Pack loadLanes(const double* p) { return _mm_load_pd(p); }
inline void storeu(double* p, Pack v) { _mm_storeu_pd(p, v); }
inline Pack add(Pack x, Pack y) { return _mm_add_pd(x, y); }
inline Pack sub(Pack x, Pack y) { return _mm_sub_pd(x, y); }
inline Pack mul(Pack x, Pack y) { return _mm_mul_pd(x, y); }
inline Pack div(Pack x, Pack y) { return _mm_div_pd(x, y); }
inline Pack lessThan(Pack x, Pack y) { return _mm_cmplt_pd(x, y); }
inline Pack lessEqual(Pack x, Pack y) { return _mm_cmple_pd(x, y); }
inline Pack greaterThan(Pack x, Pack y) { return _mm_cmpgt_pd(x, y); }
inline Pack notEqual(Pack x, Pack y) { return _mm_cmpneq_pd(x, y); }
inline Pack select(Pack mask, Pack yes, Pack no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
inline Pack either(Pack x, Pack y) { return _mm_or_pd(x, y); }
// maxpd and minpd answer their second operand unless the first wins the comparison.
inline Pack greaterOf(Pack x, Pack y) { return _mm_max_pd(x, y); }
inline Pack lesserOf(Pack x, Pack y) { return _mm_min_pd(x, y); }
inline bool anySet(Pack mask) { return _mm_movemask_pd(mask) != 0; }
inline Pack cubeRootGuesses(Pack t) {
    const __m128i ml = _mm_set1_epi64x(kThirdLow), mh = _mm_set1_epi64x(kThirdHigh);
    const __m128i x = _mm_castpd_si128(t), xh = _mm_srli_epi64(x, 32);
    const __m128i t1 = _mm_srli_epi64(_mm_mul_epu32(x, ml), 32);
    const __m128i t2 = _mm_add_epi64(_mm_mul_epu32(xh, ml), t1);
    const __m128i t3 = _mm_add_epi64(_mm_and_si128(t2, _mm_set1_epi64x(0xFFFFFFFFll)), _mm_mul_epu32(x, mh));
    const __m128i high = _mm_add_epi64(_mm_add_epi64(_mm_mul_epu32(xh, mh), _mm_srli_epi64(t2, 32)),
                                       _mm_srli_epi64(t3, 32));
    return _mm_castsi128_pd(_mm_add_epi64(_mm_srli_epi64(high, 1), _mm_set1_epi64x(int64_t(kCubeRootGuess))));
}

#include "engine/lut/GamutEstimateLanes.h"

}   // namespace sse2

// Four colours in AVX registers, for the processors with AVX2 (asked at run time): with
// plain AVX, GCC 12 takes the blends apart into a branch for each lane.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx {

using Pack = __m256d;
constexpr int kPackLanes = 4;
inline Pack set1(double v) { return _mm256_set1_pd(v); }
inline Pack loadFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
inline Pack loadLanes(const double* p) { return _mm256_load_pd(p); }
inline void storeu(double* p, Pack v) { _mm256_storeu_pd(p, v); }
inline Pack add(Pack x, Pack y) { return _mm256_add_pd(x, y); }
inline Pack sub(Pack x, Pack y) { return _mm256_sub_pd(x, y); }
inline Pack mul(Pack x, Pack y) { return _mm256_mul_pd(x, y); }
inline Pack div(Pack x, Pack y) { return _mm256_div_pd(x, y); }
inline Pack lessThan(Pack x, Pack y) { return _mm256_cmp_pd(x, y, _CMP_LT_OQ); }
inline Pack lessEqual(Pack x, Pack y) { return _mm256_cmp_pd(x, y, _CMP_LE_OQ); }
inline Pack greaterThan(Pack x, Pack y) { return _mm256_cmp_pd(x, y, _CMP_GT_OQ); }
inline Pack notEqual(Pack x, Pack y) { return _mm256_cmp_pd(x, y, _CMP_NEQ_UQ); }
inline Pack select(Pack mask, Pack yes, Pack no) { return _mm256_blendv_pd(no, yes, mask); }
inline Pack either(Pack x, Pack y) { return _mm256_or_pd(x, y); }
inline Pack greaterOf(Pack x, Pack y) { return _mm256_max_pd(x, y); }
inline Pack lesserOf(Pack x, Pack y) { return _mm256_min_pd(x, y); }
inline bool anySet(Pack mask) { return _mm256_movemask_pd(mask) != 0; }
inline Pack cubeRootGuesses(Pack t) {
    const __m256i ml = _mm256_set1_epi64x(kThirdLow), mh = _mm256_set1_epi64x(kThirdHigh);
    const __m256i x = _mm256_castpd_si256(t), xh = _mm256_srli_epi64(x, 32);
    const __m256i t1 = _mm256_srli_epi64(_mm256_mul_epu32(x, ml), 32);
    const __m256i t2 = _mm256_add_epi64(_mm256_mul_epu32(xh, ml), t1);
    const __m256i t3 =
        _mm256_add_epi64(_mm256_and_si256(t2, _mm256_set1_epi64x(0xFFFFFFFFll)), _mm256_mul_epu32(x, mh));
    const __m256i high = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epu32(xh, mh), _mm256_srli_epi64(t2, 32)),
                                          _mm256_srli_epi64(t3, 32));
    return _mm256_castsi256_pd(
        _mm256_add_epi64(_mm256_srli_epi64(high, 1), _mm256_set1_epi64x(int64_t(kCubeRootGuess))));
}

#include "engine/lut/GamutEstimateLanes.h"

}   // namespace avx
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

}   // namespace

void GamutEstimate::squaredDeltaE8(const float L[8], const float a[8], const float b[8],
                                   double out[8]) const {
#if defined(__x86_64__)
    if (mFourLanes)
        avx::squaredDeltaEs(mLanes, 8, L, a, b, out);
    else
        sse2::squaredDeltaEs(mLanes, 8, L, a, b, out);
#else
    for (int lane = 0; lane < 8; lane++)
        out[lane] = squaredDeltaE(L[lane], a[lane], b[lane]);
#endif
}

}   // namespace trelmo
