#pragma once

// Little CMS's own formulas for the change from XYZ to L*a*b* and for its parametric tone
// curves, worked out in the same double operations in the same order, with one change:
// the power (pow(t, 1/3), pow(x, g)) comes from a quicker evaluation whose error against
// libm's pow is bounded. A result goes to a float; where the double before that rounding
// lies so near the edge between two floats that libm's power could have moved it across,
// the quick evaluation declines and the caller takes Little CMS's own path. So each float
// given here is Little CMS's float.

#include <lcms2.h>

namespace trelmo::lcmsformulas {

// Whether every double within gap of d rounds to the float d rounds to (never at a NaN or
// beyond 2^100, and at a float of zero only where the gap keeps d's sign).
bool roundsAlike(double d, double gap);

// x^y for x > 0 as exp(y * log(x)); bound: how far from libm's pow it may lie, relatively.
// False, out untouched, where |y * log(x)| exceeds 700 or x lies outside 0..2^100.
bool quickPow(double x, double y, double& out, double& bound);

// The cube root of t from (24/116)^3 to 16, within 2^-48 of libm's pow(t, 1.0 / 3.0),
// relatively.
double quickCubeRoot(double t);

// cmsXYZ2Lab against the D50 white, from and to the module's float encodings of XYZ and
// L*a*b* (XYZ as a part of 1 + 32767/32768, L* / 100, (a* + 128) / 255, (b* + 128) / 255).
// False, and out untouched, where the quick cube root might not give Little CMS's floats.
bool xyzToLabEncoded(const float in[3], float out[3]);

// cmsLab2XYZ against the D50 white: the same double operations in the same order, in
// line (no power is taken, so every result is the library's).
inline void labToXyz(const cmsCIELab& lab, cmsCIEXYZ& xyz) {
    auto f = [](double t) {
        if (t <= 24.0 / 116.0)
            return (108.0 / 841.0) * (t - 16.0 / 116.0);
        return t * t * t;
    };
    const double y = (lab.L + 16.0) / 116.0;
    const double x = y + 0.002 * lab.a;
    const double z = y - 0.005 * lab.b;
    xyz.X = f(x) * cmsD50X;
    xyz.Y = f(y) * cmsD50Y;
    xyz.Z = f(z) * cmsD50Z;
}

// How many parameters the ICC's parametric function of Little CMS's type takes (1 to 5,
// the inverses -1 to -5 alike); 0 for any other type.
constexpr int parametricParameterCount(int type) {
    constexpr int counts[] = {0, 1, 3, 4, 5, 7};
    const int t = type < 0 ? -type : type;
    return t <= 5 ? counts[t] : 0;
}

// A parametric tone curve of one segment, of ICC types 1 to 5 or their reversals, as
// cmsEvalToneCurveFloat evaluates it.
class ParametricCurve {
public:
    // Whether the curve is one of those, with parameters away from Little CMS's special
    // cases (a parameter it divides by near zero).
    static bool takes(const cmsToneCurve* curve);
    explicit ParametricCurve(const cmsToneCurve* curve);

    // The curve's value at v as Little CMS gives it; false where the quick power declines
    // (an input outside the usual range, a result near a float's edge).
    bool quick(float v, float& out) const;
    float operator()(float v) const {
        float out;
        return quick(v, out) ? out : cmsEvalToneCurveFloat(mCurve, v);
    }
    // out[i] = (*this)(in[i]) for i < count (in and out apart): for types 1 and 4 and
    // their reversals, sixteen values' powers at a time in lanes (PowerLanes), each result
    // guarded as quick guards libm's.
    void each(const float* in, float* out, int count) const;

private:
    // each's lanes for one type, over the whole groups of lanes at the start; the count
    // of values done.
    template <int Type>
    int eachInLanes(const float* in, float* out, int count) const;

    const cmsToneCurve* mCurve;
    int mType = 0;
    double mP[7] = {};
    // The reversals' exponent 1 / g, and the branch points Little CMS works out at each
    // call, worked out once by the same operations.
    double mInverse = 0;
    double mDisc = 0;
};

}   // namespace trelmo::lcmsformulas
