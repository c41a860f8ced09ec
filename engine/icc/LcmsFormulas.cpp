#include "engine/icc/LcmsFormulas.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/icc/PowerLanes.h"

namespace trelmo::lcmsformulas {
namespace {

// Little CMS's largest XYZ value in its float encoding of XYZ.
constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;

// libm's log, exp and pow are each within 0.52 ulp of the true value (glibc's figure), an
// ulp being at most 2^-52 of the value.
//
// The quick power exp(y * log(x)): log's error and the product's rounding move the
// exponent t = y ln x by at most |t| * 1.02 * 2^-52, which is the result's relative error;
// exp and libm's pow add 0.52 * 2^-52 each. So the quick power is within
// (1.02 |t| + 1.04) * 2^-52 of libm's pow, relatively (the tests measure up to 0.9 of
// that); powBound allows five times as much. |t| stays below 700, where exp's results
// are normal doubles.
constexpr double kPowExponentLimit = 700.0;
double powBound(double t) { return (5.0 * std::fabs(t) + 5.0) * 0x1p-52; }

// The quick cube root (quickCubeRoot below) against Little CMS's pow(t, 1.0 / 3.0), for t from
// (24/116)^3 up to 16: the last step's rounding leaves it within about an ulp of the true
// root (the tests measure under 1.3 * 2^-52 relatively against pow), pow is within 0.52
// ulp, and the exponent 1.0 / 3.0 lies 2^-54 / 3 below a third, which moves the power by
// at most |ln 16| * 2^-54 / 3 < 2^-54. The bound taken is 2^-48, relatively.
constexpr double kCubeRootLimit = 16.0;

// What follows a cube root up to 16^(1/3) < 2.52 in cmsXYZ2Lab: L* = 116 fy - 16,
// a* = 500 (fx - fy), b* = 200 (fy - fz), then their encodings. With each f within 2^-48
// relatively, the difference fx - fy moves by 2 * 2.52 * 2^-48 plus an ulp of it, under
// 1.8e-14; 500 times that by under 9.2e-12 with an ulp of 1260, the sum with 128 by
// another ulp of 1388: under 9.5e-12; divided by 255, under 3.8e-14 with the division's
// own ulp. L* and b* move less. Each encoding lies within 4e-14 of Little CMS's; kLabGap
// is 22 times that. The ratios to the white and the encodings are taken as products by
// reciprocals, each within 2^-52 of Little CMS's quotient relatively: the ratio's error
// moves the cube root by a third of it and the straight line's f below 10^-16 (near the
// bend, where the product may fall on the other side of it, both ways meet within that
// too), all within the 2^-48 above; the encodings move by under 4e-16 more. Every
// encoding is so guarded, the straight line's too.
constexpr double kLabGap = 0x1p-40;

// Through the operations after the power (an offset added, or taken away and divided by
// a scale), a result moves by at most (bound + 2^-52) of the scale: the power's own error
// on |p|, the difference's rounding and the quotient's. The guard's gap is 16 times that.
constexpr double kCurveGapFactor = 16.0;

// Parameters a curve divides by, or compares with zero within Little CMS's tolerance of
// 0.0001, are taken only well away from zero; other curves are left to Little CMS.
constexpr double kAwayFromZero = 0.01;

float floatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Little CMS's f() of cmsXYZ2Lab: a straight line up to (24/116)^3, its own operations
// and constants; the cube root beyond.
bool labF(double t, double& f) {
    const double limit = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
    if (t <= limit) {
        f = (841.0 / 108.0) * t + (16.0 / 116.0);
        return true;
    }
    if (!(t <= kCubeRootLimit))
        return false;
    f = quickCubeRoot(t);
    return true;
}

}   // namespace

// The cube root of t > 0: a first guess from the double's bits (its exponent and mantissa
// taken as one number and divided by three, within 7 %), two of Halley's steps (each
// cubes the error: under 1e-11 after them), and a last one written as a small correction,
// so that only the correction's own rounding and the sum's remain.
double quickCubeRoot(double t) {
    constexpr int64_t one = 0x3ff0000000000000;
    int64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = (bits - one) / 3 + one;
    double r;
    std::memcpy(&r, &bits, sizeof r);
    for (int step = 0; step < 2; step++) {
        const double r3 = r * r * r;
        r = r * (r3 + 2.0 * t) / (2.0 * r3 + t);
    }
    const double r3 = r * r * r;
    return r - r * (r3 - t) / (2.0 * r3 + t);
}

bool quickPow(double x, double y, double& out, double& bound) {
    if (!(x > 0 && x < 0x1p100))
        return false;
    const double t = y * std::log(x);
    if (!(std::fabs(t) <= kPowExponentLimit))
        return false;
    out = std::exp(t);
    bound = powBound(t);
    return true;
}

bool roundsAlike(double d, double gap) {
    if (!(std::fabs(d) < 0x1p100))
        return false;
    const float f = std::fabs(float(d));
    // Far below the least float, every double of d's sign within gap rounds to d's zero.
    if (f == 0.0f)
        return gap < std::fabs(d) && std::fabs(d) + gap < 0x1p-150;
    // The floats either side of |f| and the edges halfway to them: |d| lies strictly
    // between those edges and more than gap from each. Round to nearest is symmetric
    // about zero, so |d| rounds as d does.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const double below = floatOfBits(bits - 1), above = floatOfBits(bits + 1);
    const double m = std::fabs(d);
    return m - (double(f) + below) * 0.5 > gap && (double(f) + above) * 0.5 - m > gap;
}

bool xyzToLabEncoded(const float in[3], float out[3]) {
    // The white cmsD50_XYZ() gives, and the divisions by it and by the encodings' scales
    // as products by reciprocals (see kLabGap).
    constexpr double toWhite[3] = {1.0 / cmsD50X, 1.0 / cmsD50Y, 1.0 / cmsD50Z};
    const cmsCIEXYZ xyz = {in[0] * kMaxEncodableXyz, in[1] * kMaxEncodableXyz, in[2] * kMaxEncodableXyz};
    double fx, fy, fz;
    if (!labF(xyz.X * toWhite[0], fx) || !labF(xyz.Y * toWhite[1], fy) || !labF(xyz.Z * toWhite[2], fz))
        return false;
    const double L = 116.0 * fy - 16.0;
    const double a = 500.0 * (fx - fy);
    const double b = 200.0 * (fy - fz);
    const double e[3] = {L * (1.0 / 100.0), (a + 128.0) * (1.0 / 255.0), (b + 128.0) * (1.0 / 255.0)};
    if (!roundsAlike(e[0], kLabGap) || !roundsAlike(e[1], kLabGap) || !roundsAlike(e[2], kLabGap))
        return false;
    for (int c = 0; c < 3; c++)
        out[c] = float(e[c]);
    return true;
}

bool ParametricCurve::takes(const cmsToneCurve* curve) {
    if (!curve || cmsIsToneCurveMultisegment(curve))
        return false;
    const int type = cmsGetToneCurveParametricType(curve);
    const double* p = cmsGetToneCurveParams(curve);
    if (!p || type == 0 || type < -5 || type > 5)
        return false;
    auto away = [](double v) { return std::fabs(v) >= kAwayFromZero; };
    switch (type) {
    case 1:
        return p[0] > 0;
    case -1:
        return away(p[0]);
    case 2:
    case 3:
        return away(p[1]);
    case -2:
    case -3:
        return away(p[0]) && away(p[1]);
    case 4:
        return true;
    case -4:
        return away(p[0]) && away(p[1]) && away(p[3]);
    case 5:
        return true;
    case -5:
        return away(p[0]) && away(p[1]) && away(p[3]);
    default:
        return false;
    }
}

ParametricCurve::ParametricCurve(const cmsToneCurve* curve) : mCurve(curve) {
    if (!takes(curve))
        return;
    mType = cmsGetToneCurveParametricType(curve);
    const double* p = cmsGetToneCurveParams(curve);
    std::memcpy(mP, p, sizeof(double) * size_t(parametricParameterCount(mType)));
    mInverse = 1.0 / mP[0];
    switch (mType) {
    case 2:
        mDisc = -mP[2] / mP[1];
        break;
    case 3:
        mDisc = -mP[2] / mP[1];
        if (mDisc < 0)
            mDisc = 0;
        break;
    case -3:
        mDisc = -mP[2] / mP[1];
        break;
    case -4: {
        const double e = mP[1] * mP[4] + mP[2];
        mDisc = e < 0 ? 0 : std::pow(e, mP[0]);
        break;
    }
    case -5:
        mDisc = mP[3] * mP[4] + mP[6];
        break;
    default:
        break;
    }
}

// Each type's branches as Little CMS takes them, for inputs from 0 up; the power quick.
bool ParametricCurve::quick(float v, float& out) const {
    const double R = v;
    if (mType == 0 || !(R >= 0 && R <= 0x1p20))
        return false;
    const double* P = mP;
    double val = 0, bound = 0;
    // The scale of what the power's error can move the result by; none where no power
    // was taken.
    double scale = 0;
    // (x)^g + offset, or otherwise where x is not above zero.
    auto raised = [&](double x, double offset, double otherwise) {
        if (!(x > 0)) {
            val = otherwise;
            return true;
        }
        double p;
        if (!quickPow(x, P[0], p, bound))
            return false;
        val = p + offset;
        scale = p + std::fabs(offset) + std::fabs(val);
        return true;
    };
    // The reversals: (x^(1/g) - b) / a.
    auto lowered = [&](double x) {
        double p;
        if (!quickPow(x, mInverse, p, bound))
            return false;
        val = (p - P[2]) / P[1];
        scale = (p + std::fabs(P[2])) / std::fabs(P[1]) + std::fabs(val);
        return true;
    };
    bool quick = true;
    switch (mType) {
    case 1:
        quick = raised(R, 0, 0);
        break;
    case -1:
        if (!quickPow(R, mInverse, val, bound))
            return false;
        scale = val;
        break;
    case 2:
        quick = R >= mDisc ? raised(P[1] * R + P[2], 0, 0) : (val = 0, true);
        break;
    case -2:
        if (!lowered(R))
            return false;
        // The clamp below zero follows the sign, which is Little CMS's wherever the
        // float is.
        if (!roundsAlike(val, kCurveGapFactor * (bound + 0x1p-52) * scale))
            return false;
        out = float(val < 0 ? 0 : val);
        return true;
    case 3:
        quick = R >= mDisc ? raised(P[1] * R + P[2], P[3], 0) : (val = P[3], true);
        break;
    case -3:
        if (R >= P[3]) {
            const double e = R - P[3];
            quick = e > 0 ? lowered(e) : (val = 0, true);
        } else {
            val = mDisc;
        }
        break;
    case 4:
        quick = R >= P[4] ? raised(P[1] * R + P[2], 0, 0) : (val = R * P[3], true);
        break;
    case -4:
        quick = R >= mDisc ? lowered(R) : (val = R / P[3], true);
        break;
    case 5:
        quick = R >= P[4] ? raised(P[1] * R + P[2], P[5], P[5]) : (val = R * P[3] + P[6], true);
        break;
    case -5:
        if (R >= mDisc) {
            const double e = R - P[5];
            quick = e < 0 ? (val = 0, true) : lowered(e);
        } else {
            val = (R - P[6]) / P[3];
        }
        break;
    default:
        return false;
    }
    if (!quick || (scale > 0 && !roundsAlike(val, kCurveGapFactor * (bound + 0x1p-52) * scale)))
        return false;
    out = float(val);
    return true;
}

// The types whose power the lanes take, each as quick works it out above: type 1 is R^g,
// type -1 R^(1/g), type 4 (a R + b)^g from its branch point up, type -4
// (R^(1/g) - b) / a from its own; the rest of each type's range, and the values the lanes
// do not take, go through operator(). The lanes' power lies within lanesPowBound of the
// true one and libm's within 2^-52, so within their sum of each other; through the
// operations after it the result moves as quick's scale says, and where every double that
// near rounds to one float, that float is Little CMS's.
template <int Type>
int ParametricCurve::eachInLanes(const float* in, float* out, int count) const {
    const double* P = mP;
    const double y = Type > 0 ? P[0] : mInverse;
    int i = 0;
    for (; i + kPowerLanes <= count; i += kPowerLanes) {
        double x[kPowerLanes], p[kPowerLanes], t[kPowerLanes];
        bool taken[kPowerLanes];
        // (Without branches, so that the compiler can take the values side by side.)
        for (int j = 0; j < kPowerLanes; j++) {
            const double R = in[i + j];
            // quick's own range, and the branch with the power.
            const bool powered = (R >= 0) & (R <= 0x1p20) & (Type == 4 ? R >= P[4] : Type == -4 ? R >= mDisc : true);
            const double base = Type == 4 ? P[1] * R + P[2] : R;
            taken[j] = powered & lanesTake(base, y);
            x[j] = taken[j] ? base : 1.0;
        }
        powLanes(x, y, p, t);
        double val[kPowerLanes], gap[kPowerLanes];
        for (int j = 0; j < kPowerLanes; j++) {
            double scale;
            if (Type == -4) {
                val[j] = (p[j] - P[2]) / P[1];
                scale = (p[j] + std::fabs(P[2])) / std::fabs(P[1]) + std::fabs(val[j]);
            } else {
                val[j] = p[j];
                scale = 2.0 * p[j];
            }
            gap[j] = kCurveGapFactor * (lanesPowBound(t[j]) + 0x1p-52) * scale;
        }
        float rounded[kPowerLanes];
        int64_t alike[kPowerLanes];
        roundsAlikeLanes(val, gap, rounded, alike);
        bool allTaken = true;
        for (int j = 0; j < kPowerLanes; j++) {
            out[i + j] = rounded[j];
            allTaken &= taken[j] & (alike[j] != 0);
        }
        if (!allTaken)
            for (int j = 0; j < kPowerLanes; j++)
                if (!taken[j] || !alike[j])
                    out[i + j] = (*this)(in[i + j]);
    }
    return i;
}

void ParametricCurve::each(const float* in, float* out, int count) const {
    int i = 0;
    switch (mType) {
    case 1:
        i = eachInLanes<1>(in, out, count);
        break;
    case -1:
        i = eachInLanes<-1>(in, out, count);
        break;
    case 4:
        i = eachInLanes<4>(in, out, count);
        break;
    case -4:
        i = eachInLanes<-4>(in, out, count);
        break;
    default:
        break;
    }
    for (; i < count; i++)
        out[i] = (*this)(in[i]);
}

}   // namespace trelmo::lcmsformulas
