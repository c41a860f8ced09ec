/*
 * Measures how far apart two colours are and summarises such distances over the pairs of a patch
 * list. The weighted L*a*b* formulas split the difference into lightness, chroma and hue, where
 * hue is what the total holds beyond the other two, and divide the parts by weights before
 * recombining them. Two formulas start from XYZ and convert to opponent values first, while
 * CIEDE2000 is handed to a double-precision core. The patch-list overloads pass their record
 * layout to one walker, which calls the single-pair functions. No state is kept between calls, and
 * optional outputs are written only through non-null pointers.
 */
#include "engine/colour/ColourDifferences.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/colour/ColourConversions.h"
#include "engine/colour/DeltaE2000Core.h"
#include "engine/data/CollectData.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

float chromaOf(const LABCol& c)
{
    return std::sqrt(c.a * c.a + c.b * c.b);
}

// Hue in degrees at the stored precision of the hundredths-of-a-turn form.
float storedHueDegrees(const LABCol& c)
{
    float C, h;
    ab2ch(c.a, c.b, &C, &h);
    // A full turn is 100 in this form, so 25 becomes 90 degrees.
    return h * 3.6f;
}

float signedMagnitude(float magnitude, bool negative)
{
    return negative ? -std::fabs(magnitude) : std::fabs(magnitude);
}

}  // namespace

LCHCol DeltaLCH(LABCol c1, LABCol c2)
{
    // Hues of 350 and 10 degrees differ by 340, which wraps to -20: c1 lies 20 degrees behind c2.
    float dh = storedHueDegrees(c1) - storedHueDegrees(c2);
    // Report the hue difference along the shorter arc.
    if (dh > 180.0f)
        dh -= 360.0f;
    else if (dh < -180.0f)
        dh += 360.0f;
    return {c1.L - c2.L, chromaOf(c1) - chromaOf(c2), dh};
}

float DeltaE(LABCol c1, LABCol c2, LCHCol* comp)
{
    const float dL = c1.L - c2.L, da = c1.a - c2.a, db = c1.b - c2.b;
    if (comp)
        *comp = DeltaLCH(c1, c2);
    return std::sqrt(dL * dL + da * da + db * db);
}

float DeltaE(LABCol c1, LABCol c2, float* hueDiff)
{
    // The typed null selects the LCHCol overload; a bare nullptr would match the float* one
    // equally well.
    const float e = DeltaE(c1, c2, static_cast<LCHCol*>(nullptr));
    if (hueDiff) {
        const float dL = c1.L - c2.L;
        // Hue has no direct term in CIE76, so it is what e² leaves after lightness and chroma. For
        // near-equal hues rounding can push that remainder just below zero, and fabs keeps the
        // root real. The result carries no sign.
        const float dC = chromaOf(c1) - chromaOf(c2);
        *hueDiff = std::sqrt(std::fabs(e * e - dL * dL - dC * dC));
    }
    return e;
}

float DeltaE96(LABCol c1, LABCol c2, LCHCol* comp)
{
    const float C1 = chromaOf(c1), C2 = chromaOf(c2);
    // The geometric mean of both chromas feeds the weights, so swapping the colours leaves the
    // returned difference unchanged.
    const float Cg = std::sqrt(C1 * C2);
    const float SC = 1.0f + 0.045f * Cg;
    const float SH = 1.0f + 0.015f * Cg;
    const float dL = c1.L - c2.L;
    const float dC = C1 - C2;
    // C1·C2 less the dot product, doubled, is the squared hue difference. For (a, b) = (3, 4) and
    // (0, 5) both chromas are 5 and q = 2(25 - 20) = 10, the same as 3² + 1². Rounding can make q
    // slightly negative, hence the mirrored root below.
    const float q = 2.0f * (C1 * C2 - c1.a * c2.a - c1.b * c2.b);
    const float dH = q > 0.0f ? std::sqrt(q) : -std::sqrt(-q);
    if (comp) {
        comp->L = dL;
        comp->C = signedMagnitude(dC / SC, C2 > C1);
        comp->H = signedMagnitude(dH / SH, dH < 0.0f);
    }
    const float c = dC / SC, h = dH / SH;
    return std::sqrt(dL * dL + c * c + h * h);
}

float DeltaE2000(LABCol c1, LABCol c2, LCHCol* comp, bool noLightnessWeight)
{
    // The core works in double throughout; only the final result is rounded to float here.
    return static_cast<float>(trelmo::deltaE2000(c1, c2, comp, noLightnessWeight));
}

