#include "plugins/sensor/quelloe/vtcmtr/VtMath.h"
#include "plugins/sensor/quelloe/vtcmtr/XyzBarTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vtcmtr;

TEST(ProbexVtMath, Crc32CheckValue)
{
    const char* text = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), 0xCBF43926u);
}

TEST(ProbexVtMath, SymmetricInverse)
{
    // A symmetric positive definite matrix whose inverse is known.
    std::vector<double> a = {4, 2, 0, 2, 5, 3, 0, 3, 6};
    ASSERT_TRUE(SymmetricMatrixInvert(a, 3));
    const double det = 4 * (30 - 9) - 2 * (12 - 0);
    const std::vector<double> expected = {21 / det, -12 / det, 6 / det, -12 / det, 24 / det, -12 / det,
                                          6 / det,  -12 / det, 16 / det};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], expected[i], 1e-12) << i;

    std::vector<double> zero = {0, 0, 0, 0};
    EXPECT_FALSE(SymmetricMatrixInvert(zero, 2));
}

TEST(ProbexVtMath, RegressRecoversExactCoefficients)
{
    const int m = 41;
    std::vector<std::vector<double>> X(3, std::vector<double>(m));
    std::vector<double> y(m), w(m, 1.0);
    for (int k = 0; k < m; ++k) {
        X[0][k] = 1.0;
        X[1][k] = k;
        X[2][k] = k * k;
        y[k] = 2.0 - 0.5 * k + 0.25 * k * k;
    }
    std::vector<double> c;
    ASSERT_TRUE(Regress(y, X, w, c, 3, m));
    EXPECT_NEAR(c[0], 2.0, 1e-9);
    EXPECT_NEAR(c[1], -0.5, 1e-9);
    EXPECT_NEAR(c[2], 0.25, 1e-9);

    // Two identical regressors: singular, coefficients untouched.
    X[2] = X[1];
    std::vector<double> untouched = {9.0};
    EXPECT_FALSE(Regress(y, X, w, untouched, 3, m));
    EXPECT_EQ(untouched, std::vector<double>{9.0});
    EXPECT_FALSE(Regress(y, X, w, untouched, 41, m)); // p must be below m
}

TEST(ProbexVtMath, LuxFormula)
{
    // Gain bit set, 402 ms: channel scale 1; ratio 0.3 falls in the third segment.
    EXPECT_EQ(CalculateLux(1, 2, 1000, 300, 0), (1000 * 0x023f - 300 * 0x037b + 8192) >> 14);
    // Gain bit clear scales the channels by 16.
    EXPECT_EQ(CalculateLux(0, 2, 1000, 300, 0), (16000 * 0x023f - 4800 * 0x037b + 8192) >> 14);
    // More infrared than visible light: no lux, not a wrapped-around number.
    EXPECT_EQ(CalculateLux(1, 2, 100, 130, 0), 0);
    EXPECT_EQ(CalculateLux(1, 2, 0, 0, 0), 0);
}

TEST(ProbexVtMath, DecodeCountsMapsChannelsAndTimes)
{
    uint8_t frame[72] = {};
    auto put = [&](int group, int ch, uint32_t v) {
        uint8_t* p = frame + group * 24 + ch * 3;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    };
    for (int ch = 0; ch < 8; ++ch) {
        put(0, ch, 8000 + ch * 8); // A x 65 / 8
        put(1, ch, 80);            // B x 65 / 8 = 650
        put(2, ch, 100 + ch);
    }
    put(2, 2, 0); // source channel 2 saw no pulse: its time is the integration asked for
    const ChannelReadings v10 = DecodeCounts(frame, 10, 123456);
    const int map10[8] = {1, 1, 0, 5, 2, 7, 6, 4};
    for (int k = 0; k < 8; ++k) {
        const bool none = map10[k] == 2;
        EXPECT_EQ(v10.counts[k], none ? 0u : uint32_t(100 + map10[k])) << k;
        EXPECT_EQ(v10.times[k], none ? 123456u : (8000u + map10[k] * 8) * 65 / 8 - 650) << k;
    }
    const ChannelReadings v7 = DecodeCounts(frame, 7, 123456);
    EXPECT_EQ(v7.counts[3], 0u); // output 3 takes source 2
    EXPECT_EQ(v7.times[3], 123456u);
    EXPECT_EQ(v7.counts[4], 105u); // output 4 takes source 5
    const ChannelReadings v5 = DecodeCounts(frame, 5, 5000);
    EXPECT_EQ(v5.counts[1], 101u);
    EXPECT_EQ(v5.counts[5], 0u);
    EXPECT_EQ(v5.times[1], 5000u);
    EXPECT_EQ(v5.times[6], 0u);
}

TEST(ProbexVtMath, ColourMatchingTableToFourDecimals)
{
    EXPECT_EQ(xyz_bar_[0][0], 0.0014);
    EXPECT_EQ(xyz_bar_[0][1], 0.0042);
    EXPECT_EQ(xyz_bar_[0][2], 0.0143);
    EXPECT_EQ(xyz_bar_[1][17], 0.9950); // y-bar at 550 nm
}
