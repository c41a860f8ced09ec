/*
 * Tests free functions that convert between XYZ and Lab, Luv, Hunter Lab, cone responses and
 * chromaticities, with Y = 100 for white. Many checks go forth and back, and others pin known
 * values, such as those of the D50 white that Lab uses when no white is passed. Several functions
 * exist in forms that differ in clipping or in the unit of hue, and the tests hold those
 * differences fixed. The last test compares a shortcut for lightness with the full conversion bit
 * by bit.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/colour/ColourConversions.h"

namespace {

TEST(TrelmoColourConversions, LabOfWhiteAndBlack)
{
    XYZCol white{96.422f, 100.0f, 82.521f}, black{0, 0, 0};
    LABCol lab;
    XYZ2Lab(&white, &lab);
    EXPECT_NEAR(lab.L, 100.0f, 1e-4);
    EXPECT_NEAR(lab.a, 0.0f, 1e-4);
    EXPECT_NEAR(lab.b, 0.0f, 1e-4);
    XYZ2Lab(&black, &lab);
    EXPECT_NEAR(lab.L, 0.0f, 1e-4);
    EXPECT_NEAR(lab.a, 0.0f, 1e-4);
    EXPECT_NEAR(lab.b, 0.0f, 1e-4);
}

// A colour whose a* would be 150 and b* -200 against D50, built by the inverse itself.
XYZCol saturatedColour()
{
    XYZCol xyz;
    // The form with separate components is needed because it does not clip here: fz is 76 / 116 +
    // 1 = 1.655, so Z comes to about 374, while the struct form stops X at 200.
    Lab2XYZ(60.0f, 150.0f, -200.0f, &xyz.X, &xyz.Y, &xyz.Z);
    return xyz;
}

TEST(TrelmoColourConversions, ClippingDependsOnTheForm)
{
    XYZCol xyz = saturatedColour();
    LABCol clipped, free, givenWhite;
    XYZCol white{96.422f, 100.0f, 82.521f};
    XYZ2Lab(&xyz, &clipped);
    XYZ2LabNoLimit(&xyz, &free);
    XYZ2LabNoLimit(&xyz, &givenWhite, &white);
    // XYZ2Lab holds a* and b* to the range from -128 to 127.996, and L* to 100. XYZ2LabNoLimit
    // leaves a* and b* free in both forms, but still stops L* at 100 when a white is passed.
    EXPECT_FLOAT_EQ(clipped.a, 127.996f);
    EXPECT_FLOAT_EQ(clipped.b, -128.0f);
    EXPECT_NEAR(free.a, 150.0f, 1e-2);
    EXPECT_NEAR(free.b, -200.0f, 1e-2);
    EXPECT_NEAR(givenWhite.a, 150.0f, 1e-2);

    XYZCol bright{96.422f * 1.5f, 150.0f, 82.521f * 1.5f};
    XYZ2LabNoLimit(&bright, &free);
    // 116 x 1.5^(1/3) - 16 = 116.79.
    EXPECT_NEAR(free.L, 116.79f, 0.01f);
    XYZ2LabNoLimit(&bright, &givenWhite, &white);
    EXPECT_FLOAT_EQ(givenWhite.L, 100.0f);
    XYZ2Lab(&bright, &clipped);
    EXPECT_FLOAT_EQ(clipped.L, 100.0f);
}

TEST(TrelmoColourConversions, LabToXYZ)
{
    // For a* = 300, fx is 1 + 300 / 500 = 1.6 and X would be 4.096 x 96.422, about 395, without
    // the clip. For L* = 5 the linear part gives Y = 100 x 5 / 903.3 = 0.5535.
    struct Case {
        LABCol lab;
        XYZCol expected;
        float tolerance;
    } cases[] = {
        {{100, 0, 0}, {96.422f, 100.0f, 82.521f}, 1e-3f},
        {{0, 0, 0}, {0, 0, 0}, 1e-6f},
        {{100, 300, 0}, {200.0f, 100.0f, 82.521f}, 1e-3f},   // X clipped to 200
        {{5, 0, 0}, {0.5337f, 0.5535f, 0.4567f}, 1e-3f},     // linear segment
    };
    for (const auto& c : cases) {
        LABCol lab = c.lab;
        XYZCol xyz;
        Lab2XYZ(&lab, &xyz);
        EXPECT_NEAR(xyz.X, c.expected.X, c.tolerance) << lab.L << " " << lab.a;
        EXPECT_NEAR(xyz.Y, c.expected.Y, c.tolerance) << lab.L << " " << lab.a;
        EXPECT_NEAR(xyz.Z, c.expected.Z, c.tolerance) << lab.L << " " << lab.a;
    }
}

TEST(TrelmoColourConversions, LabRoundTripThroughTheGivenWhite)
{
    XYZCol white{95.047f, 100.0f, 108.883f};
    // The second colour has all its ratios to the white below 0.008856, so it takes the linear
    // branch both ways.
    for (XYZCol in : {XYZCol{20, 30, 40}, XYZCol{0.5f, 0.4f, 0.3f}, XYZCol{90, 80, 100}}) {
        LABCol lab;
        XYZCol back;
        XYZ2Lab(&in, &lab, &white);
        Lab2XYZ(&lab, &back, &white);
        EXPECT_NEAR(back.X, in.X, 2e-3f * in.X + 1e-4f);
        EXPECT_NEAR(back.Y, in.Y, 2e-3f * in.Y + 1e-4f);
        EXPECT_NEAR(back.Z, in.Z, 2e-3f * in.Z + 1e-4f);
    }
}

TEST(TrelmoColourConversions, ChromaAndHue)
{
    struct Case {
        float a, b, C, h360;
    } cases[] = {{0, 0, 0, 0}, {-1, -1, 1.41421356f, 225}, {0, -2, 2, 270}, {3, 0, 3, 0}, {-1, 0, 1, 180}};
    for (const auto& c : cases) {
        float C, h;
        ab2ch_360(c.a, c.b, &C, &h);
        EXPECT_NEAR(C, c.C, 1e-5f);
        EXPECT_NEAR(h, c.h360, 1e-3f) << c.a << "," << c.b;
        ab2ch(c.a, c.b, &C, &h);
        // ab2ch() gives hue as a percentage of the full turn: 225 degrees become 62.5.
        EXPECT_NEAR(h, c.h360 / 3.6f, 1e-3f);
    }
    float a, b;
    // ch2ab() takes degrees, so it reverses ab2ch_360() and not ab2ch().
    ch2ab(10, 90, &a, &b);
    EXPECT_NEAR(a, 0.0f, 1e-4f);
    EXPECT_NEAR(b, 10.0f, 1e-5f);
}

TEST(TrelmoColourConversions, LuvAndUV)
{
    // A grey has u* = 0 and is given hue 0 whatever its v*.
    float L, u, v, C, h;
    XYZ2LuvCh(96.422f * 0.5f, 50, 82.521f * 0.5f, &L, &u, &v, &C, &h);
    EXPECT_NEAR(u, 0.0f, 1e-3f);
    // The hue must be exactly 0, although u* is just close to it; otherwise rounding noise would
    // pick the angle.
    EXPECT_EQ(h, 0.0f);

    float X, Y, Z;
    Luv2XYZ(0, 10, 10, &X, &Y, &Z);
    EXPECT_EQ(X, 0.0f);
    EXPECT_EQ(Z, 0.0f);
    // At L* = 0 Y still follows the cube formula, 100 x (16 / 116)^3 = 0.2624, whereas X and Z are
    // 0.
    EXPECT_NEAR(Y, 0.2624f, 1e-4f);

    float up, vp;
    // Black makes the denominator X + 15 Y + 3 Z zero, and the result must be 0 and not NaN.
    XYZ2u1v1(0, 0, 0, &up, &vp);
    EXPECT_EQ(up, 0.0f);
    EXPECT_EQ(vp, 0.0f);
    XYZ2u1v1(-5, 10, 10, &up, &vp);
    EXPECT_EQ(up, 0.0f);
    // The negative X counts as 0 in the denominator too: 9 x 10 / (0 + 150 + 30) = 0.5, where -5
    // would give 90 / 175.
    EXPECT_NEAR(vp, 90.0f / 180.0f, 1e-6f);

    // u'v' of D50 back to XYZ at Y = 100.
    u1v12XYZ(kD50WhiteU, kD50WhiteV, &X, &Y, &Z);
    EXPECT_NEAR(X, 96.422f, 0.01f);
    EXPECT_NEAR(Z, 82.521f, 0.01f);
}

TEST(TrelmoColourConversions, ConeSpace)
{
    float L, M, S;
    // With the last argument true, equal X, Y and Z give equal cone responses and the reverse, so
    // the rows of both matrices sum to 1.
    XYZ2LMS(50, 50, 50, &L, &M, &S, true);
    EXPECT_NEAR(L, 50.0f, 1e-3f);
    EXPECT_NEAR(M, 50.0f, 1e-3f);
    EXPECT_NEAR(S, 50.0f, 1e-3f);
    float X, Y, Z;
    LMS2XYZ(50, 50, 50, &X, &Y, &Z, true);
    EXPECT_NEAR(X, 50.0f, 1e-3f);
    EXPECT_NEAR(Y, 50.0f, 1e-3f);
    EXPECT_NEAR(Z, 50.0f, 1e-3f);
}

TEST(TrelmoColourConversions, HunterLabRoundTrip)
{
    XYZCol white{96.422f, 100.0f, 82.521f}, in{30, 25, 40}, back;
    LABCol hunter;
    XYZ2HunterLab(&in, &hunter, &white);
    // Hunter's L is 100 x sqrt(Y / Yn) = 100 x sqrt(0.25).
    EXPECT_NEAR(hunter.L, 50.0f, 1e-4f);
    HunterLab2XYZ(&hunter, &back, &white);
    EXPECT_NEAR(back.X, in.X, 1e-3f);
    EXPECT_NEAR(back.Y, in.Y, 1e-3f);
    EXPECT_NEAR(back.Z, in.Z, 1e-3f);
}

TEST(TrelmoColourConversions, xyY)
{
    float x, y, Y, X, Yo, Z;
    XYZ2xyY(96.422f, 100.0f, 82.521f, &x, &y, &Y);
    EXPECT_NEAR(x, 0.3457f, 1e-4f);
    EXPECT_NEAR(y, 0.3585f, 1e-4f);
    xyY2XYZ(x, y, Y, &X, &Yo, &Z);
    EXPECT_NEAR(X, 96.422f, 1e-3f);
    EXPECT_NEAR(Z, 82.521f, 1e-3f);
}

}  // namespace

namespace {

// The lightness alone is XYZ2LabNoLimit's L to the bit, on both sides of the cube root's
// threshold (Y of 0.8856), beyond the white, below black and at a NaN.
TEST(TrelmoColourConversions, LightnessAloneIsTheLOfTheWholeConversion)
{
    std::vector<float> ys = {0.0f, -0.0f, -3.0f, 0.8856f, std::nextafter(0.8856f, 1.0f),
                             std::nextafter(0.8856f, 0.0f), 18.42f, 100.0f, 250.0f,
                             std::numeric_limits<float>::quiet_NaN()};
    // Steps of 1.37 % spread about 1100 values evenly over the magnitudes from 0.0001 to 400, so
    // the dark end is covered as densely as the bright one.
    for (float y = 1e-4f; y < 400.0f; y *= 1.0137f)
        ys.push_back(y);
    for (float y : ys) {
        XYZCol xyz{y * 0.7f, y, y * 1.3f};
        LABCol lab;
        XYZ2LabNoLimit(&xyz, &lab);
        const float alone = trelmo::labLightness(xyz);
        // NaN has many bit patterns, so here it is enough that both results are NaN.
        if (std::isnan(lab.L)) {
            EXPECT_TRUE(std::isnan(alone)) << "Y " << y;
        } else {
            // Comparing bytes also tells 0.0 from -0.0, which == would treat as equal.
            EXPECT_EQ(std::memcmp(&alone, &lab.L, sizeof alone), 0)
                << "Y " << y << ": " << alone << " against " << lab.L;
        }
    }
}

}  // namespace
