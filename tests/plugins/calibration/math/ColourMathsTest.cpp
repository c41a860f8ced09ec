/*
 * Checks the colour conversions against known figures, round trips and hand-computed branches:
 * Lab, Luv, colour temperature, colour differences, HLS, RGB, fixed point and white adaptation.
 * Most functions are pure, but the RGB conversions read a matrix pair shared by the whole plug-in,
 * so the test that fills the pair also puts it back.
 */
#include "plugins/calibration/math/ColourMaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace curvant;

TEST(ColourMaths, XYZ2LabFigures)
{
    // The first input is the D50 reference white on a scale of 100, hence L = 100 without colour.
    // For the third, L = 116 * cbrt(0.5) - 16 = 76.069.
    struct Case { xyzColor in; LabColor out; double tolerance; } cases[] = {
        {{96.42, 100, 82.49}, {100, 0, 0}, 1e-9},
        {{0, 0, 0}, {0, 0, 0}, 1e-12},
        {{50, 50, 50}, {76.069, 4.852, -10.519}, 5e-4},
    };
    for (const auto& c : cases) {
        const LabColor lab = XYZ2Lab(c.in);
        EXPECT_NEAR(lab.L, c.out.L, c.tolerance);
        EXPECT_NEAR(lab.a, c.out.a, c.tolerance);
        EXPECT_NEAR(lab.b, c.out.b, c.tolerance);
    }
}

TEST(ColourMaths, ColourTemperature)
{
    const xyzColor d65 = Kelvin2XYZ(6500);
    EXPECT_NEAR(d65.X, 0.950166, 5e-7);
    EXPECT_EQ(d65.Y, 1.0);
    EXPECT_NEAR(d65.Z, 1.087654, 5e-7);
    // The way back is an approximation, so 6500 K returns as 6496 and not as the starting value.
    EXPECT_EQ(XYZ2Kelvin(&d65), 6496);

    // 7000 K takes the second set of constants.
    const double T = 7000;
    const double x = -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 0.24748e3 / T + 0.23704;
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    EXPECT_DOUBLE_EQ(Kelvin2XYZ(7000).X, x / y);

    // 65 and 50 have chromaticities of their own; 60 and 0 fall back to 0.333, 0.333. The result
    // carries x, y and 1 - x - y, unlike Kelvin2XYZ, whose Y is 1.
    struct Case { short d; double x, y; } illuminants[] = {
        {65, 0.3127, 0.329}, {50, 0.3457, 0.3585}, {60, 0.333, 0.333}, {0, 0.333, 0.333}};
    for (const auto& c : illuminants) {
        const xyzColor w = DValueToXYZ(c.d);
        EXPECT_EQ(w.X, c.x);
        EXPECT_EQ(w.Y, c.y);
        EXPECT_DOUBLE_EQ(w.Z, 1.0 - c.x - c.y);
    }
}

TEST(ColourMaths, LuminanceAndDifferences)
{
    EXPECT_DOUBLE_EQ(XYZ2FootLamberts({0, 100, 0}), 29.19695774711896);

    // CIE76 quantises each component to 1/1000 first: 0.31249 -> 0.312, 0.3125 -> 0.313.
    EXPECT_EQ(CalculateDeltaE({0.31249, 0.329, 50}, {0.312, 0.329, 50}), 0.0);
    EXPECT_EQ(CalculateDeltaE({0.3125, 0.329, 50}, {0.313, 0.329, 50}), 0.0);
    EXPECT_GT(CalculateDeltaE({0.3125, 0.329, 50}, {0.312, 0.329, 50}), 0.0);

    // The chromaticities are equal, so the difference comes from luminance alone.
    EXPECT_GT(CalculateDeltaE2000({0.3127, 0.329, 50}, {0.3127, 0.329, 40}), 0.0);
    EXPECT_EQ(CalculateDeltaE2000({0.3127, 0.329, 50}, {0.3127, 0.329, 50}), 0.0);
}

TEST(ColourMaths, LuvThresholdDiffersBetweenXYZAndxyYForms)
{
    // Exactly at the threshold the XYZ form already takes the cube root (about 7.99959) while the
    // xyY form still takes the straight line (about 7.99962). The gap is tiny but far above the
    // comparison's tolerance.
    const double t = 0.008856;
    const LuvColor fromXYZ = XYZ2Luv({t * 96.42, t * 100, t * 82.49});
    EXPECT_DOUBLE_EQ(fromXYZ.L, 116.0 * std::cbrt(t) - 16.0);
    const LuvColor fromxyY = xyY2Luv({0.3457, 0.3585, t * 100});
    EXPECT_DOUBLE_EQ(fromxyY.L, 903.3 * t);
}

