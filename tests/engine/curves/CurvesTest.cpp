/*
 * Checks how Curves turns control points on a 0 to 100 scale into an integer table and a float
 * table, and how those tables pass between curves. Each test builds its own objects, then compares
 * single entries after a construction, an edit, an inversion, a flip, a copy or a fresh mInit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/curves/Curves.h"

namespace {

TEST(TrelmoCurves, ConstructionStatus)
{
    short status = 1;
    Curves bad(0, &status);
    EXPECT_EQ(status, Curves::kErrBadLength);
    EXPECT_EQ(bad.mTable, nullptr);
    EXPECT_EQ(bad.mInterpolate(3.0f), 0.0f);
    // status still holds the error of the failed construction, so reading 0 below proves that
    // success writes it too.
    Curves good(256, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(good.mTableMax, 255.0f);
    EXPECT_EQ(good.mNumPoints, 5);
    EXPECT_EQ(good.mXMax, 100.0f);
}

TEST(TrelmoCurves, DefaultIsTheIdentity)
{
    short status;
    Curves c(256, &status);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(c.mTable[i], i) << i;
    EXPECT_NEAR(c.mFTable[127], 126.99f, 0.02f);
    EXPECT_NEAR(c.mInterpolate(127.5f), 127.49f, 0.02f);
    // A position past the end is held at the last entry, not extrapolated.
    EXPECT_EQ(c.mInterpolate(300.0f), c.mFTable[255]);
    EXPECT_NEAR(c.mInterpolate(300.0f), 255.0f, 1e-4f);
}

TEST(TrelmoCurves, PowerCurve)
{
    short status;
    Curves c(1, 2.2f, 256, &status);
    // 255 * (128/255)^2.2 is about 55.98, which rounds to 56.
    EXPECT_EQ(c.mTable[128], 56);
    EXPECT_NEAR(c.mFTable[128], std::pow(128.0f / 255.0f, 2.2f) * 255.0f, 1e-3f);
}

TEST(TrelmoCurves, SingleControlPointFillsBelowIt)
{
    short status;
    Curves c(256, &status);
    float x[1] = {30}, y[1] = {40};
    // x = 30 lands at 0.30 * 255 = 76.5, so entries 0 to 76 take 0.40 * 255 = 102 and the rest are
    // 0.
    c.mControls(x, y, 1);
    for (int i = 0; i <= 76; ++i)
        ASSERT_EQ(c.mTable[i], 102) << i;
    for (int i = 77; i < 256; ++i)
        ASSERT_EQ(c.mTable[i], 0) << i;
}

TEST(TrelmoCurves, InvertAndFlip)
{
    short status;
    Curves src(256, &status), dst(256, &status);
    Curves* s[1] = {&src};
    Curves* d[1] = {&dst};
    InvertCurves(s, d, 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dst.mTable[i], 255 - i);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(dst.mPointX[k], src.mPointY[k]);
        EXPECT_EQ(dst.mPointY[k], src.mPointX[k]);
    }

    Curves f(256, &status);
    float x[3] = {0, 30, 100}, y[3] = {0, 60, 100};
    f.mControls(x, y, 3);
    unsigned short before[256];
    std::copy(f.mTable, f.mTable + 256, before);
    Curves* fl[1] = {&f};
    // Flipping mirrors both axes and reverses the point order: (30, 60) becomes (70, 40) and stays
    // in the middle.
    EXPECT_EQ(FlipCurves(fl, 1), 0);
    EXPECT_EQ(f.mPointX[1], 70.0f);
    EXPECT_EQ(f.mPointY[1], 40.0f);
    EXPECT_EQ(f.mPointX[2], 100.0f);
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(f.mTable[k], 255 - before[255 - k]);
}

TEST(TrelmoCurves, CopyKeepsTheDestinationMaximumAndItsTables)
{
    short status;
    Curves src(256, &status), dst(1, 1.0f, 256, 1000, &status);
    src.mCopy(&dst);
    EXPECT_EQ(dst.mTableMax, 1000.0f);
    // Entries are copied without rescaling to the larger maximum: 200 stays 200.
    EXPECT_EQ(dst.mTable[200], src.mTable[200]);
    // A shorter destination receives only what fits.
    Curves small(16, &status);
    src.mCopy(&small);
    EXPECT_EQ(small.mTableSize, 16);
    EXPECT_EQ(small.mTable[15], src.mTable[15]);
}

TEST(TrelmoCurves, ReinitialisingKeepsOneSetOfTables)
{
    short status;
    Curves c(256, &status);
    float x[2] = {0, 100}, y[2] = {100, 0};
    c.mControls(x, y, 2);
    EXPECT_EQ(c.mInit(), 0);   // back to the default identity, old tables released
    // The falling curve set above would give about 245 here.
    EXPECT_EQ(c.mTable[10], 10);
}

TEST(TrelmoCurves, SingleBezierThroughAllPoints)
{
    short status;
    Curves c(256, &status);
    c.mCompute(true);
    for (int k = 0; k < 255; ++k)
        ASSERT_EQ(c.mTable[k], k + 1) << k;
    EXPECT_EQ(c.mTable[255], 255);
    EXPECT_EQ(c.mPower, -1.0f);
}

}  // namespace
