/*
 * Checks the 3x3 matrix arithmetic and the colour conversions built on it, from inversion and
 * products up to Lab, Bradford adaptation and the RGB to XYZ matrix. Many expectations compare
 * doubles exactly, so they fix the order of the floating-point operations as well as the formulas:
 * regrouping a sum can fail a test though the mathematics is unchanged. Rounded reference figures
 * get a tolerance instead. Each test makes its own values, so the tests can run in any order.
 */
#include "analysis/colormath/LCMS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

LCMS::MAT3 Rows(std::array<double, 3> r0, std::array<double, 3> r1, std::array<double, 3> r2)
{
    LCMS::MAT3 m;
    m.v[0].n = r0;
    m.v[1].n = r1;
    m.v[2].n = r2;
    return m;
}

void ExpectRowsNear(const LCMS::MAT3& m, const LCMS::MAT3& expected, double tolerance)
{
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(m.v[i].n[j], expected.v[i].n[j], tolerance) << "element " << i << "," << j;
}

// Exact comparison: a difference in the last bit makes the matrices unequal, and a NaN element
// equals nothing, itself included. 0.0 and -0.0 count as equal, so an inverse may hold negative
// zeros.
bool SameMatrix(const LCMS::MAT3& a, const LCMS::MAT3& b)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (a.v[i].n != b.v[i].n)
            return false;
    return true;
}

LCMS::MAT3 Identity()
{
    LCMS::MAT3 m;
    LCMS::MAT3identity(m);
    return m;
}

TEST(TarselLCMSMatrixTest, InverseOfInvertibleMatrices)
{
    const LCMS::MAT3 swap = Rows({0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    struct Case {
        LCMS::MAT3 matrix, inverse;
    } const cases[] = {
        {Identity(), Identity()},
        // The zero at (0, 0) is moved away by the row exchange.
        {swap, swap},
    };
    for (const Case& c : cases) {
        LCMS::MAT3 result;
        ASSERT_TRUE(LCMS::MAT3inverse(c.matrix, result));
        EXPECT_TRUE(SameMatrix(result, c.inverse));
    }
}

TEST(TarselLCMSMatrixTest, SingularMatricesAreReported)
{
    const LCMS::MAT3 cases[] = {
        Rows({1, 2, 3}, {2, 4, 6}, {1, 1, 1}), // zero pivot at column 2
        Rows({0, 1, 2}, {0, 3, 4}, {0, 5, 6}), // zero first column
        Rows({2, 0, 0}, {0, 0, 0}, {0, 0, 1}), // zero pivot at column 1
    };
    for (const LCMS::MAT3& m : cases) {
        LCMS::MAT3 result;
        EXPECT_FALSE(LCMS::MAT3inverse(m, result));
    }
    // The sevens show what a failed call leaves behind: they are gone and the identity stands in
    // their place, so a caller can't count on its old values after false.
    LCMS::MAT3 result = Rows({7, 7, 7}, {7, 7, 7}, {7, 7, 7});
    ASSERT_FALSE(LCMS::MAT3inverse(cases[1], result));
    EXPECT_TRUE(SameMatrix(result, Identity())) << "stops at column 0 with the identity untouched";
}

TEST(TarselLCMSMatrixTest, BradfordConeMatrixInverse)
{
    const LCMS::MAT3 bradford = Rows({0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296});
    LCMS::MAT3 inverse;
    ASSERT_TRUE(LCMS::MAT3inverse(bradford, inverse));
    EXPECT_EQ(inverse.v[0].n[0], 0.9869929054667121);
    EXPECT_EQ(inverse.v[0].n[1], -0.14705425642099013);
    EXPECT_EQ(inverse.v[0].n[2], 0.15996265166373122);
}

TEST(TarselLCMSMatrixTest, ResultMayShareItsVariableWithAnInput)
{
    const LCMS::MAT3 a = Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 10});
    const LCMS::MAT3 b = Rows({0.5, -1, 2}, {3, 0.25, -4}, {1, 1, 1});
    LCMS::MAT3 separate;
    LCMS::MAT3per(separate, a, b);
    // MAT3per reads and writes the same variable here. If it stored element (0, 0) before reading
    // row 0 again for element (0, 1), the second sum would use the new value.
    LCMS::MAT3 inPlace = a;
    LCMS::MAT3per(inPlace, inPlace, b);
    EXPECT_TRUE(SameMatrix(inPlace, separate));
    EXPECT_EQ(separate.v[1].n[2], LCMS::ROWCOL(a, b, 1, 2));
    EXPECT_EQ(separate.v[1].n[2], (4 * 2 + 5 * -4.0) + 6 * 1);

    LCMS::VEC3 v;
    LCMS::VEC3init(v, 1, -2, 0.5);
    LCMS::VEC3 expected;
    LCMS::MAT3eval(expected, a, v);
    // v is input and output at once. The result is (-1.5, -3, -4), and the second and third rows
    // still need the original 1 in v after the first is known.
    LCMS::MAT3eval(v, a, v);
    EXPECT_EQ(v.n, expected.n);
}

