/*
 * Checks the colour-difference formulas against three kinds of reference: published CIEDE2000
 * pairs, a second CIEDE2000 written here in double precision, and small colours whose answer can
 * be worked out by hand. The free functions and the class tsk_ColorimetryIF both compute
 * CIEDE2000, so the same pairs go through both. The second CIEDE2000 returns the total and the
 * weighted hue term, which lets a grid of pairs test the sign of the hue component as well as the
 * size of the difference. The remaining tests cover CIE76, CIE94, CMC, Hunter and FMC2, then the
 * statistics over all pairs of a patch list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/colour/ColourDifferences.h"
#include "engine/colour/tsk_Colorimetry.h"
#include "engine/data/CollectData.h"

namespace {

// Two colours and the difference expected between them, given to four decimals.
struct Pair {
    LABCol c1, c2;
    double dE;
};

// The CIEDE2000 test data of Sharma, Wu and Dalal (2005).
const Pair kSharma[34] = {
    {{50.0000f, 2.6772f, -79.7751f}, {50.0000f, 0.0000f, -82.7485f}, 2.0425},
    {{50.0000f, 3.1571f, -77.2803f}, {50.0000f, 0.0000f, -82.7485f}, 2.8615},
    {{50.0000f, 2.8361f, -74.0200f}, {50.0000f, 0.0000f, -82.7485f}, 3.4412},
    {{50.0000f, -1.3802f, -84.2814f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, -1.1848f, -84.8006f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, -0.9009f, -85.5211f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, 0.0000f, 0.0000f}, {50.0000f, -1.0000f, 2.0000f}, 2.3669},
    {{50.0000f, -1.0000f, 2.0000f}, {50.0000f, 0.0000f, 0.0000f}, 2.3669},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0009f}, 7.1792},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0010f}, 7.1792},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0011f}, 7.2195},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0012f}, 7.2195},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0009f, -2.4900f}, 4.8045},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0010f, -2.4900f}, 4.8045},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0011f, -2.4900f}, 4.7461},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 0.0000f, -2.5000f}, 4.3065},
    {{50.0000f, 2.5000f, 0.0000f}, {73.0000f, 25.0000f, -18.0000f}, 27.1492},
    {{50.0000f, 2.5000f, 0.0000f}, {61.0000f, -5.0000f, 29.0000f}, 22.8977},
    {{50.0000f, 2.5000f, 0.0000f}, {56.0000f, -27.0000f, -3.0000f}, 31.9030},
    {{50.0000f, 2.5000f, 0.0000f}, {58.0000f, 24.0000f, 15.0000f}, 19.4535},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.1736f, 0.5854f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2972f, 0.0000f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 1.8634f, 0.5757f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2592f, 0.3350f}, 1.0000},
    {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644},
    {{63.0109f, -31.0961f, -5.8663f}, {62.8187f, -29.7946f, -4.0864f}, 1.2630},
    {{61.2901f, 3.7196f, -5.3901f}, {61.4292f, 2.2480f, -4.9620f}, 1.8731},
    {{35.0831f, -44.1164f, 3.7933f}, {35.0232f, -40.0716f, 1.5901f}, 1.8645},
    {{22.7233f, 20.0904f, -46.6940f}, {23.0331f, 14.9730f, -42.5619f}, 2.0373},
    {{36.4612f, 47.8580f, 18.3852f}, {36.2715f, 50.5065f, 21.2231f}, 1.4146},
    {{90.8027f, -2.0831f, 1.4410f}, {91.1528f, -1.6435f, 0.0447f}, 1.4441},
    {{90.9257f, -0.5406f, -0.9208f}, {88.6381f, -0.8985f, -0.7239f}, 1.5381},
    {{6.7747f, -0.2908f, -2.4247f}, {5.8714f, -0.0985f, -2.2286f}, 0.6377},
    {{2.0776f, 0.0795f, -1.1350f}, {0.9033f, -0.0636f, -0.5514f}, 0.9082},
};

TEST(TrelmoColourDifferences, CIEDE2000MatchesThePublishedTestData)
{
    for (int i = 0; i < 34; ++i) {
        const Pair& p = kSharma[i];
        // 5e-5 is half a unit in the fourth decimal, the finest agreement the rounded table can
        // show.
        EXPECT_NEAR(DeltaE2000(p.c1, p.c2, nullptr, false), p.dE, 5e-5) << "pair " << i + 1;
        EXPECT_NEAR(tsk_ColorimetryIF::DeltaE2000(p.c1, p.c2, nullptr, false), p.dE, 5e-5) << "pair " << i + 1;
        // Symmetric in its arguments.
        EXPECT_NEAR(DeltaE2000(p.c2, p.c1, nullptr, false), p.dE, 5e-5) << "pair " << i + 1;
    }
}

TEST(TrelmoColourDifferences, CIEDE2000ComponentsAndLightnessWeight)
{
    const Pair& p = kSharma[0];
    EXPECT_NEAR(DeltaE2000L(p.c1, p.c2, nullptr), 2.0425, 5e-5);   // equal L: weight irrelevant
    // Equal a and b leave lightness as the only difference, so the whole result is ΔL divided by
    // its weight.
    LABCol light{70, 10, 10}, dark{40, 10, 10};
    // The mean lightness is 55, so SL = 1 + 0.015 · 25 / √45, about 1.056, and the weighted result
    // is about 28.4. Dropping the weight must give more than that.
    EXPECT_GT(DeltaE2000L(light, dark, nullptr), DeltaE2000(light, dark, nullptr, false));
    LCHCol comp;
    // The last argument set to true switches the lightness weight off, so the full 30 comes back.
    const float e = DeltaE2000(light, dark, &comp, true);
    EXPECT_FLOAT_EQ(comp.L, 30.0f);   // first minus second, SL = 1
    EXPECT_FLOAT_EQ(e, 30.0f);
}

// CIEDE2000 written out in angles as Sharma, Wu and Dalal state it, the mean hue's
// three cases included; dH receives ΔH' / SH.
double textbookDeltaE2000(const LABCol& p, const LABCol& q, double* dH)
{
    const double rad = 3.14159265358979323846 / 180.0;
    const double C1 = std::hypot(double(p.a), double(p.b)), C2 = std::hypot(double(q.a), double(q.b));
    // Both colours share this mean chroma and the G made from it. The a axis is therefore
    // stretched equally for both, and opposite colours stay opposite after the stretch.
    const double Cb7 = std::pow((C1 + C2) / 2.0, 7.0);
    // G runs from 0.5 at zero chroma down towards 0 at high chroma, so only colours near grey have
    // their a noticeably stretched.
    const double G = 0.5 * (1.0 - std::sqrt(Cb7 / (Cb7 + std::pow(25.0, 7.0))));
    const double a1 = (1.0 + G) * p.a, a2 = (1.0 + G) * q.a;
    const double C1p = std::hypot(a1, double(p.b)), C2p = std::hypot(a2, double(q.b));
    auto hue = [&](double b, double a) {
        // atan2 gives -180° to 180°; negative angles move up a turn, so a = 0, b = -3 becomes 270°
        // and not -90°.
        const double h = std::atan2(b, a) / rad;
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    // These values stand when either chroma is zero. Hb then has no influence: dHp is 0, so SH
    // divides zero and the RT term multiplies zero.
    double dh = 0.0, Hb = h1 + h2;
    if (C1p * C2p != 0.0) {
        // Takes the short way round: hues 350° and 10° differ by -340°, which becomes +20°. A
        // difference of exactly 180° keeps its sign.
        dh = h2 - h1 > 180.0 ? h2 - h1 - 360.0 : h2 - h1 < -180.0 ? h2 - h1 + 360.0 : h2 - h1;
        // The mean must lie on the shorter arc. Hues 340° and 10° add up to 350°, below 360°, and
        // give 355°; hues 350° and 20° add up to 370° and give 5°. A plain average would land on
        // the far side of the circle.
        Hb = std::fabs(h1 - h2) <= 180.0 ? (h1 + h2) / 2.0
             : h1 + h2 < 360.0          ? (h1 + h2 + 360.0) / 2.0
                                        : (h1 + h2 - 360.0) / 2.0;
    }
    // Hue difference as a length, not an angle; it keeps the sign of dh, second colour minus
    // first.
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(dh * rad / 2.0);
    const double T = 1.0 - 0.17 * std::cos((Hb - 30.0) * rad) + 0.24 * std::cos(2.0 * Hb * rad) +
                     0.32 * std::cos((3.0 * Hb + 6.0) * rad) - 0.20 * std::cos((4.0 * Hb - 63.0) * rad);
    const double Lb = (p.L + q.L) / 2.0, Cbp = (C1p + C2p) / 2.0;
    // SL is 1 at a mean lightness of 50 and grows towards both black and white.
    const double SL = 1.0 + 0.015 * (Lb - 50.0) * (Lb - 50.0) / std::sqrt(20.0 + (Lb - 50.0) * (Lb - 50.0));
    const double SC = 1.0 + 0.045 * Cbp, SH = 1.0 + 0.015 * Cbp * T;
    const double Cbp7 = std::pow(Cbp, 7.0);
    const double RC = 2.0 * std::sqrt(Cbp7 / (Cbp7 + std::pow(25.0, 7.0)));
    // A bell curve around hue 275° that peaks at 30°. There RT is -sin 60° · RC, about -0.87 · RC;
    // far from the blues it fades to nothing.
    const double dTheta = 30.0 * std::exp(-std::pow((Hb - 275.0) / 25.0, 2.0));
    const double RT = -std::sin(2.0 * dTheta * rad) * RC;
    const double l = (q.L - p.L) / SL, c = (C2p - C1p) / SC, h = dHp / SH;
    *dH = h;
    // Swapping the colours flips the sign of both c and h, so their product, and with it the
    // total, stays the same.
    return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

// Pairs all round the hue circle, at several chromas and lightnesses: hue differences
// of every size and sign, mean hues on both sides of 0° and near 275°, hues just short
// of and just past opposite, and colours without chroma. The second hue is offset by
// 7° so that no pair's mean hue falls exactly on 0°, where the definition itself jumps.
TEST(TrelmoColourDifferences, CIEDE2000FollowsItsDefinitionRoundTheHueCircle)
{
    struct Chromas {
        float C1, C2, L1, L2;
    };
    // The rows cover equal and unequal chroma and lightness; the last two each hold a colour of
    // zero chroma, which takes the branch without a hue difference.
    const Chromas chromas[] = {{30, 60, 50, 50}, {2.5f, 2.5f, 30, 70}, {80, 5, 62, 48}, {0, 30, 50, 55}, {40, 0, 20, 20}};
    auto at = [](float L, float C, double degrees) {
        const double r = degrees * 3.14159265358979323846 / 180.0;
        // The angle is worked out in double and rounded to float only in the finished colour, the
        // type both implementations take.
        return LABCol{L, float(C * std::cos(r)), float(C * std::sin(r))};
    };
    std::vector<std::pair<LABCol, LABCol>> pairs;
    for (const Chromas& k : chromas) {
        // Each row of chromas yields 24 · 24 pairs on the grid plus 24 · 4 near opposite, 672 in
        // all.
        for (int i = 0; i < 24; ++i) {
            for (int j = 0; j < 24; ++j)
                pairs.push_back({at(k.L1, k.C1, 15.0 * i), at(k.L2, k.C2, 15.0 * j + 7.0)});
            for (double off : {-1e-3, -1e-6, 1e-6, 1e-3})
                pairs.push_back({at(k.L1, k.C1, 15.0 * i + 7.0), at(k.L2, k.C2, 15.0 * i + 187.0 + off)});
        }
    }
    // Exactly opposite along the axes.
    pairs.push_back({{50, 20, 0}, {50, -20, 0}});
    // Hues 90° and 270°: half a turn apart, so the order of the two colours alone decides the sign
    // of the hue difference.
    pairs.push_back({{50, 0, 20}, {50, 0, -20}});
    // The same opposition with lightnesses 40 and 60, whose mean of 50 makes SL exactly 1.
    pairs.push_back({{40, 0, -35}, {60, 0, 35}});
    for (const auto& [p, q] : pairs) {
        // Both orders are needed, because the wrap of the hue difference and the sign of the hue
        // component depend on which colour comes first.
        for (bool swapped : {false, true}) {
            const LABCol& x = swapped ? q : p;
            const LABCol& y = swapped ? p : q;
            // Adds the two colours to the message of any failure in this pass of the loop.
            SCOPED_TRACE(testing::Message() << x.L << "," << x.a << "," << x.b << " vs " << y.L << "," << y.a
                                            << "," << y.b);
            double hue;
            const double expected = textbookDeltaE2000(x, y, &hue);
            // The tolerance is absolute for small differences and relative for large ones; the
            // class's result is held to nine digits.
            EXPECT_NEAR(tsk_ColorimetryIF::DeltaE2000(x, y, nullptr, false), expected, 1e-9 * (1.0 + expected));
            LCHCol comp;
            DeltaE2000(x, y, &comp, false);
            // The component is first minus second while the reference is second minus first, hence
            // the minus sign. It is stored as a float, so the tolerance is wider than for the
            // total.
            EXPECT_NEAR(comp.H, -hue, 1e-5 * (1.0 + std::fabs(hue)));
        }
    }
}

TEST(TrelmoColourDifferences, CIE76)
{
    LABCol c{50, 10, -20};
    // Starts at 1 so that the zeros checked below must have been written by the call.
    LCHCol comp{1, 1, 1};
    EXPECT_EQ(DeltaE(c, c, &comp), 0.0f);
    EXPECT_EQ(comp.L, 0.0f);
    EXPECT_EQ(comp.C, 0.0f);
    EXPECT_EQ(comp.H, 0.0f);
    float hue;
    // Differences of 3 in a and 4 in b make 5. The hue part is what remains after lightness and
    // chroma: √(25 - 0 - 1), about 4.9.
    EXPECT_FLOAT_EQ(DeltaE(LABCol{50, 3, 0}, LABCol{50, 0, 4}, &hue), 5.0f);
    EXPECT_NEAR(hue, std::sqrt(25.0f - 1.0f), 1e-5f);   // ΔC = 3 - 4
}

TEST(TrelmoColourDifferences, CIE94ComponentSigns)
{
    LCHCol comp;
    // Components are first minus second, so chroma 10 against 20 gives a negative value and the
    // swapped call below a positive one.
    DeltaE96(LABCol{50, 10, 0}, LABCol{50, 20, 0}, &comp);
    EXPECT_LT(comp.C, 0.0f);   // second colour has the larger chroma
    DeltaE96(LABCol{50, 20, 0}, LABCol{50, 10, 0}, &comp);
    EXPECT_GT(comp.C, 0.0f);
    // Pure chroma difference: ΔE = ΔC / SC with SC from the geometric mean chroma.
    EXPECT_NEAR(DeltaE96(LABCol{50, 20, 0}, LABCol{50, 10, 0}, nullptr), 10.0 / (1.0 + 0.045 * std::sqrt(200.0)),
                1e-5);
}

TEST(TrelmoColourDifferences, CMC)
{
    // Dark reference: SL = 0.511 (1.022 for 2:1).
    const LABCol dark{10, 0, 0}, darker{8, 0, 0};
    float lt;
    // The lightness term is second minus first here, the reverse of the CIEDE2000 component: 8 -
    // 10 = -2, divided by 0.511, is about -3.91.
    DeltaE_CMC_lc(dark, darker, &lt, nullptr, nullptr, nullptr, 1, 1);
    EXPECT_NEAR(lt, -2.0f / 0.511f, 1e-4f);
    // Called without weights, the function uses 2:1, which doubles the divisor and halves the
    // result to about 1.96.
    EXPECT_NEAR(DeltaE_CMC(dark, darker), 2.0f / 1.022f, 1e-4f);

    // l = c = 1 and 2:1 differ only in the lightness term.
    const LABCol a{50, 20, 30}, b{55, 25, 28};
    float l1, c1, h1, l2, c2, h2;
    DeltaE_CMC_lc(a, b, &l1, &c1, &h1, nullptr, 1, 1);
    DeltaE_CMC(a, b, &l2, &c2, &h2, nullptr);
    EXPECT_FLOAT_EQ(l1, 2.0f * l2);
    EXPECT_FLOAT_EQ(c1, c2);
    EXPECT_FLOAT_EQ(h1, h2);

    // The hue weighting changes branch at 164°: a reference just above uses the
    // 0.56 + |0.2 cos(h + 168)| form, just below the 0.36 + |0.4 cos(h + 35)| form.
    auto atHue = [](float deg) {
        const float r = deg * 3.14159265f / 180.0f;
        // Lightness 50 and chroma 30 stay fixed, so only the hue moves between calls.
        return LABCol{50, 30 * std::cos(r), 30 * std::sin(r)};
    };
    float above, below;
    DeltaE_CMC(atHue(164.01f), LABCol{50, 0, 0}, nullptr, nullptr, &above, nullptr);
    DeltaE_CMC(atHue(163.99f), LABCol{50, 0, 0}, nullptr, nullptr, &below, nullptr);
    EXPECT_NE(above, below);
}

TEST(TrelmoColourDifferences, ClassSelectorFallsBackToCIEDE2000)
{
    const tsk_ColorimetryIF::LabColor a{50, 2.6772, -79.7751}, b{50, 0, -82.7485};
    double d1, d2, d3;
    // 7 stands for a selector outside the named formulas; the call must still return a usable
    // difference.
    const double e7 = tsk_ColorimetryIF::deltaE(a, b, static_cast<tsk_ColorimetryIF::dE_type>(7), &d1, &d2, &d3);
    EXPECT_NEAR(e7, 2.0425, 5e-5);
    // Exact equality shows that the fallback runs the same calculation, and the null pointers that
    // the components are optional.
    EXPECT_EQ(e7, tsk_ColorimetryIF::deltaE(a, b, tsk_ColorimetryIF::dE_2000, nullptr, nullptr, nullptr));
    // Lightness is equal, so only a and b count: √(2.6772² + 2.9734²), about 4.0.
    EXPECT_NEAR(tsk_ColorimetryIF::deltaE(a, b, tsk_ColorimetryIF::dE_76, &d1, &d2, &d3),
                std::sqrt(2.6772 * 2.6772 + 2.9734 * 2.9734), 1e-4);
    EXPECT_EQ(d1, 0.0);
}

TEST(TrelmoColourDifferences, PairwiseStatisticsOverPatches)
{
    std::vector<G_COLOR> patches(3);
    // Patches 0 and 2 are equal and patch 1 lies 5 from both (3 in L, 4 in a), so the three pairs
    // differ by 5, 0 and 5.
    patches[0].lab = {50, 0, 0};
    patches[1].lab = {53, 4, 0};
    patches[2].lab = {50, 0, 0};
    // Without a pair there is nothing to average: the mean is NaN while the maximum stays 0. A
    // single patch forms no pair either, so callers must test the mean before using it.
    DeltaEStatistics none = DeltaE(patches.data(), 0);
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_EQ(none.maximum, 0.0f);
    EXPECT_TRUE(std::isnan(DeltaE(patches.data(), 1).mean));
    DeltaEStatistics two = DeltaE(patches.data(), 2);
    EXPECT_FLOAT_EQ(two.mean, 5.0f);
    EXPECT_FLOAT_EQ(two.maximum, 5.0f);
    DeltaEStatistics three = DeltaE(patches.data(), 3);
    // The equal pair counts in the average: (5 + 0 + 5) / 3.
    EXPECT_FLOAT_EQ(three.mean, 10.0f / 3.0f);
    EXPECT_FLOAT_EQ(three.maximum, 5.0f);
    for (float r : three.reserved)
        EXPECT_EQ(r, 0.0f);
    EXPECT_GT(DeltaE96(patches.data(), 3).mean, 0.0f);
    EXPECT_GT(DeltaE_CMC(patches.data(), 3).maximum, 0.0f);
}

TEST(TrelmoColourDifferences, HunterAndFMC2)
{
    XYZCol white{96.422f, 100, 82.521f}, c{30, 25, 40};
    EXPECT_EQ(DeltaE_Hunter(c, c, white), 0.0f);
    // The second colour is a quarter of the white in X, Y and Z, so it is neutral and its Hunter L
    // is 100 · √0.25 = 50 against 100 for the white.
    EXPECT_NEAR(DeltaE_Hunter(XYZCol{96.422f, 100, 82.521f}, XYZCol{24.1055f, 25, 20.63025f}, white), 50.0f, 1e-3f);
    float rg, yb, dl, dc;
    EXPECT_EQ(DeltaE_FMC2(c, c, &rg, &yb, &dl, &dc), 0.0f);
    const XYZCol d{31, 25, 40};
    const float e = DeltaE_FMC2(c, d, &rg, &yb, &dl, &dc);
    EXPECT_GT(e, 0.0f);
    // The parts must rebuild the total in two steps: lightness and chromaticity give the
    // difference, and red-green and yellow-blue give the chromaticity part.
    EXPECT_NEAR(e * e, dl * dl + dc * dc, 1e-4f);
    EXPECT_NEAR(dc * dc, rg * rg + yb * yb, 1e-4f);
}

}  // namespace
