/*
 * Checks the storage of a CollectData and the work it does on its own entries: resizing, copying,
 * converting, finding white and black, and aligning spectra. The sets are changed step by step
 * within a test, so later checks depend on the earlier calls. Measurements may be held as XYZ or
 * L*a*b*, with mPCS telling which, and spectra carry a frame of start, end and step in each entry.
 * Calls that cannot work return a non-zero status, and several checks make sure that the data then
 * stay as they were.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/data/CollectData.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

// Gives an entry a flat spectrum. The frame must be set first, as SpectralCount reads it to find
// how many values to write.
void SetFrame(G_COLOR& e, int start, int end, int step, double level)
{
    e.spectrum.start = start;
    e.spectrum.end = end;
    e.spectrum.step = step;
    for (int k = 0; k < SpectralCount(e.spectrum); ++k)
        e.spectrum.values[k] = level;
}

}  // namespace

// Follows one set through transposing, growing, shrinking, joining and copying.
TEST(CollectData, StorageAppendCopyAndTranspose)
{
    CollectData set;
    Fill(set, kSigRGB, kSigNone, 3, {{{0}}, {{1}}, {{2}}, {{3}}, {{4}}, {{5}}});
    ASSERT_EQ(set.mTranspose(2, 3), 0);
    // The entries 0 1 2 / 3 4 5 are read by columns, giving 0 3 1 4 2 5.
    const float order[6] = {0, 3, 1, 4, 2, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(set.mEntries[i].device[0], order[i]);
    EXPECT_EQ(set.mTranspose(4, 2), -32764);   // not a 4 x 2 set

    set.mHasSpectrum = true;
    SetFrame(set.mEntries[0], 400, 700, 10, 50);
    // The argument is the new total, not the number to add: 8 grows the set by two, and 2 below
    // cuts it back. New entries take the frame of the first one with zero values, so the spectra
    // stay comparable.
    ASSERT_EQ(set.mAppend(8), 0);
    EXPECT_EQ(set.mEntries[7].spectrum.start, 400);
    EXPECT_EQ(set.mEntries[7].spectrum.step, 10);
    EXPECT_EQ(set.mEntries[7].spectrum.values[0], 0);
    ASSERT_EQ(set.mAppend(2), 0);
    EXPECT_EQ(set.mCount, 2);
    EXPECT_EQ(set.mEntries[1].device[0], 3);

    CollectData other;
    Fill(other, kSigRGB, kSigNone, 3, {{{9}}});
    other.mHasSpectrum = true;
    // A flat spectrum keeps its value of 20 however it is resampled, so the check does not depend
    // on the interpolation.
    SetFrame(other.mEntries[0], 380, 730, 5, 20);
    ASSERT_EQ(set.mAppend(&other), 0);
    EXPECT_EQ(set.mEntries[2].spectrum.start, 400);   // resampled to the first entry's frame
    EXPECT_EQ(set.mEntries[2].spectrum.step, 10);
    EXPECT_EQ(set.mEntries[2].spectrum.values[0], 20);
    // Once a set without spectra is joined on, not every entry has one, so the flag is cleared for
    // the whole set.
    other.mHasSpectrum = false;
    ASSERT_EQ(set.mAppend(&other), 0);
    EXPECT_FALSE(set.mHasSpectrum);

    CollectData copy;
    ASSERT_EQ(set.mCopy(&copy), 0);
    EXPECT_EQ(copy.mCount, set.mCount);
    EXPECT_EQ(copy.mGamut, nullptr);
    // A copy carries a gamut table only if the source has computed one; the second copy goes into
    // a set already in use.
    set.mComputeGamut();
    ASSERT_EQ(set.mCopy(&copy), 0);
    EXPECT_NE(copy.mGamut, nullptr);

    EXPECT_EQ(set.mDeleteEntry(set.mCount), -32764);
    EXPECT_EQ(set.mDeleteEntry(-1), -32764);
    const int count = set.mCount;
    EXPECT_EQ(set.mDeleteEntry(0), 0);
    EXPECT_EQ(set.mCount, count - 1);
    EXPECT_EQ(set.mCopy_Entry(0, 99), -32764);
}

// Checks reading an entry as L*a*b* whatever its stored form, and the conversion between CMY and
// RGB.
TEST(CollectData, EntryAccessAndConversions)
{
    CollectData set;
    Fill(set, kSigRGB, kSigXYZ, 3, {{{1, 2, 3}}});
    set.mEntries[0].xyz = {96.422f, 100, 82.521f};
    LABCol lab;
    ASSERT_EQ(set.mLAB_Entry(0, &lab), 0);
    EXPECT_NEAR(lab.L, 100, 1e-3);
    EXPECT_EQ(set.mLAB_Entry(1, &lab), -32764);
    // Without a PCS there is no telling what the numbers mean, so both reading and writing are
    // refused for an index that is valid.
    set.mPCS = kSigNone;
    EXPECT_EQ(set.mLAB_Entry(0, &lab), -32766);
    EXPECT_EQ(set.mPut_LAB_Entry(0, &lab), -32766);

    CollectData cmy;
    Fill(cmy, kSigCMY, kSigNone, 3, {});
    ASSERT_EQ(cmy.mCMYtoRGB(), 0);
    EXPECT_EQ(cmy.mDataSpace, kSigRGB);   // also for an empty set
    Fill(cmy, kSigCMY, kSigNone, 3, {{{0, 50, 100}}});
    ASSERT_EQ(cmy.mCMYtoRGB(), 0);
    // Ink is turned round and rescaled: (100 - 50) * 2.55 = 127.5.
    EXPECT_FLOAT_EQ(cmy.mEntries[0].device[1], 127.5f);
    ASSERT_EQ(cmy.mRGBtoCMY(), 0);
    EXPECT_NEAR(cmy.mEntries[0].device[1], 50, 1e-4);
    // The set is CMY again, so a second conversion would turn the values the wrong way and is
    // refused.
    EXPECT_EQ(cmy.mRGBtoCMY(), -32765);
}

// For CMY the black is chosen by ink, with sums of 300, 290 and 300. For RGB the L* decides, and
// of two patches with L* 90 the first is taken as white.
TEST(CollectData, MediaWhiteAndBlack)
{
    XYZCol white, black;
    LABCol whiteLab, blackLab;
    CMYKCol blackDevice{};

    CollectData cmy;
    Fill(cmy, kSigCMY, kSigLab, 3,
         {{{0, 0, 0}, {95, 0, 0}}, {{100, 100, 100}, {20, 0, 0}}, {{100, 100, 90}, {10, 0, 0}}, {{100, 100, 100}, {15, 0, 0}}});
    ASSERT_EQ(cmy.mGetMediaWhiteBlack(&white, &black, &whiteLab, &blackLab, &blackDevice), 0);
    EXPECT_EQ(blackLab.L, 20);   // the first with the largest ink sum, not the darkest
    EXPECT_EQ(whiteLab.L, 95);
    EXPECT_FLOAT_EQ(cmy.mMediaBlack.Y, black.Y);

    CollectData rgb;
    Fill(rgb, kSigRGB, kSigLab, 3, {{{1}, {50, 0, 0}}, {{2}, {90, 0, 0}}, {{3}, {90, 5, 0}}, {{4}, {5, 0, 0}}});
    ASSERT_EQ(rgb.mGetMediaWhiteBlack(&white, &black, &whiteLab, &blackLab, &blackDevice), 0);
    EXPECT_EQ(whiteLab.a, 0);
    EXPECT_EQ(blackLab.L, 5);

    // L*a*b* values in place of device values give nothing to choose a white by, so the call is
    // refused.
    CollectData lab;
    Fill(lab, kSigLab, kSigNone, 0, {{{}, {50, 0, 0}}});
    EXPECT_EQ(lab.mGetMediaWhiteBlack(&white, &black, &whiteLab, &blackLab, &blackDevice), -32765);
}

// Compares full scaling to D50 with the blend. For the paper here X is scaled by about 96.42 / 90
// = 1.071 and Y by 100 / 95 = 1.053, so the blend scales X by their mean, about 1.062, while Y is
// the same in both.
TEST(CollectData, NormalizeToWhite)
{
    auto make = [](CollectData& set, XYZCol paper) {
        Fill(set, kSigCMYK, kSigXYZ, 4, {{{0, 0, 0, 0}}, {{50, 0, 0, 0}}});
        set.mEntries[0].xyz = paper;
        set.mEntries[1].xyz = {40, 50, 30};
    };
    CollectData full, blend;
    const XYZCol paper{90, 95, 70};
    make(full, paper);
    make(blend, paper);
    ASSERT_EQ(full.mNormalizeToWhite(false), 0);
    ASSERT_EQ(blend.mNormalizeToWhite(true), 0);
    // The paper white found (through L*a*b*) becomes D50; the blend keeps half of the X and Z correction.
    EXPECT_NEAR(full.mEntries[0].xyz.X, 96.422, 0.05);
    EXPECT_NEAR(full.mEntries[0].xyz.Y, 100, 0.05);
    EXPECT_NEAR(blend.mEntries[1].xyz.Y, full.mEntries[1].xyz.Y, 1e-4);
    const float fullX = full.mEntries[1].xyz.X / 40, blendX = blend.mEntries[1].xyz.X / 40;
    const float fY = full.mEntries[1].xyz.Y / 50;
    EXPECT_NEAR(blendX, (fullX + fY) / 2, 1e-4);

    CollectData dark;
    // A paper white of zero would mean dividing by zero, so the call has to fail before it changes
    // any patch.
    make(dark, {0, 0, 0});
    EXPECT_NE(dark.mNormalizeToWhite(false), 0);
    EXPECT_FLOAT_EQ(dark.mEntries[1].xyz.Y, 50);   // unchanged, no inf or NaN
}

// Checks the common frame found for differing spectra, then the counting and clearing of marked
// patches.
TEST(CollectData, SpectralAlignmentAndCleanUp)
{
    CollectData set;
    Fill(set, kSigRGB, kSigNone, 3, {{{1}}, {{2}}});
    EXPECT_EQ(set.mSpectralAlign(0, 0, 0), -32765);
    set.mHasSpectrum = true;
    SetFrame(set.mEntries[0], 380, 730, 10, 1);
    SetFrame(set.mEntries[1], 400, 700, 5, 2);
    // Three zeros leave the frame to the set: the range shared by both entries, 400 to 700, and
    // the coarser step, 10.
    ASSERT_EQ(set.mSpectralAlign(0, 0, 0), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(set.mEntries[i].spectrum.start, 400);
        EXPECT_EQ(set.mEntries[i].spectrum.end, 700);
        EXPECT_EQ(set.mEntries[i].spectrum.step, 10);
    }
    // Steps of 4 and 20 cannot be brought together with the 10 of the first entry, whereas 5
    // could. The first entry must keep its frame after the refusal.
    for (int bad : {4, 20}) {
        SetFrame(set.mEntries[1], 400, 700, bad, 2);
        EXPECT_EQ(set.mSpectralAlign(0, 0, 0), -32765) << bad;
        EXPECT_EQ(set.mEntries[0].spectrum.step, 10);
    }

    CollectData marks;
    Fill(marks, kSigCMYK, kSigNone, 4, {{{1}, {}, "I"}, {{2}, {}, "BK"}, {{3}, {}, "LC1"}, {{4}, {}, "BK"}});
    int n = 0;
    ASSERT_EQ(marks.mCountPatches(&n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(marks.mNumBlacks(), 2);
    EXPECT_EQ(marks.mNumLC(), 1);
    // Only the selected patch is removed. The one that is merely smoothed stays, moves up to index
    // 1, and the sample numbers are renewed from 0 without a gap.
    marks.mEntries[1].flags = kSelected | kWedgeSmoothed;
    marks.mEntries[2].flags = kWedgeSmoothed;
    ASSERT_EQ(marks.mClearSelection(), 0);
    ASSERT_EQ(marks.mCount, 3);
    EXPECT_EQ(marks.mEntries[1].device[0], 3);
    EXPECT_EQ(marks.mEntries[2].sampleNumber, 2);
    EXPECT_EQ(marks.mMaxCount, 3);
    ASSERT_EQ(marks.mDeleteIgnoredEntries(), 0);
    EXPECT_EQ(marks.mCount, 2);
}
