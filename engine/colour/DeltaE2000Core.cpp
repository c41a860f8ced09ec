#include "engine/colour/DeltaE2000Core.h"

#include <cmath>

namespace trelmo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
const double k25Pow7 = std::pow(25.0, 7.0);

double rootOfSeventh(double c)
{
    if (c == 0.0)
        return 0.0;
    const double c7 = std::pow(c, 7.0);
    return std::sqrt(c7 / (c7 + k25Pow7));
}

double hueOf(double b, double ap)
{
    double h = std::atan2(b, ap) / kRad;
    if (h < 0.0)
        h += 360.0;
    return h;
}

}  // namespace

double deltaE2000(const LABCol& c1, const LABCol& c2, LCHCol* comp, bool noLightnessWeight)
{
    const double L1 = c1.L, a1 = c1.a, b1 = c1.b;
    const double L2 = c2.L, a2 = c2.a, b2 = c2.b;
    const double Cbar = 0.5 * (std::sqrt(a1 * a1 + b1 * b1) + std::sqrt(a2 * a2 + b2 * b2));
    const double G = 0.5 * (1.0 - rootOfSeventh(Cbar));
    const double a1p = a1 * (1.0 + G), a2p = a2 * (1.0 + G);
    const double C1p = std::sqrt(a1p * a1p + b1 * b1);
    const double C2p = std::sqrt(a2p * a2p + b2 * b2);
    const double h1p = hueOf(b1, a1p);
    const double h2p = hueOf(b2, a2p);

    double dhp = h2p - h1p;
    if (dhp > 180.0)
        dhp -= 360.0;
    else if (dhp < -180.0)
        dhp += 360.0;
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(dhp * kRad / 2.0);

    const double Hbar = std::fabs(h1p - h2p) > 180.0 ? (h1p + h2p + 360.0) / 2.0 : (h1p + h2p) / 2.0;
    const double T = 1.0 - 0.17 * std::cos((Hbar - 30.0) * kRad) + 0.24 * std::cos(2.0 * Hbar * kRad) +
                     0.32 * std::cos((3.0 * Hbar + 6.0) * kRad) - 0.20 * std::cos((4.0 * Hbar - 63.0) * kRad);

    const double Lbar = 0.5 * (L1 + L2);
    const double Lm50sq = (Lbar - 50.0) * (Lbar - 50.0);
    const double SL = noLightnessWeight ? 1.0 : 1.0 + 0.015 * Lm50sq / std::sqrt(20.0 + Lm50sq);
    const double Cbarp = 0.5 * (C1p + C2p);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double RC = 2.0 * rootOfSeventh(Cbarp);
    const double dTheta = 30.0 * std::exp(-((Hbar - 275.0) / 25.0) * ((Hbar - 275.0) / 25.0));
    const double RT = -std::sin(2.0 * dTheta * kRad) * RC;

    const double l = (L2 - L1) / SL;
    const double c = (C2p - C1p) / SC;
    const double h = dHp / SH;
    if (comp) {
        comp->L = static_cast<float>(-l);
        comp->C = static_cast<float>(-c);
        comp->H = static_cast<float>(-h);
    }
    return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

}  // namespace trelmo
