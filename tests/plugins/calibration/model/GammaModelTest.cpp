// The calibration object's data model, targets, undo/reset and names.

#include "ModelFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace curvant;
using namespace curvant::testing;

namespace {

// Exercises the state of one calibration object through ProbeG, which opens the protected members
// to direct checks. Each test gets a fresh object on the main display of its own virtual world, so
// no state passes between tests. Within a test the order counts, because later checks build on the
// targets, undo copies and measurements that earlier calls left behind. Target curves are compared
// point by point with a power law by a shared helper.
class GammaModel : public VirtualWorldTest {
protected:
    void SetUp() override
    {
        // The base set-up installs the virtual display first; DefaultState expects the object
        // created next to carry that display's UUID.
        VirtualWorldTest::SetUp();
        ASSERT_EQ(g.CreateDefault(), 0);
    }
    ProbeG g;
};

void expectGammaCurve(const CSpline* c, int points, double gamma)
{
    // A failed ASSERT returns from this helper alone, not from the calling test. It still has to
    // come first, because the lines below dereference c.
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetNumberOfPoints(), points);
    // Point i stands at i / (points - 1), so 11 points with gamma 2.2 put 0.5^2.2, about 0.2176,
    // at index 5. At least two points are needed, or the division is by zero.
    for (int i = 0; i < points; ++i)
        EXPECT_DOUBLE_EQ(c->GetY(i), std::pow(double(i) / (points - 1), gamma)) << i;
}

} // namespace

TEST_F(GammaModel, DefaultState)
{
    expectGammaCurve(g.GetRedTarget(), 11, 2.2);
    expectGammaCurve(g.GetBlueTarget(), 11, 2.2);
    EXPECT_EQ(g.GetCorrectionCurve(kGA_Grn)->GetNumberOfPoints(), 256);
    EXPECT_EQ(g.GetGlobalCurve()->GetNumberOfPoints(), 11);
    expectGammaCurve(g.mResetRedTarget.get(), 11, 2.2);
    EXPECT_EQ(g.GetTargetKelvin(), 6500);
    const xyzColor d65 = Kelvin2XYZ(6500);
    // The stored white is relative to Y = 1, so X is divided by the luminance that Kelvin2XYZ
    // returned.
    EXPECT_DOUBLE_EQ(g.mTargetWhitePoint.X, d65.X / d65.Y);
    EXPECT_EQ(g.mTargetWhitePoint.Y, 1.0);
    EXPECT_EQ(g.GetRecalibrationPeriod(), 14u);
    EXPECT_EQ(g.GetMonitorType(), kGA_MonitorUNK);
    EXPECT_EQ(g.GetTargetGamma(), 2.2);
    int r, gr, b, k;
    g.GetRawValCounts(&r, &gr, &b, &k);
    EXPECT_EQ(r + gr + b + k, 0);
    EXPECT_EQ(g.GetCalType(), kGTCalG);
    EXPECT_EQ(g.GetDisplayDescriptor().GetDeviceUUIDString(), main.uuid);
    // Without a host the default curve name is the formatted gamma alone.
    EXPECT_EQ(g.GetCurveName(), "2.2");
}