// Multiplying by 1 / k rounds twice, so 5 * (1 / 3) ends in another last digit than 5 / 3. For 4
// the reciprocal is exact and both ways agree.
TEST(TarselLCMSMatrixTest, DivisionMultipliesByTheReciprocal)
{
    LCMS::VEC3 v;
    LCMS::VEC3init(v, 0.1, 5.0, 1e300);
    LCMS::VEC3 byFour;
    LCMS::VEC3divK(byFour, v, 4.0);
    EXPECT_EQ(byFour.n, (std::array<double, 3>{0.1 * 0.25, 5.0 * 0.25, 1e300 * 0.25}));
    LCMS::VEC3 byThree;
    LCMS::VEC3divK(byThree, v, 3.0);
    const double third = 1.0 / 3.0;
    EXPECT_EQ(byThree.n, (std::array<double, 3>{0.1 * third, 5.0 * third, 1e300 * third}));
    EXPECT_NE(5.0 * third, 5.0 / 3.0) << "chosen so that the two ways differ";
}

TEST(TarselLCMSMatrixTest, RowColRejectsIndicesOutsideTheMatrix)
{
    const LCMS::MAT3 m = Identity();
    EXPECT_THROW(LCMS::ROWCOL(m, m, 3, 0), std::out_of_range);
    EXPECT_THROW(LCMS::ROWCOL(m, m, 0, 3), std::out_of_range);
    EXPECT_THROW(LCMS::ROWCOL(m, m, -1, 0), std::out_of_range);
}

// cmsf is linear up to (6/29)^3, about 0.008856, and a cube root above it; the first two cases sit
// on either side of that joint. The linear piece goes on below zero, so -1 gives -7.787 + 0.138 =
// -7.649. cmsf_1 is held at 0 below 16/116, where its straight line would turn negative: an input
// of 0 would give about -0.018.
TEST(TarselLCMSColorTest, CompandingPair)
{
    struct Case {
        double (*fn)(double);
        double t, expected;
    } const cases[] = {
        {LCMS::cmsf, 0.008856451679035631, 0.20689655172413793},
        {LCMS::cmsf, std::nextafter(0.008856451679035631, 1.0), 0.20689655172413796}, // power branch
        {LCMS::cmsf, 0.0, 0.13793103448275862},
        {LCMS::cmsf, 1.0, 1.0},
        {LCMS::cmsf, -1.0, -7.649106002554278},
        {LCMS::cmsf_1, 0.13793103448275862, 0.0},
        {LCMS::cmsf_1, 0.0, 0.0},
        {LCMS::cmsf_1, 0.20689655172413793, 0.008856451679035631},
        {LCMS::cmsf_1, 1.0, 1.0},
        {LCMS::cmsf_1, 0.5, 0.125},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.t), c.expected) << "t = " << c.t;
}

