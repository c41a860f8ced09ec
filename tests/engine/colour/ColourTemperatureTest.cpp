/*
 * Checks the conversions between colour temperature and chromaticity in both directions. Known
 * lights and table rows fix the absolute values, and round trips then show that forward and
 * inverse functions agree. Colours and temperatures outside a function's range are tested too,
 * since some functions refuse them and others return a limit.
 */
#include <gtest/gtest.h>

#include "engine/colour/ColourTemperature.h"

namespace {

TEST(TrelmoColourTemperature, McCamy)
{
    float K;
    xy2K(0.3127f, 0.3290f, &K);
    EXPECT_NEAR(K, 6505.0f, 2.0f);
    double Kd;
    xy2KD(0.3127, 0.3290, &Kd);
    EXPECT_NEAR(Kd, K, 0.05);
    float Kb;
    xy2Kbb(0.3127f, 0.3290f, &Kb);
    // Exact equality: both functions must give the same float for this white.
    EXPECT_EQ(Kb, K);
}

TEST(TrelmoColourTemperature, RobertsonAgainstKnownLights)
{
    struct Case {
        double xyz[3];
        double K, tolerance;
    } cases[] = {
        {{95.047, 100.0, 108.883}, 6504.0, 2.0},    // D65
        {{96.422, 100.0, 82.521}, 5003.0, 2.0},     // D50
        {{109.850, 100.0, 35.585}, 2856.0, 2.0},    // A
        {{98.074, 100.0, 118.232}, 6774.0, 3.0},    // C
    };
    for (const auto& c : cases) {
        double K = 0.0;
        ASSERT_EQ(XYZtoCorColorTemp(c.xyz, &K), 0);
        EXPECT_NEAR(K, c.K, c.tolerance);
    }
    // A value no light here would give, so a refused call that wrote to K would be noticed.
    double K = 123.0;
    const double black[3] = {0, 0, 0};
    EXPECT_EQ(XYZtoCorColorTemp(black, &K), -1);
    EXPECT_EQ(K, 123.0);
    const double red[3] = {28.35, 10.7, 0.0};   // redder than the last line (1667 K)
    EXPECT_EQ(XYZtoCorColorTemp(red, &K), -1);
}

TEST(TrelmoColourTemperature, WhitePointTable)
{
    float x, y;
    K2xy(1500, &x, &y);
    EXPECT_EQ(x, 0.5267f);
    EXPECT_EQ(y, 0.4133f);
    // 1500 and 2000 give the same x: below the table its first row is used, with no extrapolation.
    K2xy(2000, &x, &y);
    EXPECT_EQ(x, 0.5267f);
    K2xy(6250, &x, &y);
    // Halfway between two rows the result is their average, so the table is interpolated linearly
    // in K.
    EXPECT_NEAR(x, (0.3217f + 0.3128f) / 2, 1e-6f);
    EXPECT_NEAR(y, (0.3378f + 0.3292f) / 2, 1e-6f);
    K2xy(20000, &x, &y);   // beyond the table: its last row
    EXPECT_EQ(x, 0.2697f);
    EXPECT_EQ(y, 0.2808f);
}

TEST(TrelmoColourTemperature, DaylightLocus)
{
    // -1 cannot be a chromaticity, so it shows that a refused temperature leaves the output alone.
    double x = -1, y = -1;
    EXPECT_FALSE(DK2xy(2999, &x, &y));
    EXPECT_EQ(x, -1);
    EXPECT_FALSE(DK2xy(25001, &x, &y));
    ASSERT_TRUE(DK2xy(6504, &x, &y));
    EXPECT_NEAR(x, 0.3127, 2e-4);
    EXPECT_NEAR(y, 0.3291, 2e-4);
    ASSERT_TRUE(DK2xy(7000, &x, &y));
    // At 7000 K the daylight formula changes polynomial; this holds the boundary to the lower one,
    // which gives about 0.30536.
    EXPECT_NEAR(x, -4.607e9 / 343e9 + 2.9678e6 / 49e6 + 99.11 / 7000 + 0.244063, 1e-12);
}

TEST(TrelmoColourTemperature, TemperatureAndTintRoundTrip)
{
    for (double K : {2856.0, 5000.0, 6504.0, 9300.0}) {
        for (double tint : {0.0, 10.0, -10.0}) {
            xyYCol c;
            PlanckStrahlungsXYZTripelRobertson(K, tint, &c);
            EXPECT_EQ(c.Y, 100.0f);
            // Turns xyY into XYZ at Y = 100: X is x / y · 100, and Z uses z = 1 - x - y.
            XYZCol xyz{c.x / c.y * 100.0f, 100.0f, (1.0f - c.x - c.y) / c.y * 100.0f};
            double K2 = 0, tint2 = 0;
            PlanckStrahlungsTemperaturRobertson(K2, tint2, &xyz);
            // The tolerance grows with temperature: 1 K at 5000 K.
            EXPECT_NEAR(K2, K, K * 2e-4) << K << " " << tint;
            EXPECT_NEAR(tint2, tint, 0.05) << K << " " << tint;
        }
    }
}

TEST(TrelmoColourTemperature, BeyondTheFirstLineIs100000K)
{
    XYZCol blue{20, 20, 200};
    double K = 0, tint = 0;
    PlanckStrahlungsTemperaturRobertson(K, tint, &blue);
    EXPECT_DOUBLE_EQ(K, 100000.0);
}

TEST(TrelmoColourTemperature, SetFunctionsAgree)
{
    float K = 6500, x, y, u, v, X, Y, Z, t;
    K2xyuvXYZt(K, x, y, u, v, X, Y, Z, t);
    EXPECT_EQ(x, 0.3128f);
    EXPECT_EQ(Y, 100.0f);
    EXPECT_NEAR(X, 0.3128f / 0.3292f * 100.0f, 1e-3f);
    // 1500 is 15 · Y with Y = 100.
    EXPECT_NEAR(u, 4 * X / (X + 1500 + 3 * Z), 1e-6f);

    float K2, u2 = u, v2 = v, x2, y2, X2, Y2, Z2, t2;
    uv2KxyXYZt(u2, v2, K2, x2, y2, X2, Y2, Z2, t2);
    EXPECT_NEAR(x2, x, 1e-5f);
    EXPECT_NEAR(y2, y, 1e-5f);
    EXPECT_NEAR(t2, t, 1e-2f);

    float K3, x3 = x, y3 = y, u3, v3, X3, Y3, Z3, t3;
    xy2KuvXYZt(x3, y3, K3, u3, v3, X3, Y3, Z3, t3);
    // The way through xy must find the same temperature as the way through uv.
    EXPECT_NEAR(K3, K2, 0.01f);
    EXPECT_NEAR(u3, u, 1e-6f);

    // With zero tint the point lies on the Planckian curve itself, not on the daylight locus.
    float K4 = 5000, t4 = 0, x4, y4, u4, v4, X4, Y4, Z4;
    Kt2xyuvXYZ(K4, t4, x4, y4, u4, v4, X4, Y4, Z4);
    EXPECT_NEAR(x4, 0.3451f, 5e-4f);   // the Planckian point at 5000 K
}

}  // namespace
