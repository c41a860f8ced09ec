/*
 * Checks tsk_Spline1, which holds points sorted by x and evaluates a cubic spline through them.
 * Special cases such as no points, one point or a flat stretch at 1.0 are answered without the
 * spline, and editing points makes the next apply() work from new derivatives.
 */
#include <gtest/gtest.h>

#include "engine/curves/tsk_Spline1.h"

namespace {

TEST(TrelmoSpline1, EvaluatesLikeTheFunctionLayer)
{
    tsk_Spline1 s({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_NEAR(s.apply(0.5), 0.6875, 1e-6);
    EXPECT_NEAR(s.apply(0.5, 2.0), 1.375, 1e-6);
    EXPECT_EQ(s.x(1), 1.0);
    EXPECT_EQ(s.y(2), 0.0);
    EXPECT_EQ(s.x(5), 0.0);
}

TEST(TrelmoSpline1, EmptyFlatTopAndSinglePoint)
{
    tsk_Spline1 empty;
    // With no points the input comes back unchanged, and the scale of 5 is not applied.
    EXPECT_EQ(empty.apply(0.3, 5.0), 0.3);
    tsk_Spline1 top({{0, 0}, {0.5, 1}, {1, 1}});
    // The natural spline would bulge to about 1.094 here, or 3.28 after scaling.
    EXPECT_EQ(top.apply(0.75, 3.0), 3.0);   // both ends of the interval at exactly 1.0
    EXPECT_EQ(top.apply(1.5, 2.0), 2.0);
    tsk_Spline1 one({{0.4, 0.7}});
    EXPECT_EQ(one.apply(0.9), 0.7);
}

TEST(TrelmoSpline1, ZeroSlopeTablesUntilTheNextChange)
{
    tsk_Spline1 s({{0, 0}, {1, 1}});
    s.init(false);
    EXPECT_NEAR(s.apply(0.5), 0.5, 1e-7);
    // Zero end slopes give about 0.0003 here, where a straight line gives 0.01.
    EXPECT_LT(s.apply(0.01), 0.001);
    s.addPoint(2, 2);   // rebuilt lazily with natural ends: a straight line again
    EXPECT_NEAR(s.apply(0.01), 0.01, 1e-6);
}

TEST(TrelmoSpline1, EditingPoints)
{
    tsk_Spline1 s({{0, 0}, {1, 1}});
    // x is the key, so adding at an existing x replaces its y.
    s.addPoint(1, 2);
    EXPECT_EQ(s.size(), 2);
    EXPECT_NEAR(s.apply(0.5), 1.0, 1e-6);
    // No point has x = 0.5, so nothing is removed.
    s.removePoint(0.5);
    EXPECT_EQ(s.size(), 2);
    s.removePoint(1);
    EXPECT_EQ(s.size(), 1);
    s.clear();
    EXPECT_TRUE(s.isEmpty());
}

TEST(TrelmoSpline1, InvertedKeepsTheGreatestXForEqualY)
{
    tsk_Spline1 s({{0, 0}, {0.5, 1}, {1, 1}});
    const tsk_Spline1 inv = s.inverted();
    // (0.5, 1) and (1, 1) both map to key 1, which leaves two points.
    ASSERT_EQ(inv.size(), 2);
    EXPECT_EQ(inv.points().value(0.0), 0.0);
    EXPECT_EQ(inv.points().value(1.0), 1.0);
}

}  // namespace
