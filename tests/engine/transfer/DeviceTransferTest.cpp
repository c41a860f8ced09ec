/*
 * Checks the conversions between XYZ and device values, the hue models, the display luminance
 * function and the table interpolators. Most tests send a white, a primary or a grey through a
 * routine, or go there and back, since those answers are known without the routine's own
 * constants. Scales differ between routines (0 to 1, 0 to 100, 8 bits and 16 bits), so each check
 * depends on the scale of the call before it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/transfer/DeviceTransfer.h"

namespace {

TEST(TrelmoDeviceTransfer, FixedMatrixRoundTrip)
{
    float r, g, b, X, Y, Z;
    XYZ2RGB(40, 50, 30, &r, &g, &b);
    RGB2XYZ(r, g, b, &X, &Y, &Z);
    EXPECT_NEAR(X, 40.0f, 0.02f);
    EXPECT_NEAR(Y, 50.0f, 0.02f);
    EXPECT_NEAR(Z, 30.0f, 0.02f);
}

TEST(TrelmoDeviceTransfer, SixteenBitEncodings)
{
    unsigned short R, G, B, R0, G0, B0;
    // A negative X is clipped, so it must give the same red code as black does.
    XYZ2RGB16(-5, 0, 0, &R, &G, &B, false);
    XYZ2RGB16(0, 0, 0, &R0, &G0, &B0, false);
    EXPECT_EQ(R, R0);
    XYZ2RGB16(500, 500, 500, &R, &G, &B, false);
    EXPECT_EQ(R, 65535);
    EXPECT_EQ(G, 65535);
    EXPECT_EQ(B, 65535);
    float fr, fg, fb;
    // The D50 white must reach full scale in each channel; 70 codes of 65535 is about 0.1 percent.
    XYZ2RGB16Gamma(96.422f, 100, 82.521f, &fr, &fg, &fb, 2.2f, true);
    EXPECT_NEAR(fr, 65535.0f, 70.0f);
    EXPECT_NEAR(fg, 65535.0f, 70.0f);
    EXPECT_NEAR(fb, 65535.0f, 70.0f);
    // This variant takes the D65 white as its full scale, so it is fed that white instead.
    XYZ2RGB16GammaD65(95.047f, 100, 108.883f, &fr, &fg, &fb, 2.2f, true);
    EXPECT_NEAR(fg, 65535.0f, 70.0f);
    XYZ2RGB16MonGamma(96.422f, 100, 82.521f, &fr, &fg, &fb, 1.0f, true);
    EXPECT_NEAR(fr, 65535.0f, 70.0f);
    float X, Y, Z;
    RGB162XYZGamma(65535, 65535, 65535, &X, &Y, &Z, 2.2f, true);
    EXPECT_NEAR(X, 96.422f, 0.1f);
    EXPECT_NEAR(Y, 100.0f, 0.1f);
    RGB162XYZ(65535, 65535, 65535, &X, &Y, &Z, true);
    // X is 100 here and not 96.422: this routine scales each axis to 100 for white.
    EXPECT_NEAR(X, 100.0f, 1e-3f);
    RGB82XYZ(255, 255, 255, &X, &Y, &Z);
    EXPECT_NEAR(X, 96.422f, 0.05f);
    EXPECT_NEAR(Y, 100.0f, 0.05f);
}

TEST(TrelmoDeviceTransfer, DeviceModelKeepsTheTableIndexInside)
{
    static unsigned short lut[65536];
    // An identity table leaves the matrix as the only thing that changes the values.
    for (int i = 0; i < 65536; ++i)
        lut[i] = static_cast<unsigned short>(i);
    float matrix[12] = {0.4f, 0.35f, 0.2f, 0.2f, 0.7f, 0.1f, 0.02f, 0.1f, 0.95f, 0, 0, 0};
    float X, Y, Z;
    RGB2XYZ(65535, 65535, 65535, &X, &Y, &Z, lut, lut, lut, matrix);
    // The second row sums to 0.2 + 0.7 + 0.1 = 1, so full drive gives Y = 100.
    EXPECT_NEAR(Y, 100.0f, 1e-3f);
    RGB2XYZ(1e9f, -1e9f, 70000, &X, &Y, &Z, lut, lut, lut, matrix);   // clamped to the table
    // The inputs clamp to 65535, 0 and 65535, which drops the green term: 0.4 + 0.2 gives X = 60.
    EXPECT_NEAR(X, (0.4f + 0.2f) * 100.0f, 1e-3f);
}

TEST(TrelmoDeviceTransfer, OpponentModelRoundTrip)
{
    for (auto rgb : {std::array<float, 3>{30000, 20000, 10000}, std::array<float, 3>{1000, 60000, 30000}}) {
        float A, T, D, S, C, H, R, G, B;
        RGB162ATD(rgb[0], rgb[1], rgb[2], &A, &T, &D, &S, &C, &H);
        // The way back takes A, C, H and S in that order; T and D are not needed.
        ATD2RGB16(A, C, H, S, &R, &G, &B);
        EXPECT_NEAR(R, rgb[0], 2.0f);
        EXPECT_NEAR(G, rgb[1], 2.0f);
        EXPECT_NEAR(B, rgb[2], 2.0f);
    }
}

TEST(TrelmoDeviceTransfer, HsvAndHls)
{
    RGBCol black{0, 0, 0};
    HSVCol hsv;
    RGBtoHSV(&black, &hsv);
    // Black has no hue and is marked with -1, while a grey gets hue 0.
    EXPECT_EQ(hsv.h, -1.0f);
    EXPECT_EQ(hsv.s, 0.0f);
    RGBCol grey{0.5f, 0.5f, 0.5f};
    RGBtoHSV(&grey, &hsv);
    EXPECT_EQ(hsv.h, 0.0f);   // no division by zero for a grey
    // With saturation 0 the hue of 123 must have no effect, and each channel equals the value.
    HSVCol s0{123, 0, 0.3f};
    RGBCol out;
    HSVtoRGB(&s0, &out);
    EXPECT_EQ(out.r, 0.3f);
    EXPECT_EQ(out.b, 0.3f);
    // 300 degrees lies midway between blue at 240 and red at 360, so both are full and green is 0.
    HSVCol magenta{300, 1, 1};
    HSVtoRGB(&magenta, &out);
    EXPECT_EQ(out.r, 1.0f);
    EXPECT_EQ(out.g, 0.0f);
    EXPECT_EQ(out.b, 1.0f);

    XYZCol white{96.422f, 100, 82.521f}, back;
    XYZtoHSV(&white, &hsv, false);
    HSVtoXYZ(&hsv, &back, false);
    EXPECT_NEAR(back.Y, 100.0f, 0.2f);

    char h, l, s;
    rgb_to_hls(255, 0, 0, &h, &l, &s);
    // The results come back as plain char, which may be signed; without the cast 255 could read as
    // -1.
    EXPECT_EQ(static_cast<unsigned char>(h), 0);
    EXPECT_EQ(static_cast<unsigned char>(l), 127);
    EXPECT_EQ(static_cast<unsigned char>(s), 255);
    rgb_to_hls(0, 0, 255, &h, &l, &s);
    // A hue circle of 255 steps puts blue at 240 / 360 * 255 = 170.
    EXPECT_EQ(static_cast<unsigned char>(h), 170);
    char r, g, b;
    hls_to_rgb(0, 127, 255, &r, &g, &b);
    // Lightness 127 is just under half of 255, so red comes back as about 254 and not 255.
    EXPECT_NEAR(static_cast<unsigned char>(r), 254, 1);
    EXPECT_EQ(static_cast<unsigned char>(g), 0);
    const unsigned short rgb16[3] = {65535, 0, 0};
    unsigned short hsl[3];
    RGB2HSLa(rgb16, hsl);
    EXPECT_EQ(hsl[0], 0);
    // The order here is hue, saturation, lightness. Multiplying by 257 widens 8 bits to 16, so 255
    // becomes 65535.
    EXPECT_EQ(hsl[1], 255 * 257);
    EXPECT_EQ(hsl[2], 127 * 257);

    RGBCol red{255, 0, 0};
    float H, L, S;
    RGB2HLS(&red, &H, &L, &S);
    EXPECT_NEAR(L, 50.0f, 1e-4f);
    RGBCol back8;
    HLS2RGB(0, 50, 100, &back8);
    // The way back gives channels from 0 to 100, although RGB2HLS took them from 0 to 255.
    EXPECT_NEAR(back8.r, 100.0f, 0.01f);
}

TEST(TrelmoDeviceTransfer, SevenPrimaries)
{
    RGBCol red{255, 0, 0}, grey{128, 128, 128};
    RYGCBMKCol p;
    RGB2RYGCBMK(&red, &p);
    EXPECT_EQ(p.r, 255.0f);
    EXPECT_EQ(p.y + p.g + p.c + p.b + p.m + p.k, 0.0f);
    MCCol m;
    RGB2RYGCBMK(&grey, &m);
    // The grey part goes to black alone: 255 - 128 = 127.
    EXPECT_EQ(m.k, 127.0f);
    EXPECT_EQ(m.r, 0.0f);
}

TEST(TrelmoDeviceTransfer, DicomGrayscaleStandardDisplayFunction)
{
    EXPECT_NEAR(Luminance2JND(0.05), 1.03, 0.01);
    EXPECT_NEAR(Luminance2JND(4000), 1023.16, 0.01);
    // Zero luminance has no logarithm, so it is answered with index 0.
    EXPECT_EQ(Luminance2JND(0), 0.0);
    EXPECT_NEAR(JND2Luminance2(1), 0.0500, 0.0005);
    EXPECT_NEAR(JND2Luminance2(1023), 3993.0, 1.0);
    EXPECT_DOUBLE_EQ(JND2Luminance(1), 0.05);
    // Indexes below the scale give a fixed floor of 0.01.
    EXPECT_DOUBLE_EQ(JND2Luminance(-3), 0.01);
    // Drive 0 gives the darkest luminance and drive 1 the brightest; the brightest is passed
    // first.
    EXPECT_NEAR(Device2LumJND(0, 200, 0.5), 0.5, 0.011);
    EXPECT_NEAR(Device2LumJND(1, 200, 0.5), 200.0, 0.011);
    // Above the polynomial's peak the search stops there instead of running forever.
    const double top = JND2Luminance(5000);
    EXPECT_GT(top, 4000.0);
    EXPECT_LT(top, 100000.0);
}

TEST(TrelmoDeviceTransfer, Interpolators)
{
    FLOAT_LUT lut{};
    lut.count = 3;
    lut.pairs[0] = {0, 10};
    lut.pairs[1] = {1, 20};
    lut.pairs[2] = {2, 40};
    EXPECT_EQ(Interpolate_1D_Float(-1, &lut), 10.0f);
    EXPECT_EQ(Interpolate_1D_Float(5, &lut), 40.0f);
    // Halfway between the pairs (1, 20) and (2, 40); outside the table the nearest end value
    // holds.
    EXPECT_EQ(Interpolate_1D_Float(1.5f, &lut), 30.0f);
    short values[3] = {0, 100, 200};
    // Here the position is the index itself: 100 + 0.25 * (200 - 100) = 125.
    EXPECT_EQ(Interpolate_1D_LUT(1.25f, values, 3), 125.0f);
    EXPECT_EQ(Interpolate_1D_LUT(7.0f, values, 3), 200.0f);
    EXPECT_EQ(Interpolate_1D_LUT(-2.0f, values, 3), 0.0f);
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    RGBCol out;
    CC_XYZ2RGB(XYZCol{50, 100, 25}, &out, m);
    // With an identity matrix only the scaling from 0 to 100 down to 0 to 1 is left.
    EXPECT_EQ(out.r, 0.5f);
    EXPECT_EQ(out.g, 1.0f);
    EXPECT_EQ(out.b, 0.25f);
    EXPECT_DOUBLE_EQ(sRGB_Gamma_inverse(sRGB_Gamma_forward(0.5)), 0.5);
}

}  // namespace
