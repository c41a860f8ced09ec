// The grey-ramp, per-channel and grey-balance variants on a synthetic additive panel
// whose ramps are measured straight from its model.

#include "../model/ModelFixture.h"

#include "plugins/calibration/variants/CCalGB.h"
#include "plugins/calibration/variants/CCalRGB.h"

using namespace curvant;
using namespace curvant::testing;

namespace {

// The using declarations make inherited members public, so that the tests can read the stored
// ramps directly.
struct ProbeRGB : CCalRGB {
    using Gamma::mUncorrectedRamps;
    using Gamma::mCorrectedRamps;
};

struct ProbeGB : CCalGB {
    using Gamma::mUncorrectedRamps;
    using Gamma::mRedCorrection;
};

class Variants : public VirtualWorldTest {};

// Luminance the panel gives at input level i when the table drives it.
double luminanceThrough(const AdditivePanel& panel, const GammaTable& table, int i)
{
    // Columns 1 to 3 of an entry are the red, green and blue output levels from 0 to 255. The
    // panel takes drives from 0 to 1, hence the division.
    return panel.light(table.entries[i][1] / 255.0, table.entries[i][2] / 255.0, table.entries[i][3] / 255.0).Y;
}

// Compares the panel's luminance through the table with the power curve at levels 32, 48, ...,
// 240. Dividing by the luminance at level 255 makes the check independent of how bright the
// table's white is. The tolerance is absolute on this 0 to 1 scale: for gamma 2.2, level 128
// should give about 0.22.
void expectLinearisedTo(const AdditivePanel& panel, const GammaTable& table, double gamma, double tolerance)
{
    const double white = luminanceThrough(panel, table, 255);
    for (int i = 32; i < 256; i += 16)
        EXPECT_NEAR(luminanceThrough(panel, table, i) / white, std::pow(i / 255.0, gamma), tolerance) << i;
}

} // namespace

TEST_F(Variants, GreyRampCurvesAndTheirEdges)
{
    ProbeG g;
    ASSERT_EQ(g.CreateDefault(), 0);
    // Defaults alone are not enough: this variant needs grey samples before it can calibrate.
    EXPECT_FALSE(g.CanCreateCalibration());
    AdditivePanel panel;
    panel.measureInto(g);
    std::vector<xyzColor> red = panel.channelRamp(0, 4), green = panel.channelRamp(1, 4),
                          blue = panel.channelRamp(2, 4);
    g.SetSamplesRGB(4, red.data(), green.data(), blue.data());
    EXPECT_FALSE(g.CanCreateCalibration());   // channel ramps alone do not do

    xyzColor one{5, 5, 5};
    ASSERT_EQ(g.SetSamples(1, &one), 0);
    EXPECT_TRUE(g.CanCreateCalibration());
    const xyzColor white = g.GetUncorrectedWhite();
    // The matrix from the primaries and the white is set up before CalcSamples. The white is read
    // after SetSamples, so it belongs to the samples just given.
    g.InitRGB2XYZ(&panel.primary[0], &panel.primary[1], &panel.primary[2], &white);
    ASSERT_EQ(g.CalcSamples(nullptr), 0);
    // One sample gives two points, since the black is put in front of it. After scaling, the ends
    // are exactly 0 and 1, and the inverse curve ends at 1 too.
    ASSERT_EQ(g.uncRed->GetNumberOfPoints(), 2);
    EXPECT_EQ(g.uncRed->GetY(0), 0.0);
    EXPECT_EQ(g.uncRed->GetY(1), 1.0);
    EXPECT_EQ(g.invUncRed->GetX(1), 1.0);

    // A middle sample darker than the black gives 0.
    std::vector<xyzColor> ramp = panel.greyRamp(4);
    g.SetUncorrectedBlack({1, 1, 1});
    // Sample 1 becomes curve point 2, because point 0 is the black and point 1 is sample 0. Its
    // 0.5 lies below the black of 1, and the negative difference is cut to 0.
    ramp[1] = {0.5, 0.5, 0.5};
    g.SetSamples(4, ramp.data());
    ASSERT_EQ(g.CalcSamples(nullptr), 0);
    EXPECT_EQ(g.uncGra->GetY(2), 0.0);
}