TEST(GammaCurveName, HostTextIsNeverAFormat)
{
    // The marker #1 and whatever follows it give way to the gamma, and text without a marker gets
    // the gamma appended. Percent signs must come through literally, since the text comes from the
    // host.
    struct Case { const char* text; const char* name; } cases[] = {
        {"", "2.2"},
        {"Gamma #1", "Gamma 2.2"},
        {"Gamma #1 curve", "Gamma 2.2"},
        {"Curve ", "Curve 2.2"},
        {"%s%n #1", "%s%n 2.2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurveNameFromHostText(c.text, 2.2), c.name) << c.text;
}

TEST_F(GammaModel, Measurements)
{
    g.SetCorrectedWhite({90, 100, 110});
    EXPECT_EQ(g.GetUserWhiteLuminance(), 100);
    // The second white has Y = 80, yet the user luminance stays at the 100 taken from the first.
    g.SetCorrectedWhite({90, 80, 110});
    EXPECT_EQ(g.GetUserWhiteLuminance(), 100);
    EXPECT_TRUE(g.HasBeenCalibratedToTargetTemp());

    std::vector<xyzColor> gra{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    g.SetCorrected(3, gra.data());
    int count = -1, time = -1;
    g.GetCorrectedRampWhi(&count, &time, nullptr);
    EXPECT_EQ(count, 3);
    // The stored count is one above the number of samples passed: 3 samples are kept as 4, and the
    // getter reports 3 again.
    EXPECT_EQ(g.mCorrectedRamps.mCount[kGA_Gra], 4);
    EXPECT_EQ(g.mCorrectedRamps.mCount[kGA_Red], 0);

    // count still holds 3 from the call above, so the -1 is written by this getter. It fits a
    // stored count of 0, less one.
    g.GetUncorrectedRampRed(&count, &time, nullptr);
    EXPECT_EQ(count, -1);

    g.SetVT02(std::string(300, 'v').c_str());
    EXPECT_EQ(g.GetVT02().size(), 255u);
}

TEST_F(GammaModel, CurveSets)
{
    g.SaveUndo();
    CSpline* undo = g.mUndoRedTarget.get();
    // Allocating when undo curves already exist must keep them; the unchanged pointer shows that
    // the saved copy was not replaced.
    EXPECT_EQ(g.AllocateUndo(), 0);
    EXPECT_EQ(g.mUndoRedTarget.get(), undo);

    // Without CreateDefault there is no shape to keep, so resizing yields a straight line: index
    // 21 of 64 points is 21 / 63.
    ProbeG fresh;
    fresh.ResizeTarget(64);
    ASSERT_EQ(fresh.GetRedTarget()->GetNumberOfPoints(), 64);
    EXPECT_DOUBLE_EQ(fresh.GetRedTarget()->GetY(63), 1.0);
    EXPECT_DOUBLE_EQ(fresh.GetRedTarget()->GetY(21), 21.0 / 63);
    g.ResizeTarget(64);
    // The 64 points are resampled from 11, hence the tolerance; the expected value here is about
    // 0.225.
    EXPECT_NEAR(g.GetRedTarget()->GetY(32), std::pow(32.0 / 63, 2.2), 2e-3);   // shape kept

    ProbeG copy;
    // The cast is needed because ProbeG's implicit assignment operator hides the one in Gamma that
    // takes a pointer.
    static_cast<Gamma&>(copy) = &g;
    EXPECT_EQ(copy.uncRed, nullptr);
    // The copy owns separate curves of the same size, so changing one object's target leaves the
    // other alone.
    EXPECT_NE(copy.GetRedTarget(), g.GetRedTarget());
    EXPECT_EQ(copy.GetRedTarget()->GetNumberOfPoints(), 64);
    EXPECT_EQ(copy.GetDisplayDescriptor().GetDeviceUUIDString(), main.uuid);
}

TEST_F(GammaModel, WhitePointForms)
{
    // The casts select the int16_t overload. This form records the number alone, and
    // GetTargetWhitePoint works out the XYZ from it when asked.
    g.SetTargetWhitePoint(static_cast<int16_t>(2000));
    EXPECT_EQ(g.GetTargetKelvin(), 2000);
    const xyzColor d65 = Kelvin2XYZ(6500);
    EXPECT_DOUBLE_EQ(g.mTargetWhitePoint.X, d65.X / d65.Y);   // unchanged
    EXPECT_DOUBLE_EQ(g.GetTargetWhitePoint().X, Kelvin2XYZ(2000).X);

    g.SetTargetWhitePoint(static_cast<int16_t>(-1));
    EXPECT_DOUBLE_EQ(g.GetTargetWhitePoint().X, d65.X);

    g.SetTargetWhitePoint(static_cast<int16_t>(-65));
    EXPECT_DOUBLE_EQ(g.GetTargetWhitePoint().X, 0.3127);

    // The XYZ form sets the Kelvin value to 0 and scales by Y: 0.5 / 0.5 = 1.0 and 0.6 / 0.5 =
    // 1.2.
    g.SetTargetWhitePoint(xyzColor{0.5, 0.5, 0.6});
    EXPECT_EQ(g.GetTargetKelvin(), 0);
    EXPECT_DOUBLE_EQ(g.mTargetWhitePoint.X, 1.0);
    EXPECT_DOUBLE_EQ(g.mTargetWhitePoint.Z, 1.2);

    g.SetTargetWhitePoint(xyzColor{0.5, 0.0, 0.6});   // no luminance: ignored
    EXPECT_DOUBLE_EQ(g.mTargetWhitePoint.Z, 1.2);
}

TEST_F(GammaModel, LuminanceTargets)
{
    // With 100 from the file and 120 from the user, the file's value is the answer. A file value
    // of -1 falls back to the user's, and -1 in both is passed on.
    struct Case { double file, user, expected; } cases[] = {{-1, 120, 120}, {100, 120, 100}, {-1, -1, -1}};
    for (const auto& c : cases) {
        g.SetTargetFileWhiteLuminance(c.file);
        g.SetUserWhiteLuminance(c.user);
        EXPECT_EQ(g.GetTargetWhiteLuminance(), c.expected);
    }
}

TEST_F(GammaModel, GammaTargetsAndUndo)
{
    // No SaveUndo is called here: the setter takes the undo copy itself. It also rewrites the
    // reset curve, so a later reset would lead to the new gamma.
    g.SetTargetGammaExt(1.8);
    expectGammaCurve(g.GetGreenTarget(), 64, 1.8);
    expectGammaCurve(g.mResetRedTarget.get(), 64, 1.8);
    ASSERT_EQ(g.CanUndo(), 1);
    g.Undo();
    expectGammaCurve(g.GetGreenTarget(), 11, 2.2);
    EXPECT_EQ(g.CanUndo(), 0);

    // Gamma 0 leaves no target to sample, and evaluation returns its input. The undo copy is the
    // 11-point curve that Undo had just brought back.
    g.SetTargetGammaExt(0);
    double points[5];
    EXPECT_FALSE(g.GetTarget(kGA_Red, 5, points));
    EXPECT_EQ(g.EvaluateTargetCurve(0.3), 0.3);
    EXPECT_EQ(g.mUndoRedTarget->GetNumberOfPoints(), 11);
}

TEST_F(GammaModel, UndoRestoresEverythingOnce)
{
    g.SetTargetPath("/targets/Office.tgt");
    // The snapshot holds 6500 and Office.tgt. The three setters that follow do not renew it, so
    // one Undo reverts them all.
    g.SaveUndo();
    g.SetTargetWhitePoint(static_cast<int16_t>(5000));
    g.SetTargetPath("/targets/Other.tgt");
    const double steep[3] = {0, 0.1, 1};
    g.SetTarget(kGA_Red, 3, steep);
    g.Undo();
    expectGammaCurve(g.GetRedTarget(), 11, 2.2);
    EXPECT_EQ(g.GetTargetKelvin(), 6500);
    EXPECT_EQ(g.GetTargetPath(), "/targets/Office.tgt");
    EXPECT_EQ(g.CanUndo(), 0);
    g.SetTargetWhitePoint(static_cast<int16_t>(5000));
    // The snapshot was used up by the first Undo, so this call changes nothing and 5000 stays.
    g.Undo();
    EXPECT_EQ(g.GetTargetKelvin(), 5000);
}

TEST_F(GammaModel, ResetReturnsToTheDefaults)
{
    const double flat[2] = {0.5, 0.5};
    g.SetTarget(kGA_Blu, 2, flat);
    g.GetGlobalCurve()->SetY(5, 0.9);
    g.SetTargetWhitePoint(static_cast<int16_t>(5000));
    // Reset covers the curves, with the global curve going back to a straight line, but leaves the
    // white point at 5000.
    g.Reset();
    expectGammaCurve(g.GetBlueTarget(), 11, 2.2);
    expectGammaCurve(g.GetGlobalCurve(), 11, 1.0);
    EXPECT_EQ(g.GetTargetKelvin(), 5000);
}

TEST_F(GammaModel, SampledTargets)
{
    const double points[5] = {0, 0.1, 0.3, 0.6, 1};
    g.SetTarget(kGA_Grn, 5, points);
    ASSERT_EQ(g.GetGreenTarget()->GetNumberOfPoints(), 5);
    // Samples are spread evenly over 0 to 1, so index 2 of 5 lies at 2 / 4.
    EXPECT_EQ(g.GetGreenTarget()->GetX(2), 0.5);
    double out[5];
    ASSERT_TRUE(g.GetTarget(kGA_Grn, 5, out));
    EXPECT_DOUBLE_EQ(out[3], 0.6);
    // A channel number outside the known ones still answers true and fills the array with zeros.
    ASSERT_TRUE(g.GetTarget(7, 5, out));
    EXPECT_EQ(out[4], 0.0);

    g.GetRedTarget()->SetY(10, 1.5);   // a target above 1 evaluates to exactly 1
    double start = 0.0, end = 2.0;
    g.GetRedTarget()->SplineRange(start, end);
    EXPECT_EQ(g.EvaluateTargetCurve(1.0), 1.0);
}

TEST_F(GammaModel, TargetGray)
{
    xyzColor grey;
    EXPECT_EQ(g.GetTargetGray(&grey), 1);
    EXPECT_EQ(grey.Y, 1.0);
    EXPECT_DOUBLE_EQ(grey.X, g.mTargetWhitePoint.X);
}

TEST_F(GammaModel, Names)
{
    // The folder and a final .tgt in either case are removed. A name that is nothing but the
    // extension is kept whole, and .tgt in the middle does not count.
    struct Case { const char* path; const char* name; } cases[] = {
        {"/Disk/Targets/Office.TGT", "Office"},
        {"Office.tgt", "Office"},
        {".tgt", ".tgt"},
        {"notes.tgt.old", "notes.tgt.old"},
    };
    for (const auto& c : cases) {
        g.SetTargetPath(c.path);
        EXPECT_EQ(g.GetTargetName(), c.name) << c.path;
    }
    g.SetCurvePath("/curves/Warm.CRV");
    EXPECT_EQ(g.GetCurveName(), "Warm");
    g.SetCurveName(nullptr);
    EXPECT_EQ(g.GetCurveName(), "");
    g.SetTargetPath(std::string(2000, 'p').c_str());
    EXPECT_EQ(g.GetTargetPath().size(), Gamma::kPathChars);
    char name[256];
    // The buffer form stops at 255 characters plus the terminator, which is exactly what name can
    // hold.
    g.GetTargetName(name);
    EXPECT_EQ(std::strlen(name), 255u);
}

TEST_F(GammaModel, DumpCurvesWritesHeaderAndOneLinePerPoint)
{
    std::vector<xyzColor> ramp = AdditivePanel().greyRamp(16);
    g.SetUncorrectedBlack({0, 0, 0});
    g.SetSamples(16, ramp.data());
    ASSERT_EQ(g.CalcSamples(nullptr), 0);
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    g.DumpCurves(stream);
    // open_memstream guarantees text and size after a flush or close, so the stream is closed
    // before counting; the buffer is then freed by the caller.
    std::fclose(stream);
    // The header, the black and the 16 samples make 18 lines.
    EXPECT_EQ(std::count(text, text + size, '\n'), 18);
    std::free(text);
    g.DumpCurves(nullptr);
}
