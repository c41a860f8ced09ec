/*
 * Pins down the conversions between XYZ, xyY and Lab and the colour difference built on them.
 * Samples are on a scale where white has Y = 100, while the reference white is given with Y = 1,
 * so a sample with Y = 1 is dark, about L 9. Much of the checking concerns the edges: the
 * threshold between the cube root and the linear branch, and zero components, which must give
 * finite results instead of a division by zero.
 */
#include "analysis/colormath/ColorSpaces.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

XYZColor D65()
{
    XYZColor white;
    ColorSpaces::cmsD65_XYZ(white);
    return white;
}

TEST(TarselColorSpacesTest, D65WhiteIsTheFixedTriple)
{
    const XYZColor w = D65();
    EXPECT_EQ(w.X, 0.95047);
    EXPECT_EQ(w.Y, 1.0);
    EXPECT_EQ(w.Z, 1.08883);
}

TEST(TarselColorSpacesTest, CompandingFunctionBranches)
{
    // 0.1379 is 16 / 116, the offset of the linear branch. Negative input stays on that branch
    // unclamped: 7.787 x -0.01 + 0.1379 = 0.0601.
    EXPECT_EQ(ColorSpaces::f(0.0), 0.13793103448275862);
    EXPECT_EQ(ColorSpaces::f(1.0), 1.0);
    EXPECT_NEAR(ColorSpaces::f(-0.01), 0.0600610344827586, 1e-15);
    // The threshold itself is on the linear branch (strictly greater takes the power).
    EXPECT_EQ(ColorSpaces::f(0.008856), 7.787 * 0.008856 + 0.13793103448275862);
    EXPECT_EQ(ColorSpaces::f(0.125), std::pow(0.125, 0.3333333333333333));
    EXPECT_TRUE(std::isnan(ColorSpaces::f(NAN)));
}

struct LabCase {
    const char* name;
    XYZColor sample;
    XYZColor white;
    // Chosen per case: the white rows allow for rounding, while black has to be exactly 0.
    double L, a, b, tolerance;
};

TEST(TarselColorSpacesTest, XYZToLabUnderWhites)
{
    const LabCase cases[] = {
        {"white at Y=100 is L 100", {95.047, 100, 108.883}, D65(), 100, 0, 0, 1e-9},
        {"white at Y=1 is L 8.9914", {0.95047, 1, 1.08883}, D65(), 8.991442, 0, 0, 1e-6},
        {"black", {0, 0, 0}, D65(), 0, 0, 0, 0},
        {"white with Y = 0 reads as Y = 1", {95.047, 100, 108.883}, {0.95047, 0, 1.08883}, 100, 0, 0, 1e-9},
    };
    for (const LabCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Types::LabColor lab = ColorSpaces::XYZ2Lab(c.sample, c.white);
        EXPECT_NEAR(lab.L, c.L, c.tolerance);
        EXPECT_NEAR(lab.a, c.a, c.tolerance);
        EXPECT_NEAR(lab.b, c.b, c.tolerance);
    }
    // Nothing is clamped: Y = -1 is 903.3 x -0.01.
    EXPECT_NEAR(ColorSpaces::XYZ2Lab({0, -1, 0}, D65()).L, -9.033, 1e-12);
}

TEST(TarselColorSpacesTest, LightnessThresholdTakesThePowerBranch)
{
    // Find a Y whose ratio to the white's 100 is exactly the threshold.
    const double Y = 0.008856 * 100.0;
    // If the division did not give back the threshold exactly, the test would miss the one value
    // it is about.
    ASSERT_EQ(Y / 100.0, 0.008856);
    const Types::LabColor lab = ColorSpaces::XYZ2Lab({0, Y, 0}, D65());
    EXPECT_NEAR(lab.L, 7.99959, 1e-5);
    // The linear formula gives about 7.99962, only some 3e-5 more, so the bound has to be this
    // tight to tell the branches apart. f() itself goes the other way at the same threshold.
    EXPECT_GT(std::fabs(lab.L - 903.3 * 0.008856), 2e-5);
}

TEST(TarselColorSpacesTest, WhiteWithZeroComponentStaysFinite)
{
    // The 1 that stands in for a zero X is not scaled by 100: X gives 0.5 / 1 and Y gives 50 /
    // 100, the same ratio, so a comes out as 0.
    const Types::LabColor noX = ColorSpaces::XYZ2Lab({0.5, 50, 40}, {0, 1, 1.08883});
    const Types::LabColor noZ = ColorSpaces::XYZ2Lab({40, 50, 0.5}, {0.95047, 1, 0});
    for (const Types::LabColor& lab : {noX, noZ}) {
        EXPECT_TRUE(std::isfinite(lab.L));
        EXPECT_TRUE(std::isfinite(lab.a));
        EXPECT_TRUE(std::isfinite(lab.b));
    }
    // X is divided by 1 instead of by 0.
    EXPECT_DOUBLE_EQ(noX.a, 500.0 * (ColorSpaces::f(0.5) - ColorSpaces::f(0.5)));
}

