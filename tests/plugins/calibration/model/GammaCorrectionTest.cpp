// Gamma tables: their computation from the measured response, the white-point
// scale, the checks, and what reaches the display.

#include "ModelFixture.h"

#include "plugins/calibration/display/VideoCardUtils.h"

using namespace curvant;
using namespace curvant::testing;

namespace {

// Gives each test a default model with correction switched on, over a virtual display. Tests then
// call measure, choose targets, and compare either the computed table or the one read back from
// the display.
class GammaCorrection : public VirtualWorldTest {
protected:
    void SetUp() override
    {
        VirtualWorldTest::SetUp();
        ASSERT_EQ(g.CreateDefault(), 0);
        // Without this ApplyCorrection would return 0 and load nothing, so tests of the loaded
        // table need it.
        g.GammaOn();
    }
    // The uncalibrated panel measured with a 16-step grey ramp.
    void measure(const AdditivePanel& panel)
    {
        panel.measureInto(g);
        std::vector<xyzColor> ramp = panel.greyRamp(16);
        ASSERT_EQ(g.SetSamples(16, ramp.data()), 0);
    }
    // Reads the table back from the display in 16-bit units, so a test sees what was really
    // loaded.
    qdisplay::GammaTable loaded() { return *displays->gammaTable(main.id); }

    ProbeG g;
};

} // namespace

TEST_F(GammaCorrection, NothingIsLoadedWhileOffOrWithoutMeasurements)
{
    // Starts from a known table, so that an unwanted load would show up in the last comparison.
    displays->setGammaTable(main.id, qdisplay::GammaTable::identity());
    g.GammaOff();
    // Off is not an error: the call returns 0 and does nothing. Once switched on, the missing ramp
    // is reported as 1.
    EXPECT_EQ(g.ApplyCorrection(1, 0), 0);
    g.GammaOn();
    EXPECT_EQ(g.ApplyCorrection(1, 0), 1);   // CCalG without a grey ramp
    EXPECT_EQ(loaded(), qdisplay::GammaTable::identity());
    double points[256];
    EXPECT_FALSE(g.GetCorrection(kGA_Red, 256, points));
}

TEST_F(GammaCorrection, NativeToneAndWhiteGivesTheIdentity)
{
    measure(AdditivePanel());
    // A target gamma of 0 keeps the panel's own tone, and a white point of -1 keeps its own white.
    g.SetTargetGamma(0.0);
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    GammaTable table;
    ASSERT_EQ(g.GetCorrection(&table, 0, 0), 0);
    for (int i = 0; i < 256; ++i) {
        // Columns 1 to 3 hold red, green and blue. The entries are in 8-bit units here, so the
        // identity at level i is i itself.
        EXPECT_EQ(table.entries[i][1], i);
        EXPECT_EQ(table.entries[i][3], i);
    }
}

TEST_F(GammaCorrection, SixteenBitScaledTable)
{
    measure(AdditivePanel());
    // With this setting the entries come out in 16-bit units, with 65535 as full scale.
    g.mGrayBalanced = 5;
    g.SetTargetGamma(0.0);
    // The casts cut 229.5 down to 229 and give 204 for blue. The top entries are then 229 * 257 =
    // 58853 and 204 * 257 = 52428.
    g.SetWhitePointScale(255, static_cast<int32_t>(0.9 * 255), static_cast<int32_t>(0.8 * 255));
    GammaTable table;
    ASSERT_EQ(g.GetCorrectionWP(&table, 0, 1), 0);
    EXPECT_EQ(table.entries[255][1], 65535);
    EXPECT_EQ(table.entries[255][2], 58853);   // 229/255 of full scale
    EXPECT_EQ(table.entries[255][3], 52428);
}

TEST_F(GammaCorrection, DarkTablesAreRefusedAndNotLoaded)
{
    measure(AdditivePanel());
    displays->setGammaTable(main.id, qdisplay::GammaTable::identity());
    g.SetTargetGamma(0.0);
    // 126/255 is about 0.494 and is refused with -2, while 128/255 is about 0.502 and passes. The
    // limit on a channel's top entry therefore lies around half of full scale.
    struct Case { int32_t green; int64_t result; } cases[] = {{126, -2}, {128, 0}};
    for (const auto& c : cases) {
        g.SetWhitePointScale(255, c.green, 255);
        GammaTable table;
        EXPECT_EQ(g.GetCorrection(&table, 1, 1), c.result) << c.green;
    }
    g.SetWhitePointScale(255, 126, 255);
    // The refusal is handed on by ApplyCorrection, and the display keeps the identity loaded at
    // the start of the test.
    EXPECT_EQ(g.ApplyCorrection(1, 1), -2);
    EXPECT_EQ(loaded(), qdisplay::GammaTable::identity());
}

