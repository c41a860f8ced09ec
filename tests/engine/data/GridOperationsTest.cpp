/*
 * Runs the smoothing, blending and extrapolation of CMY grids, and the smoothing of single-ink
 * wedges and averaging of duplicates, on sets small enough to work out by hand. MakeGrid lays out
 * the patches in a fixed order and At finds one by its level indices, so both must agree with the
 * order the grid code expects. Some calls change their set in place and others fill a result set.
 * The kWedgeSmoothed flag links two steps: Smooth1DWedges sets it, and Blend3DGrids passes over
 * the patch once and clears it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/curves/Curves.h"
#include "engine/data/CollectData.h"
#include "engine/data/GridExtrapolation.h"
#include "engine/data/GridSmoothing.h"
#include "engine/data/WedgeSmoothing.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

// One CMYK level (K 0) of levels^3 patches, C slowest, with L*a*b* linear in the device
// values unless `lab` says otherwise.
void MakeGrid(CollectData& set, const std::vector<float>& levels, LABCol (*lab)(float, float, float) = nullptr)
{
    const int n = int(levels.size());
    set.mDataSpace = kSigCMYK;
    set.mPCS = kSigLab;
    set.mNumChannels = 4;
    set.mNumPCSChannels = 3;
    set.mAllocate(n * n * n);
    int i = 0;
    for (float c : levels)
        for (float m : levels)
            for (float y : levels) {
                G_COLOR& e = set.mEntries[i++];
                ClearEntry(e);
                e.device[0] = c, e.device[1] = m, e.device[2] = y, e.device[3] = 0;
                e.lab = lab ? lab(c, m, y) : LABCol{90 - (c + m + y) / 10, c / 10 - m / 20, y / 5 - 10};
            }
}

// Mirrors the loop order in MakeGrid, with Y running fastest: At(5, 0, 2, 2) is 12. A change to
// one needs the same change to the other.
int At(int n, int c, int m, int y)
{
    return c * n * n + m * n + y;
}

}  // namespace

TEST(GridSmoothing, LinearGridsStayAndBumpsSpreadQuarterHalfQuarter)
{
    CollectData linear;
    // The levels are unevenly spaced on purpose. A ramp linear in the device values stays put only
    // if neighbours are weighted by distance: at 10, between 0 and 40, the lower one has to count
    // three times as much as the upper.
    MakeGrid(linear, {0, 10, 40, 70, 100});
    auto result = std::make_unique<CollectData>();
    CollectData* out = result.get();
    ASSERT_EQ(Smooth3DGrids(&linear, &out, nullptr), 0);
    for (int i = 0; i < linear.mCount; ++i)
        ASSERT_NEAR(result->mEntries[i].lab.L, linear.mEntries[i].lab.L, 1e-4) << i;
    ASSERT_EQ(SmoothDim_Grid(&linear, 1, nullptr), 0);
    EXPECT_NEAR(linear.mEntries[At(5, 2, 2, 2)].lab.a, 4 - 2, 1e-4);

    CollectData bump;
    MakeGrid(bump, {0, 25, 50, 75, 100}, [](float, float, float) { return LABCol{50, 0, 0}; });
    bump.mEntries[At(5, 0, 2, 2)].lab.L = 58;   // on the face C = 0
    bump.mEntries[At(5, 0, 0, 2)].lab.L = 54;   // on the edge C = M = 0
    result = std::make_unique<CollectData>();
    out = result.get();
    ASSERT_EQ(Smooth3DGrids(&bump, &out, nullptr), 0);
    EXPECT_NEAR(result->mEntries[At(5, 0, 2, 2)].lab.L, 50 + 8 * 0.25, 1e-4);   // 1/2 x 1/2 over M and Y
    EXPECT_NEAR(result->mEntries[At(5, 0, 2, 1)].lab.L, 50 + 8 * 0.125, 1e-4);
    EXPECT_NEAR(result->mEntries[At(5, 0, 0, 2)].lab.L, 52, 1e-4);              // along Y only
    // A patch inside the grid is smoothed along all three axes, so the weight is 1/4 x 1/2 x 1/2.
    // It sees the original bump of 8, not the 2 left on the smoothed face, so results must not
    // feed back into the source. The corner below has no neighbours on both sides and stays.
    EXPECT_NEAR(result->mEntries[At(5, 1, 2, 2)].lab.L, 50 + 8 * 0.0625, 1e-4);
    EXPECT_EQ(result->mEntries[At(5, 0, 0, 0)].lab.L, 50);
    EXPECT_NEAR(result->mEntries[0].xyz.Y, 18.42, 0.01);   // XYZ follows the smoothed L*

    CollectData wedge;
    MakeGrid(wedge, {0, 50, 100}, [](float, float, float y) { return LABCol{y == 0 ? 100.0f : y == 50 ? 70.0f : 20.0f, 0, 0}; });
    ASSERT_EQ(SmoothDim_Grid(&wedge, 2, nullptr), 0);
    // Half of 70 plus a quarter each of 100 and 20 makes 65. Axes are numbered 0 to 2, so 3 is
    // refused.
    EXPECT_FLOAT_EQ(wedge.mEntries[At(3, 1, 1, 1)].lab.L, 65);
    EXPECT_EQ(SmoothDim_Grid(&wedge, 3, nullptr), -32756);

    CollectData two;
    MakeGrid(two, {0, 100}, [](float c, float, float) { return LABCol{c, 1, 1}; });
    result = std::make_unique<CollectData>();
    out = result.get();
    // With two levels each patch is a corner, so nothing moves.
    ASSERT_EQ(Smooth3DGrids(&two, &out, nullptr), 0);
    EXPECT_EQ(result->mEntries[7].lab.L, 100);

    CollectData flat;
    MakeGrid(flat, {0, 50, 50, 100});
    EXPECT_EQ(SmoothDim_Grid(&flat, 0, nullptr), -32756);   // zero step
}

TEST(GridSmoothing, Blend)
{
    struct Case {
        LABCol P, Q;
        float expectedL;
    } cases[] = {
        {{50, 10, 10}, {50, 10, 10}, 50},
        {{50, 0, 0}, {60, 0, 0}, 50},            // neutral P stays
        {{50, 2, 0}, {51, 2, 0}, 50 + 0.5f * 0.25f},   // chroma 2: a quarter of the weight
        {{50, 10, 0}, {58, 10, 0}, 52},          // dE = 2b: moves a*b
        {{50, 10, 0}, {51, 10, 0}, 50.5f},       // below b: moves a*dE
    };
    for (const Case& c : cases) {
        CollectData set, second;
        MakeGrid(set, {0, 100}, [](float, float, float) { return LABCol{50, 10, 0}; });
        MakeGrid(second, {0, 100}, [](float, float, float) { return LABCol{50, 10, 0}; });
        set.mEntries[3].lab = c.P;
        second.mEntries[3].lab = c.Q;
        // P moves towards Q by 0.5 x min(dE, 4), scaled down when P is nearly neutral. For L* 50
        // and 58 that is 0.5 x 4 = 2, giving 52; for 50 and 51 at chroma 2 it is 0.5 x 1 x 0.25 =
        // 0.125.
        ASSERT_EQ(Blend3DGrids(&set, &second, 0.5f, 4, nullptr), 0);
        EXPECT_NEAR(set.mEntries[3].lab.L, c.expectedL, 1e-4) << c.Q.L;
    }
    CollectData set, second;
    MakeGrid(set, {0, 100}, [](float, float, float) { return LABCol{50, 10, 0}; });
    MakeGrid(second, {0, 100}, [](float, float, float) { return LABCol{60, 10, 0}; });
    // The flag protects the patch for one blend. The first call leaves it at 50 and clears the
    // flag, so the second moves it halfway to 60, like its neighbour in the first call.
    set.mEntries[5].flags = kWedgeSmoothed;
    ASSERT_EQ(Blend3DGrids(&set, &second, 0.5f, 100, nullptr), 0);
    EXPECT_EQ(set.mEntries[5].lab.L, 50);
    EXPECT_EQ(set.mEntries[5].flags, 0);
    EXPECT_EQ(set.mEntries[4].lab.L, 55);
    ASSERT_EQ(Blend3DGrids(&set, &second, 0.5f, 100, nullptr), 0);
    EXPECT_EQ(set.mEntries[5].lab.L, 55);
}

TEST(GridExtrapolation, Layers)
{
    short status = 0;
    std::unique_ptr<Curves> owned[3];
    Curves* curves[3];
    for (int c = 0; c < 3; ++c) {
        owned[c] = std::make_unique<Curves>(256, &status);
        curves[c] = owned[c].get();
        curves[c]->mNumPoints = 2;
        curves[c]->mPointY[0] = 0, curves[c]->mPointY[1] = 100;
    }
    CollectData source;
    MakeGrid(source, {0, 25, 50, 75, 100});
    auto result = std::make_unique<CollectData>();
    CollectData* out = result.get();
    float lo = 0;
    // A range of 0 to 100 asks for no new layers, so the grid and the curves come back unchanged.
    ASSERT_EQ(PerformExtrapolation(&source, out, curves, nullptr, lo, 100), 0);
    ASSERT_EQ(result->mCount, 125);
    EXPECT_EQ(result->mEntries[At(5, 1, 2, 3)].device[2], 75);
    EXPECT_EQ(curves[0]->mPointY[1], 100);

    lo = -10;
    ASSERT_EQ(PerformExtrapolation(&source, out, curves, nullptr, lo, 110), 0);
    EXPECT_EQ(lo, -10);   // usable as requested
    ASSERT_EQ(result->mCount, 343);
    // Two layers, at -10 and 110, turn 5 levels into 7, hence 343 patches. The levels are then
    // squeezed back into 0 to 100 by (v + 10) x 100 / 120, so the old 25 becomes 29.17.
    const float expected[7] = {0, 100.0f / 12, 100.0f * 35 / 120, 100.0f * 60 / 120, 100.0f * 85 / 120, 100.0f * 110 / 120, 100};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(result->mEntries[At(7, 0, 0, k)].device[2], expected[k], 1e-3) << k;
    // The new corner below paper white continues the diagonal: L* 90 + 0.4 x (90 - 82.5).
    EXPECT_NEAR(result->mEntries[0].lab.L, 93, 1e-3);
    // The dark end works the same way: the last step of 25 lowers L* by 7.5, and 10 more units are
    // 0.4 of a step, giving 57.
    EXPECT_NEAR(result->mEntries[At(7, 6, 6, 6)].lab.L, 60 - 0.4f * 7.5f, 1e-3);
    EXPECT_EQ(curves[0]->mPointY[0], -10);
    EXPECT_EQ(curves[0]->mPointY[1], 110);

    CollectData bright;
    MakeGrid(bright, {0, 50, 100}, [](float c, float m, float y) { return LABCol{100 - (c + m + y) / 10, 0, 0}; });
    for (auto& p : owned)
        p->mNumPoints = 0;
    // The lower limit is passed by reference and comes back as the value really used, so it must
    // be set again before each call.
    lo = -20;
    ASSERT_EQ(PerformExtrapolation(&bright, out, curves, nullptr, lo, 100), 0);
    EXPECT_EQ(lo, 0);   // every candidate lightens the paper beyond L* 100
    EXPECT_EQ(result->mCount, 27);
}

TEST(WedgeSmoothing, WedgesAndDuplicates)
{
    CollectData set;
    // The cyan steps are 100, 70 and 20, so the middle becomes 65. Its duplicate at 71 takes that
    // result instead of being smoothed from its own value. Patches with two inks belong to no
    // wedge.
    Fill(set, kSigCMYK, kSigLab, 4,
         {{{0, 0, 0, 0}, {100, 0, 0}}, {{50, 0, 0, 0}, {70, 0, 0}}, {{100, 0, 0, 0}, {20, 0, 0}},
          {{50, 0, 0, 0}, {71, 0, 0}}, {{0, 100, 0, 0}, {50, 0, 0}}, {{10, 10, 0, 0}, {80, 0, 0}}});
    ASSERT_EQ(Smooth1DWedges(&set, 1, nullptr), 0);
    EXPECT_FLOAT_EQ(set.mEntries[1].lab.L, 65);
    EXPECT_FLOAT_EQ(set.mEntries[3].lab.L, 65);   // the duplicate follows its step
    EXPECT_EQ(set.mEntries[1].flags, kWedgeSmoothed);
    EXPECT_EQ(set.mEntries[3].flags, kWedgeSmoothed);
    EXPECT_EQ(set.mEntries[0].flags, 0);
    EXPECT_EQ(set.mEntries[2].lab.L, 20);
    EXPECT_EQ(set.mEntries[4].flags, 0);   // a wedge of two steps stays

    CollectData unchanged;
    // Strength 0 leaves L* at 70 but still sets the flag. The 7 in the fourth value must be
    // ignored for RGB, otherwise white would drop out and the wedge would have only two steps.
    Fill(unchanged, kSigRGB, kSigLab, 3,
         {{{0, 0, 0, 7}, {100, 0, 0}}, {{50, 0, 0}, {70, 0, 0}}, {{100, 0, 0}, {20, 0, 0}}});
    ASSERT_EQ(Smooth1DWedges(&unchanged, 0, nullptr), 0);
    EXPECT_EQ(unchanged.mEntries[1].lab.L, 70);
    EXPECT_EQ(unchanged.mEntries[1].flags, kWedgeSmoothed);

    CollectData doubles;
    Fill(doubles, kSigRGB, kSigXYZ, 3, {{{1, 2, 3}}, {{1, 2, 3}}, {{4, 5, 6}}, {{1, 2, 3}}});
    const float Y[4] = {10, 11, 50, 12};
    for (int i = 0; i < 4; ++i)
        doubles.mEntries[i].xyz = {Y[i], Y[i], Y[i]};
    // Equal patches needn't be adjacent: entries 0, 1 and 3 get (10 + 11 + 12) / 3 = 11, and
    // L*a*b* is computed from the new XYZ.
    ASSERT_EQ(AverageDoublettes(&doubles, nullptr), 0);
    EXPECT_FLOAT_EQ(doubles.mEntries[3].xyz.Y, 11);
    EXPECT_FLOAT_EQ(doubles.mEntries[2].xyz.Y, 50);
    EXPECT_GT(doubles.mEntries[0].lab.L, 35);

    CollectData absent;
    Fill(absent, kSigRGB, kSigXYZ, 3, {{{1, 2, 3}, {40, 0, 0}}, {{1, 2, 3}, {41, 0, 0}}});
    // These duplicates have no XYZ, so there is nothing to average, and the first keeps 40 instead
    // of moving to 40.5.
    ASSERT_EQ(AverageDoublettes(&absent, nullptr), 0);
    EXPECT_EQ(absent.mEntries[0].lab.L, 40);

    EXPECT_EQ(NumberOfChannels(int(kSig6CLR)), 6);
    EXPECT_EQ(NumberOfChannels(int(kSig4CLR)), 3);
    EXPECT_EQ(NumberOfChannels(int(kSigCMYK)), 4);
}
