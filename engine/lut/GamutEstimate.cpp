#include "engine/lut/GamutEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/threads/Avx2Forms.h"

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

// A forward error analysis of squaredDeltaE's steps, for the quick form in single
// precision: for each intermediate value, the largest size its exact value takes (the
// exact value: the same steps on the same colour in exact arithmetic, with the estimate's
// double matrices and ranges) and how far the computed value can lie from it, in an
// arithmetic whose every rounding errs by at most `unit` of its result.
struct Bound {
    double size, error;
};

Bound sumOf(Bound x, Bound y, double unit) {
    const double size = x.size + y.size;
    return {size, x.error + y.error + unit * (size + x.error + y.error)};
}

// x times a constant that was itself rounded (a double constant made a float: twice).
Bound scaledBy(Bound x, double c, double unit) {
    const double k = std::fabs(c), rounded = k * (1 + 2 * unit);
    return {k * x.size, rounded * x.error + 2 * unit * k * x.size + unit * rounded * (x.size + x.error)};
}

Bound rowTimes(const double row[3], const Bound v[3], double unit) {
    return sumOf(sumOf(scaledBy(v[0], row[0], unit), scaledBy(v[1], row[1], unit), unit),
                 scaledBy(v[2], row[2], unit), unit);
}

// What the analysis gives: how far the L*a*b* colour coming back can lie from the exact
// one (the root of the sum of its components' squared bounds), and how far a computed f(t)
// of the way back, or of the way there where the device range holds the colour, can lie
// above the exact curve's value at the least t its error reaches (see steepest).
struct BackErrors {
    double back, fMargin;
};

// The curve f's slope is 841/108 at most, at its cube's start, and 1 / (3 f^2) beyond:
// where each f of the way back is at least f (the exact curve's value at the least t its
// error reaches), the steepest slope that matters is this.
double steepestFrom(double f) {
    constexpr double kStart = 24.0 / 116.0;
    return f > kStart ? (841.0 / 108.0) * (kStart / f) * (kStart / f) : 841.0 / 108.0;
}

// The analysis for any colour, in an arithmetic of `unit` with cube roots within rootError
// of the root (relative), where the curve f's slope on the way back is at most steepest.
// identity bounds how far the exact round trip of a colour the device range holds (toXyz
// times toRgb) lies from the colour itself, which squaredDeltaE gives for it. Each step
// that can take either of two ways (the curve's linear part or its cube) errs by no more
// than the exact curve's steepest slope times the error it is given plus its own
// roundings: the two ways meet with the same slope.
BackErrors backErrors(const double toRgb[3][3], const double toXyz[3][3], const double low[3], const double high[3],
                      double identity, double unit, double rootError, double steepest) {
    const Bound L{100, 0}, ab{128, 0};
    const Bound fy = scaledBy(sumOf(L, {16, 0}, unit), 1.0 / 116.0, unit);
    const Bound f[3] = {sumOf(fy, scaledBy(ab, 1.0 / 500.0, unit), unit), fy,
                        sumOf(fy, scaledBy(ab, 1.0 / 200.0, unit), unit)};
    Bound xyz[3];
    double largest = 0;
    for (int c = 0; c < 3; c++) {
        const double y = f[c].size + f[c].error;
        const double linear = 6 * unit * (108.0 / 841.0) * (y + 16.0 / 116.0);
        xyz[c] = {std::max(y * y * y, (108.0 / 841.0) * (y + 16.0 / 116.0)),
                  3 * y * y * f[c].error + (2 * unit + unit * unit) * y * y * y + linear + 1e-3 * unit};
        largest = std::max(largest, xyz[c].size);
    }
    Bound rgb[3];
    for (int r = 0; r < 3; r++) {
        const Bound v = rowTimes(toRgb[r], xyz, unit);
        const double range = std::max(std::fabs(low[r]), std::fabs(high[r]));
        rgb[r] = {range, v.error + 2 * unit * range};
    }
    Bound back[3];
    constexpr double kSteepest = 841.0 / 108.0;
    double fMargin = 0;
    for (int r = 0; r < 3; r++) {
        const Bound t = rowTimes(toXyz[r], rgb, unit);
        const double ty = t.size + t.error, tError = t.error + identity * largest;
        const double root = rootError * std::cbrt(ty);
        const double linear = 4.1 * unit * (kSteepest * ty + 16.0 / 116.0);
        back[r] = {std::max(std::cbrt(ty), kSteepest * ty + 16.0 / 116.0),
                   steepest * tError + root + linear + 1e-3 * unit};
        // A computed f(t) lies at most its own rounding above f(t) of the computed t, which
        // lies at most the curve's steepest slope times t's error above f at the least t;
        // an f of the way there, its error above the exact f, from which the exact round
        // trip's t lies no farther than t's error.
        fMargin = std::max(fMargin, root + linear + kSteepest * tError + f[r].error);
    }
    const Bound Lb = sumOf(scaledBy(back[1], 116.0, unit), {16, 0}, unit);
    const Bound ab0 = scaledBy(sumOf(back[0], back[1], unit), 500.0, unit);
    const Bound bb = scaledBy(sumOf(back[1], back[2], unit), 200.0, unit);
    return {std::sqrt(Lb.error * Lb.error + ab0.error * ab0.error + bb.error * bb.error), fMargin + 1e-6};
}

