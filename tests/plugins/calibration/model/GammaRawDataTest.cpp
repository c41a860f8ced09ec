// Raw measurement data and target-curve bytes in the private block's forms, fits of
// the grey ramps, and times as they leave the plug-in.

#include "ModelFixture.h"

#include "plugins/calibration/model/MacTime.h"
#include "platform/clock/Clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace curvant;
using namespace curvant::testing;

namespace {

// Checks the forms in which data enters and leaves the calibration object: fixed-point ramps with
// counts and time texts, 256-byte target curves, and seconds since 1904. RawSet provides the
// arrays for one export or import. AdditivePanel supplies measurements with a known gamma of 2.2,
// so fitted values can be compared with it. Time tests change the time zone of the whole process
// and rely on a scope object to put it back.
struct RawSet {
    // Four time texts of 12 characters each, without terminators, so they are read and written by
    // length; the grey ramp's text starts at 3 * 12 = 36.
    char names[48];
    int counts[4];
    // The first index is red, green, blue, grey. The room for 64 entries is the limit that an
    // import must enforce on the counts.
    CMFixedXYZColor ramps[4][64];
};

class RawData : public VirtualWorldTest {
protected:
    void SetUp() override
    {
        VirtualWorldTest::SetUp();
        ASSERT_EQ(g.CreateDefault(), 0);
    }
    RawSet exportUncorrected()
    {
        RawSet set;
        // The fill pattern lets a test tell entries the export wrote from those it left alone.
        std::memset(static_cast<void*>(&set), 0x5a, sizeof set);
        g.GetRawUncorrected(set.names, set.counts, set.ramps[0], set.ramps[1], set.ramps[2], set.ramps[3]);
        return set;
    }
    ProbeG g;
};

// Runs with TZ set for the whole process and restores it.
struct ScopedTimeZone {
    explicit ScopedTimeZone(const char* zone)
    {
        // The value is copied into a string because the pointer from getenv may not survive the
        // setenv below.
        if (const char* old = std::getenv("TZ"))
            saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // Unsetting is not the same as setting an empty TZ, which would select UTC instead of the
        // system's zone.
        if (saved.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved.c_str(), 1);
        tzset();
    }
    std::string saved;
};

} // namespace

TEST_F(RawData, ExportSubstitutesSingleMeasurements)
{
    RawSet empty = exportUncorrected();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(empty.counts[k], 0);
    EXPECT_EQ(std::string(empty.names, 48), std::string(48, ' '));
    EXPECT_EQ(empty.ramps[0][0].X, 0x5a5a5a5a);   // arrays untouched

    AdditivePanel().measureInto(g);
    RawSet set = exportUncorrected();
    EXPECT_EQ(set.counts[0], 1);
    EXPECT_EQ(set.counts[2], 1);
    // No ramp was measured, so the single colours stand in: one entry for each primary, and black,
    // grey and white for the grey ramp.
    EXPECT_EQ(set.counts[3], 3);
    EXPECT_EQ(set.ramps[1][0].Y, X2Fix(71.52));
    EXPECT_EQ(set.ramps[3][2].Y, X2Fix(AdditivePanel().white().Y));
    EXPECT_EQ(std::string(set.names + 36, 12), TimeStampText(CurrentTime()));
    int r, gr, b, k;
    g.GetRawValCounts(&r, &gr, &b, &k);
    EXPECT_EQ(r + gr + b + k, 0);   // the object is not changed
}

TEST_F(RawData, ImportDerivesTheSingleColours)
{
    RawSet set{};
    std::memset(set.names, ' ', sizeof set.names);
    std::memcpy(set.names + 36, "240315143000", 12);
    set.counts[3] = 5;
    for (int i = 0; i < 5; ++i)
        set.ramps[3][i] = X2FixedXYZ({i * 10.0, i * 10.0 + 1, i * 10.0 + 2});
    set.counts[0] = 2;
    // With a count of 2 the last entry, index 1, supplies the single red.
    set.ramps[0][1] = X2FixedXYZ({40, 20, 2});
    ASSERT_EQ(g.SetRawUncorrected(set.names, set.counts, set.ramps[0], set.ramps[1], set.ramps[2], set.ramps[3]), 0);
    EXPECT_EQ(g.GetUncorrectedBlack().Y, 1.0);
    EXPECT_EQ(g.GetUncorrectedGray().Y, 21.0);
    EXPECT_EQ(g.GetUncorrectedWhite().Y, 41.0);
    EXPECT_EQ(g.GetUncorrectedRed().X, 40.0);
    EXPECT_EQ(g.GetUncorrectedGreen().Y, kNotMeasured);   // a ramp of count 0 derives nothing
    EXPECT_EQ(g.GetRawTimeStamp(0), 0u);                   // 12 spaces: no time stamp
    EXPECT_NE(g.GetRawTimeStamp(3), 0u);
    EXPECT_EQ(g.GetRawTimeStamp(4), 0u);
}

TEST_F(RawData, ImportRefusesCountsBeyondTheRamp)
{
    RawSet set{};
    std::memset(set.names, ' ', sizeof set.names);
    // One above the limit and a negative count are both refused, and a refused import must leave
    // the stored ramps and colours as they were.
    for (int bad : {65, -1}) {
        set.counts[0] = bad;
        EXPECT_EQ(g.SetRawCorrected(set.names, set.counts, set.ramps[0], set.ramps[1], set.ramps[2], set.ramps[3]),
                  kCurvantParamErr);
    }
    EXPECT_EQ(g.CorrectedRamps().mCount[0], 0);
    EXPECT_EQ(g.GetCorrectedWhite().Y, kNotMeasured);
}

