/*
 * Builds small charts in memory and checks the calls that pull patches out of them, reorder them
 * or drop them. Each test fills CollectData sets, often one of device values and one of
 * measurements matched by index, passes their addresses to the call, then compares the status,
 * patch count and a few chosen entries. The extraction calls write to a separate result set
 * through a pointer, while sorting, merging, grid and label calls change the sets they are given.
 * A set that has been through such a call therefore carries its new state into the checks that
 * follow it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/curves/Curves.h"
#include "engine/data/ChartEditing.h"
#include "engine/data/ChromaPlus.h"
#include "engine/data/CollectData.h"
#include "engine/data/GrayBalance.h"
#include "engine/data/LabelAlignment.h"
#include "engine/data/TargetGrid.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

// A grid of the levels in every combination (first channel slowest), each patch
// carrying `lab` = (level sum, 0, 0) unless told otherwise.
void AddGrid(std::vector<std::array<float, 4>>& patches, const std::vector<float>& levels, float K)
{
    // The nesting fixes the index of a patch: with n levels, (c, m, y) sits at c * n * n + m * n +
    // y. Tests rely on this, for example index 13 of a three-level grid is 1 * 9 + 1 * 3 + 1, the
    // middle patch.
    for (float c : levels)
        for (float m : levels)
            for (float y : levels)
                patches.push_back({c, m, y, K});
}

// Loads a patch list into a set with a made-up but predictable measurement for each patch, so that
// a test can work out the expected L*a*b* by hand. Only 'CMYK' gets four channels; other spaces
// get three.
void FillDevices(CollectData& set, uint32_t space, const std::vector<std::array<float, 4>>& patches)
{
    set.mDataSpace = space;
    set.mPCS = kSigLab;
    set.mNumChannels = space == kSigCMYK ? 4 : 3;
    set.mNumPCSChannels = 3;
    set.mAllocate(int(patches.size()));
    for (size_t i = 0; i < patches.size(); ++i) {
        ClearEntry(set.mEntries[i]);
        // The fourth number is copied for three-channel sets too; their callers here pass 0 for
        // it.
        for (int c = 0; c < 4; ++c)
            set.mEntries[i].device[c] = patches[i][size_t(c)];
        // L* falls by one for every four units of summed device value: (100, 100, 100) gives L* 25
        // and a* 10. ChromaPlus checks its extrapolation against this formula.
        set.mEntries[i].lab = {100 - (patches[i][0] + patches[i][1] + patches[i][2]) / 4, patches[i][0] / 10, 0};
        set.mEntries[i].sampleNumber = int(i);
    }
}

}  // namespace

// Checks how one gray is interpolated from the nearly neutral patches of a group, that the result
// does not depend on how far off neutral they are as a whole, and which groups are refused.
TEST(GrayBalance, GroupSizeAndWeights)
{
    // Groups of 17 (the first exact gray at index 8): four near-neutral picks around a gray.
    auto makeGroup = [](CollectData& device, CollectData& measured, float scale) {
        device.mDataSpace = kSigRGB;
        device.mNumChannels = 3;
        measured.mDataSpace = kSigLab;
        device.mAllocate(17);
        measured.mAllocate(17);
        // One pick lies in each sign quadrant of a* and b*. The squared distances from neutral are
        // 2, 8, 2 and 8, times the square of the scale.
        const LABCol picks[4] = {{50, -1 * scale, -1 * scale}, {50, -2 * scale, 2 * scale}, {50, 1 * scale, -1 * scale},
                                 {50, 2 * scale, 2 * scale}};
        for (int i = 0; i < 17; ++i) {
            ClearEntry(device.mEntries[i]);
            ClearEntry(measured.mEntries[i]);
            CopyField(device.mEntries[i].control, kControlSize, "GB");
            // R and G differ by 1 in each patch, so none is an exact gray until entry 8 is
            // overwritten below.
            device.mEntries[i].device[0] = float(10 * i);
            device.mEntries[i].device[1] = float(10 * i + 1);
            device.mEntries[i].device[2] = 5;
            // The other 13 patches lie far out at a squared distance of 500000. Even at scale 150
            // the farthest pick is nearer, at 180000, so the picks stay the same.
            measured.mEntries[i].lab = i < 4 ? picks[i] : LABCol{50, 500, 500};
        }
        device.mEntries[8].device[1] = device.mEntries[8].device[2] = device.mEntries[8].device[0] = 80;
    };
    float first[3];
    // Scale 1 stores its device values in first and must run before 150, which is compared with
    // them. Scaling multiplies each distance by the same factor, which cancels once the weights
    // are normalised.
    for (float scale : {1.0f, 150.0f}) {
        CollectData device, measured;
        auto result = std::make_unique<CollectData>();
        CollectData* out = result.get();
        makeGroup(device, measured, scale);
        ASSERT_EQ(ExtractGrayBalData(&device, &measured, &out), 0);
        ASSERT_EQ(result->mCount, 1);
        EXPECT_EQ(result->mEntries[0].lab.L, 50);
        EXPECT_EQ(result->mEntries[0].lab.a, 0);
        if (scale == 1)
            std::copy(result->mEntries[0].device, result->mEntries[0].device + 3, first);
        else
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(result->mEntries[0].device[c], first[c], 1e-3) << c;
    }
    // Weights 1/d: d = 2, 8, 2, 8 -> 0.4, 0.1, 0.4, 0.1 of R 0, 10, 20, 30.
    EXPECT_NEAR(first[0], 0.4 * 0 + 0.1 * 10 + 0.4 * 20 + 0.1 * 30, 1e-3);

    // An exact neutral is taken alone; an empty quadrant takes no part.
    CollectData device, measured;
    makeGroup(device, measured, 1);
    // Entry 1 has R 10, so a result of exactly 10 shows that no other pick was mixed in. A weight
    // of 1/0 would give infinity or NaN, hence the check for a finite value.
    measured.mEntries[1].lab = {50, 0, 0};   // quadrant D, distance 0
    measured.mEntries[0].lab = {50, 5, 5};   // leaves quadrant A empty
    auto result = std::make_unique<CollectData>();
    CollectData* out = result.get();
    ASSERT_EQ(ExtractGrayBalData(&device, &measured, &out), 0);
    EXPECT_FLOAT_EQ(result->mEntries[0].device[0], 10);
    EXPECT_TRUE(std::isfinite(result->mEntries[0].device[1]));

    // A group with nothing near enough to neutral to pick is refused, not read from
    // before its first entry.
    for (int i = 0; i < 17; ++i)
        measured.mEntries[i].lab = {50, 3000, -3000};
    auto farResult = std::make_unique<CollectData>();
    out = farResult.get();
    EXPECT_EQ(ExtractGrayBalData(&device, &measured, &out), -32766);

    // The device set still holds 17 patches, so the two sets no longer pair up and the call must
    // refuse them.
    measured.mCount = 5;
    auto shortResult = std::make_unique<CollectData>();
    out = shortResult.get();
    EXPECT_EQ(ExtractGrayBalData(&device, &measured, &out), -32764);
}

// Covers the scan variants: one set holding both device and measured values, a pair of sets with
// averaging, and the selection of grays within a tolerance.
TEST(GrayBalance, ScanForms)
{
    CollectData scanned;
    // GB1 has an exact neutral, which is used alone, so its device value is 10 and not a mean with
    // 12. The four GB2 patches are equally far from neutral, so R becomes (20 + 21 + 22 + 23) / 4
    // = 21.5.
    Fill(scanned, kSigRGB, kSigLab, 3,
         {{{10, 10, 10}, {80, 0, 0}, "GB1"}, {{12, 10, 10}, {80, 1, 1}, "GB1"},
          {{20, 20, 20}, {60, 1, 1}, "GB2"}, {{21, 20, 20}, {60, -1, 1}, "GB2"},
          {{22, 20, 20}, {60, 1, -1}, "GB2"}, {{23, 20, 20}, {60, -1, -1}, "GB2"},
          {{30, 30, 30}, {58.5f, 2, 2}, "GB3"}, {{31, 30, 30}, {40, 200, 0}, "GB3"},
          {{255, 255, 255}, {99, 0, 0}, "MAX"}});
    auto result = std::make_unique<CollectData>();
    CollectData* out = result.get();
    ASSERT_EQ(ExtractGrayBalScanData(&scanned, &out, false), 0);
    // GB3 lacks three quadrants; GB2's 60 and the MAX patch survive; 80 taken as it stands.
    ASSERT_EQ(result->mCount, 3);
    // The result runs from light to dark, which puts MAX first although it is last in the input.
    EXPECT_EQ(result->mEntries[0].lab.L, 99);
    EXPECT_EQ(result->mEntries[1].lab.L, 80);
    EXPECT_EQ(result->mEntries[1].device[0], 10);
    EXPECT_NEAR(result->mEntries[2].device[0], 21.5, 1e-4);
    EXPECT_EQ(result->mEntries[2].device[3], -1);

    CollectData device, measured;
    Fill(device, kSigCMY, kSigNone, 3, {{{0, 0, 0}, {}, "GB"}, {{50, 50, 50}, {}, "LC"}, {{100, 100, 100}, {}, "GB"}});
    // The measurements are deliberately out of lightness order. LC has L* 95 and so moves from
    // index 1 to the front of the result.
    Fill(measured, kSigLab, kSigNone, 0, {{{}, {60, 0, 0}}, {{}, {95, 0, 0}}, {{}, {20, 0, 0}}});
    auto scan = std::make_unique<CollectData>();
    out = scan.get();
    ASSERT_EQ(ExtractGrayBalScanData(&device, &measured, &out, true), 0);
    ASSERT_EQ(scan->mCount, 3);
    EXPECT_STREQ(scan->mEntries[0].control, "LC");
    EXPECT_EQ(scan->mEntries[0].device[0], 50);      // averages keep the stored device values
    EXPECT_FLOAT_EQ(scan->mEntries[1].device[0], 255);   // 'CMY ' 0 read as 255
    EXPECT_EQ(scan->mEntries[2].lab.L, 20);

    CollectData tolerant;
    Fill(tolerant, kSigLab, kSigNone, 0, {{{}, {60, 0, 0}}, {{}, {95, 0.5f, 0}}, {{}, {20, 0, 0}}});
    // The middle patch has a* 0.5. It is left out at tolerance 0 and kept at 0.5, so a patch
    // exactly on the limit counts as gray.
    for (float tolerance : {0.0f, 0.5f}) {
        auto gray = std::make_unique<CollectData>();
        out = gray.get();
        ASSERT_EQ(ExtractGrayScanData(&device, &tolerant, &out, tolerance), 0);
        EXPECT_EQ(gray->mCount, tolerance == 0 ? 2 : 3);
    }
}

// Checks the order in which primaries come out, which inks count as full, and how control patches
// are collected and removed by their code.
TEST(ChartEditing, PrimariesAndControls)
{
    // The expected string lists the codes of the result, each followed by a space. A missing PO
    // does not disturb the others and a repeated PR is kept twice, but in the third row PC is in
    // the input and not in the result, so the output may be shorter than the input.
    struct Case {
        std::vector<const char*> codes;
        std::string expected;
    } cases[] = {
        {{"PM", "PB", "PC", "PG", "PY", "PO", "PR"}, "PR PO PY PG PC PB PM "},
        {{"PM", "PB", "PC", "PG", "PY", "PR"}, "PR PY PG PC PB PM "},
        {{"PC", "PY", "PR"}, "PR PY "},
        {{"PR", "PG", "PR"}, "PR PR PG "},
    };
    for (const Case& c : cases) {
        CollectData device, measured;
        Fill(device, kSigRGB, kSigNone, 3, {});
        device.mAllocate(int(c.codes.size()));
        Fill(measured, kSigLab, kSigNone, 0, {});
        measured.mAllocate(int(c.codes.size()));
        for (size_t i = 0; i < c.codes.size(); ++i) {
            ClearEntry(device.mEntries[i]);
            ClearEntry(measured.mEntries[i]);
            CopyField(device.mEntries[i].control, kControlSize, c.codes[i]);
            measured.mEntries[i].lab = {50, 0, 0};
        }
        auto result = std::make_unique<CollectData>();
        CollectData* out = result.get();
        ASSERT_EQ(ExtractPrimaryData(&device, &measured, &out), 0);
        std::string got;
        for (int i = 0; i < result->mCount; ++i)
            got += std::string(result->mEntries[i].control) + " ";
        EXPECT_EQ(got, c.expected);
    }

    CollectData cmyk;
    // Cyan at 99.9 is not a full ink and is left out, so three patches give two primaries.
    Fill(cmyk, kSigCMYK, kSigLab, 4,
         {{{99.9f, 0, 0, 0}, {50, 0, 0}}, {{100, 0, 0, 0}, {55, -30, -40}}, {{0, 100, 100, 0}, {48, 60, 40}}});
    auto primaries = std::make_unique<CollectData>();
    CollectData* out = primaries.get();
    ASSERT_EQ(ExtractPrimaryCMYKData(&cmyk, &out), 0);
    ASSERT_EQ(primaries->mCount, 2);
    EXPECT_EQ(primaries->mEntries[0].lab.a, 60);   // red before cyan

    // The two LC patches differ by 2.4 or 2.6 in L*. The larger spread gives -2, yet both patches
    // are still in the result, so a caller can look at them despite the status.
    for (float second : {96.4f, 96.6f}) {
        CollectData device, measured;
        Fill(device, kSigRGB, kSigNone, 3, {{{1}, {}, "LC"}, {{2}, {}, "L"}, {{3}, {}, "LC"}});
        Fill(measured, kSigLab, kSigNone, 0, {{{}, {94, 0, 0}}, {{}, {10, 0, 0}}, {{}, {second, 0, 0}}});
        auto controls = std::make_unique<CollectData>();
        out = controls.get();
        EXPECT_EQ(ExtractControlData(&device, &measured, &out), second < 96.5f ? 0 : -2);
        EXPECT_EQ(controls->mCount, 2);
        // Removal compares the whole code: L stays when LC is asked for. Both sets shrink
        // together, which keeps device values and measurements paired by index.
        ASSERT_EQ(RemoveControlPatches(&device, &measured, "LC"), 0);
        EXPECT_EQ(device.mCount, 1);
        EXPECT_EQ(measured.mCount, 1);
        EXPECT_STREQ(device.mEntries[0].control, "L");
        // An empty code removes nothing and is not an error.
        EXPECT_EQ(RemoveControlPatches(&device, &measured, ""), 0);
        EXPECT_EQ(device.mCount, 1);
    }
}

// Checks calls that edit a set in place, including that a refused deletion leaves it whole.
TEST(ChartEditing, DeleteMergeAndSort)
{
    CollectData set;
    Fill(set, kSigRGB, kSigNone, 3, {{{0, 1, 0}}, {{0, 0, 255}}, {{9, 9, 9}, {}, "GB"}, {{0, 1, 0}, {}, "x"}});
    CollectData* p = &set;
    EXPECT_EQ(DeleteData(&p, 3, 2), -32764);
    EXPECT_EQ(set.mCount, 4);
    // Sorting also drops the GB patch, so four patches become three. R is compared first, then G,
    // then B, which puts (0, 0, 255) before (0, 1, 0).
    ASSERT_EQ(SortData(&p), 0);
    ASSERT_EQ(set.mCount, 3);
    EXPECT_EQ(set.mEntries[0].device[2], 255);
    EXPECT_STREQ(set.mEntries[1].control, "");
    EXPECT_STREQ(set.mEntries[2].control, "x");   // equal keys keep their order
    ASSERT_EQ(DeleteData(&p, 1, 2), 0);
    EXPECT_EQ(set.mCount, 1);

    CollectData device, measured;
    Fill(device, kSigCMYK, kSigNone, 4, {{{1, 2, 3, 4}, {}, "LC"}});
    Fill(measured, kSigXYZ, kSigNone, 0, {{{}}});
    // The measured set receives the device values and control codes. Its own space moves to mPCS,
    // as mDataSpace has to name the device space from then on.
    ASSERT_EQ(MergeData(&device, &measured), 0);
    EXPECT_EQ(measured.mDataSpace, kSigCMYK);
    EXPECT_EQ(measured.mPCS, kSigXYZ);
    EXPECT_EQ(measured.mEntries[0].device[3], 4);
    EXPECT_STREQ(measured.mEntries[0].control, "LC");
    // With no measurements left the counts are 1 and 0, and the merge is refused.
    measured.mCount = 0;
    EXPECT_EQ(MergeData(&device, &measured), -32767);
}

TEST(TargetGrid, RgbGridWithRampsAndPruning)
{
    std::vector<std::array<float, 4>> patches;
    AddGrid(patches, {0, 64, 128, 192, 255}, 0);
    for (float v : {32.0f, 96.0f})
        patches.push_back({v, v, v, 0});     // gray ramp at other levels
    patches.push_back({32, 0, 0, 0});        // single-channel ramp only
    // The list is reversed so that the order of the result has to come from the call and cannot be
    // inherited from the input.
    std::vector<std::array<float, 4>> shuffled(patches.rbegin(), patches.rend());
    CollectData set;
    FillDevices(set, kSigRGB, shuffled);
    CollectData* p = &set;
    // The 32 and 96 patches do not form full combinations with the other levels, so 128 patches
    // shrink to the 5 * 5 * 5 = 125 of the grid.
    ASSERT_EQ(ExtractTargetGrid(&p), 0);
    ASSERT_EQ(set.mCount, 125);
    EXPECT_EQ(set.mEntries[1].device[2], 64);   // B fastest
    EXPECT_EQ(set.mEntries[25].device[0], 64);  // R slowest
    EXPECT_EQ(set.mEntries[124].device[0], 255);

    FLOAT_ARRAY list{0, nullptr};
    EXPECT_EQ(CountColors_nD(&p, &list, 0, 0), -32765);
    int count = 0;
    // Values are counted, not patches. Level 64 occurs in 25 patches for each of three channels,
    // giving 75, while only 125 - 4 * 4 * 4 = 61 patches contain it.
    ASSERT_EQ(CountOccurrence(&p, 64, &count), 0);
    EXPECT_EQ(count, 75);
}

TEST(TargetGrid, MissingCombinationDropsTheRarestLevel)
{
    std::vector<std::array<float, 4>> patches;
    AddGrid(patches, {0, 50, 100}, 0);
    // Each level occurred 27 times over the three channels. Without the middle patch 50 occurs
    // only 24 times, so it is the level given up, and 2 * 2 * 2 = 8 patches are left.
    patches.erase(patches.begin() + 13);   // (50, 50, 50)
    CollectData set;
    FillDevices(set, kSigCMY, patches);
    CollectData* p = &set;
    ASSERT_EQ(ExtractTargetGrid(&p), 0);
    ASSERT_EQ(set.mCount, 8);   // 0 and 100 remain
    EXPECT_EQ(set.mEntries[7].device[0], 100);
}

// Checks which K levels survive when their CMY grids differ in size. The 64 patches at K 20 give
// way to the 125 at K 40, while the 27 at K 100, the last level, stay.
TEST(TargetGrid, CmykLevelsGiveWayToLargerGrids)
{
    std::vector<std::array<float, 4>> patches;
    AddGrid(patches, {0, 25, 50, 75, 100}, 0);
    AddGrid(patches, {0, 33, 66, 100}, 20);
    AddGrid(patches, {0, 25, 50, 75, 100}, 40);
    AddGrid(patches, {0, 50, 90}, 60);   // largest C below 100: no patches
    AddGrid(patches, {0, 50, 100}, 100);
    CollectData set;
    FillDevices(set, kSigCMYK, patches);
    CollectData* p = &set;
    ASSERT_EQ(ExtractTargetGrid(&p), 0);
    ASSERT_EQ(set.mCount, 125 + 125 + 27);
    EXPECT_EQ(set.mEntries[125].device[3], 40);
    EXPECT_EQ(set.mEntries[250].device[3], 100);

    // Entry 199 is number 74 of the K 40 block, which is (50, 100, 100).
    set.mCount = 200;   // now ends at K 40, not in the full corner
    set.mEntries[199].device[0] = 50;
    EXPECT_EQ(ExtractTargetGrid(&p), -32755);
}

// A 5 x 5 x 5 grid gains one level per channel, and 6 * 6 * 6 = 216 leaves 91 new patches after
// the 125 old ones. Device values shrink by 100 / 110 to make room for the new step, and the
// curves' outputs grow by 1.1 to match.
TEST(ChromaPlus, GridGrowsByOneStepBeyondFullInk)
{
    std::vector<std::array<float, 4>> patches;
    AddGrid(patches, {0, 25, 50, 75, 100}, 0);
    CollectData set;
    FillDevices(set, kSigCMY, patches);
    for (int i = 0; i < set.mCount; ++i)
        CopyField(set.mEntries[i].name, kNameSize, "P");
    short status = 0;
    // The unique_ptrs own the curves and must outlive the call, which gets only the raw pointers.
    std::unique_ptr<Curves> owned[3];
    Curves* curves[3];
    for (int c = 0; c < 3; ++c) {
        owned[c] = std::make_unique<Curves>(256, &status);
        curves[c] = owned[c].get();
        curves[c]->mNumPoints = 3;
        curves[c]->mPointY[0] = 0, curves[c]->mPointY[1] = 50, curves[c]->mPointY[2] = 100;
    }
    CollectData* p = &set;
    ASSERT_EQ(CreateChromaPlusColors(&p, curves, nullptr), 0);
    ASSERT_EQ(set.mCount, 216);
    EXPECT_STREQ(set.mEntries[125].name, "P+");
    EXPECT_FLOAT_EQ(curves[0]->mPointY[1], 55);
    EXPECT_FLOAT_EQ(curves[2]->mPointY[2], 110);
    std::set<float> levels;
    // Rounding to two decimals makes the comparison of sets exact. The old 25 becomes 25 / 1.1 =
    // 22.73 and the old 100 becomes 90.91, which frees 100 for the added step.
    for (int i = 0; i < set.mCount; ++i)
        levels.insert(std::round(set.mEntries[i].device[1] * 100) / 100);
    EXPECT_EQ(levels, (std::set<float>{0, 22.73f, 45.45f, 68.18f, 90.91f, 100}));
    // The first partner of the corner (100, 100, 100) is extrapolated from (75, 75, 75).
    const G_COLOR& corner = set.mEntries[124];
    const G_COLOR& partner = set.mEntries[125 + 24];
    EXPECT_FLOAT_EQ(partner.device[0], 100);
    // The corner has L* 25 and (75, 75, 75) has 43.75. The 25 units between them cost 18.75, so 10
    // more units cost 7.5 and the partner should have L* 17.5.
    EXPECT_NEAR(partner.lab.L, corner.lab.L + (corner.lab.L - (100 - 225.0f / 4)) * 10 / 25, 1e-3);
    CollectData rgb;
    Fill(rgb, kSigRGB, kSigLab, 3, {{{0, 0, 0}}});
    p = &rgb;
    EXPECT_EQ(CreateChromaPlusColors(&p, curves, nullptr), -32765);
}

// Two patches go to the end of the set: (32, 255, 255), whose 32 occurs nowhere else, and the
// second (64, 0, 0). The others close up in their old order, which brings (64, 255, 255) to index
// 0.
TEST(ChromaPlus, MoveSingleColors)
{
    CollectData set;
    Fill(set, kSigRGB, kSigLab, 3,
         {{{32, 255, 255}}, {{64, 255, 255}}, {{64, 0, 0}}, {{0, 0, 0}}, {{64, 0, 0}}, {{255, 255, 255}}});
    CollectData* p = &set;
    int moved = 0;
    ASSERT_EQ(MoveSingleColors(&p, &moved), 0);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(set.mEntries[4].device[0], 32);
    EXPECT_EQ(set.mEntries[5].device[0], 64);   // the later duplicate
    EXPECT_EQ(set.mEntries[0].device[0], 64);
}

// The set is cut down to the patches named in the reference. A02 matches A2, so leading zeros in
// the number do not count, and the set keeps its own spelling.
TEST(LabelAlignment, AlignLabels)
{
    auto labels = [](CollectData& set, std::vector<const char*> names) {
        Fill(set, kSigRGB, kSigLab, 3, {});
        set.mAllocate(int(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            ClearEntry(set.mEntries[i]);
            CopyField(set.mEntries[i].name, kNameSize, names[i]);
        }
    };
    CollectData set, reference;
    labels(set, {"A1", "X7", "A02", "A3"});
    labels(reference, {"A1", "A2"});
    CollectData *s = &set, *r = &reference;
    ASSERT_EQ(AlignLabels(&s, &r), 0);
    ASSERT_EQ(set.mCount, 2);
    EXPECT_STREQ(set.mEntries[1].name, "A02");
    // B2 has no partner in the set, which is an error; an empty reference is not, and empties the
    // set.
    labels(reference, {"A1", "B2"});
    EXPECT_EQ(AlignLabels(&s, &r), -32767);
    labels(reference, {});
    ASSERT_EQ(AlignLabels(&s, &r), 0);
    EXPECT_EQ(set.mCount, 0);
}

// Checks that a complete CMY grid is found among stray patches and incomplete K levels, and that
// the levels of such a grid can be listed.
TEST(LabelAlignment, FindKLevelsAndSetupLevels)
{
    // Level 0: a 3 x 3 x 3 grid listed 0, 100, 50 behind two stray patches; 50 appears
    // first (in the first patch), so the grid axis runs 50, 0, 100.
    std::vector<std::array<float, 4>> patches = {{50, 50, 50, 0}, {10, 20, 30, 0}};
    AddGrid(patches, {0, 100, 50}, 0);
    AddGrid(patches, {0, 25, 50, 75}, 30);      // lacks 100
    for (int k = 0; k < 5; ++k)
        patches.push_back({0, 0, 0, 70});        // too few patches
    CollectData source;
    FillDevices(source, kSigCMYK, patches);
    CollectData target;
    CollectData *s = &source, *t = &target;
    int position = 0;
    ASSERT_EQ(FindKLevels(&s, &t, &position), 0);
    ASSERT_EQ(target.mCount, 27);
    // The position equals the number of patches copied, as only the K 0 level qualifies.
    EXPECT_EQ(position, 27);
    EXPECT_EQ(target.mEntries[0].device[0], 50);
    EXPECT_EQ(target.mEntries[1].device[2], 0);
    EXPECT_EQ(target.mEntries[2].device[2], 100);

    CollectData grid;
    std::vector<std::array<float, 4>> g;
    AddGrid(g, {0, 40, 100}, 0);
    FillDevices(grid, kSigCMYK, g);
    // The K levels must be worked out before SetupCMYLevels, which is asked for a level by its
    // index.
    ASSERT_EQ(grid.mGetKLevels(), 0);
    // The buffer has room for one float but three levels come back, so the call has to enlarge it
    // and update the pointer. It must come from malloc for that, and the test frees whatever block
    // it ends up with.
    float* levels = static_cast<float*>(std::malloc(4));
    int count = 0;
    ASSERT_EQ(SetupCMYLevels(&grid, 0, levels, count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(levels[1], 40);
    // The grid has a single K level, so index 5 is out of range.
    EXPECT_EQ(SetupCMYLevels(&grid, 5, levels, count), -1);
    std::free(levels);
}