// The cube-root guess of single precision: the bits over three (exactly, as the high half of
// bits times (2^33 + 1) / 3 shifted right by 33) plus the constant that puts its largest
// error, 3.2 %, on both sides.
constexpr uint32_t kQuickRootGuess = 0x2a5119f2u;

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
    mFourLanes = lanes == Lanes::Widest && processorHasAvx2();
#endif
    if (!mValid || !mFourLanes)
        return;
    // The quick form's bound: what the single precision and squaredDeltaE's own doubles can
    // each lie from the exact round trip. The doubles' cube roots, a guess within 3.2 % and
    // two of Halley's steps, lie within 2/3 (2/3 0.032^3)^3 < 1e-14 of the root before their
    // own roundings; 1e-12 leaves room for those.
    double identity = 0, sizes = 0;
    for (int r = 0; r < 3; r++) {
        double row = 0, rowSizes = 0;
        for (int c = 0; c < 3; c++) {
            double v = 0, size = 0;
            for (int k = 0; k < 3; k++) {
                v += mToXyz[r][k] * mToRgb[k][c];
                size += std::fabs(mToXyz[r][k]) * std::fabs(mToRgb[k][c]);
            }
            row += std::fabs(v - (r == c ? 1.0 : 0.0));
            rowSizes += size;
        }
        identity = std::max(identity, row);
        sizes = std::max(sizes, rowSizes);
    }
    identity += 8 * 0x1p-53 * sizes;
    const double doubles =
        backErrors(mToRgb, mToXyz, mLow, mHigh, identity, 0x1p-53, 1e-12, 841.0 / 108.0).back;
    const BackErrors quick =
        backErrors(mToRgb, mToXyz, mLow, mHigh, identity, 0x1p-24, kQuickRootError, 841.0 / 108.0);
    // Beyond this the quick form would leave too many colours to the doubles to gain.
    if (!(quick.back + doubles < 0.5))
        return;
    mQuickError = quick.back + doubles;
    // Each class's bound, for the colours whose least f, less the margin, lies at least at
    // the class's start (24/116 + k kQuickClassWidth): the float steps that place a colour
    // in its class err by far less than the 1e-5 taken off the start.
    mQuickMargin = float(quick.fMargin);
    if (double(mQuickMargin) < quick.fMargin)
        mQuickMargin = std::nextafter(mQuickMargin, HUGE_VALF);
    for (int k = 0; k < kQuickClasses; k++) {
        const double start = 24.0 / 116.0 + k * kQuickClassWidth - 1e-5;
        mQuickErrors[k] = backErrors(mToRgb, mToXyz, mLow, mHigh, identity, 0x1p-24, kQuickRootError,
                                     steepestFrom(start))
                              .back +
                          doubles;
    }
    for (int e = 0; e < 24; e++)
        for (int lane = 0; lane < 8; lane++)
            mQuickLanes[e][lane] = float(mLanes[e][0]);
}

