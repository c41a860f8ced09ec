/*
 * Checks a colour appearance model in both directions, from XYZ to lightness, chroma and hue and
 * back, and then a second class that gives CAM02-UCS coordinates. The model is an object that
 * takes its viewing conditions through setters before it converts, so a later setter can replace
 * what an earlier one derived. The UCS class instead takes the white with each call and reports
 * bad input through its return value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/appearance/tsk_CIECAM02.h"

namespace {

// Fixes every viewing condition set here except the adapting luminance. The model comes back by
// value, so a test may change its own copy.
tsk_CIECAM02 underD65(double La)
{
    tsk_CIECAM02 cam;
    cam.setWhite(95.05, 100.0, 108.88);
    cam.setAdaptingLuminance(La);
    cam.setRelativeLuminanceBackground(20);
    cam.setRelativeLuminanceSurround(tsk_CIECAM02::average);
    return cam;
}

TEST(TrelmoCIECAM02, PublishedExampleUnderD65)
{
    const tsk_CIECAM02 cam = underD65(318.31);
    float J, C, h;
    cam.xyz2jch(19.01f, 20.00f, 21.78f, J, C, h);
    EXPECT_NEAR(J, 41.7311, 2e-3);
    EXPECT_NEAR(C, 0.1047, 2e-3);
    EXPECT_NEAR(h, 219.048, 0.05);
}

TEST(TrelmoCIECAM02, GreyAndWhiteUnderD65)
{
    tsk_CIECAM02 cam = underD65(100);
    float J, C, h;
    cam.xyz2jch(95.05f, 100.0f, 108.88f, J, C, h);
    EXPECT_NEAR(J, 100.0f, 1e-4f);
    // A grey at the background's Y = 20, the illuminant fully discounted: no chroma, and
    // the lightness that CAM02-UCS's J' = 54.75 stands for (J' = 1.7 J / (1 + 0.007 J)).
    cam.setDiscountingIlluminant(1.0);
    cam.xyz2jch(19.01f, 20.0f, 21.776f, J, C, h);
    // Solving the J' formula for J gives 54.75 / 1.31675, about 41.58.
    EXPECT_NEAR(J, 54.75 / (1.7 - 0.007 * 54.75), 0.05);
    EXPECT_LT(C, 0.01f);
    float X, Y, Z;
    // Lightness 0 must give black even with chroma 30 and hue 120 passed in.
    cam.jch2xyz(0, 30, 120, X, Y, Z);
    EXPECT_LT(std::fabs(X), 1e-6f);
    EXPECT_LT(std::fabs(Y), 1e-6f);
    EXPECT_LT(std::fabs(Z), 1e-6f);
}

TEST(TrelmoCIECAM02, RoundTrip)
{
    const tsk_CIECAM02 cam = underD65(64);
    const float colours[][3] = {{19.01f, 20.0f, 21.78f}, {40, 30, 10}, {10, 20, 40}, {57, 43, 31}, {5, 5, 5}};
    for (const auto& c : colours) {
        float J, C, h, X, Y, Z;
        cam.xyz2jch(c[0], c[1], c[2], J, C, h);
        cam.jch2xyz(J, C, h, X, Y, Z);
        EXPECT_NEAR(X, c[0], c[0] * 2e-5f + 1e-4f);
        EXPECT_NEAR(Y, c[1], c[1] * 2e-5f + 1e-4f);
        EXPECT_NEAR(Z, c[2], c[2] * 2e-5f + 1e-4f);
    }
}

TEST(TrelmoCIECAM02, SurroundAndAdaptation)
{
    tsk_CIECAM02 cam;
    // 1.5 lies midway between CIECAM02's dim and average surrounds, so each factor is a mean: c is
    // (0.59 + 0.69) / 2 = 0.64, Nc and F are (0.9 + 1.0) / 2 = 0.95. A ratio of 3.0 is held at the
    // average surround's 0.69.
    cam.setRelativeLuminanceSurround(1.5);
    EXPECT_NEAR(cam.surroundFactorC(), 0.64, 1e-12);
    EXPECT_NEAR(cam.surroundFactorNc(), 0.95, 1e-12);
    EXPECT_NEAR(cam.surroundFactorF(), 0.95, 1e-12);
    cam.setRelativeLuminanceSurround(3.0);
    EXPECT_NEAR(cam.surroundFactorC(), 0.69, 1e-12);
    cam.setDiscountingIlluminant(1.0);
    EXPECT_EQ(cam.degreeOfAdaptation(), 1.0);
    // Setting the luminance replaces the 1.0 set just before with F (1 - exp(-(La + 42) / 92) /
    // 3.6), so a fixed degree of adaptation has to be set after the luminance.
    cam.setAdaptingLuminance(100);
    EXPECT_NEAR(cam.degreeOfAdaptation(), 1.0 - std::exp(-142.0 / 92.0) / 3.6, 1e-12);
    EXPECT_NEAR(cam.degreeOfAdaptation(), 0.9407, 1e-4);
}

TEST(TrelmoCAM02UCS, GreyAndWhiteUnderD65)
{
    const tsk_CIECAM02_alt ucs;
    const double white[3] = {95.047, 100, 108.883};
    double out[3];
    ASSERT_TRUE(ucs.XYZ2JabUCS(white, white, out));
    EXPECT_NEAR(out[0], 100.0, 1e-9);
    EXPECT_LT(std::fabs(out[1]), 0.01);
    EXPECT_LT(std::fabs(out[2]), 0.01);
    const double grey[3] = {19.0094, 20, 21.7766};
    ASSERT_TRUE(ucs.XYZ2JabUCS(grey, white, out));
    EXPECT_NEAR(out[0], 54.75, 0.01);
    EXPECT_LT(std::fabs(out[1]), 0.01);
    EXPECT_LT(std::fabs(out[2]), 0.01);
    // Only the ratio to the white matters.
    const double scaledGrey[3] = {grey[0] / 100, grey[1] / 100, grey[2] / 100};
    const double scaledWhite[3] = {white[0] / 100, white[1] / 100, white[2] / 100};
    double scaled[3];
    ucs.XYZ2JabUCS(scaledGrey, scaledWhite, scaled);
    EXPECT_NEAR(scaled[0], out[0], 1e-9);

    EXPECT_FALSE(ucs.XYZ2JabUCS(nullptr, white, out));
    EXPECT_EQ(tsk_CIECAM02_alt::deltaE(out, out), 0.0);
    EXPECT_EQ(tsk_CIECAM02_alt::deltaE(out, nullptr), -1.0);
    double J, a, b;
    ucs.XYZ2JabUCS(40, 30, 10, 95.047, 100, 108.883, &J, &a, &b);
    EXPECT_GT(a, 0.0);   // a warm colour lies on the red-yellow side
    EXPECT_GT(b, 0.0);
}

}  // namespace