float DeltaE2000L(LABCol c1, LABCol c2, LCHCol* comp)
{
    return DeltaE2000(c1, c2, comp, true);
}

float DeltaE_CMC_lc(LABCol c1, LABCol c2, float* lightnessTerm, float* chromaTerm, float* hueTerm,
                    float* hueDiff, float l, float c)
{
    const float L1 = c1.L;
    // The two branches meet almost exactly: at L1 = 16 the fraction gives 0.6556 / 1.2824 =
    // 0.5112. All weights come from c1 alone, so swapping the colours can change the result.
    const float SL = L1 < 16.0f ? 0.511f : 0.040975f * L1 / (1.0f + 0.01765f * L1);
    const float C1 = chromaOf(c1), C2 = chromaOf(c2);
    const float SC = 0.0638f * C1 / (1.0f + 0.0131f * C1) + 0.638f;
    float unused, h1;
    ab2ch_360(c1.a, c1.b, &unused, &h1);
    const double rad = kPi / 180.0;
    const float T = (h1 >= 164.0f && h1 < 345.0f)
                        ? 0.56f + std::fabs(0.2f * static_cast<float>(std::cos((h1 + 168.0) * rad)))
                        : 0.36f + std::fabs(0.4f * static_cast<float>(std::cos((h1 + 35.0) * rad)));
    const float C14 = C1 * C1 * C1 * C1;
    // F fades the hue term in with chroma: 0 for a neutral reference, where SH equals SC, about
    // 0.917 at C1 = 10, and close to 1 for strong colours. The 1900 also keeps the denominator
    // above zero.
    const float F = std::sqrt(C14 / (C14 + 1900.0f));
    const float SH = SC * (F * T + 1.0f - F);
    // Differences run c2 minus c1 here, so the reported terms have the opposite sign to those of
    // DeltaLCH and DeltaE96.
    const float dL = c2.L - c1.L;
    const float dC = C2 - C1;
    const float da = c2.a - c1.a, db = c2.b - c1.b;
    const float e76sq = dL * dL + da * da + db * db;
    const float dH = std::sqrt(std::fabs(e76sq - dL * dL - dC * dC));
    // l and c divide their terms, so 2:1 halves the lightness part; neither may be zero.
    const float lt = dL / (l * SL), ct = dC / (c * SC), ht = dH / SH;
    if (lightnessTerm)
        *lightnessTerm = lt;
    if (chromaTerm)
        *chromaTerm = ct;
    if (hueTerm)
        *hueTerm = ht;
    if (hueDiff)
        *hueDiff = dH;
    return std::sqrt(lt * lt + ct * ct + ht * ht);
}

float DeltaE_CMC(LABCol c1, LABCol c2, float* lightnessTerm, float* chromaTerm, float* hueTerm,
                 float* hueDiff)
{
    return DeltaE_CMC_lc(c1, c2, lightnessTerm, chromaTerm, hueTerm, hueDiff, 2.0f, 1.0f);
}

float DeltaE_CMC(LABCol c1, LABCol c2)
{
    return DeltaE_CMC(c1, c2, nullptr, nullptr, nullptr, nullptr);
}