GamutEstimate::Sides GamutEstimate::sidesOf(double outsideFrom, double insideBelow) const {
    Sides s;
    s.outsideFrom = outsideFrom;
    s.insideBelow = insideBelow;
    if (!(mQuickError < HUGE_VAL) || !(insideBelow >= 0) || !(outsideFrom >= insideBelow) ||
        !(outsideFrom < 1e30))
        return s;
    // The root of a single-precision sum of the squares of three rounded differences lies
    // within these factors of the root of their exact squares' sum; the doubles' within
    // 1 +- 3 2^-53.
    const double uf = 0x1p-24, ud = 0x1p-53;
    const double up = (1 + uf) * std::sqrt(1 + 3.01 * uf), down = (1 - uf) * std::sqrt(1 - 3.01 * uf);
    // The float square from which squaredDeltaE is at least bound: its root, less the
    // quick error, puts the exact difference's root, and so squaredDeltaE's, at the bound.
    auto from = [&](double bound, double error) {
        const double root = (std::sqrt(bound) / (1 - 3 * ud) + error) * up;
        const double x = root * root * (1 + 1e-12);
        float f = float(x);
        if (double(f) < x)
            f = std::nextafter(f, HUGE_VALF);
        return f;
    };
    // The float square below which squaredDeltaE is below bound; the squares' underflow
    // can lose a few of the smallest floats.
    auto below = [&](double bound, double error) {
        const double root = (std::sqrt(bound) / (1 + 3 * ud) - error) * down;
        const double x = root > 0 ? root * root * (1 - 1e-12) - 1e-44 : 0.0;
        if (!(x > 0))
            return 0.0f;
        float f = float(x);
        if (double(f) > x)
            f = std::nextafter(f, 0.0f);
        return f;
    };
    for (int k = 0; k < kQuickClasses; k++) {
        s.outsideSure[k] = from(outsideFrom, mQuickErrors[k]);
        s.insideSure[k] = below(insideBelow, mQuickErrors[k]);
        s.bandFrom[k] = from(insideBelow, mQuickErrors[k]);
        s.bandBelow[k] = below(outsideFrom, mQuickErrors[k]);
    }
    s.quickMargin = mQuickMargin;
    s.quick = true;
    return s;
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
TRELMO_AVX2_BEGIN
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

// The quick form: squaredDeltaE's steps in single precision, eight colours at once, with
// the matrices and ranges made floats (GamutEstimate::mQuickLanes).
namespace avxquick {

using Pack = __m256;
using Entries = const float (*)[8];
inline Pack set1(float v) { return _mm256_set1_ps(v); }
inline Pack clampLanes(Pack v, float lo, float hi) { return _mm256_min_ps(set1(hi), _mm256_max_ps(set1(lo), v)); }
inline Pack select(Pack mask, Pack yes, Pack no) { return _mm256_blendv_ps(no, yes, mask); }

inline Pack cubeRoots(Pack t) {
    const __m256i bits = _mm256_castps_si256(t), third = _mm256_set1_epi32(int(0xAAAAAAABu));
    // bits / 3 for the even and the odd 32-bit lanes, each from its 64-bit product.
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(bits, third), 33);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(bits, 32), third), 1);
    const __m256i guess = _mm256_add_epi32(_mm256_blend_epi32(even, odd, 0xAA), _mm256_set1_epi32(int(kQuickRootGuess)));
    const Pack y = _mm256_castsi256_ps(guess);
    const Pack y3 = _mm256_mul_ps(_mm256_mul_ps(y, y), y);
    return _mm256_mul_ps(y, _mm256_div_ps(_mm256_add_ps(y3, _mm256_mul_ps(set1(2.0f), t)),
                                          _mm256_add_ps(_mm256_mul_ps(set1(2.0f), y3), t)));
}

inline Pack rowTimes(Entries row, const Pack v[3]) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(row[0]), v[0]),
                                       _mm256_mul_ps(_mm256_load_ps(row[1]), v[1])),
                         _mm256_mul_ps(_mm256_load_ps(row[2]), v[2]));
}

// The squares, and in least the least f of the way back (of the way there where the
// device range holds the colour), less margin.
inline Pack squaredDeltaEs(Entries k, Pack Lv, Pack av, Pack bv, float margin, Pack& least) {
    const Pack Lc = clampLanes(Lv, 0.0f, 100.0f);
    const Pack ac = clampLanes(av, -128.0f, 127.0f);
    const Pack bc = clampLanes(bv, -128.0f, 127.0f);
    const Pack fy = _mm256_mul_ps(_mm256_add_ps(Lc, set1(16.0f)), set1(float(1.0 / 116.0)));
    const Pack f[3] = {_mm256_add_ps(fy, _mm256_mul_ps(ac, set1(float(1.0 / 500.0)))), fy,
                       _mm256_sub_ps(fy, _mm256_mul_ps(bc, set1(float(1.0 / 200.0))))};
    Pack xyz[3];
    for (int c = 0; c < 3; c++) {
        const Pack linear = _mm256_mul_ps(set1(float(108.0 / 841.0)), _mm256_sub_ps(f[c], set1(float(16.0 / 116.0))));
        const Pack cube = _mm256_mul_ps(_mm256_mul_ps(f[c], f[c]), f[c]);
        xyz[c] = select(_mm256_cmp_ps(f[c], set1(float(kCubedFrom)), _CMP_LE_OQ), linear, cube);
    }
    Pack rgb[3];
    Pack held = _mm256_setzero_ps();
    for (int r = 0; r < 3; r++) {
        const Pack v = rowTimes(k + 3 * r, xyz);
        rgb[r] = _mm256_min_ps(_mm256_load_ps(k[21 + r]), _mm256_max_ps(_mm256_load_ps(k[18 + r]), v));
        held = _mm256_or_ps(held, _mm256_cmp_ps(rgb[r], v, _CMP_NEQ_UQ));
    }
    Pack back[3] = {Lc, ac, bc};
    Pack fb[3] = {f[0], f[1], f[2]};
    if (_mm256_movemask_ps(held) != 0) {
        for (int r = 0; r < 3; r++) {
            const Pack t = rowTimes(k + 9 + 3 * r, rgb);
            const Pack cubeSide = _mm256_cmp_ps(t, set1(float(kCubeFrom)), _CMP_GT_OQ);
            const Pack root = cubeRoots(select(cubeSide, t, set1(1.0f)));
            const Pack linear = _mm256_add_ps(_mm256_mul_ps(set1(float(841.0 / 108.0)), t), set1(float(16.0 / 116.0)));
            fb[r] = select(held, select(cubeSide, root, linear), f[r]);
        }
        back[0] = select(held, _mm256_sub_ps(_mm256_mul_ps(set1(116.0f), fb[1]), set1(16.0f)), back[0]);
        back[1] = select(held, _mm256_mul_ps(set1(500.0f), _mm256_sub_ps(fb[0], fb[1])), back[1]);
        back[2] = select(held, _mm256_mul_ps(set1(200.0f), _mm256_sub_ps(fb[1], fb[2])), back[2]);
    }
    least = _mm256_sub_ps(_mm256_min_ps(_mm256_min_ps(fb[0], fb[1]), fb[2]), set1(margin));
    const Pack dL = _mm256_sub_ps(Lv, back[0]), da = _mm256_sub_ps(av, back[1]), db = _mm256_sub_ps(bv, back[2]);
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dL, dL), _mm256_mul_ps(da, da)), _mm256_mul_ps(db, db));
}

