/*
 * Checks how tone curves are collected from gray and single-ink patches, put in order and thinned
 * out, and how L* values are compared with a reference and corrected. The curve tests hand patches
 * made by Fill to the collectors and read the points left in a CurveSet; the lightness tests
 * change a set in place and look at its L*. Expected values are worked out by hand from a few
 * patches, so a change of scaling or matching shows up as a plain number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/curves/Curves.h"
#include "engine/data/CollectData.h"
#include "engine/data/LightnessCorrection.h"
#include "engine/data/LinearisationCurves.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

// Owns four curves and also lists them as raw pointers, the form CollectLins and CheckLins take.
// The point count starts at 77, a marker that shows whether a collector touched a curve; no points
// have been stored yet.
struct CurveSet {
    std::unique_ptr<Curves> owned[4];
    Curves* curves[4];
    CurveSet()
    {
        for (int k = 0; k < 4; ++k) {
            short status = 0;
            owned[k] = std::make_unique<Curves>(256, &status);
            curves[k] = owned[k].get();
            curves[k]->mNumPoints = 77;
        }
    }
};

std::vector<std::pair<float, float>> PointsOf(const Curves& c)
{
    std::vector<std::pair<float, float>> p;
    for (int k = 0; k < c.mNumPoints; ++k)
        p.push_back({c.mPointX[k], c.mPointY[k]});
    return p;
}

}  // namespace

TEST(LinearisationCurves, GrayAxisCurves)
{
    CurveSet set;
    CollectData cmy;
    Fill(cmy, kSigCMY, kSigLab, 3,
         {{{0, 0, 0, 0}, {95, 0, 0}}, {{50, 50, 50, 0}, {60, 0, 0}}, {{100, 100, 100, 0}, {20, 0, 0}}, {{50, 0, 0, 0}, {70, 0, 0}}});
    ASSERT_EQ(CollectCMYLins(set.curves[0], &cmy), 0);
    // X is 100 less the ink, so the curve runs from the darkest gray to paper. Y is the L* above
    // the darkest, scaled by 100 / (100 - 20): L* 60 gives 50 and 95 gives 93.75. The cyan-only
    // patch isn't gray and adds no point.
    EXPECT_EQ(PointsOf(*set.curves[0]), (std::vector<std::pair<float, float>>{{0, 0}, {50, 50}, {100, 93.75f}}));

    CollectData none;
    Fill(none, kSigCMY, kSigLab, 3, {{{10, 0, 0, 0}, {95, 0, 0}}});
    ASSERT_EQ(CollectCMYLins(set.curves[1], &none), 0);
    // Finding no gray patch isn't an error: the call returns 0 and the count drops from 77 to 0.
    EXPECT_EQ(set.curves[1]->mNumPoints, 0);

    CollectData k;
    Fill(k, kSigCMYK, kSigLab, 4,
         {{{0, 0, 0, 0}, {95, 0, 0}}, {{0, 0, 0, 50}, {55, 0, 0}}, {{0, 0, 0, 100}, {15, 0, 0}},
          {{50, 50, 50, 50}, {40, 0, 0}}, {{60, 60, 60, 100}, {10, 0, 0}}});
    ASSERT_EQ(CollectKLin(set.curves[2], &k), 0);
    ASSERT_EQ(set.curves[2]->mNumPoints, 3);
    EXPECT_EQ(set.curves[2]->mPointX[2], 100);   // the paper white
    // Each K step takes the gray nearest to its own K: L* 10 at K 100, 40 at K 50, 95 at 0.
    ASSERT_EQ(CollectCMYKLins(set.curves[3], &k), 0);
    ASSERT_EQ(set.curves[3]->mNumPoints, 3);
    // The scale is again 100 / (100 - darkest), here with L* 10: 40 gives 33.33 and 95 gives
    // 94.44.
    EXPECT_NEAR(set.curves[3]->mPointY[1], 30 * 100.0f / 90, 1e-4);
    EXPECT_NEAR(set.curves[3]->mPointY[2], 85 * 100.0f / 90, 1e-4);

    CollectData many;
    Fill(many, kSigCMY, kSigLab, 3, {});
    many.mAllocate(120);
    for (int i = 0; i < 120; ++i) {
        ClearEntry(many.mEntries[i]);
        many.mEntries[i].device[0] = many.mEntries[i].device[1] = many.mEntries[i].device[2] = float(i);
        many.mEntries[i].device[3] = 0;
    }
    // 120 different gray steps are more than the collector accepts, so it returns an error and the
    // curve has no points.
    EXPECT_EQ(CollectCMYLins(set.curves[1], &many), -32764);
    EXPECT_EQ(set.curves[1]->mNumPoints, 0);
}

TEST(LinearisationCurves, ChannelWedges)
{
    CurveSet set;
    CollectData wedges;
    // The -1 in the fourth channel doesn't keep the second patch out of its wedge, as the set has
    // three channels. The first curve takes X as its height and the second takes Y, hence 10 and
    // 21, and a point at 0, 0 is added in front.
    Fill(wedges, kSigCMYK, kSigXYZ, 3, {{{50, 0, 0, 0}}, {{0, 60, 0, -1}}, {{0, 0, 70, 0}}, {{0, 0, 0, 50}}});
    for (int i = 0; i < 4; ++i)
        wedges.mEntries[i].xyz = {float(10 + i), float(20 + i), float(30 + i)};
    ASSERT_EQ(CollectLins(set.curves, &wedges), 0);
    EXPECT_EQ(PointsOf(*set.curves[0]), (std::vector<std::pair<float, float>>{{0, 0}, {50, 10}}));
    EXPECT_EQ(PointsOf(*set.curves[1]), (std::vector<std::pair<float, float>>{{0, 0}, {60, 21}}));
    EXPECT_EQ(set.curves[3]->mNumPoints, 77);   // a three-channel set leaves the fourth curve alone

    CheckLins(set.curves, 0);
    struct Case {
        std::vector<float> in, out;
    } cases[] = {{{50, 40, 60}, {50, 40, 40}}, {{40, 60, 30}, {60, 60, 30}}};
    // The result must never rise. In the first case the 60 after 40 comes down to 40; in the
    // second the leading 40 goes up to 60. The middle point stays in both.
    for (const Case& c : cases) {
        Curves& curve = *set.curves[0];
        curve.mNumPoints = 3;
        for (int k = 0; k < 3; ++k)
            curve.mPointX[k] = float(k * 50), curve.mPointY[k] = c.in[size_t(k)];
        CheckLins(set.curves, 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(curve.mPointY[k], c.out[size_t(k)]) << c.in[0];
    }

    Curves& curve = *set.curves[2];
    for (int points : {21, 9}) {
        curve.mNumPoints = short(points);
        for (int k = 0; k < points; ++k)
            curve.mPointX[k] = float(k);
        // 21 points thinned to 5 keep every fourth one, but the last pick is the curve's end, 20,
        // in place of 16. With 9 points, fewer than two for each one wanted, the curve stays
        // whole.
        ASSERT_EQ(ReduceLin(&curve, 5), 0);
        if (points == 21) {
            EXPECT_EQ(curve.mNumPoints, 5);
            std::vector<float> x(curve.mPointX, curve.mPointX + 5);
            EXPECT_EQ(x, (std::vector<float>{0, 4, 8, 12, 20}));
        } else {
            EXPECT_EQ(curve.mNumPoints, 9);
        }
    }
}

TEST(LightnessCorrection, CompareToReference)
{
    CollectData set, reference;
    Fill(reference, kSigRGB, kSigLab, 3, {{{1, 1, 1}, {50, 0, 0}}, {{2, 2, 2}, {50, 0, 0}}, {{3, 3, 3}, {50, 0, 0}}});
    // The first difference is sqrt(3 x 3 + 4 x 4) = 5 and the second is also 5. The patch at 9, 9,
    // 9 has no partner in the reference and isn't counted.
    Fill(set, kSigRGB, kSigLab, 4, {{{1, 1, 1, 9}, {53, 4, 0}}, {{2, 2, 2, 7}, {45, 0, 0}}, {{9, 9, 9}, {0, 0, 0}}});
    float mean, largest;
    int count, index;
    ASSERT_EQ(CompareToRef(&set, &reference, &mean, &count, &largest, &index), 0);
    EXPECT_EQ(count, 2);   // the fourth device value takes no part for an RGB reference
    EXPECT_FLOAT_EQ(mean, 5);
    EXPECT_FLOAT_EQ(largest, 5);
    EXPECT_EQ(index, 0);   // the first of two equal differences
    Fill(set, kSigRGB, kSigLab, 3, {{{7, 7, 7}, {0, 0, 0}}});
    // Without a match the outputs are set to 0, and since index 0 is also a valid position, only
    // the count tells the two apart.
    ASSERT_EQ(CompareToRef(&set, &reference, &mean, &count, &largest, &index), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(index, 0);
}

TEST(LightnessCorrection, ToneCurves)
{
    auto corrected = [](short (*apply)(CollectData*), std::vector<float> in) {
        CollectData set;
        Fill(set, kSigLab, kSigNone, 0, {});
        set.mAllocate(int(in.size()));
        for (size_t i = 0; i < in.size(); ++i) {
            ClearEntry(set.mEntries[i]);
            set.mEntries[i].lab = {in[i], 3, 4};
        }
        apply(&set);
        std::vector<float> out;
        for (int i = 0; i < set.mCount; ++i)
            out.push_back(set.mEntries[i].lab.L);
        EXPECT_EQ(set.mEntries[0].lab.a, 3);
        EXPECT_GE(set.mEntries[0].xyz.Y, 0);   // XYZ follows the new L*
        return out;
    };
    auto acr = corrected(ACRCorrectLightnes, {0, 100.0f * 127 / 255, 100});
    EXPECT_NEAR(acr[0], 0, 1e-4);
    // 127 of 255 is lifted to 150 of 255, which is 58.82, while both ends stay put.
    EXPECT_NEAR(acr[1], 58.82353f, 1e-3);
    EXPECT_NEAR(acr[2], 100, 1e-4);
    auto c1 = corrected(C1CorrectLightness, {50, 75, 100, 0});
    EXPECT_NEAR(c1[0], 69.3f, 1e-4);
    EXPECT_NEAR(c1[1], 93.3f, 1e-4);
    EXPECT_NEAR(c1[2], 100, 1e-4);

    struct Bias {
        float f, L, expected;
    } bias[] = {{0.5f, 37, 37}, {0.75f, 50, 75}, {0.75f, 120, 100}, {0.75f, -10, 0}};
    // The factor is where the middle lands: 0.75 sends L* 50 to 75, and 0.5 changes nothing. Input
    // beyond 0 to 100 ends at the nearer limit.
    for (const Bias& b : bias) {
        CollectData set;
        Fill(set, kSigLab, kSigNone, 0, {{{}, {b.L, 0, 0}}});
        ASSERT_EQ(BiasCorrectLightness(&set, b.f), 0);
        EXPECT_NEAR(set.mEntries[0].lab.L, b.expected, 1e-4) << b.f << " " << b.L;
    }
    for (double g : {1.0, 2.0}) {
        CollectData set;
        Fill(set, kSigLab, kSigNone, 0, {{{}, {50, 0, 0}}});
        ASSERT_EQ(GammaCorrectLightness(&set, g), 0);
        // Gamma works on L* / 100, so 0.5 squared gives 25.
        EXPECT_NEAR(set.mEntries[0].lab.L, g == 1 ? 50 : 25, 1e-4);
    }
    CollectData empty;
    EXPECT_EQ(GammaCorrectLightness(&empty, 2), 0);
}
