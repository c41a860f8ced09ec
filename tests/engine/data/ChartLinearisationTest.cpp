/*
 * Checks how tone curves are drawn from gray patches and how measurements are scaled to a white, a
 * black or a shading surface. The curve tests pass a curve and its inverse, which the calls fill
 * from a ramp either point by point or through a fitted power law. The scaling tests hand LinData
 * a set or a pair of sets together with a DATA_FLAGS, which carries options in and the white and
 * black found out. LinData rewrites the measurements in place, so data and flags are rebuilt
 * before a run with other options.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "engine/colour/ColourConversions.h"
#include "engine/curves/Curves.h"
#include "engine/data/CollectData.h"
#include "engine/data/GrayCurves.h"
#include "engine/data/Linearisation.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

// The status of the constructor is dropped. The default of 256 matters, as curve and inverse must
// have tables of the same size.
std::unique_ptr<Curves> NewCurve(long size = 256)
{
    short status = 0;
    return std::make_unique<Curves>(size, &status);
}

}  // namespace

// Checks which patches become curve points, how the inverse relates to the curve, and which inputs
// are refused.
TEST(GrayCurves, ExtractFromGraySteps)
{
    CollectData ramp;
    Fill(ramp, kSigRGB, kSigLab, 3, {});
    ramp.mAllocate(11);
    for (int i = 0; i < 11; ++i) {
        ClearEntry(ramp.mEntries[i]);
        // The ramp runs from white to black in eleven steps, and L* becomes 100 - 10 * i. The
        // curve counts X as ink, so 255 turns into 0 and 229.5 into 10.
        const float v = 255 - 25.5f * i;
        ramp.mEntries[i].device[0] = ramp.mEntries[i].device[1] = ramp.mEntries[i].device[2] = v;
        ramp.mEntries[i].lab.L = v / 2.55f;
    }
    auto curve = NewCurve(), inverse = NewCurve();
    ASSERT_EQ(ExtractGrayCurves(&ramp, curve.get(), inverse.get(), true), 0);
    ASSERT_EQ(curve->mNumPoints, 11);
    EXPECT_EQ(curve->mPointX[0], 0);
    EXPECT_NEAR(curve->mPointX[1], 10, 1e-4);
    EXPECT_NEAR(curve->mPointX[10], 100, 1e-4);
    // The inverse swaps the axes: its X is the Y of the curve.
    EXPECT_NEAR(inverse->mPointX[10], curve->mPointY[10], 1e-6);
    // With the last argument true, the inverse's table is expected to be the curve's table read
    // backwards, exactly and not just within a tolerance.
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(inverse->mTable[255 - k], curve->mTable[k]) << k;

    CollectData cmyk;
    Fill(cmyk, kSigCMYK, kSigLab, 4,
         {{{0, 0, 0, 0}, {95, 0, 0}}, {{0, 0, 0, 0}, {94, 0, 0}}, {{10, 0, 0, 50}, {40, 0, 0}}, {{0, 0, 0, 100}, {10, 0, 0}}});
    ASSERT_EQ(ExtractGrayCurves(&cmyk, curve.get(), inverse.get(), false), 0);
    EXPECT_EQ(curve->mNumPoints, 2);   // the repeated paper white and the inked K patch left out
    EXPECT_EQ(curve->mPointY[1], 10);

    // An empty set gives -1 and leaves one point in the curve, so the earlier contents are gone
    // even though the call failed.
    CollectData empty;
    EXPECT_EQ(ExtractGrayCurves(&empty, curve.get(), inverse.get(), true), -1);
    EXPECT_EQ(curve->mNumPoints, 1);
    // The inverse has a table of 16 against 256 for the curve, and such a pair is refused.
    auto small = NewCurve(16);
    EXPECT_EQ(ExtractGrayCurves(&ramp, curve.get(), small.get(), true), -32764);

    // 150 different gray steps are too many to take over as points. FitGrayCurves accepts as many,
    // since it reduces them to a fitted curve.
    CollectData many;
    Fill(many, kSigCMY, kSigLab, 3, {});
    many.mAllocate(150);
    for (int i = 0; i < 150; ++i) {
        ClearEntry(many.mEntries[i]);
        many.mEntries[i].device[0] = many.mEntries[i].device[1] = many.mEntries[i].device[2] = float(i);
    }
    EXPECT_EQ(ExtractGrayCurves(&many, curve.get(), inverse.get(), false), -32764);
}

// Feeds an exact power law to the fit and checks the curve, the log written along the way, and
// that a failed fit changes nothing.
TEST(GrayCurves, FitPowerLaw)
{
    // The fit writes its log below XDG_CACHE_HOME, so the variable has to point to the temporary
    // folder before the call. That keeps the user's real cache untouched.
    datatest::TempFolder cache;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    CollectData set;
    Fill(set, kSigCMY, kSigLab, 3, {});
    set.mAllocate(150);
    for (int i = 0; i < 150; ++i) {
        ClearEntry(set.mEntries[i]);
        const float x = float(i) * 100 / 149;
        set.mEntries[i].device[0] = set.mEntries[i].device[1] = set.mEntries[i].device[2] = x;
        set.mEntries[i].lab.L = float(2 * std::pow(double(x), 0.8));
    }
    auto curve = NewCurve(), inverse = NewCurve();
    ASSERT_EQ(FitGrayCurves(&set, curve.get(), inverse.get()), 0);
    // The curve has a point for each whole percent from 0 to 100, however many patches went in. At
    // 50 the law gives 2 * 50^0.8, about 45.7.
    ASSERT_EQ(curve->mNumPoints, 101);
    EXPECT_FLOAT_EQ(curve->mPointX[100], curve->mXMax);
    EXPECT_NEAR(curve->mPointY[50], 2 * std::pow(50.0, 0.8), 0.05);
    const std::string log = cache.file("trelmo/logGray.txt");
    struct stat info;
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    // Only the owner may read or write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(log).substr(0, 20), "0\t  0.000\t  0.000\n1\t");

    CollectData flat;
    Fill(flat, kSigCMY, kSigLab, 3, {{{50, 50, 50}, {40, 0, 0}}, {{60, 60, 60}, {0, 0, 0}}});
    // The 5 is a marker: if it is still there after the failed fit, the curve was not touched.
    curve->mNumPoints = 5;
    EXPECT_EQ(FitGrayCurves(&flat, curve.get(), inverse.get()), -2);
    EXPECT_EQ(curve->mNumPoints, 5);
    ::unsetenv("XDG_CACHE_HOME");
}

// Compares LinData without options against scaling the white to a target L*, either with one
// factor or with one per component.
TEST(Linearisation, NoOptionAndScaleToTarget)
{
    auto make = [](CollectData& device, CollectData& measured) {
        Fill(device, kSigRGB, kSigNone, 3, {{{255, 255, 255}}, {{128, 128, 128}}, {{0, 0, 0}}});
        Fill(measured, kSigXYZ, kSigNone, 0, {{{}}, {{}}, {{}}});
        measured.mEntries[0].xyz = {84, 88, 72};
        measured.mEntries[1].xyz = {20, 21, 17};
        measured.mEntries[2].xyz = {1, 1, 1};
    };
    CollectData device, measured;
    make(device, measured);
    CollectData *d = &device, *m = &measured;
    // With the flags zeroed the data stay as they are, and the white is reported as Y 100 although
    // the paper measures 88.
    DATA_FLAGS flags{};
    ASSERT_EQ(LinData(&d, &m, &flags), 0);
    EXPECT_EQ(flags.mWhiteXYZ.Y, 100);
    EXPECT_EQ(measured.mEntries[1].xyz.Y, 21);
    EXPECT_NEAR(flags.mBlackXYZ.Y, 1, 0.01);

    // L* 95 corresponds to Y of about 87.6, so Y is scaled by 87.6 / 88 = 0.996. Without uniform
    // scaling the paper becomes a neutral of L* 95; with it X and Y share a factor and the paper
    // keeps its tint.
    for (bool uniform : {false, true}) {
        make(device, measured);
        flags = {};
        flags.mScaleToTarget = 1;
        flags.mTargetL = 95;
        flags.mUniformScale = uniform;
        ASSERT_EQ(LinData(&d, &m, &flags), 0);
        float X, Y, Z;
        Lab2XYZ(95, 0, 0, &X, &Y, &Z);
        const float cY = measured.mEntries[1].xyz.Y / 21;
        const float cX = measured.mEntries[1].xyz.X / 20;
        EXPECT_NEAR(measured.mEntries[0].xyz.Y, uniform ? 88 * cY : Y, 0.02);
        if (uniform)
            EXPECT_NEAR(cX, cY, 1e-4);
        else
            EXPECT_NEAR(cY, Y / 88, 1e-3);
    }

    CollectData wrong;
    // Three entries match the measured count, so only the unsuitable device space can cause the
    // refusal.
    Fill(wrong, kSigLab, kSigNone, 0, {{{}}, {{}}, {{}}});
    CollectData* w = &wrong;
    EXPECT_EQ(LinData(&w, &m, &flags), -32765);
    measured.mCount = 2;
    EXPECT_EQ(LinData(&d, &m, &flags), -32767);
}

TEST(Linearisation, WhiteAndBlackOfInkCharts)
{
    CollectData device, measured;
    Fill(device, kSigCMYK, kSigNone, 4, {{{0, 0, 0, 0}}, {{100, 100, 100, 100}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}, {}, "I"}});
    Fill(measured, kSigLab, kSigNone, 0, {{{}, {95, 0, 0}}, {{}, {5, 0, 0}}, {{}, {93, 0, 2}}, {{}, {97, 0, 0}}});
    // Only L*a*b* was filled in, while LinData is checked on XYZ, so the conversion has to come
    // first.
    measured.mLabToXYZ();
    CollectData *d = &device, *m = &measured;
    DATA_FLAGS flags{};
    flags.mDivideByWhite = 1;
    ASSERT_EQ(LinData(&d, &m, &flags), 0);
    // The later paper white (L* 93) is the white; the ignored patch is not.
    LABCol lab{93, 0, 2};
    XYZCol white;
    Lab2XYZ(&lab, &white);
    // The white is reported on a scale of 0 to 1 here, about 0.83 for L* 93, while the patches
    // themselves are scaled to 100.
    EXPECT_NEAR(flags.mWhiteXYZ.Y, white.Y / 100, 1e-3);
    EXPECT_NEAR(measured.mEntries[2].xyz.Y, 100, 0.01);
}

// Moves the black of a single set to zero while the white stays at D50.
TEST(Linearisation, OneSetBlackPoint)
{
    CollectData set;
    Fill(set, kSigRGB, kSigXYZ, 3, {{{255, 255, 255}}, {{0, 0, 0}}, {{128, 128, 128}}});
    set.mEntries[0].xyz = {kD50WhiteX, 100, kD50WhiteZ};
    // Black is 4 % of the D50 white, so it is neutral and has an L* of about 23.7. The set must
    // remember this measured black although its patch ends at 0.
    set.mEntries[1].xyz = {0.96422f * 4, 4, 0.82521f * 4};
    set.mEntries[2].xyz = {20, 21, 17};
    // Both forms of each colour are filled in so that XYZ and L*a*b* agree before the call.
    for (int i = 0; i < 3; ++i)
        XYZ2Lab(&set.mEntries[i].xyz, &set.mEntries[i].lab);
    CollectData* p = &set;
    DATA_FLAGS flags{};
    flags.mScaleToTarget = 1;
    flags.mTargetL = 100;
    flags.mBlackPoint = 1;
    ASSERT_EQ(LinData(&p, &flags), 0);
    EXPECT_NEAR(set.mEntries[0].xyz.Y, 100, 0.05);
    EXPECT_NEAR(set.mEntries[0].xyz.X, kD50WhiteX, 0.05);
    EXPECT_NEAR(set.mEntries[1].xyz.Y, 0, 0.05);
    EXPECT_NEAR(set.mEntries[1].xyz.X, 0, 0.05);
    EXPECT_GT(set.mBlackLightness, 15);
    EXPECT_NEAR(set.mMediaBlack.Y, 4, 0.05);
}

// Runs with 19, 20 and 21 controls. The status is 0 each time, so only the fourth channel of the
// scan shows whether a surface was computed; it stays at -1 unless there are exactly 20.
TEST(Linearisation, ShadeDataNeedsTwentyControls)
{
    for (int extra : {-1, 0, 1}) {
        CollectData chart, scan;
        Fill(chart, kSigRGB, kSigNone, 3, {});
        Fill(scan, kSigRGB, kSigNone, 3, {});
        chart.mAllocate(140);
        scan.mAllocate(140);
        int controls = 0;
        for (int i = 0; i < 140; ++i) {
            ClearEntry(chart.mEntries[i]);
            ClearEntry(scan.mEntries[i]);
            scan.mEntries[i].device[1] = 100;
            // Marking starts at 100, above the six fixed positions, so none is counted twice: 14 +
            // 6 = 20.
            if (i >= 100 && controls < 14 + extra) {
                CopyField(chart.mEntries[i].control, kControlSize, "LC");
                ++controls;
            }
            chart.mEntries[i].device[1] = 100;
        }
        // The six fixed positions 43, 46, 49, 87, 90 and 93 are made controls too.
        ASSERT_EQ(ShadeData(&chart, &scan), 0);
        // The chart itself is cut down to its controls, while the scan keeps its patches and can
        // still be read at 55.
        EXPECT_EQ(chart.mCount, 20 + extra);
        if (extra == 0)
            EXPECT_NEAR(scan.mEntries[55].device[3], 100, 1e-3);   // a flat surface
        else
            EXPECT_EQ(scan.mEntries[55].device[3], -1);
    }
}