TEST_F(GammaCorrection, SetLinearLoadsTheIdentityOfEitherDepth)
{
    for (int depth : {6, 0}) {
        g.mGrayBalanced = depth;
        qdisplay::GammaTable dark;
        // A nearly black table goes in first, so the identity found afterwards can only come from
        // SetLinear.
        dark.red = dark.green = dark.blue = std::vector<uint16_t>(256, 1000);
        displays->setGammaTable(main.id, dark);
        EXPECT_EQ(g.SetLinear(), 0);
        const qdisplay::GammaTable table = loaded();
        EXPECT_EQ(table.red[255], 65535);
        // Multiplying by 257 spreads 0..255 evenly over 0..65535, since 255 * 257 = 65535.
        EXPECT_EQ(table.blue[128], 128 * 257);
    }
}

TEST_F(GammaCorrection, CorrectionCurvesFollowTheTable)
{
    measure(AdditivePanel());
    GammaTable table;
    table.count = 256;
    for (int i = 0; i < 256; ++i) {
        table.entries[i][1] = static_cast<uint16_t>(i);
        // Green ends at 250 and blue at 240, while red reaches 255 and so shows the table to be
        // 8-bit.
        table.entries[i][2] = static_cast<uint16_t>(i * 250 / 255);
        table.entries[i][3] = static_cast<uint16_t>(i * 240 / 255);
    }
    ASSERT_EQ(g.CalcCorrection(&table, 0), 0);
    EXPECT_EQ(g.mRedCorrection->GetY(255), 1.0);
    EXPECT_FLOAT_EQ(g.mGreenCorrection->GetY(255), 250.0f / 255.0f);

    // Only red is raised to 16-bit values. The depth is decided for the table as a whole, so
    // green's 250 is now divided by 65535 although its entries did not change.
    for (int i = 0; i < 256; ++i)
        table.entries[i][1] = static_cast<uint16_t>(i * 257);
    ASSERT_EQ(g.CalcCorrection(&table, 0), 0);
    EXPECT_EQ(g.mRedCorrection->GetY(255), 1.0);
    EXPECT_FLOAT_EQ(g.mGreenCorrection->GetY(255), 250.0f / 65535.0f);   // full scale is 16-bit now
}

TEST_F(GammaCorrection, SetCorrectionResamplesShorterInput)
{
    double points[11];
    // Even samples are 0.8 and odd ones 0.2, so an index slip in the resampling would give a
    // clearly different value.
    for (int i = 0; i <= 10; ++i)
        points[i] = (i % 2) ? 0.2 : 0.8;
    ASSERT_TRUE(g.SetCorrection(kGA_Grn, 11, points));
    EXPECT_DOUBLE_EQ(g.mGreenCorrection->GetY(0), 0.8);
    EXPECT_NEAR(g.mGreenCorrection->GetY(255), 0.8, 1e-12);
    // Index 38 falls at 38 * 10 / 255 = 1.49 in the input, so the value is 0.2 + 0.6 * 0.49, about
    // 0.494.
    EXPECT_NEAR(g.mGreenCorrection->GetY(38), 0.2 + 0.6 * (38 * 10 / 255.0 - 1), 1e-9);   // between samples 1 and 2

    // 300 points are refused, and the curve from the call before stays in place.
    std::vector<double> many(300, 0.5);
    EXPECT_FALSE(g.SetCorrection(kGA_Grn, 300, many.data()));
    EXPECT_DOUBLE_EQ(g.mGreenCorrection->GetY(0), 0.8);
}

// A panel of gamma 2.2 calibrated to gamma 2.2 at its own white needs no correction;
// the table loaded on the virtual display is exactly the one computed.
TEST_F(GammaCorrection, PanelAtTargetNeedsNoCorrectionAndTheTableReachesTheDisplay)
{
    measure(AdditivePanel());
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    GammaTable table;
    ASSERT_EQ(g.GetCorrection(&table, 0, 0), 0);
    // Exact but for the linear interpolation of the 17-point response near black.
    for (int i = 0; i < 256; i += 17)
        EXPECT_NEAR(table.entries[i][2], i, i < 64 ? 4 : 1) << i;

    ASSERT_EQ(g.ApplyCorrection(1, 0), 0);
    const qdisplay::GammaTable onDisplay = loaded();
    for (int i = 0; i < 256; ++i) {
        // The computed entries are 8-bit, so they are multiplied by 257 before the comparison; one
        // unit is left for rounding.
        EXPECT_NEAR(onDisplay.red[i], table.entries[i][1] * 257, 1) << i;
        EXPECT_NEAR(onDisplay.blue[i], table.entries[i][3] * 257, 1) << i;
    }
}

