#include "engine/colour/DeltaE2000Core.h"

#include <cmath>

namespace trelmo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
const double k25Pow7 = std::pow(25.0, 7.0);

// sqrt(c^7 / (c^7 + 25^7)); the seventh power by multiplication, as pow's general
// path costs several times as much.
double rootOfSeventh(double c)
{
    if (c == 0.0)
        return 0.0;
    const double c2 = c * c;
    const double c7 = c2 * c2 * c2 * c;
    return std::sqrt(c7 / (c7 + k25Pow7));
}

struct Angle {
    double cos, sin;
};

Angle angleOf(double degrees)
{
    return {std::cos(degrees * kRad), std::sin(degrees * kRad)};
}

const Angle k30 = angleOf(30.0), k6 = angleOf(6.0), k63 = angleOf(63.0);

// T of the hue weighting from one sine and cosine of the mean hue: the multiples come
// from the double- and triple-angle identities, the offsets from the sum identities.
double hueWeight(double Hbar)
{
    const double c1 = std::cos(Hbar * kRad), s1 = std::sin(Hbar * kRad);
    const double c2 = 2.0 * c1 * c1 - 1.0, s2 = 2.0 * s1 * c1;
    const double c3 = c1 * (4.0 * c1 * c1 - 3.0), s3 = s1 * (3.0 - 4.0 * s1 * s1);
    const double c4 = 2.0 * c2 * c2 - 1.0, s4 = 2.0 * s2 * c2;
    const double cosMinus30 = c1 * k30.cos + s1 * k30.sin;
    const double cosPlus6 = c3 * k6.cos - s3 * k6.sin;
    const double cosMinus63 = c4 * k63.cos + s4 * k63.sin;
    return 1.0 - 0.17 * cosMinus30 + 0.24 * c2 + 0.32 * cosPlus6 - 0.20 * cosMinus63;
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
    const double T = hueWeight(Hbar);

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
