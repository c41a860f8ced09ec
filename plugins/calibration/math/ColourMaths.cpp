/*
 * Converts colours between XYZ, xyY, Lab, Luv, LCH, RGB and colour temperature, and measures
 * differences between them. Most conversions are plain arithmetic; the matrix work goes through
 * lcms2. RGB2XYZ and XYZ2RGB depend on two global matrices that InitializeRGBXYZTransforms must
 * fill first. Scales and whites differ between functions: XYZ2Lab and XYZ2Luv expect Y up to 100
 * and use D50, while xyY2Luv and XYZ2LCH refer to Xn, Yn and Zn, so their results should not be
 * mixed.
 */
#include "plugins/calibration/math/ColourMaths.h"

#include <lcms2.h>

#include <cmath>
#include <limits>

namespace curvant {

const double xn_ = Xn / (Xn + Yn + Zn);
const double yn_ = Yn / (Xn + Yn + Zn);
// The white's u' and v' for xyY2Luv. They must stay below xn_ and yn_, because values in one file
// are initialised in the order they are written.
const double un = 4 * xn_ / (-2 * xn_ + 12 * yn_ + 3);
const double vn = 9 * yn_ / (-2 * xn_ + 12 * yn_ + 3);

// All zero until InitializeRGBXYZTransforms succeeds, so conversions made before that give 0 in
// each channel.
MAT3 matRGB2XYZ = {};
MAT3 matXYZ2RGB = {};

namespace {

// White of XYZ2Lab and XYZ2Luv: D50 (0.9642, 1.0, 0.8249) on the 100 scale.
constexpr double kLabWhiteX = 96.42;
constexpr double kLabWhiteY = 100.0;
constexpr double kLabWhiteZ = 82.49;

double lightness(double t, bool cubeRootAtThreshold)
{
    // The flag decides only the case t == 0.008856, where both formulas give about 8. Above it the
    // cube root applies: t = 0.18 gives a lightness of about 49.5.
    const bool cube = cubeRootAtThreshold ? t >= 0.008856 : t > 0.008856;
    return cube ? 116.0 * std::cbrt(t) - 16.0 : 903.3 * t;
}

xyYColor toxyY(const xyzColor& c)
{
    // The sum must not be zero; black has no chromaticity.
    const double s = c.X + c.Y + c.Z;
    return xyYColor{c.X / s, c.Y / s, c.Y};
}

// The colour-difference helpers compare values quantised to 1/1000.
double quantise(double v)
{
    // Adding half a step before truncating rounds non-negative values to the nearest thousandth:
    // 0.31274 becomes 313.24, then 313, then 0.313.
    const double q = std::trunc((v + 0.0005) * 1000.0);
    return q / 1000.0;
}

xyYColor quantise(xyYColor c)
{
    return xyYColor{quantise(c.x), quantise(c.y), quantise(c.Y)};
}

} // namespace

void XYZNormalize(xyzColor& c)
{
    const double s = c.X + c.Y + c.Z;
    c.X /= s;
    c.Y /= s;
    c.Z /= s;
}

xyYColor XYZ2xyY(xyzColor c)
{
    return toxyY(c);
}

xyzColor xyY2XYZ(xyYColor c)
{
    // c.y must not be zero. For x = 0.3127, y = 0.329 and Y = 1 this gives X of about 0.9505 and Z
    // of about 1.0891.
    return xyzColor{c.x * c.Y / c.y, c.Y, (1.0 - c.x - c.y) * c.Y / c.y};
}

double f(double t)
{
    if (t > 0.008856)
        return std::cbrt(t);
    // The straight line replaces the cube root near zero, where the root's slope would grow
    // without bound.
    return 7.787 * t + 16.0 / 116.0;
}

LabColor XYZ2Lab(xyzColor c)
{
    const double t = c.Y / 100.0;
    LabColor lab;
    lab.L = lightness(t, true);
    lab.a = 500.0 * (f(c.X / kLabWhiteX) - f(c.Y / kLabWhiteY));
    lab.b = 200.0 * (f(c.Y / kLabWhiteY) - f(c.Z / kLabWhiteZ));
    return lab;
}

LabColor xyY2Lab(xyYColor c)
{
    xyzColor xyz;
    xyz.X = c.Y * c.x / c.y;
    xyz.Y = c.Y * (c.y / c.y);
    xyz.Z = c.Y * (1.0 - c.x - c.y) / c.y;
    return XYZ2Lab(xyz);
}

LuvColor XYZ2Luv(xyzColor c)
{
    LuvColor luv;
    luv.L = lightness(c.Y / 100.0, true);
    const double d = c.X + 15.0 * c.Y + 3.0 * c.Z;
    const double u = 4.0 * c.X / d;
    const double v = 9.0 * c.Y / d;
    const double dn = kLabWhiteX + 15.0 * kLabWhiteY + 3.0 * kLabWhiteZ;
    const double uw = 4.0 * kLabWhiteX / dn;
    const double vw = 9.0 * kLabWhiteY / dn;
    // Scaling by L makes the same chromaticity offset count for less in dark colours.
    luv.u = 13.0 * luv.L * (u - uw);
    luv.v = 13.0 * luv.L * (v - vw);
    return luv;
}

LuvColor xyY2Luv(xyYColor c)
{
    LuvColor luv;
    luv.L = lightness(c.Y / Yn, false);
    const double e = -2.0 * c.x + 12.0 * c.y + 3.0;
    const double u = 4.0 * c.x / e;
    const double v = 9.0 * c.y / e;
    luv.u = 13.0 * luv.L * (u - un);
    luv.v = 13.0 * luv.L * (v - vn);
    return luv;
}

void XYZ2LCH(const xyzColor* in, LchColor* out)
{
    const double L = lightness(in->Y / Yn, false);
    const double a = 500.0 * (f(in->X / Xn) - f(in->Y / Yn));
    const double b = 200.0 * (f(in->Y / Yn) - f(in->Z / Zn));
    out->L = L;
    out->C = std::pow(a * a + b * b, 0.5);
    // The hue is in radians within -pi..pi, not degrees; a = 3 and b = 4 give C = 5 and H of about
    // 0.927.
    out->H = std::atan2(b, a);
}

// Nothing in the plug-in calls it; it is the exact inverse of XYZ2LCH so that a
// caller gets a meaningful colour rather than garbage.
void LCH2XYZ(const LchColor* in, xyzColor* out)
{
    const double a = in->C * std::cos(in->H);
    const double b = in->C * std::sin(in->H);
    const double fy = (in->L + 16.0) / 116.0;
    // 903.3 * 0.008856 is the lightness, about 8, at which XYZ2LCH changes formula, so each value
    // is undone by the branch that made it.
    double yr = in->L > 903.3 * 0.008856 ? fy * fy * fy : in->L / 903.3;
    auto finv = [](double t) {
        const double t3 = t * t * t;
        return t3 > 0.008856 ? t3 : (t - 16.0 / 116.0) / 7.787;
    };
    // Recomputes f(Y / Yn) as XYZ2LCH had it; adding a / 500 or subtracting b / 200 then gives f
    // of X / Xn and Z / Zn, which finv undoes.
    const double fyv = yr > 0.008856 ? std::cbrt(yr) : 7.787 * yr + 16.0 / 116.0;
    out->X = finv(fyv + a / 500.0) * Xn;
    out->Y = yr * Yn;
    out->Z = finv(fyv - b / 200.0) * Zn;
}

bool cmsBuildRGB2XYZtransferMatrix(MAT3* r, const xyYColor& white, const xyYColor& red,
                                   const xyYColor& green, const xyYColor& blue)
{
    const double xn = white.x, yn = white.y;
    const double xr = red.x, yr = red.y;
    const double xg = green.x, yg = green.y;
    const double xb = blue.x, yb = blue.y;

    // One column per primary, holding its x, y and z = 1 - x - y.
    MAT3 primaries;
    _cmsVEC3init(&primaries.v[0], xr, xg, xb);
    _cmsVEC3init(&primaries.v[1], yr, yg, yb);
    _cmsVEC3init(&primaries.v[2], 1 - xr - yr, 1 - xg - yg, 1 - xb - yb);

    MAT3 inverse;
    // Fails when the primaries lie on one line and span no triangle; r is then left untouched.
    if (!_cmsMAT3inverse(&primaries, &inverse))
        return false;

    VEC3 whitePoint;
    // The white at Y = 1. Solving for it gives the amount of each primary that makes RGB (1, 1, 1)
    // land on this white.
    _cmsVEC3init(&whitePoint, xn / yn, 1.0, (1.0 - xn - yn) / yn);
    VEC3 coef;
    _cmsMAT3eval(&coef, &inverse, &whitePoint);

    _cmsVEC3init(&r->v[0], coef.n[0] * xr, coef.n[1] * xg, coef.n[2] * xb);
    _cmsVEC3init(&r->v[1], coef.n[0] * yr, coef.n[1] * yg, coef.n[2] * yb);
    _cmsVEC3init(&r->v[2], coef.n[0] * (1.0 - xr - yr), coef.n[1] * (1.0 - xg - yg),
                 coef.n[2] * (1.0 - xb - yb));
    return true;
}

bool cmsAdaptationMatrix(MAT3* r, const MAT3* coneMatrix, const xyzColor& fromWhite,
                         const xyzColor& toWhite)
{
    MAT3 bradford;
    _cmsVEC3init(&bradford.v[0], 0.8951, 0.2664, -0.1614);
    _cmsVEC3init(&bradford.v[1], -0.7502, 1.7135, 0.0367);
    _cmsVEC3init(&bradford.v[2], 0.0389, -0.0685, 1.0296);
    // Without a matrix from the caller, the Bradford cone responses are used.
    const MAT3* cone = coneMatrix ? coneMatrix : &bradford;

    MAT3 coneInverse;
    if (!_cmsMAT3inverse(cone, &coneInverse))
        return false;

    VEC3 from, to, coneFrom, coneTo;
    _cmsVEC3init(&from, fromWhite.X, fromWhite.Y, fromWhite.Z);
    _cmsVEC3init(&to, toWhite.X, toWhite.Y, toWhite.Z);
    _cmsMAT3eval(&coneFrom, cone, &from);
    _cmsMAT3eval(&coneTo, cone, &to);

    MAT3 scale;
    // Scales each cone channel by the ratio of the two whites, so equal whites give the identity.
    // Both whites need the same scale: going from Y = 100 to Y = 1 would also darken by a factor
    // of 100.
    _cmsVEC3init(&scale.v[0], coneTo.n[0] / coneFrom.n[0], 0, 0);
    _cmsVEC3init(&scale.v[1], 0, coneTo.n[1] / coneFrom.n[1], 0);
    _cmsVEC3init(&scale.v[2], 0, 0, coneTo.n[2] / coneFrom.n[2]);

    MAT3 tmp;
    // The product applies right to left: XYZ into cone space, scaling, then back to XYZ.
    _cmsMAT3per(&tmp, &coneInverse, &scale);
    _cmsMAT3per(r, &tmp, cone);
    return true;
}

int16_t InitializeRGBXYZTransforms(const xyzColor* red, const xyzColor* green, const xyzColor* blue,
                                   const xyzColor* white)
{
    MAT3 built;
    // toxyY drops the luminance of the measured colours, so only chromaticities enter and RGB (1,
    // 1, 1) maps to Y = 1. The answer is 0 even when the matrix cannot be built.
    if (!cmsBuildRGB2XYZtransferMatrix(&built, toxyY(*white), toxyY(*red), toxyY(*green), toxyY(*blue)))
        return 0;
    MAT3 inverse;
    MAT3 copy = built;
    if (!_cmsMAT3inverse(&copy, &inverse))
        return 0;
    // Assigned together after both steps have succeeded, so the two stay inverses of each other
    // and a failure keeps the earlier pair.
    matRGB2XYZ = built;
    matXYZ2RGB = inverse;
    return 0;
}

rgbColor XYZ2RGB(const xyzColor& c)
{
    VEC3 in, out;
    _cmsVEC3init(&in, c.X, c.Y, c.Z);
    _cmsMAT3eval(&out, &matXYZ2RGB, &in);
    // Nothing is clamped: a colour outside the primaries' triangle gives a negative component. No
    // transfer curve is applied either.
    return rgbColor{out.n[0], out.n[1], out.n[2]};
}

xyzColor RGB2XYZ(const rgbColor& c)
{
    VEC3 in, out;
    _cmsVEC3init(&in, c.R, c.G, c.B);
    _cmsMAT3eval(&out, &matRGB2XYZ, &in);
    return xyzColor{out.n[0], out.n[1], out.n[2]};
}

int16_t XYZ2Kelvin(const xyzColor* c)
{
    const double s = c->X + c->Y + c->Z;
    const double x = c->X / s;
    const double y = c->Y / s;
    const double e = -2.0 * x + 12.0 * y + 3.0;
    const double u = 4.0 * x / e;
    // The factor 6 instead of 9 gives the CIE 1960 v, which the polynomial below works with. x =
    // 0.3127 and y = 0.329 lead to n of about 1.312 and a result of about 6502.
    const double v = 6.0 * y / e;
    const double n = (u - 0.286) / (0.245 - v);
    const double t = 129.0 * n * n * n * n - 613.0 * n * n * n + 1975.0 * n * n + 1376.0 * n + 2300.0;
    return static_cast<int16_t>(static_cast<int32_t>(t));
}

int16_t xyY2Kelvin(const xyYColor* c)
{
    const xyzColor xyz = xyY2XYZ(*c);
    return XYZ2Kelvin(&xyz);
}

xyzColor Kelvin2XYZ(short kelvin)
{
    const double T = kelvin;
    double x;
    // The CIE daylight locus, in two polynomials split at 7000 K. 6500 gives x of about 0.3128 and
    // y of about 0.3292; the result is scaled to Y = 1.
    if (T < 7000.0)
        x = -4.607e9 / (T * T * T) + 2.9678e6 / (T * T) + 0.09911e3 / T + 0.244063;
    else
        x = -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 0.24748e3 / T + 0.23704;
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    const double z = 1.0 - x - y;
    return xyzColor{x / y, 1.0, z / y};
}

xyzColor DValueToXYZ(short illuminant)
{
    double x = 0.333, y = 0.333;
    switch (illuminant) {
    case 50: x = 0.3457; y = 0.3585; break;
    case 55: x = 0.3325; y = 0.3476; break;
    case 65: x = 0.3127; y = 0.329; break;
    case 75: x = 0.299; y = 0.315; break;
    default: break;
    }
    // Returns chromaticities that add up to 1, whereas Kelvin2XYZ scales to Y = 1. An unlisted
    // number gives roughly equal parts.
    return xyzColor{x, y, 1.0 - x - y};
}

double XYZ2Luminance(const xyzColor& c)
{
    return c.Y;
}

double XYZ2FootLamberts(const xyzColor& c)
{
    return c.Y / 3.425014375337362;
}

double CalculateDeltaE(xyYColor a, xyYColor b)
{
    // Rounding both colours first makes differences that vanish at three decimals count as zero;
    // CalculateDeltaE2000 does not round.
    const LabColor la = xyY2Lab(quantise(a));
    const LabColor lb = xyY2Lab(quantise(b));
    const double dL = la.L - lb.L, da = la.a - lb.a, db = la.b - lb.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

double CalculateDeltaE_Luv(xyYColor a, xyYColor b)
{
    const LuvColor la = xyY2Luv(quantise(a));
    const LuvColor lb = xyY2Luv(quantise(b));
    const double dL = la.L - lb.L, du = la.u - lb.u, dv = la.v - lb.v;
    return std::sqrt(dL * dL + du * du + dv * dv);
}

double CalculateDeltaEuv(xyzColor a, xyzColor b)
{
    XYZNormalize(a);
    XYZNormalize(b);
    // Giving both colours the same Y cancels the lightness term, so only chromaticity counts. The
    // distance itself is taken in Lab.
    return CalculateDeltaE(xyYColor{a.X, a.Y, 1.0}, xyYColor{b.X, b.Y, 1.0});
}

double CalculateDeltaE2000_Lab(LabColor a, LabColor b)
{
    const cmsCIELab la{a.L, a.a, a.b};
    const cmsCIELab lb{b.L, b.a, b.b};
    return cmsCIE2000DeltaE(&la, &lb, 1.0, 1.0, 1.0);
}

double CalculateDeltaE2000(xyYColor a, xyYColor b)
{
    return CalculateDeltaE2000_Lab(XYZ2Lab(xyY2XYZ(a)), XYZ2Lab(xyY2XYZ(b)));
}

double CalculateDeltauv(xyzColor c)
{
    XYZNormalize(c);
    const int16_t T = XYZ2Kelvin(&c);
    // The reference is the daylight colour of the same temperature. Both sides are normalised to a
    // sum of 1, so a difference in brightness does not enter.
    xyzColor r = Kelvin2XYZ(T);
    XYZNormalize(r);
    const LuvColor a = XYZ2Luv(c);
    const LuvColor b = XYZ2Luv(r);
    const double dL = a.L - b.L, du = a.u - b.u, dv = a.v - b.v;
    return std::sqrt(dL * dL + du * du + dv * dv);
}

bool XYZEqual(xyzColor a, xyzColor b)
{
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

int32_t X2Fix(double x)
{
    // 16.16 fixed point, rounded to nearest: 0.9642 becomes 63190 and 1.5 becomes 98304.
    const double v = std::floor(x * 65536.0 + 0.5);
    // Only NaN differs from itself. It and the out-of-range values are caught here because casting
    // them to int32_t is undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double Fix2X(int32_t v)
{
    return static_cast<double>(v) / 65536.0;
}

CMFixedXYZColor X2FixedXYZ(xyzColor c)
{
    return CMFixedXYZColor{X2Fix(c.X), X2Fix(c.Y), X2Fix(c.Z)};
}

xyzColor FixedXYZ2X(CMFixedXYZColor c)
{
    return xyzColor{Fix2X(c.X), Fix2X(c.Y), Fix2X(c.Z)};
}

double Value(double lo, double hi, double hue)
{
    // Wraps once, which covers the hue plus or minus 120 that HLS2RGB passes for hues of 0..360.
    if (hue > 360.0)
        hue -= 360.0;
    else if (hue < 0.0)
        hue += 360.0;
    // Rises over 0..60, holds hi until 180, falls until 240 and then stays at lo. With lo = 0 and
    // hi = 1, hues 30 and 210 both give 0.5.
    if (hue < 60.0)
        return lo + (hi - lo) * hue / 60.0;
    if (hue < 180.0)
        return hi;
    if (hue < 240.0)
        return lo + (hi - lo) * (240.0 - hue) / 60.0;
    return lo;
}

void HLS2RGB(const hlsColor* in, rgbColor* out)
{
    const double L = in->L, S = in->S, H = in->H;
    // m2 is the largest and m1 the smallest channel value, with L halfway between them.
    const double m2 = L <= 0.5 ? L * (1.0 + S) : L + S - L * S;
    const double m1 = 2.0 * L - m2;
    if (S == 0.0) {
        if (H < 0.0 || H > 360.0) {
            out->R = out->G = out->B = L;
        }
        return;
    }
    // The three channels read the same curve 120 degrees apart. L = 0.5, S = 1 and H = 0 give m1 =
    // 0 and m2 = 1, hence pure red (1, 0, 0).
    out->R = Value(m1, m2, H + 120.0);
    out->G = Value(m1, m2, H);
    out->B = Value(m1, m2, H - 120.0);
}

} // namespace curvant
