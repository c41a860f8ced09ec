/*
 * Checks the questions a CollectData answers about its own patches, such as their inks, gamut, K
 * levels and grid size, and two calls that change its patch count. Some answers come back through
 * pointers beside a status, while others are stored in the set: mComputeGamut fills the table that
 * mOutOfGamut reads, and mGetKLevels fills the level tables. Stored results belong to the patches
 * as they were at the time of the call. Tests that alter a patch therefore ask again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/data/CollectData.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

// Checks how patches are told apart by their inks, and that a ramp counts only if it reaches the
// solid.
TEST(CollectDataQueries, Classification)
{
    CollectData set;
    Fill(set, kSigCMYK, kSigNone, 4, {{{0, 40, 0, 30}}, {{10, 40, 0, 30}}, {{0, 40, 0, 0}}, {{0, 0, 0, 0}}});
    struct Case {
        int index;
        bool singleK;
        short channel;
    } cases[] = {{0, true, 1}, {1, false, 1}, {2, false, 1}};
    for (const Case& c : cases) {
        bool single;
        short channel;
        ASSERT_EQ(set.mIsSingleKColor(c.index, &single, &channel), 0);
        EXPECT_EQ(single, c.singleK) << c.index;
        EXPECT_EQ(channel, c.channel) << c.index;
    }
    bool white;
    ASSERT_EQ(set.mIsWhite(3, &white), 0);
    EXPECT_TRUE(white);
    bool has;
    ASSERT_EQ(set.mHaveRamp(1, &has), 0);
    EXPECT_FALSE(has);   // no solid magenta
    set.mEntries[2].device[1] = 100;
    ASSERT_EQ(set.mHaveRamp(1, &has), 0);
    EXPECT_TRUE(has);
    CollectData empty;
    EXPECT_EQ(empty.mIsWhite(0, &white), -32761);
}

// Both colours fall into row 10 of the table, red in column 0 and green in column 17. Cells
// between them are interpolated, while other rows and later columns keep -1.
TEST(CollectDataQueries, GamutTableOfOneLightnessRow)
{
    CollectData set;
    // Fully saturated colours of HSL lightness 50 %: red (hue 0) and green (hue 33 %).
    Fill(set, kSigRGB, kSigNone, 3, {{{255, 0, 0}}, {{0, 255, 0}}});
    ASSERT_EQ(set.mComputeGamut(), 0);
    const float* row = set.mGamut + 10 * kGamutColumns;
    EXPECT_EQ(row[0], 100);
    EXPECT_EQ(row[17], 100);
    EXPECT_EQ(row[8], 100);    // interpolated between the two hue bands
    EXPECT_EQ(row[30], -1);    // beyond the last filled band
    EXPECT_EQ(set.mGamut[5 * kGamutColumns], -1);
    RGBCol blue{0, 0, 255};
    EXPECT_FLOAT_EQ(set.mOutOfGamut(&blue), 1.01f);   // empty cell: (S% + 1) / 100
    RGBCol red{255, 0, 0};
    EXPECT_FLOAT_EQ(set.mOutOfGamut(&red), 0);
    // A set whose table was never computed answers -1, which differs from the 0 for a colour
    // inside the gamut.
    CollectData none;
    EXPECT_FLOAT_EQ(none.mOutOfGamut(&red), -1);
}

// Three K levels of 4, 2 and 2 patches start at 0, 4 and 6. The start table has one more entry
// than there are levels, and it holds the end, 8.
TEST(CollectDataQueries, KLevels)
{
    CollectData set;
    Fill(set, kSigCMYK, kSigNone, 4,
         {{{0, 0, 0, 0}}, {{0, 0, 50, 0}}, {{0, 50, 0, 0}}, {{50, 0, 0, 0}},
          {{0, 0, 0, 20}}, {{0, 0, 50, 20}}, {{0, 0, 0, 40}}, {{50, 0, 0, 40}}});
    ASSERT_EQ(set.mGetKLevels(), 0);
    ASSERT_EQ(set.mNumKLevels, 3);
    EXPECT_EQ(set.mKLevelStart[1], 4);
    EXPECT_EQ(set.mKLevelStart[3], 8);
    EXPECT_EQ(set.mKLevelValue[2], 40);
    // Each rampLen is the distance to the patch where that channel takes its next step: Y at index
    // 1, M at 2, C at 3, and K at 4 where the next level starts. At the last level the K distance
    // is 0.
    EXPECT_EQ(set.mEntries[0].rampLen[0], 3);
    EXPECT_EQ(set.mEntries[0].rampLen[1], 2);
    EXPECT_EQ(set.mEntries[0].rampLen[2], 1);
    EXPECT_EQ(set.mEntries[0].rampLen[3], 4);
    EXPECT_EQ(set.mKLevelSteps[0], 2);
    EXPECT_EQ(set.mEntries[6].rampLen[3], 0);
    // Here the first patch of the set has ink in C, and the levels are refused.
    set.mEntries[0].device[0] = 50;
    EXPECT_EQ(set.mGetKLevels(), -32758);
}

TEST(CollectDataQueries, DuplicatesAndRgbGrid)
{
    CollectData set;
    Fill(set, kSigRGB, kSigNone, 3, {{{1, 1, 1}}, {{1, 1, 1}}, {{1, 1, 1}}, {{2, 2, 2}}});
    ASSERT_EQ(set.mRemoveDuplicates(), 0);
    EXPECT_EQ(set.mCount, 2);

    CollectData grid;
    grid.mDataSpace = kSigRGB;
    grid.mNumChannels = 3;
    grid.mAllocate(125 + 1);
    int i = 0;
    const float levels[5] = {0, 63.75f, 127.5f, 191.25f, 255};
    for (float r : levels)
        for (float g : levels)
            for (float b : levels) {
                ClearEntry(grid.mEntries[i]);
                grid.mEntries[i].device[0] = r;
                grid.mEntries[i].device[1] = g;
                // The offset of 0.005 in B shows that levels need not match exactly.
                grid.mEntries[i].device[2] = b + 0.005f;
                ++i;
            }
    // One more black after the 125 patches must not hide the grid.
    ClearEntry(grid.mEntries[i]);
    grid.mEntries[i].device[0] = grid.mEntries[i].device[1] = grid.mEntries[i].device[2] = 0;
    int size = 0;
    ASSERT_EQ(grid.mFind3DGrid(&size), 0);
    EXPECT_EQ(size, 5);
}

// A K and a W are put before the first patch and again after four patches, so 9 + 2 * 2 = 13. A
// refused interval leaves the count at 13.
TEST(CollectDataQueries, ControlPatches)
{
    CollectData set;
    Fill(set, kSigCMYK, kSigLab, 4, {{{1}}, {{2}}, {{3}}, {{4}}, {{5}}, {{6}}, {{7}}, {{8}}, {{9}}});
    ASSERT_EQ(set.mAddBW_ControlPatches(5, true), 0);
    ASSERT_EQ(set.mCount, 13);
    std::string layout;
    for (int i = 0; i < set.mCount; ++i)
        layout += set.mEntries[i].control[0] ? set.mEntries[i].control : std::to_string(int(set.mEntries[i].device[0]));
    EXPECT_EQ(layout, "KW1234KW56789");
    EXPECT_EQ(set.mEntries[1].lab.L, 100);
    EXPECT_EQ(set.mEntries[0].device[3], 100);
    for (unsigned every : {0u, 1u})
        EXPECT_EQ(set.mAddBW_ControlPatches(every, false), -2) << every;
    EXPECT_EQ(set.mCount, 13);
}