float DeltaE_Hunter(XYZCol c1, XYZCol c2, XYZCol white)
{
    LABCol h1, h2;
    XYZ2HunterLab(&c1, &h1, &white);
    XYZ2HunterLab(&c2, &h2, &white);
    const float dL = h1.L - h2.L, da = h1.a - h2.a, db = h1.b - h2.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

namespace {

struct Fmc2Opponent {
    float P, Q, S;
};

Fmc2Opponent fmc2Opponent(const XYZCol& c)
{
    return {static_cast<float>(0.724 * c.X + 0.382 * c.Y - 0.098 * c.Z),
            static_cast<float>(-0.48 * c.X + 1.37 * c.Y + 0.1276 * c.Z),
            static_cast<float>(0.686 * c.Z)};
}

}  // namespace

float DeltaE_FMC2(XYZCol c1, XYZCol c2, float* chromaRG, float* chromaYB, float* lightnessDiff,
                  float* chromaDiff)
{
    const Fmc2Opponent o1 = fmc2Opponent(c1), o2 = fmc2Opponent(c2);
    // The first colour alone sets the scale of the differences. Its P and Q must not both be zero,
    // because P² + Q² is a divisor below.
    const double P = o1.P, Q = o1.Q, S = o1.S, Y = c1.Y;
    const double P2 = P * P, Q2 = Q * Q;
    const double a2 = 1.73056e-5 * (P2 + Q2) / (1.0 + 2.73 * P2 * Q2 / (P2 * P2 + Q2 * Q2));
    const double b2 = 0.00030975998 * (S * S + 0.20151122 * Y * Y);
    const double a = std::sqrt(a2), b = std::sqrt(b2);
    const double K1 = 0.054 + 0.46 * std::cbrt(Y);
    const double K2 = 0.465 * K1 - 0.062;
    const double dP = o2.P - o1.P, dQ = o2.Q - o1.Q, dS = o2.S - o1.S;
    const double root = std::sqrt(P2 + Q2);
    // This is the part of (dP, dQ) at right angles to (P, Q), while dL further down takes the part
    // along it. If c2 is c1 scaled by a factor, this term vanishes apart from rounding.
    const double dCrg = K1 * (Q * dP - P * dQ) / (a * root);
    // The first product is the change in S that pure scaling of c1 would bring; only the departure
    // from it counts as chroma.
    const double dCyb = K1 * (S * (P * dP + Q * dQ) / (P2 + Q2) - dS) / b;
    const double dL = 0.279 * K2 * (P * dP + Q * dQ) / (a * root);
    const double dC = std::sqrt(dCrg * dCrg + dCyb * dCyb);
    if (chromaRG)
        *chromaRG = static_cast<float>(dCrg);
    if (chromaYB)
        *chromaYB = static_cast<float>(dCyb);
    if (lightnessDiff)
        *lightnessDiff = static_cast<float>(dL);
    if (chromaDiff)
        *chromaDiff = static_cast<float>(dC);
    return static_cast<float>(std::sqrt(dL * dL + dC * dC));
}

float DeltaE_FMC2(XYZCol c1, XYZCol c2)
{
    return DeltaE_FMC2(c1, c2, nullptr, nullptr, nullptr, nullptr);
}

DeltaEStatistics PairwiseDeltaE(const void* records, long stride, long labOffset, short count,
                                PairFormula formula)
{
    DeltaEStatistics result{};
    if (count < 1 || records == nullptr) {
        result.mean = std::numeric_limits<float>::quiet_NaN();
        return result;
    }
    const auto* base = static_cast<const unsigned char*>(records);
    // stride and labOffset are in bytes, so the address is formed on a byte pointer before the
    // three floats are read.
    auto labAt = [&](int i) {
        const auto* p = reinterpret_cast<const float*>(base + static_cast<long>(i) * stride + labOffset);
        return LABCol{p[0], p[1], p[2]};
    };
    float sum = 0.0f, maximum = 0.0f;
    long pairs = 0;
    // Starting j after i visits each unordered pair once and skips self-comparison: four patches
    // give 3 + 2 + 1 = 6 pairs.
    for (int i = 0; i < count; ++i) {
        const LABCol ci = labAt(i);
        for (int j = i + 1; j < count; ++j) {
            const LABCol cj = labAt(j);
            float d = 0.0f;
            switch (formula) {
            case PairFormula::CIE76:
                d = DeltaE(ci, cj, static_cast<LCHCol*>(nullptr));
                break;
            case PairFormula::CIE94:
                d = DeltaE96(ci, cj, nullptr);
                break;
            case PairFormula::CMC21:
                d = DeltaE_CMC(ci, cj);
                break;
            }
            sum += d;
            ++pairs;
            // A NaN difference fails this test and so leaves the maximum alone, but it does turn
            // the sum, and with it the mean, into NaN.
            if (d > maximum)
                maximum = d;
        }
    }
    // One patch has no pairs: 0/0 is the NaN mean callers test for.
    result.mean = pairs > 0 ? sum / static_cast<float>(pairs) : std::numeric_limits<float>::quiet_NaN();
    result.maximum = maximum;
    return result;
}

DeltaEStatistics DeltaE(G_COLOR* patches, short count)
{
    // sizeof and offsetof need the complete G_COLOR, which this module's header only
    // forward-declares.
    return PairwiseDeltaE(patches, sizeof(G_COLOR), offsetof(G_COLOR, lab), count, PairFormula::CIE76);
}

DeltaEStatistics DeltaE96(G_COLOR* patches, short count)
{
    return PairwiseDeltaE(patches, sizeof(G_COLOR), offsetof(G_COLOR, lab), count, PairFormula::CIE94);
}

DeltaEStatistics DeltaE_CMC(G_COLOR* patches, short count)
{
    return PairwiseDeltaE(patches, sizeof(G_COLOR), offsetof(G_COLOR, lab), count, PairFormula::CMC21);
}