TEST(TarselColorSpacesTest, XyYToLab)
{
    struct Case {
        Types::xyYColor color;
        double L, a, b;
    } const cases[] = {
        {{0.3127, 0.329, 100}, 100, -0.0025, -0.0139},
        {{0.313, 0.329, 1}, 8.9914, 0.0339, 0.0090},
    };
    // Rounded chromaticities do not quite hit the white: 0.3127, 0.329 at Y = 100 gives Z =
    // 108.906 instead of 108.883, hence the b of -0.0139.
    for (const Case& c : cases) {
        const Types::LabColor lab = ColorSpaces::xyY2Lab(c.color, D65());
        EXPECT_NEAR(lab.L, c.L, 5e-5);
        EXPECT_NEAR(lab.a, c.a, 5e-5);
        EXPECT_NEAR(lab.b, c.b, 5e-5);
    }
}

TEST(TarselColorSpacesTest, XyYWithZeroChromaticityYConvertsAsIfDividedByOne)
{
    const Types::LabColor viaXyY = ColorSpaces::xyY2Lab({0.3, 0.0, 50}, D65());
    // With 1 as the divisor, X = 0.3 x 50 = 15 and Z = (1 - 0.3 - 0) x 50 = 35.
    const Types::LabColor direct = ColorSpaces::XYZ2Lab({15, 50, 35}, D65());
    EXPECT_EQ(viaXyY.L, direct.L);
    EXPECT_EQ(viaXyY.a, direct.a);
    EXPECT_EQ(viaXyY.b, direct.b);
}

TEST(TarselColorSpacesTest, XyYWithZeroLuminanceIsBlack)
{
    // Zero luminance makes X and Z zero as well, whatever the chromaticity, including y = 0.
    for (const Types::xyYColor c : {Types::xyYColor{0.3, 0.3, 0}, Types::xyYColor{0.7, 0, 0}, Types::xyYColor{0, 0, 0}}) {
        const Types::LabColor lab = ColorSpaces::xyY2Lab(c, D65());
        EXPECT_EQ(lab.L, 0.0);
        EXPECT_EQ(lab.a, 0.0);
        EXPECT_EQ(lab.b, 0.0);
    }
}

TEST(TarselColorSpacesTest, XYZToxyY)
{
    const Types::xyYColor black = ColorSpaces::XYZ2xyY({0, 0, 0});
    // The sum X + Y + Z is 0 here; x and y must be 0, not NaN.
    EXPECT_EQ(black.x, 0.0);
    EXPECT_EQ(black.y, 0.0);
    EXPECT_EQ(black.Y, 0.0);
    const Types::xyYColor white = ColorSpaces::XYZ2xyY({95.047, 100, 108.883});
    EXPECT_NEAR(white.x, 0.312727, 5e-7);
    EXPECT_NEAR(white.y, 0.329023, 5e-7);
    EXPECT_EQ(white.Y, 100.0);
}

TEST(TarselColorSpacesTest, CIE76Differences)
{
    struct Case {
        Types::xyYColor first, second;
        double expected;
    } const cases[] = {
        {{0.313, 0.329, 1}, {0.3127, 0.329, 1}, 0.0365},
        {{0.313, 0.329, 100}, {0.3127, 0.329, 100}, 0.1693},
        {{0.313, 0.329, 1}, {0.30, 0.32, 1}, 1.3776},
        {{0.3127, 0.329, 1}, {0.3127, 0.329, 2}, 6.4958},
        {{0.3127, 0.329, 1}, {0.3127, 0.329, 1}, 0.0},
    };
    const XYZColor w = D65();
    // The same step in x counts for more in brighter colours, 0.0365 at Y = 1 and 0.1693 at Y =
    // 100. From Y = 1 to 2 at equal chromaticity the difference is practically that in L, 15.487 -
    // 8.991 = 6.496.
    for (const Case& c : cases) {
        const double byStructure = ColorSpaces::CalculateDeltaE(c.first, c.second, w);
        const double byNumbers = ColorSpaces::CalculateDeltaE(c.first.x, c.first.y, c.first.Y, c.second.x,
                                                              c.second.y, c.second.Y, w.X, w.Y, w.Z);
        EXPECT_NEAR(byStructure, c.expected, 5e-5);
        // Exact equality: both overloads, and both orders of the colours, must agree to the last
        // bit.
        EXPECT_EQ(byStructure, byNumbers);
        EXPECT_EQ(byStructure, ColorSpaces::CalculateDeltaE(c.second, c.first, w));
    }
}

} // namespace