TEST_F(Variants, GreyRampVariantLinearisesToTheTargetGamma)
{
    AdditivePanel panel;
    // Three different channel gammas, so the grey follows no single power curve. The luminance
    // must still reach gamma 2.2, although this variant sees nothing but the grey ramp.
    panel.gamma[0] = 2.0;
    panel.gamma[1] = 1.8;
    panel.gamma[2] = 2.4;
    ProbeG g;
    ASSERT_EQ(g.CreateDefault(), 0);
    g.GammaOn();
    panel.measureInto(g);
    std::vector<xyzColor> ramp = panel.greyRamp(20);
    g.SetSamples(20, ramp.data());
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    GammaTable table;
    ASSERT_EQ(g.GetCorrection(&table, 0, 0), 0);
    expectLinearisedTo(panel, table, 2.2, 0.01);
}

TEST_F(Variants, PerChannelVariantLinearisesToTheTargetGamma)
{
    AdditivePanel panel;
    // Red and green differ from the panel's default, while blue keeps it. Each channel therefore
    // needs a correction of its own.
    panel.gamma[0] = 2.5;
    panel.gamma[1] = 1.9;
    ProbeRGB g;
    ASSERT_EQ(g.CreateDefault(), 0);
    EXPECT_EQ(g.GetMonitorType(), kGA_MonitorLCD);
    g.GammaOn();
    panel.measureInto(g);
    std::vector<xyzColor> r = panel.channelRamp(0, 20), gr = panel.channelRamp(1, 20), b = panel.channelRamp(2, 20);
    ASSERT_EQ(g.SetSamplesRGB(20, r.data(), gr.data(), b.data()), 0);
    EXPECT_TRUE(g.CanCreateCalibration());
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    GammaTable table;
    ASSERT_EQ(g.GetCorrection(&table, 0, 0), 0);
    expectLinearisedTo(panel, table, 2.2, 0.01);

    // The stored grey ramp: black, sums of the three channels, the white last.
    EXPECT_EQ(g.mUncorrectedRamps.mCount[kGA_Gra], 21);
    // Entry 0 is the black, so entry 5 holds the sum of sample 4 of each channel. With 20 samples
    // this makes 21 entries, and the last is the measured white rather than a sum.
    EXPECT_DOUBLE_EQ(g.mUncorrectedRamps.mGraRaw[5].Y, r[4].Y + gr[4].Y + b[4].Y);
    EXPECT_EQ(g.mUncorrectedRamps.mGraRaw[20].Y, panel.white().Y);
}

TEST_F(Variants, PerChannelCorrectedCurves)
{
    AdditivePanel panel;
    ProbeRGB g;
    ASSERT_EQ(g.CreateDefault(), 0);
    // With nothing measured yet this succeeds without validating anything.
    EXPECT_EQ(g.CalcCorrected(), 0);
    EXPECT_FALSE(g.HasBeenValidated());
    std::vector<xyzColor> grey = panel.greyRamp(5);
    EXPECT_EQ(g.SetCorrected(5, grey.data()), 0);
    // A grey ramp is accepted but not stored. This variant takes its corrected ramps per channel,
    // through SetCorrectedRGB.
    EXPECT_EQ(g.mCorrectedRamps.mCount[kGA_Gra], 0);

    // The corrected primaries, black and white are given before the ramps.
    g.SetCorrectedPhosphors(panel.primary[0], panel.primary[1], panel.primary[2]);
    g.SetCorrectedBlack({0, 0, 0});
    g.SetCorrectedWhite(panel.white());
    std::vector<xyzColor> r = panel.channelRamp(0, 10), gr = panel.channelRamp(1, 10), b = panel.channelRamp(2, 10);
    r[4].Y *= 0.8;   // a dip is smoothed by the quartic, not kept
    ASSERT_EQ(g.SetCorrectedRGB(10, r.data(), gr.data(), b.data()), 0);
    for (CSpline* curve : {g.GetRedCorrectedCurve(), g.GetBlueCorrectedCurve()}) {
        // Ten samples become a curve of 256 points whose ends are fixed at exactly 0 and 1.
        ASSERT_EQ(curve->GetNumberOfPoints(), 256);
        EXPECT_EQ(curve->GetX(0), 0.0);
        EXPECT_EQ(curve->GetY(0), 0.0);
        EXPECT_EQ(curve->GetX(255), 1.0);
        EXPECT_EQ(curve->GetY(255), 1.0);
    }
    // The bound is half of 0.5 to the power 2.2, about 0.109, so it only catches a curve that sags
    // badly near the middle.
    EXPECT_GT(g.GetRedCorrectedCurve()->GetY(127), 0.5 * std::pow(0.5, 2.2));
}