TEST(ColourMaths, HLS2RGB)
{
    rgbColor out{9, 9, 9};
    hlsColor red{0, 0.5, 1};
    HLS2RGB(&red, &out);
    EXPECT_DOUBLE_EQ(out.R, 1);
    EXPECT_DOUBLE_EQ(out.G, 0);
    EXPECT_DOUBLE_EQ(out.B, 0);

    // A hue of -1 with zero saturation means grey, and the channels take the lightness.
    hlsColor grey{-1, 0.3, 0};
    HLS2RGB(&grey, &out);
    EXPECT_EQ(out.R, 0.3);
    EXPECT_EQ(out.B, 0.3);

    out = {9, 9, 9};
    // Zero saturation with a real hue is a contradiction: nothing is written and the 9s remain.
    hlsColor hueless{120, 0.3, 0};
    HLS2RGB(&hueless, &out);
    EXPECT_EQ(out.R, 9);
}

TEST(ColourMaths, RGBTransformsArePluginWide)
{
    // The pair is the plugin's: it is given back as found, for the next test (or
    // the next run of this one) to find it uninitialised.
    struct KeepPair {
        // Copied when the object is made and restored by its destructor, so the pair is put back
        // however the test is left.
        MAT3 toXYZ = matRGB2XYZ, toRGB = matXYZ2RGB;
        ~KeepPair()
        {
            matRGB2XYZ = toXYZ;
            matXYZ2RGB = toRGB;
        }
    } keep;
    EXPECT_EQ(XYZ2RGB({0.5, 0.5, 0.5}).R, 0.0);   // nothing initialised yet

    // sRGB primaries and D65 white: RGB (1, 1, 1) gives the white at Y = 1.
    const xyzColor r{0.64 / 0.33, 1, 0.03 / 0.33}, g{0.3 / 0.6, 1, 0.1 / 0.6}, b{0.15 / 0.06, 1, 0.79 / 0.06};
    const xyzColor w{0.3127 / 0.329, 1, 0.3583 / 0.329};
    EXPECT_EQ(InitializeRGBXYZTransforms(&r, &g, &b, &w), 0);
    const xyzColor white = RGB2XYZ({1, 1, 1});
    EXPECT_NEAR(white.Y, 1.0, 1e-12);
    EXPECT_NEAR(white.X, w.X, 1e-12);
    // Row 1 yields Y, so its first entry is the share of red in the luminance.
    EXPECT_NEAR(matRGB2XYZ.v[1].n[0], 0.2126, 1e-3);   // the familiar sRGB luminance weights
    const rgbColor back = XYZ2RGB(white);
    EXPECT_NEAR(back.R, 1.0, 1e-12);
    EXPECT_NEAR(back.B, 1.0, 1e-12);

    // Degenerate primaries leave the pair as it was.
    const MAT3 before = matRGB2XYZ;
    // Passing red twice makes the primaries singular. The call still returns 0, so only the
    // unchanged matrix shows that the input was rejected.
    EXPECT_EQ(InitializeRGBXYZTransforms(&r, &r, &b, &w), 0);
    EXPECT_EQ(matRGB2XYZ.v[1].n[0], before.v[1].n[0]);
}

TEST(ColourMaths, FixedPoint)
{
    // One unit is 65536 steps. 1e9 would need far more than 32 bits and is held at the largest
    // value.
    EXPECT_EQ(X2Fix(1.0), 65536);
    EXPECT_EQ(X2Fix(-0.5), -32768);
    EXPECT_EQ(X2Fix(1e9), INT32_MAX);
    const xyzColor back = FixedXYZ2X(X2FixedXYZ({0.25, 100.5, -2}));
    // The round trip is exact because these inputs are whole multiples of 1/65536; 0.25, for
    // instance, is 16384 steps.
    EXPECT_EQ(back.X, 0.25);
    EXPECT_EQ(back.Y, 100.5);
    EXPECT_EQ(back.Z, -2);
}

TEST(ColourMaths, BradfordAdaptationMapsWhiteToWhite)
{
    MAT3 m;
    const xyzColor d65{0.95047, 1.0, 1.08883}, d50{0.9642, 1.0, 0.8249};
    // Passing no cone matrix selects the Bradford one.
    ASSERT_TRUE(cmsAdaptationMatrix(&m, nullptr, d65, d50));
    VEC3 in, out;
    _cmsVEC3init(&in, d65.X, d65.Y, d65.Z);
    _cmsMAT3eval(&out, &m, &in);
    EXPECT_NEAR(out.n[0], d50.X, 1e-9);
    EXPECT_NEAR(out.n[2], d50.Z, 1e-9);
    EXPECT_NEAR(m.v[0].n[0], 1.0478, 1e-3);   // the well-known D65 -> D50 Bradford matrix
}