// The lanes (a bit each) whose square places squaredDeltaE's value for certain, and the
// squares widened to doubles.
inline unsigned placed(Entries k, const GamutEstimate::Sides& s, const float* L, const float* a, const float* b,
                       double* out) {
    Pack least;
    const Pack e2 = squaredDeltaEs(k, _mm256_loadu_ps(L), _mm256_loadu_ps(a), _mm256_loadu_ps(b), s.quickMargin, least);
    // Each lane's class from its least f (the first where it is NaN or below the first's start).
    const __m256i steps = _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_sub_ps(least, set1(float(24.0 / 116.0))), set1(float(1.0 / GamutEstimate::kQuickClassWidth))));
    const __m256i of = _mm256_min_epi32(_mm256_max_epi32(steps, _mm256_setzero_si256()),
                                        _mm256_set1_epi32(GamutEstimate::kQuickClasses - 1));
    auto classes = [&](const float* table) { return _mm256_permutevar8x32_ps(_mm256_loadu_ps(table), of); };
    const Pack outside = _mm256_cmp_ps(e2, classes(s.outsideSure), _CMP_GE_OQ);
    const Pack inside = _mm256_cmp_ps(e2, classes(s.insideSure), _CMP_LT_OQ);
    const Pack band = _mm256_and_ps(_mm256_cmp_ps(e2, classes(s.bandFrom), _CMP_GE_OQ),
                                    _mm256_cmp_ps(e2, classes(s.bandBelow), _CMP_LT_OQ));
    _mm256_storeu_pd(out, _mm256_cvtps_pd(_mm256_castps256_ps128(e2)));
    _mm256_storeu_pd(out + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(e2, 1)));
    return unsigned(_mm256_movemask_ps(_mm256_or_ps(_mm256_or_ps(outside, inside), band)));
}

inline void cubeRoots8(const float* t, float* y) { _mm256_storeu_ps(y, cubeRoots(_mm256_loadu_ps(t))); }

}   // namespace avxquick
TRELMO_AVX2_END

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

void GamutEstimate::squaredDeltaE8(const Sides& sides, const float L[8], const float a[8], const float b[8],
                                   double out[8]) const {
#if defined(__x86_64__)
    if (sides.quick) {
        unsigned left = ~avxquick::placed(mQuickLanes, sides, L, a, b, out) & 0xFFu;
        for (; left != 0; left &= left - 1) {
            const int lane = __builtin_ctz(left);
            out[lane] = squaredDeltaE(L[lane], a[lane], b[lane]);
        }
        return;
    }
#endif
    squaredDeltaE8(L, a, b, out);
}

void GamutEstimate::quickCubeRoots8(const float t[8], float y[8]) {
#if defined(__x86_64__)
    if (processorHasAvx2()) {
        avxquick::cubeRoots8(t, y);
        return;
    }
#endif
    for (int lane = 0; lane < 8; lane++)
        y[lane] = std::cbrt(t[lane]);
}

}   // namespace trelmo