namespace {

// The four ramps at the drive levels 15, 31, ..., 255.
void measureGreyBalance(const AdditivePanel& panel, Gamma& g)
{
    std::vector<xyzColor> ramps[4];
    for (int k = 1; k <= 16; ++k) {
        // k = 1 gives level 15, k = 2 gives 31 and k = 16 gives 255. Level 0 is not among them;
        // the black comes from measureInto.
        const double d = (16 * k - 1) / 255.0;
        ramps[0].push_back(panel.light(d, 0, 0));
        ramps[1].push_back(panel.light(0, d, 0));
        ramps[2].push_back(panel.light(0, 0, d));
        ramps[3].push_back(panel.light(d, d, d));
    }
    panel.measureInto(g);
    // A failed ASSERT ends only this helper, and the calling test goes on.
    ASSERT_EQ(g.SetSamplesRGBG(16, ramps[0].data(), ramps[1].data(), ramps[2].data(), ramps[3].data()), 0);
}

} // namespace

TEST_F(Variants, GreyBalanceOnAPanelAtTargetIsTheIdentity)
{
    ProbeGB g;
    ASSERT_EQ(g.CreateDefault(), 0);
    // With -1 the white is not moved: on a panel already at the target the table stays near the
    // identity.
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    measureGreyBalance(AdditivePanel(), g);
    ASSERT_TRUE(g.CanCreateCalibration());
    GammaTable table;
    ASSERT_EQ(g.GetCorrection(&table, 0, 0), 0);
    // From the first measured level upwards each channel may differ from its input by at most 4
    // steps. Below it the table is not measured but drawn from level 0.
    for (int i = 15; i < 256; ++i)
        for (int c = 1; c <= 3; ++c)
            ASSERT_NEAR(table.entries[i][c], i, 4) << "level " << i << " channel " << c;
    // Levels 0..14 lie on the straight line to level 15, rounded half up.
    for (int k = 0; k <= 14; ++k)
        EXPECT_EQ(table.entries[k][2], static_cast<int>(k / 15.0 * table.entries[15][2] + 0.5));
    // The correction curve holds the same values as the table, scaled to 0 to 1: point 200 is
    // entry 200 divided by 255.
    EXPECT_DOUBLE_EQ(g.mRedCorrection->GetY(200), table.entries[200][1] / 255.0);
}

TEST_F(Variants, GreyBalanceScaleLimitsTheWhite)
{
    ProbeGB g;
    ASSERT_EQ(g.CreateDefault(), 0);
    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    measureGreyBalance(AdditivePanel(), g);
    g.SetWhitePointScale(180, 230, 200);   // green is the largest: it limits
    GammaTable table;
    EXPECT_EQ(g.GetCorrection(&table, 0, 0), 0);
    // The limiting channel reaches its scale exactly. The other two follow from the colour
    // calculation, so they get a margin of 2.
    EXPECT_EQ(table.entries[255][2], 230);
    EXPECT_NEAR(table.entries[255][1], 180, 2);
    EXPECT_NEAR(table.entries[255][3], 200, 2);
}

TEST_F(Variants, GreyBalanceRefusesRampsOffTheLevelGrid)
{
    ProbeGB g;
    ASSERT_EQ(g.CreateDefault(), 0);
    AdditivePanel panel;
    panel.measureInto(g);
    std::vector<xyzColor> ramp = panel.greyRamp(40);
    // Forty even steps do not fall on the levels 15, 31, ..., 255. The refusal is expected from
    // GetCorrection, not from this call.
    g.SetSamplesRGBG(40, ramp.data(), ramp.data(), ramp.data(), ramp.data());
    GammaTable table;
    EXPECT_EQ(g.GetCorrection(&table, 0, 0), kCurvantParamErr);

    g.SetSamplesRGBG(0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(g.CanCreateCalibration());   // the black alone counts
    // So a true from CanCreateCalibration does not promise a table: the caller must still check
    // what GetCorrection returns.
    EXPECT_EQ(g.GetCorrection(&table, 0, 0), kCurvantParamErr);
}
