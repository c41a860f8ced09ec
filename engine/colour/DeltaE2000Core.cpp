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

const Angle k30 = angleOf(30.0), k6 = angleOf(6.0), k63 = angleOf(63.0), k100 = angleOf(100.0);

// T of the hue weighting from the cosine and sine of the mean hue: the multiples come
// from the double- and triple-angle identities, the offsets from the sum identities.
double hueWeight(double c1, double s1)
{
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

// What the two hues give the difference: the hue difference ΔH' and the mean hue as
// a direction (x, y), unnormalised.
struct HuePair {
    double dHp, x, y;
};

// The hues come from the colours' (a', b') vectors rather than from their angles: with
// C1 C2 cos Δh' their dot product and C1 C2 sin Δh' their cross product,
// ΔH' = 2 sqrt(C1 C2) sin(Δh'/2) follows from the half-angle identities, and the mean
// hue (half-way round the shorter arc from one hue to the other) is the direction of
// the sum of the unit vectors, or at right angles to their difference where that is the
// better conditioned. Both chromas are above zero.
HuePair huePair(double a1, double b1, double C1, double a2, double b2, double C2)
{
    const double dot = a1 * a2 + b1 * b2;
    const double cross = a1 * b2 - a2 * b1;
    if (dot >= 0.0)
        return {cross * std::sqrt(2.0 / (C1 * C2 + dot)), C2 * a1 + C1 * a2, C2 * b1 + C1 * b2};
    if (std::fabs(cross) > 1e-12 * C1 * C2) {
        const double s = cross > 0.0 ? 1.0 : -1.0;
        return {s * std::sqrt(2.0 * (C1 * C2 - dot)), s * (C1 * b2 - C2 * b1), s * (C2 * a1 - C1 * a2)};
    }
    // Hues opposite or within 1e-12 of it: which way round the shorter arc goes turns on
    // the last bits of the angles, so it is decided from the angles as the definition
    // states it.
    const double h1 = hueOf(b1, a1), h2 = hueOf(b2, a2);
    const double dhp = h2 - h1 > 180.0 ? h2 - h1 - 360.0 : h2 - h1 < -180.0 ? h2 - h1 + 360.0 : h2 - h1;
    const double Hbar = std::fabs(h1 - h2) > 180.0 ? (h1 + h2 + 360.0) / 2.0 : (h1 + h2) / 2.0;
    const Angle mean = angleOf(Hbar);
    return {2.0 * std::sqrt(C1 * C2) * std::sin(dhp * kRad / 2.0), mean.cos, mean.sin};
}

// sin(2 Δθ) of the rotation term for the mean hue's direction (x, y). Δθ is
// 30° exp(-((h - 275°) / 25°)²); from 0° to 100° it is below 2e-20 degrees, far under
// what a double keeps of the sum it goes into, and is taken as zero without the calls.
double rotationSine(double x, double y)
{
    if (y >= 0.0 && x * k100.sin - y * k100.cos >= 0.0)
        return 0.0;
    double H = std::atan2(y, x) / kRad;
    if (H < 0.0)
        H += 360.0;
    const double dTheta = 30.0 * std::exp(-((H - 275.0) / 25.0) * ((H - 275.0) / 25.0));
    return std::sin(2.0 * dTheta * kRad);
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

    const double Lbar = 0.5 * (L1 + L2);
    const double Lm50sq = (Lbar - 50.0) * (Lbar - 50.0);
    const double SL = noLightnessWeight ? 1.0 : 1.0 + 0.015 * Lm50sq / std::sqrt(20.0 + Lm50sq);
    const double Cbarp = 0.5 * (C1p + C2p);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double l = (L2 - L1) / SL;
    const double c = (C2p - C1p) / SC;

    // A colour without chroma has no hue: ΔH' is zero, and with it every hue term.
    double h = 0.0, RT = 0.0;
    if (C1p > 0.0 && C2p > 0.0) {
        const HuePair hues = huePair(a1p, b1, C1p, a2p, b2, C2p);
        const double inverseNorm = 1.0 / std::sqrt(hues.x * hues.x + hues.y * hues.y);
        const double T = hueWeight(hues.x * inverseNorm, hues.y * inverseNorm);
        const double SH = 1.0 + 0.015 * Cbarp * T;
        h = hues.dHp / SH;
        RT = -rotationSine(hues.x, hues.y) * 2.0 * rootOfSeventh(Cbarp);
    }
    if (comp) {
        comp->L = static_cast<float>(-l);
        comp->C = static_cast<float>(-c);
        comp->H = static_cast<float>(-h);
    }
    return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

}  // namespace trelmo
