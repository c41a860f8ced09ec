#include "engine/lut/GamutEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

GamutEstimate::GamutEstimate(cmsHPROFILE profile) {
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
            for (int lane = 0; lane < 2; lane++) {
                mToRgb2[r][c][lane] = mToRgb[r][c];
                mToXyz2[r][c][lane] = mToXyz[r][c];
            }
        mLow2[r][0] = mLow2[r][1] = mLow[r];
        mHigh2[r][0] = mHigh2[r][1] = mHigh[r];
    }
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

#if defined(__SSE2__)

namespace {

using Pair = __m128d;

Pair pair(double v) { return _mm_set1_pd(v); }
Pair pairAt(const double (&v)[2]) { return _mm_load_pd(v); }

// Lane by lane: where the mask is set, yes, else no.
Pair select(Pair mask, Pair yes, Pair no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// std::clamp lane by lane: min(max(v, lo), hi), where max(v, lo) is lo only where v < lo
// and min(.., hi) is hi only where hi < the value; a NaN comes through as it is.
Pair clampPair(Pair v, Pair lo, Pair hi) {
    const Pair atLeastLo = select(_mm_cmplt_pd(v, lo), lo, v);
    return select(_mm_cmplt_pd(hi, atLeastLo), hi, atLeastLo);
}

Pair labFInverse(Pair t) {
    const Pair linear = _mm_mul_pd(pair(108.0 / 841.0), _mm_sub_pd(t, pair(16.0 / 116.0)));
    const Pair cube = _mm_mul_pd(_mm_mul_pd(t, t), t);
    return select(_mm_cmple_pd(t, pair(kCubedFrom)), linear, cube);
}

// cubeRoots' guess and steps, for one channel of two colours.
Pair cubeRoot(Pair t) {
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, t);
    Pair y = _mm_set_pd(cubeRootGuess(lanes[1]), cubeRootGuess(lanes[0]));
    for (int i = 0; i < 2; i++) {
        const Pair y3 = _mm_mul_pd(_mm_mul_pd(y, y), y);
        const Pair num = _mm_add_pd(y3, _mm_mul_pd(pair(2.0), t));
        const Pair den = _mm_add_pd(_mm_mul_pd(pair(2.0), y3), t);
        y = _mm_mul_pd(y, _mm_div_pd(num, den));
    }
    return y;
}

Pair labF(Pair t) {
    const Pair positive = select(_mm_cmpgt_pd(t, pair(kCubeFrom)), t, pair(1.0));
    const Pair root = cubeRoot(positive);
    const Pair linear = _mm_add_pd(_mm_mul_pd(pair(841.0 / 108.0), t), pair(16.0 / 116.0));
    return select(_mm_cmple_pd(t, pair(kCubeFrom)), linear, root);
}

// One row of a matrix held twice over times a column of pairs, summed left to right.
Pair row(const double (&m)[3][2], const Pair v[3]) {
    const Pair first = _mm_add_pd(_mm_mul_pd(pairAt(m[0]), v[0]), _mm_mul_pd(pairAt(m[1]), v[1]));
    return _mm_add_pd(first, _mm_mul_pd(pairAt(m[2]), v[2]));
}

}   // namespace

void GamutEstimate::squaredDeltaE2(const double L[2], const double a[2], const double b[2],
                                   double out[2]) const {
    // squaredDeltaE step for step; every operation an IEEE double one on each lane, and
    // each branch both ways with the lane's own way chosen, so nothing differs from the
    // scalar results.
    const Pair Lv = _mm_loadu_pd(L), av = _mm_loadu_pd(a), bv = _mm_loadu_pd(b);
    const Pair Lc = clampPair(Lv, pair(0.0), pair(100.0));
    const Pair ac = clampPair(av, pair(-128.0), pair(127.0));
    const Pair bc = clampPair(bv, pair(-128.0), pair(127.0));
    const Pair fy = _mm_mul_pd(_mm_add_pd(Lc, pair(16.0)), pair(1.0 / 116.0));
    const Pair xyz[3] = {labFInverse(_mm_add_pd(fy, _mm_mul_pd(ac, pair(1.0 / 500.0)))),
                         labFInverse(fy),
                         labFInverse(_mm_sub_pd(fy, _mm_mul_pd(bc, pair(1.0 / 200.0))))};
    Pair rgb[3];
    Pair held = _mm_setzero_pd();
    for (int r = 0; r < 3; r++) {
        const Pair v = row(mToRgb2[r], xyz);
        rgb[r] = clampPair(v, pairAt(mLow2[r]), pairAt(mHigh2[r]));
        held = _mm_or_pd(held, _mm_cmpneq_pd(rgb[r], v));
    }
    Pair back[3] = {Lc, ac, bc};
    if (_mm_movemask_pd(held) != 0) {
        const Pair f[3] = {labF(row(mToXyz2[0], rgb)), labF(row(mToXyz2[1], rgb)),
                           labF(row(mToXyz2[2], rgb))};
        back[0] = select(held, _mm_sub_pd(_mm_mul_pd(pair(116.0), f[1]), pair(16.0)), back[0]);
        back[1] = select(held, _mm_mul_pd(pair(500.0), _mm_sub_pd(f[0], f[1])), back[1]);
        back[2] = select(held, _mm_mul_pd(pair(200.0), _mm_sub_pd(f[1], f[2])), back[2]);
    }
    const Pair dL = _mm_sub_pd(Lv, back[0]), da = _mm_sub_pd(av, back[1]),
               db = _mm_sub_pd(bv, back[2]);
    const Pair sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dL, dL), _mm_mul_pd(da, da)),
                                _mm_mul_pd(db, db));
    _mm_storeu_pd(out, sum);
}

#else

void GamutEstimate::squaredDeltaE2(const double L[2], const double a[2], const double b[2],
                                   double out[2]) const {
    for (int lane = 0; lane < 2; lane++)
        out[lane] = squaredDeltaE(L[lane], a[lane], b[lane]);
}

#endif

}   // namespace trelmo
