/*
 * Checks tsk_BezierLut, which turns points on a 0 to 100 scale into a rounded integer table and an
 * unrounded table of doubles. apply() takes and returns values on a 0 to 1 scale and follows the
 * doubles, so clamping and the power curve show up in table() alone. Tests that read valueTable()
 * call table() first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/curves/tsk_BezierLut.h"

namespace {

TEST(TrelmoBezierLut, IdentityRamp)
{
    tsk_BezierLut lut({{0, 0}, {100, 100}});
    const QVector<int>& t = lut.table();
    ASSERT_EQ(t.size(), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i) << i;
    EXPECT_EQ(lut.apply(0.0), 0.0);
    EXPECT_NEAR(lut.apply(1.0), 1.0, 1e-9);
    EXPECT_NEAR(lut.apply(0.5), 0.499, 0.001);
    // Inputs outside 0 to 1 are held at the nearest end.
    EXPECT_EQ(lut.apply(-3), lut.apply(0));
    EXPECT_EQ(lut.apply(7), lut.apply(1));
}

TEST(TrelmoBezierLut, BentCurveRisesMonotonically)
{
    tsk_BezierLut lut({{0, 0}, {50, 25}, {100, 100}});
    // The comma operator runs table() first and then binds v to the result of valueTable().
    const QVector<double>& v = (lut.table(), lut.valueTable());
    for (int i = 1; i < v.size(); ++i)
        EXPECT_GE(v[i], v[i - 1]) << i;
    EXPECT_NEAR(lut.apply(0.5), 0.25, 0.001);
}

TEST(TrelmoBezierLut, FillsBeforeTheFirstAndAfterTheLastPoint)
{
    tsk_BezierLut first({{20, 10.5}, {100, 100}});
    first.table();
    // x = 20 lands on entry 51, so entries 0 to 50 are filler. They hold 10 percent of 255, which
    // is 25.5, while entry 51 is already near 10.5 percent, or 26.8.
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(first.valueTable()[i], 25.5) << i;
    EXPECT_EQ(first.table()[0], 26);
    EXPECT_NEAR(first.valueTable()[51], 27.0, 0.3);

    tsk_BezierLut last({{0, 0}, {80, 90}});
    // x = 80 lands on entry 204, and from there the last y is held: 0.9 * 255 = 229.5.
    for (int i = 204; i < 256; ++i) {
        EXPECT_EQ(last.table()[i], 230) << i;   // 229.5 rounds up
        EXPECT_EQ(last.valueTable()[i], 229.5);
    }
}

TEST(TrelmoBezierLut, PointsFarOutsideTheTableLeaveTheEntriesBetweenThemRising)
{
    // A point far right of the table once overwrote every entry with its value.
    struct Case {
        const char* name;
        QMap<double, double> points;
    } cases[] = {
        {"far right", {{0, 0}, {50, 50}, {1e60, 100}}},
        {"far left and far right", {{-1e60, 0}, {0, 0}, {50, 50}, {1e60, 100}}},
    };
    for (const Case& c : cases) {
        tsk_BezierLut lut(c.points);
        const QVector<int>& t = lut.table();
        ASSERT_EQ(t.size(), 256) << c.name;
        EXPECT_EQ(t[0], 0) << c.name;
        EXPECT_LT(t[64], 128) << c.name;
        // The point (50, 50) lands at 127.5, so entry 127 is the last one before the segment that
        // runs to the far right point.
        for (int i = 1; i <= 127; ++i)
            EXPECT_GE(t[i], t[i - 1]) << c.name << " at " << i;
    }
}

TEST(TrelmoBezierLut, OvershootIsClampedInTheIntegerTableOnly)
{
    tsk_BezierLut lut({{0, 0}, {50, 95}, {100, 100}});
    const QVector<int>& t = lut.table();
    double peak = 0;
    for (double v : lut.valueTable())
        peak = std::max(peak, v);
    // The curve bulges above its highest point, to about 259.6. The integer table stops at 255,
    // while apply() still shows the excess as 259.6 / 255 = 1.018.
    EXPECT_NEAR(peak, 259.6, 0.5);
    EXPECT_EQ(*std::max_element(t.begin(), t.end()), 255);
    double best = 0;
    for (int i = 0; i <= 100; ++i)
        best = std::max(best, lut.apply(i / 100.0));
    EXPECT_NEAR(best, 1.018, 0.003);
}

TEST(TrelmoBezierLut, PowerCurveReachesTheIntegerTableOnly)
{
    tsk_BezierLut lut(1, 2.2, 256);
    lut.addPoint(0, 0);
    lut.addPoint(100, 100);
    EXPECT_EQ(lut.table()[128], 56);
    EXPECT_EQ(lut.table()[255], 255);
    // The exponent bends entry 128 down to 56, yet apply() still answers the straight line through
    // the points.
    EXPECT_NEAR(lut.apply(0.3), 0.3, 1e-9);
}

TEST(TrelmoBezierLut, LengthAndMaximumRebuild)
{
    tsk_BezierLut lut({{0, 0}, {100, 100}});
    lut.setTableLength(1024);
    EXPECT_EQ(lut.table().size(), 1024);
    // Changing the length alone leaves the maximum at 255. Once the maximum is 1023 as well, index
    // and value run one to one again.
    EXPECT_EQ(lut.table()[1023], 255);
    lut.setMaxTableValue(1023);
    EXPECT_EQ(lut.table()[1023], 1023);
    EXPECT_EQ(lut.table()[512], 512);
}

TEST(TrelmoBezierLut, FewerThanTwoPoints)
{
    tsk_BezierLut lut;
    lut.addPoint(50, 50);
    // No table is built from one point, and apply() and x() answer 0 instead of reading the point
    // at 50.
    EXPECT_TRUE(lut.table().isEmpty());
    EXPECT_EQ(lut.apply(0.5), 0.0);
    EXPECT_EQ(lut.x(0), 0.0);
}

TEST(TrelmoBezierLut, StaticHelpers)
{
    const double xs[4] = {0, 1, 2, 3}, ys[4] = {0, 0, 0, 0};
    double x, y;
    tsk_BezierLut::BezFunc4(0.5, xs, ys, &x, &y);
    // The weights at 0.5 are 1, 3, 3 and 1 eighths, so x is (0 + 3 + 6 + 3) / 8 = 1.5.
    EXPECT_DOUBLE_EQ(x, 1.5);
    tsk_BezierLut::BezFunc(4, 0.5, xs, ys, &x, &y);
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_EQ(tsk_BezierLut::Factorial(0), 1);
    // 12! is the largest factorial that fits in a 32-bit int.
    EXPECT_EQ(tsk_BezierLut::Factorial(12), 479001600);
}

}  // namespace