TEST(TarselLCMSColorTest, LabConversionsRelativeToD50)
{
    double Xw, Yw, Zw;
    LCMS::cmsD50_XYZ(Xw, Yw, Zw);
    ASSERT_EQ(Xw, 0.9642);
    ASSERT_EQ(Zw, 0.8249);

    struct ToXYZ {
        double L, a, b, X, Y, Z;
    } const toXYZ[] = {
        {100, 0, 0, 0.9642, 1.0, 0.8249},
        {0, 0, 0, 0, 0, 0},
        {-5, 0, 0, 0, 0, 0},
        {0, 10, 0, 0.0024764233055885837, 0, 0},
        {50, 20, -30, 0.2177435158950019, 0.18418651851244416, 0.30656705919523153},
    };
    // For L 50, a 20, b -30 the middle value is (50 + 16) / 116 = 0.569. X uses 0.569 + 20 / 500,
    // Z uses 0.569 + 30 / 200, and their cubes times the white give 0.2177, 0.1842 and 0.3066. L =
    // -5 falls below 16/116 and ends at black.
    for (const ToXYZ& c : toXYZ) {
        double X, Y, Z;
        LCMS::cmsLab2XYZ(c.L, c.a, c.b, X, Y, Z, Xw, Yw, Zw);
        EXPECT_EQ(X, c.X);
        EXPECT_EQ(Y, c.Y);
        EXPECT_EQ(Z, c.Z);
    }

    struct ToLab {
        double X, Y, Z, L, a, b;
    } const toLab[] = {
        {0.9642, 1.0, 0.8249, 100, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0.2177435158950019, 0.18418651851244416, 0.30656705919523153, 50.0, 20.000000000000018, -30.000000000000004},
    };
    for (const ToLab& c : toLab) {
        double L, a, b;
        LCMS::cmsXYZ2Lab(c.X, c.Y, c.Z, L, a, b, Xw, Yw, Zw);
        EXPECT_EQ(L, c.L);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

TEST(TarselLCMSColorTest, ChromaticityOfD50)
{
    LCMS::cmsCIEXYZ d50;
    LCMS::cmsCIEXYZinit(d50, 0.9642, 1.0, 0.8249);
    LCMS::cmsCIExyY xyY;
    LCMS::cmsXYZ2xyY(xyY, d50);
    EXPECT_EQ(xyY.x, 0.345702914918791);
    EXPECT_EQ(xyY.y, 0.3585385966799326);
    EXPECT_EQ(xyY.Y, 1.0);
}

TEST(TarselLCMSColorTest, BradfordAdaptation)
{
    LCMS::MAT3 m;
    LCMS::cmsAdaptationMatrix(m, 0.95047, 1.0, 1.08883, 0.9642, 1.0, 0.8249);
    ExpectRowsNear(m,
                   Rows({1.0478400, 0.0228979, -0.0501808}, {0.0295537, 0.9904924, -0.0170663},
                        {-0.0092459, 0.0150633, 0.7518389}),
                   5e-8);

    // Source and destination white are the same, yet Z comes back one bit higher: the colour still
    // goes through the matrix, with no shortcut for equal whites.
    double X = 0.5, Y = 0.4, Z = 0.3;
    // The result goes back into the colour's own variables, as the caller does.
    LCMS::cmsAdaptToIlluminant(X, Y, Z, 0.9642, 1.0, 0.8249, 0.9642, 1.0, 0.8249, X, Y, Z);
    EXPECT_EQ(X, 0.5);
    EXPECT_EQ(Y, 0.4);
    EXPECT_EQ(Z, 0.30000000000000004);
}

TEST(TarselLCMSColorTest, RGBToXYZMatrixFromChromaticities)
{
    const LCMS::cmsCIExyY white{0.3127, 0.3290, 0.0};
    const LCMS::cmsCIExyYTRIPLE srgb{{0.64, 0.33, 5.0}, {0.30, 0.60, 0.0}, {0.15, 0.06, -1.0}};
    LCMS::MAT3 m;
    ASSERT_TRUE(LCMS::cmsBuildRGB2XYZtransferMatrix(m, white, srgb));
    ExpectRowsNear(m,
                   Rows({0.4123908, 0.3575843, 0.1804808}, {0.2126390, 0.7151687, 0.0721923},
                        {0.0193308, 0.1191948, 0.9505322}),
                   5e-8);
    // The middle row sums to the white's luminance, taken as 1 although white.Y is 0 above: full
    // red, green and blue together must give white.
    EXPECT_NEAR((m.v[1].n[0] + m.v[1].n[1]) + m.v[1].n[2], 1.0, 1e-15);

    // The luminances play no part.
    LCMS::MAT3 withOtherY;
    ASSERT_TRUE(LCMS::cmsBuildRGB2XYZtransferMatrix(withOtherY, {0.3127, 0.3290, 1.0},
                                                    {{0.64, 0.33, 0.2}, {0.30, 0.60, 0.7}, {0.15, 0.06, 0.1}}));
    EXPECT_TRUE(SameMatrix(m, withOtherY));
}

TEST(TarselLCMSColorTest, DegeneratePrimariesLeaveTheResultAlone)
{
    const LCMS::cmsCIExyY white{0.3127, 0.3290, 1.0};
    const LCMS::cmsCIExyYTRIPLE cases[] = {
        {{0.64, 0.33, 1}, {0.64, 0.33, 1}, {0.15, 0.06, 1}},
        {{0.3, 0.3, 1}, {0.3, 0.3, 1}, {0.3, 0.3, 1}},
    };
    // Equal primaries give equal columns and so a matrix without an inverse. MAT3inverse leaves
    // the identity behind on failure, but the builder must keep its output untouched until it
    // knows it will succeed.
    for (const LCMS::cmsCIExyYTRIPLE& primaries : cases) {
        LCMS::MAT3 result = Rows({7, 7, 7}, {7, 7, 7}, {7, 7, 7});
        const LCMS::MAT3 before = result;
        EXPECT_FALSE(LCMS::cmsBuildRGB2XYZtransferMatrix(result, white, primaries));
        EXPECT_TRUE(SameMatrix(result, before));
    }
}

} // namespace
