/*
 * Converts between XYZ, xyY and L*a*b* and measures CIE76 differences. Both CalculateDeltaE
 * overloads go through DeltaE76, which takes each xyY colour through xyY2Lab and XYZ2Lab under the
 * same white and returns the straight-line distance. The functions keep no state. Zero divisors
 * are replaced by 1, so black input gives finite numbers.
 */
#include "analysis/colormath/ColorSpaces.h"

#include "shared/settings/MessageHook.h"

#include <cmath>
#include <exception>

namespace ColorSpaces {

namespace {
constexpr double kOneThird = 0.3333333333333333;
}

void cmsD65_XYZ(XYZColor& white)
{
    white.X = 0.95047;
    white.Y = 1.0;
    white.Z = 1.08883;
}

double f(double t)
{
    // Written as a power, not cbrt: the two differ in the last bit for some t, and
    // the stored report values depend on it.
    if (t > 0.008856)
        return std::pow(t, kOneThird);
    return 7.787 * t + 0.13793103448275862;
}

Types::LabColor XYZ2Lab(const XYZColor& sample, const XYZColor& white)
{
    const double X = sample.X;
    const double Y = sample.Y;
    const double Z = sample.Z;
    const double Xw = white.X;
    double Yw = white.Y;
    const double Zw = white.Z;
    if (Yw == 0.0)
        Yw = 1.0;
    // Brings the white to Y = 100 whatever its own scale: 0.95047, 1.0, 1.08883 becomes 95.047,
    // 100, 108.883. The sample is not rescaled, so Y = 50 gives yr = 0.5 and L of about 76.07.
    double Xn = (Xw / Yw) * 100.0;
    double Yn = (Yw / Yw) * 100.0;
    double Zn = (Zw / Yw) * 100.0;
    if (Yn == 0.0)
        Yn = 1.0;
    if (Xn == 0.0)
        Xn = 1.0;
    if (Zn == 0.0)
        Zn = 1.0;

    Types::LabColor lab;
    const double yr = Y / Yn;
    // ">=" here but ">" in f(): the lightness and the companding function came
    // from different sources and the stored results follow both.
    if (yr >= 0.008856)
        lab.L = 116.0 * std::pow(yr, kOneThird) - 16.0;
    else
        lab.L = 903.3 * yr;
    lab.a = 500.0 * (f(X / Xn) - f(Y / Yn));
    lab.b = 200.0 * (f(Y / Yn) - f(Z / Zn));
    return lab;
}

Types::LabColor xyY2Lab(Types::xyYColor color, const XYZColor& white)
{
    double Xp = color.x;
    double Yp = color.y;
    double Zp = (1.0 - color.x) - color.y;
    if (color.y == 0.0)
        Yp = 1.0;
    // Yp is divided last because the two lines before still need the original y. For (0.25, 0.5)
    // with Y = 40 the sample becomes X = 20, Y = 40, Z = 20.
    Xp = Xp / Yp;
    Zp = Zp / Yp;
    Yp = Yp / Yp;
    const XYZColor sample{Xp * color.Y, Yp * color.Y, Zp * color.Y};
    return XYZ2Lab(sample, white);
}

Types::xyYColor XYZ2xyY(const XYZColor& color)
{
    double s = (color.X + color.Y) + color.Z;
    // Black has no chromaticity; it comes out as x = y = 0, which xyY2Lab accepts.
    if (s == 0.0)
        s = 1.0;
    return {color.X / s, color.Y / s, color.Y};
}

namespace {

double DeltaE76(const Types::xyYColor& first, const Types::xyYColor& second, const XYZColor& white)
{
    const Types::LabColor lab1 = xyY2Lab(first, white);
    const Types::LabColor lab2 = xyY2Lab(second, white);
    const double dL = lab1.L - lab2.L;
    const double da = lab1.a - lab2.a;
    const double db = lab1.b - lab2.b;
    return std::pow((dL * dL + da * da) + db * db, 0.5);
}

} // namespace

// Unlike the overload below, this one lets exceptions reach the caller.
double CalculateDeltaE(double x1, double y1, double Y1, double x2, double y2, double Y2,
                       double Xw, double Yw, double Zw)
{
    return DeltaE76({x1, y1, Y1}, {x2, y2, Y2}, XYZColor{Xw, Yw, Zw});
}

double CalculateDeltaE(Types::xyYColor first, Types::xyYColor second, const XYZColor& white)
{
    try {
        const XYZColor whiteCopy = white;
        return DeltaE76(first, second, whiteCopy);
    } catch (const std::exception& e) {
        quello::ShowMessage(e.what());
    } catch (...) {
        quello::ShowMessage("Unknown error");
    }
    // Cannot be mistaken for a result, since a distance is never negative.
    return -1.0;
}

} // namespace ColorSpaces
