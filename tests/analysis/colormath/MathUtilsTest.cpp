#include "analysis/colormath/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

XYZColor AtChromaticity(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

// The XYZ of a CIE 1960 (u, v) chromaticity.
XYZColor AtUV(double u, double v)
{
    const double d = 2.0 * u - 8.0 * v + 4.0;
    return AtChromaticity(3.0 * u / d, 2.0 * v / d);
}

TEST(TarselMathUtilsTest, ColorTemperatureOfIlluminants)
{
    struct Case {
        const char* name;
        XYZColor color;
        std::int64_t kelvin;
    } const cases[] = {
        {"D65, truncated not rounded", {0.95047, 1.0, 1.08883}, 6502},
        {"A", {1.09850, 1.0, 0.35585}, 2855},
        {"D50", {0.96422, 1.0, 0.82521}, 5001},
        {"equal energy", {1, 1, 1}, 5454},
        {"black", {0, 0, 0}, 0},
        {"deep red beyond 600 mired", AtChromaticity(0.6, 0.35), 0},
        {"bluer than the first lines", AtChromaticity(0.238, 0.238), 0},
    };
    const MathUtils math;
    for (const Case& c : cases)
        EXPECT_EQ(math.ColorTemperature(c.color), c.kelvin) << c.name;
}

TEST(TarselMathUtilsTest, ColorTemperatureNearTheFirstLine)
{
    const MathUtils math;
    const std::int64_t veryBlue = math.ColorTemperature(AtChromaticity(0.24, 0.24));
    EXPECT_GT(veryBlue, 90000);
    EXPECT_LT(veryBlue, 100000);

    // Just on the blue side of the 10-mired line: the bracket is its first two
    // rows and the interpolation lands at p ~ 0.9999 toward the first row's
    // reciprocal of -1000, i.e. about -10 K. That is no temperature.
    const XYZColor nearFirstLine = AtUV(0.18066, 0.26589 - 2.5e-7);
    EXPECT_EQ(math.ColorTemperature(nearFirstLine), 0);
}

TEST(TarselMathUtilsTest, Chromaticity)
{
    const MathUtils math;
    const Types::xyColor d65 = math.XYZToxy({0.95047, 1.0, 1.08883});
    EXPECT_NEAR(d65.x, 0.31273, 5e-6);
    EXPECT_NEAR(d65.y, 0.32902, 5e-6);
    const Types::xyColor black = math.XYZToxy({0, 0, 0});
    EXPECT_TRUE(std::isnan(black.x));
    EXPECT_TRUE(std::isnan(black.y));
}

TEST(TarselMathUtilsTest, GammaFitUsesTheEightBitLevels)
{
    std::vector<double> readings;
    for (int j = 0; j <= 8; ++j)
        readings.push_back(std::pow(j / 8.0, 2.2));
    const MathUtils math;
    EXPECT_NEAR(math.CalcGamma(readings), 2.17688, 5e-6);

    std::vector<double> shiftedAndScaled;
    for (double r : readings)
        shiftedAndScaled.push_back(r * 180.0 + 0.35);
    EXPECT_NEAR(math.CalcGamma(shiftedAndScaled), 2.17688, 5e-6);

    EXPECT_TRUE(std::isnan(math.CalcGamma({0.5, 0.5, 0.5})));
    EXPECT_TRUE(std::isnan(math.CalcGamma({0.5})));
    EXPECT_THROW(math.CalcGamma({}), std::out_of_range);
}

TEST(TarselMathUtilsTest, SwatchColourOfChromaticity)
{
    struct Case {
        double x, y;
        std::int64_t rgb;
    } const cases[] = {
        {0.3127, 0.3290, 0xFEFEFF},
        {0.4, 0.4, 0xFFB049},
        {0.1, 0.8, 0xFFFFFF},  // outside the sRGB triangle
        {0.64, 0.33, 0xFFFFFF}, // the red primary: blue computes to about -1.8e-10
    };
    const MathUtils math;
    for (const Case& c : cases)
        EXPECT_EQ(math.ColorFromxy(c.x, c.y), c.rgb) << c.x << ", " << c.y;
}

} // namespace
