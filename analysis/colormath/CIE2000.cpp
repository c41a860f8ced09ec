/*
 * Computes the CIEDE2000 difference of two L*a*b* colours in one pass without stored state.
 * DeltaE2000 first stretches a* by a factor from the mean chroma, then derives chroma and hue from
 * the stretched values, with HueAngle giving the hue in degrees. The three differences are divided
 * by weights taken at the pair's mean lightness, chroma and hue, and joined with a chroma-hue
 * cross term.
 */
#include "analysis/colormath/CIE2000.h"

#include <cmath>

namespace CIE2000 {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double k25Pow7 = 6103515625.0;

double HueAngle(double b, double aPrime)
{
    if (b == 0.0 && aPrime == 0.0)
        return 0.0;
    double h = std::atan2(b, aPrime) * kRadToDeg;
    if (h < 0.0)
        h += 360.0;
    return h;
}

double Square(double v) { return v * v; }

} // namespace

double DeltaE2000(double L1, double a1, double b1, double L2, double a2, double b2)
{
    constexpr double kL = 1.0;
    constexpr double kC = 1.0;
    constexpr double kH = 1.0;

    const double C1 = std::sqrt(a1 * a1 + b1 * b1);
    const double C2 = std::sqrt(a2 * a2 + b2 * b2);
    const double Cbar = (C1 + C2) / 2.0;
    const double Cbar7 = std::pow(Cbar, 7.0);
    const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + k25Pow7)));
    const double a1p = (1.0 + G) * a1;
    const double a2p = (1.0 + G) * a2;
    const double C1p = std::sqrt(a1p * a1p + b1 * b1);
    const double C2p = std::sqrt(a2p * a2p + b2 * b2);
    const double h1p = HueAngle(b1, a1p);
    const double h2p = HueAngle(b2, a2p);

    const double dLp = L2 - L1;
    const double dCp = C2p - C1p;
    const double chromaProduct = C1p * C2p;

    double dhp = 0.0;
    // Takes the short way round the hue circle: hues 350 and 10 give d = -340, so dhp is 20. With
    // a grey in the pair the hue difference stays 0.
    if (chromaProduct != 0.0) {
        const double d = h2p - h1p;
        if (std::fabs(d) <= 180.0)
            dhp = d;
        else if (d > 180.0)
            dhp = d - 360.0;
        else
            dhp = d + 360.0;
    }
    const double dHp = 2.0 * std::sqrt(chromaProduct) * std::sin((dhp / 2.0) * kDegToRad);

    const double Lbarp = (L1 + L2) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;

    double hbarp;
    // HueAngle gives a grey hue 0, so the sum is the other colour's hue, where a mean would halve
    // it. Otherwise the mean lies on the shorter arc: 350 and 10 give 0, not 180.
    if (chromaProduct == 0.0)
        hbarp = h1p + h2p;
    else if (std::fabs(h1p - h2p) <= 180.0)
        hbarp = (h1p + h2p) / 2.0;
    else if (h1p + h2p < 360.0)
        hbarp = (h1p + h2p + 360.0) / 2.0;
    else
        hbarp = (h1p + h2p - 360.0) / 2.0;

    const double T = 1.0 - 0.17 * std::cos((hbarp - 30.0) * kDegToRad) + 0.24 * std::cos((2.0 * hbarp) * kDegToRad) +
                     0.32 * std::cos((3.0 * hbarp + 6.0) * kDegToRad) - 0.20 * std::cos((4.0 * hbarp - 63.0) * kDegToRad);
    // Peaks at 30 degrees for a mean hue of 275 and fades quickly on both sides, so RT matters
    // only around the blues.
    const double dTheta = 30.0 * std::exp(-Square((hbarp - 275.0) / 25.0));
    const double Cbarp7 = std::pow(Cbarp, 7.0);
    const double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + k25Pow7));
    const double SL = 1.0 + 0.015 * Square(Lbarp - 50.0) / std::sqrt(20.0 + Square(Lbarp - 50.0));
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double RT = -std::sin((2.0 * dTheta) * kDegToRad) * RC;

    const double lightness = dLp / (kL * SL);
    const double chroma = dCp / (kC * SC);
    const double hue = dHp / (kH * SH);
    // Swapping the colours flips the signs of both chroma and hue, so their product, and with it
    // the result, stays the same.
    return std::sqrt(Square(lightness) + Square(chroma) + Square(hue) + RT * chroma * hue);
}

} // namespace CIE2000