// Panel of gamma 1.8 towards a target of 2.2: driving each level at v^(2.2/1.8)
// linearises it to the target.
TEST_F(GammaCorrection, TableLinearisesAPanelToTheTargetGamma)
{
    AdditivePanel panel;
    panel.gamma[0] = panel.gamma[1] = panel.gamma[2] = 1.8;
    measure(panel);
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    GammaTable table;
    ASSERT_EQ(g.GetCorrection(&table, 0, 0), 0);
    // Starts at 32 because the interpolated response is least accurate near black.
    for (int i = 32; i < 256; i += 16) {
        // At level 128, for example, 255 * (128/255)^1.222 is about 110, so the panel is driven
        // less than the input asks.
        const double expected = 255.0 * std::pow(i / 255.0, 2.2 / 1.8);
        EXPECT_NEAR(table.entries[i][1], expected, 2.5) << i;
    }
    double curve[3];
    // Three samples fall at 0, 0.5 and 1, so the middle one is the drive for half input, about
    // 0.43.
    ASSERT_TRUE(g.GetCorrection(kGA_Red, 3, curve));
    EXPECT_NEAR(curve[1], std::pow(0.5, 2.2 / 1.8), 0.01);
}

TEST_F(GammaCorrection, OversizedRampsAreRefused)
{
    AdditivePanel().measureInto(g);
    std::vector<xyzColor> ramp = AdditivePanel().greyRamp(40);
    // There are two separate limits: 40 samples can be stored but not turned into a table, whereas
    // 64 are turned away when they are set.
    ASSERT_EQ(g.SetSamples(40, ramp.data()), 0);
    GammaTable table;
    EXPECT_EQ(g.GetCorrection(&table, 0, 0), kCurvantParamErr);
    std::vector<xyzColor> tooLong(64);
    EXPECT_EQ(g.SetSamples(64, tooLong.data()), kCurvantParamErr);
}

TEST_F(GammaCorrection, CorrectedCurvesFromTheValidationRamp)
{
    AdditivePanel panel;
    panel.measureInto(g);
    g.SetCorrectedPhosphors(panel.primary[0], panel.primary[1], panel.primary[2]);
    g.SetCorrectedBlack({0, 0, 0});
    g.SetCorrectedWhite(panel.white());
    std::vector<xyzColor> ramp = panel.greyRamp(8);
    ASSERT_EQ(g.SetCorrected(8, ramp.data()), 0);
    ASSERT_TRUE(g.HasBeenValidated());
    double out[5];
    ASSERT_TRUE(g.GetCalibrated(kGA_Grn, 5, out));
    // The curve is normalised between the black and the white, so both ends are exact. The middle
    // of five samples is at 0.5, where a panel of gamma 2.2 gives about 0.218.
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[4], 1.0);
    EXPECT_NEAR(out[2], std::pow(0.5, 2.2), 0.01);

    // A ramp whose black and white coincide has no response to normalise.
    std::vector<xyzColor> flat(8, xyzColor{0, 0, 0});
    EXPECT_EQ(g.SetCorrected(8, flat.data()), kCurvantParamErr);
}

