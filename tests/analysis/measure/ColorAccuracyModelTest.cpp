// The colour-accuracy test's display model and conversions.
#include "analysis/measure/CalibrationAccuracyThread.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Readings of a display with sRGB-like primaries, a D65 white of 120 cd/m2 and
// grey 192 at half the white's luminance.
std::array<XYZColor, 5> Readings(double greyRatio = 0.5)
{
    // The order is white, grey 192, red, green, blue, and SetDeviceSpace relies on it. The three
    // primaries add up to the white, for example 0.2126 + 0.7152 + 0.0722 = 1 in Y, so full drive
    // on all channels is exactly white.
    return {{{0.9505 * 120, 120, 1.089 * 120},
             {0.9505 * 120 * greyRatio, 120 * greyRatio, 1.089 * 120 * greyRatio},
             {0.4124 * 120, 0.2126 * 120, 0.0193 * 120},
             {0.3576 * 120, 0.7152 * 120, 0.1192 * 120},
             {0.1805 * 120, 0.0722 * 120, 0.9505 * 120}}};
}

} // namespace

TEST(MeasureAccuracyModel, WhiteAndNeutralReferences)
{
    CalibrationAccuracyThread test;
    test.SetDeviceSpace(Readings());
    // ln 0.5 / ln(192/255)
    EXPECT_NEAR(test.deviceGamma, 2.4427, 5e-5);
    EXPECT_DOUBLE_EQ(test.deviceWhiteY, 120.0);
    // Luminances are kept relative to the white, so the white itself is 1 and not 120.
    EXPECT_DOUBLE_EQ(test.deviceSpaceY[0], 1.0);
    EXPECT_EQ(test.ConvertLab2RGB({100, 0, 0}), measure::RGB(255, 255, 255));

    // A round gamma makes the next value easy to work out: L* 50 is ((50 + 16) / 116)^3 = 0.1842
    // of the white, and 0.1842^(1 / 2.2) * 255 = 118.2, which becomes 118.
    test.deviceGamma = 2.2;
    EXPECT_EQ(test.ConvertLab2RGB({50, 0, 0}), measure::RGB(118, 118, 118));

    const Types::LabColor white = test.ConvertXYZ2Lab({0.9505 * 120, 120, 1.089 * 120});
    EXPECT_NEAR(white.L, 100, 1e-9);
    EXPECT_NEAR(white.a, 0, 1e-9);
    EXPECT_NEAR(white.b, 0, 1e-9);
    EXPECT_NEAR(CalibrationAccuracyThread::CountDeltaE({100, 0, 0}, white), 0.0, 1e-9);

    // Half the white's luminance gives 116 * 0.5^(1/3) - 16 = 76.069. X and Z are halved as well,
    // so a and b stay 0.
    const Types::LabColor half = test.ConvertXYZ2Lab({0.9505 * 60, 60, 1.089 * 60});
    EXPECT_NEAR(half.L, 76.069, 5e-4);
    EXPECT_NEAR(half.a, 0, 1e-9);
    EXPECT_NEAR(half.b, 0, 1e-9);
}

TEST(MeasureAccuracyModel, ChannelsStayWithinTheColourTypesRange)
{
    CalibrationAccuracyThread test;
    test.SetDeviceSpace(Readings());
    // Lab can describe colours the display cannot show. L* 150 is (166 / 116)^3 = 2.9 times the
    // white and has to stop at 255. NaN needs its own rule, because it fails every ordered
    // comparison and has no defined conversion to an integer.
    const struct {
        Types::LabColor lab;
        int red, green, blue; // -1: anything
    } cases[] = {
        {{60, 90, 0}, -1, 0, -1},          // far outside in green: clamped at 0
        {{100, 0, -120}, -1, -1, 255},     // brighter than the display: clamped at 255
        {{150, 0, 0}, 255, 255, 255},
        {{std::nan(""), 0, 0}, 0, 0, 0},   // not a number reads as 0
    };
    for (const auto& c : cases) {
        const measure::Color rgb = test.ConvertLab2RGB(c.lab);
        if (c.red >= 0) {
            EXPECT_EQ(measure::RedOf(rgb), c.red) << c.lab.L << " " << c.lab.a << " " << c.lab.b;
        }
        if (c.green >= 0) {
            EXPECT_EQ(measure::GreenOf(rgb), c.green) << c.lab.L << " " << c.lab.a << " " << c.lab.b;
        }
        if (c.blue >= 0) {
            EXPECT_EQ(measure::BlueOf(rgb), c.blue) << c.lab.L << " " << c.lab.a << " " << c.lab.b;
        }
    }
}

TEST(MeasureAccuracyModel, ASingularModelGivesBlack)
{
    CalibrationAccuracyThread test;
    auto readings = Readings();
    // With two equal primaries the matrix from drive levels to XYZ has no inverse. White and grey
    // stay valid, so only the inversion is put to the test.
    readings[3] = readings[2]; // green measured like red: no plane
    test.SetDeviceSpace(readings);
    EXPECT_EQ(test.ConvertLab2RGB({50, 0, 0}), measure::RGB(0, 0, 0));
    EXPECT_EQ(test.ConvertLab2RGB({100, 0, 0}), measure::RGB(0, 0, 0));
}

TEST(MeasureAccuracyModel, AWhiteWithoutLuminanceFails)
{
    // NaN is neither below nor equal to zero, so a test for "zero or less" alone would let it
    // through.
    for (double white : {0.0, -1.0, std::nan("")}) {
        CalibrationAccuracyThread test;
        auto readings = Readings();
        readings[0].Y = white;
        EXPECT_THROW(test.SetDeviceSpace(readings), measure::RunFailure) << white;
    }
}