TEST_F(RawData, TargetCurveBytes)
{
    CSpline* identity = new CSpline();
    identity->InitSpline(kSplineLinear, 256, 0.0, 1.0);
    for (int i = 0; i < 256; ++i)
        identity->SetXY(i, i / 255.0, i / 255.0);
    g.SetRedTarget(identity);
    g.GetGreenTarget()->SetNumberOfPoints(256);
    for (int i = 0; i < 256; ++i)
        g.GetGreenTarget()->SetXY(i, i / 255.0, i == 255 ? 0.999 : i / 255.0);
    unsigned char red[256], green[256], blue[256];
    g.GetTargetCurves(red, green, blue);
    // Since the conversion truncates, a product even slightly below i would give i - 1, so every
    // byte value is checked.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(red[i], i);
    // 0.999 * 255 is 254.745.
    EXPECT_EQ(green[255], 254);   // truncated, not rounded

    unsigned char ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<unsigned char>(i);
    g.SetTargetCurves(ramp, ramp, ramp);
    EXPECT_EQ(g.GetBlueTarget()->GetSplineType(), kSplineData);
    EXPECT_EQ(g.GetBlueTarget()->GetY(0), 0.0);
    EXPECT_EQ(g.GetBlueTarget()->GetY(255), 1.0);
}

TEST_F(RawData, GreyRampFits)
{
    double gamma = -1, fit = -1;
    std::vector<xyzColor> two = AdditivePanel().greyRamp(1);
    g.SetUncorrectedBlack({0, 0, 0});
    g.SetSamples(1, two.data());
    // One sample and the black are too few points for a fit: the call still returns 0 and
    // overwrites both -1 values with 0.
    EXPECT_EQ(g.GammaUncalibrated(&gamma, &fit), 0);
    EXPECT_EQ(gamma, 0.0);
    EXPECT_EQ(fit, 0.0);

    AdditivePanel panel;
    panel.measureInto(g);
    std::vector<xyzColor> ramp = panel.greyRamp(10);
    // Index 4 is drive 0.5. Raising Y by 1 percent lowers the gamma at that point by ln 1.01 / ln
    // 2, about 0.014, which is within the 0.02 allowed.
    ramp[4].Y *= 1.01;   // a little off the power law, so that the error sums count
    g.SetSamples(10, ramp.data());
    g.GammaUncalibrated(&gamma, &fit);
    EXPECT_NEAR(gamma, 2.2, 0.02);
}

TEST_F(RawData, ChannelGammasFromOneGrey)
{
    // The conversion's RGB is relative to a white of Y = 1, so the grey is given so.
    AdditivePanel panel;
    panel.measureInto(g);
    const xyzColor grey = panel.light(0.5, 0.5, 0.5);
    g.SetUncorrectedGray({grey.X / 100, grey.Y / 100, grey.Z / 100});
    ASSERT_EQ(g.CalcUncalibratedFromGray(), 0);
    double out[3];
    // Three samples lie at 0, 0.5 and 1, so out[1] is the middle of the curve, which coincides
    // with index 5 of its 11 points.
    ASSERT_TRUE(g.GetUncalibrated(kGA_Red, 3, out));
    EXPECT_NEAR(out[1], std::pow(0.5, 2.2), 1e-9);   // r = 0.2176 gives gamma 2.2
    EXPECT_EQ(g.uncRed->GetNumberOfPoints(), 11);
}

TEST(MacTime, SecondsSince1904InLocalTime)
{
    {
        ScopedTimeZone zone("UTC-1");   // POSIX sign: one hour east of Greenwich
        EXPECT_EQ(unix2mac(0), 2082844800u + 3600u);
    }
    {
        ScopedTimeZone zone("Europe/Berlin");
        EXPECT_EQ(unix2mac(1719835200), 1719835200u + 2082844800u + 7200u);   // July: summer time
        EXPECT_EQ(unix2mac(1704110400), 1704110400u + 2082844800u + 3600u);   // January
        EXPECT_EQ(TimeStampFromText(TimeStampText(1719835200).c_str()), 1719835200);
        // Blank text and text with a letter among the digits both read as 0, meaning no time.
        EXPECT_EQ(TimeStampFromText("            "), 0);
        EXPECT_EQ(TimeStampFromText("24x315143000"), 0);
    }
}

TEST_F(RawData, CalibrationDateLeavesAsMacTime)
{
    ScopedTimeZone zone("UTC0");
    // A date that was never set stays 0 and is not shifted to the 1904 epoch.
    EXPECT_EQ(g.GetCalibrationDateTime(), 0u);
    qclock::FakeClock clock(0, std::chrono::system_clock::from_time_t(1000000000));
    qclock::ScopedClock scoped(clock);
    g.SetCalibrationDateTime();
    EXPECT_EQ(g.GetCalibrationDateTimeUnix(), 1000000000);
    // The sum is 3082844800, above the largest signed 32-bit number, so the result has to be
    // unsigned.
    EXPECT_EQ(g.GetCalibrationDateTime(), 1000000000u + 2082844800u);
}