TEST_F(GammaCorrection, CallerScaleAndLuminanceLimits)
{
    AdditivePanel panel;
    measure(panel);
    rgbColor scale;
    // The caller's scale is in 255ths: 200/255 = 0.7843 and 210/255 = 0.8235.
    g.SetWhitePointScale(200, 210, 255);
    EXPECT_EQ(g.CalcWhitepointScale(&scale, 0, 1), 0);
    EXPECT_NEAR(scale.R, 0.7843, 1e-4);
    EXPECT_NEAR(scale.G, 0.8235, 1e-4);
    EXPECT_EQ(scale.B, 1.0);

    // Negative values withdraw the caller's scale. With no white luminance asked for either, the
    // result is -111 and the output goes back to 1 instead of keeping 0.7843.
    g.SetWhitePointScale(-1, -1, -1);
    EXPECT_EQ(g.CalcWhitepointScale(&scale, 0, 1), -111);
    EXPECT_EQ(scale.R, 1.0);

    g.SetUserWhiteLuminance(200);   // the panel's white is 100
    EXPECT_EQ(g.CalcWhitepointScale(&scale, 0, 1), -444);

    g.SetUserWhiteLuminance(50);
    ASSERT_EQ(g.CalcWhitepointScale(&scale, 0, 1), 0);
    // Half the luminance does not mean half the drive: on a panel of gamma 2.2 it takes
    // 0.5^(1/2.2), about 0.73.
    const double drive = std::pow(0.5, 1 / 2.2);
    EXPECT_NEAR(scale.R, drive, 0.03);
    EXPECT_NEAR(scale.G, drive, 0.03);
}

TEST_F(GammaCorrection, ChromaticityScales)
{
    AdditivePanel panel;
    measure(panel);
    rgbColor scale;
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    EXPECT_EQ(g.CalcWhitepointScaleWP(&scale, 0), 0);
    EXPECT_EQ(scale.G, 1.0);

    // With the flag set and the second argument at 1, a 5000 K target still gives scales that add
    // up to 3. The flag is cleared again before the scales are computed from the samples.
    g.mHasRGBSliders = 1;
    g.SetTargetWhitePoint(static_cast<int16_t>(5000));
    EXPECT_EQ(g.CalcWhitepointScale(&scale, 1, 0), 0);
    EXPECT_EQ(scale.R + scale.G + scale.B, 3.0);
    g.mHasRGBSliders = 0;

    // Towards a warmer white blue is driven less; the largest channel stays 1.
    ASSERT_EQ(g.CalcSamples(nullptr), 0);
    ASSERT_EQ(g.CalcWhitepointScale(&scale, 0, 0), 0);
    EXPECT_EQ(std::max({scale.R, scale.G, scale.B}), 1.0);
    EXPECT_LT(scale.B, 0.9);

    // The native-gamma estimate: a grey at 0.2 of the white's luminance.
    g.SetUncorrectedGray({0.2 * 95.05, 20, 0.2 * 108.9});
    g.SetTargetWhitePoint(static_cast<int16_t>(5000));
    ASSERT_EQ(g.CalcWhitepointScaleWP(&scale, 0), 0);
    // The grey was measured at level 128 of 255, so the estimate solves (128/255)^gamma = 0.2.
    const double expectedGamma = std::log(0.2) / std::log(128.0 / 255);
    EXPECT_NEAR(expectedGamma, 2.34, 0.01);
    // XYZ2RGB reads the plug-in's shared matrices, so this has to run after the scale was
    // computed, with the same pair in place.
    const rgbColor w = XYZ2RGB(Kelvin2XYZ(5000));
    const double r = std::pow(w.R, 1 / expectedGamma), gr = std::pow(w.G, 1 / expectedGamma),
                 b = std::pow(w.B, 1 / expectedGamma);
    // Dividing by the largest channel brings it to 1 and keeps the ratios between the three.
    const double m = std::max({r, gr, b});
    EXPECT_NEAR(scale.R, r / m, 1e-9);
    EXPECT_NEAR(scale.B, b / m, 1e-9);
}

TEST_F(GammaCorrection, AdjustAndNearestGrey)
{
    rgbColor rgb{0.6, 0.5, 0.4};
    // Each channel is moved to a whole 255th: 0.6 is already 153, while 0.5 is 127.5 and goes up
    // to 128.
    g.AdjustRGB(&rgb, 0.5);
    EXPECT_DOUBLE_EQ(rgb.R, 153 / 255.0);
    EXPECT_DOUBLE_EQ(rgb.G, 128 / 255.0);
    EXPECT_DOUBLE_EQ(rgb.B, 102 / 255.0);

    std::vector<xyzColor> ramp{{0, 10, 0}, {0, 40, 0}, {0, 90, 0}, {0, 150, 0}};
    g.SetUncorrectedBlack({0, 0.5, 0});
    g.SetSamples(4, ramp.data());
    xyzColor white{0, -5, 0};
    // The ramp entry with the luminance nearest to 80 is 90, 10 away, against 40 away for the next
    // best. It is returned as measured, without taking off the black's 0.5, and replaces the -5.
    g.GetUncalW(80, &white);
    EXPECT_EQ(white.Y, 90);
}
