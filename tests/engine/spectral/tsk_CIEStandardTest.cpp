/*
 * Checks the standard observers and lights by integrating them to XYZ, by their colour temperature
 * and by single samples. The create functions hand over raw pointers, which the tests wrap at once
 * so that they are freed even when a check fails. A refused argument shows as a null pointer, or
 * for an observer as null entries in the vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/spectral/tsk_CIEStandard.h"

namespace {

using S = tsk_CIEStandardIF;
using Ptr = std::unique_ptr<tsk_ColorSpectrumIF>;

// Owns the three observer curves for the length of a test; the vector holds raw pointers, so they
// need deleteVector to be freed.
struct Observer {
    S::SpectrumVector v;
    explicit Observer(tsk_ColorimetryIF::eObserver o) : v(S::createObserver(o)) {}
    ~Observer() { S::deleteVector(v); }
};

TEST(TrelmoCIEStandard, EqualEnergyIntegratesToNearlyEqualXYZ)
{
    Observer obs(tsk_ColorimetryIF::observer2deg);
    Ptr e(S::createIlluminant(tsk_ColorimetryIF::illuminantE));
    // Two samples are enough for a constant light, since reading between them interpolates and
    // reading outside holds the end value.
    ASSERT_EQ(e->numSamples(), 2);
    EXPECT_EQ((*e)(300), 1.0);
    EXPECT_EQ((*e)(555.5), 1.0);
    const auto xyz = S::XYZ(obs.v, *e, nullptr);
    EXPECT_NEAR(xyz.X, 99.999, 1e-3);
    // Y is scaled to 100 exactly; X and Z miss it slightly because the sums of the three curves
    // are not quite equal.
    EXPECT_DOUBLE_EQ(xyz.Y, 100.0);
    EXPECT_NEAR(xyz.Z, 99.990, 1e-3);
}

TEST(TrelmoCIEStandard, WhitePointsOfTheStandardIlluminants)
{
    Observer obs(tsk_ColorimetryIF::observer2deg);
    // The observer is held at its 380 and 780 nm values over the lights' wider ranges,
    // and daylight is built at the nominal temperature from 1-nm components, so Z lies a
    // little off the published white points.
    struct Case {
        int illuminant;
        double X, Z, tolerance;
    } cases[] = {
        {2, 109.850, 35.585, 0.02},    // A
        {3, 95.047, 108.883, 0.08},    // D65
        {1, 96.422, 82.521, 0.08},     // D50
        {20, 98.074, 118.232, 0.05},   // C
    };
    for (const auto& c : cases) {
        Ptr light(S::createIlluminant(static_cast<tsk_ColorimetryIF::eIlluminant>(c.illuminant)));
        ASSERT_NE(light, nullptr);
        const auto xyz = S::XYZ(obs.v, *light, nullptr);
        EXPECT_NEAR(xyz.X, c.X, c.tolerance) << c.illuminant;
        EXPECT_NEAR(xyz.Z, c.Z, c.tolerance) << c.illuminant;
    }
}

TEST(TrelmoCIEStandard, CorrelatedColourTemperatures)
{
    Ptr a(S::createIlluminantA());
    EXPECT_NEAR(S::correlatedColorTemperature(*a), 2856.0, 1.0);
    Ptr d65(S::createDaylight(6500));
    EXPECT_NEAR(S::correlatedColorTemperature(*d65), 6500.0, 5.0);
    Ptr planck(S::createPlanck(4000, 360, 830, 471));
    // The quotient cancels to 4000, the temperature the light was made with. The grid of 471
    // samples over 360 to 830 has a 1 nm step.
    EXPECT_NEAR(S::correlatedColorTemperature(*planck), 4000.0 * 1.4388 / 1.4388, 2.0);
    tsk_ColorSpectrum dark(380, 780, 401);
    // A spectrum without light has no chromaticity to match, and the answer is 0 instead of NaN.
    EXPECT_EQ(S::correlatedColorTemperature(dark), 0.0);
}

TEST(TrelmoCIEStandard, DaylightBranchesAndComponents)
{
    Ptr s1(S::createDaylightComponent(1));
    // Starting at 0 means the check below passes only if some sample is really negative.
    double lowest = 0;
    for (int i = 0; i < s1->numSamples(); ++i)
        lowest = std::min(lowest, s1->at(i));
    EXPECT_LT(lowest, 0.0);   // negative values kept
    EXPECT_EQ(Ptr(S::createDaylightComponent(3)), nullptr);
    Ptr at7000(S::createDaylight(7000)), below(S::createDaylight(6999.999)), above(S::createDaylight(7000.001));
    // Exactly 7000 K takes the high-temperature coefficients: continuous with just above.
    EXPECT_NEAR(at7000->at(0), above->at(0), 1e-4);
    // A change of 0.001 K hardly moves the curve by itself, so a larger gap shows that the two
    // sets of coefficients do not meet at 7000 K.
    EXPECT_GT(std::fabs(at7000->at(0) - below->at(0)), 1e-4);
}

TEST(TrelmoCIEStandard, PlanckIsNormalisedAt560)
{
    Ptr p(S::createPlanck(5000, 360, 830, 471));
    // 560 nm falls exactly on sample 200 of the 1 nm grid, so no interpolation blurs the 1.
    EXPECT_NEAR((*p)(560), 1.0, 1e-12);
    Ptr high(S::createPlanck(5000, 600, 700, 11));
    EXPECT_DOUBLE_EQ(high->at(0), 1.0);   // 560 nm lies below the grid: its first value
    // A reversed range is refused. Wrapping the result in Ptr frees it should one be returned
    // after all.
    EXPECT_EQ(Ptr(S::createPlanck(5000, 700, 600, 11)), nullptr);
}

TEST(TrelmoCIEStandard, TablesAndVectors)
{
    Ptr f2(S::createFluorescent(2));
    double peak = 0;
    for (int i = 0; i < f2->numSamples(); ++i)
        peak = std::max(peak, f2->at(i));
    EXPECT_EQ(peak, 1.0);
    EXPECT_EQ(Ptr(S::createFluorescent(13)), nullptr);
    EXPECT_EQ(Ptr(S::createIlluminant(static_cast<tsk_ColorimetryIF::eIlluminant>(21))), nullptr);
    Ptr c(S::createIlluminantC());
    EXPECT_EQ(c->numSamples(), 103);
    EXPECT_DOUBLE_EQ(c->at(102), 74.44);
    Ptr a5(S::createIlluminantA(380, 780, 81));
    // 81 samples over 400 nm make a 5 nm step, so index 36 is 380 + 36 * 5 = 560 nm.
    EXPECT_NEAR(a5->at(36), 100.0, 1e-9);   // 560 nm

    S::SpectrumVector v = S::createObserver(tsk_ColorimetryIF::observer10deg, 400, 700, 31);
    EXPECT_TRUE(S::isValidVector(v, 3));
    delete v[1];
    // Cleared after the delete so that deleteVector below does not free the same spectrum twice;
    // the gap also makes the vector invalid.
    v[1] = nullptr;
    EXPECT_FALSE(S::isValidVector(v, 3));
    S::deleteVector(v);
    EXPECT_TRUE(v.isEmpty());
    EXPECT_TRUE(S::isValidVector(v, 0));
    S::SpectrumVector bad = S::createObserver(static_cast<tsk_ColorimetryIF::eObserver>(5));
    // An unknown observer still gives three entries, but null ones, so the size alone does not
    // tell success.
    EXPECT_EQ(bad.size(), 3);
    EXPECT_EQ(bad[0], nullptr);
    S::deleteVector(bad);
}

}  // namespace
