/*
 * Pins down how a spline lays out, stores, evaluates, resamples, fits and compares its points.
 * Most tests call InitSpline first, which fixes the kind, the point count and the range, then
 * overwrite points by index and read the curve back. Expected values are worked out by hand, and
 * exact comparisons are used where the arithmetic allows them.
 */
#include "plugins/calibration/math/CSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace curvant;

namespace {

// Builds a curve over the range 0 to 1. InitSpline comes first because it creates the slots that
// SetXY fills; an index outside the store would be ignored.
std::unique_ptr<CSpline> curveThrough(int32_t type, const std::vector<Point2D>& points)
{
    auto c = std::make_unique<CSpline>();
    c->InitSpline(type, static_cast<int>(points.size()), 0.0, 1.0);
    for (size_t i = 0; i < points.size(); ++i)
        c->SetXY(static_cast<int>(i), points[i].x, points[i].y);
    return c;
}

} // namespace

TEST(CSpline, InitSplineLaysPointsFromZeroInRangeSteps)
{
    CSpline c;
    EXPECT_EQ(c.InitSpline(kSplineLinear, 11, 0.0, 1.0), 0);
    ASSERT_EQ(c.GetNumberOfPoints(), 11);
    // Each coordinate must equal the product step * i to the last bit. Adding 0.1 repeatedly would
    // end at 0.9999999999999999 instead of 1.
    const double step = 1.0 / 10;
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(c.GetX(i), step * i);
        EXPECT_EQ(c.GetY(i), step * i);
    }

    CSpline half;
    // The spacing is (1.0 - 0.5) / 2 = 0.25 but the first point sits at zero, so the points are 0,
    // 0.25 and 0.5, not 0.5, 0.75 and 1.
    half.InitSpline(kSplineLinear, 3, 0.5, 1.0);
    EXPECT_EQ(half.GetX(2), 0.5);
    EXPECT_EQ(half.GetYValX(0.0), 0.0);   // an end point is not clamped
    EXPECT_EQ(half.GetYValX(0.1), 0.5);   // 0.1 clamped up to the range start
}

TEST(CSpline, InitSplineNormalisesTheKind)
{
    // 5, 9 and -1 are all stored as kind 4, while 3, 6 and 7 are kept as given.
    struct Case { int32_t given; int16_t kept; } cases[] = {{5, 4}, {9, 4}, {-1, 4}, {7, 7}, {6, 6}, {3, 3}};
    for (const auto& k : cases) {
        CSpline c;
        c.InitSpline(k.given, 4, 0.0, 1.0);
        EXPECT_EQ(c.GetSplineType(), k.kept) << k.given;
    }
    CSpline beta;
    beta.InitSpline(kSplineBeta, 4, 0.0, 1.0);
    EXPECT_EQ(beta.Bias(), 1.0);
    EXPECT_EQ(beta.Tension(), 0.0);
}

TEST(CSpline, EvaluatesEachKind)
{
    const std::vector<Point2D> points{{0, 0}, {0.5, 0.25}, {1, 1}};
    const auto linear = curveThrough(kSplineLinear, points);
    // Halfway between the last two points: 0.25 + 0.5 * (1 - 0.25) = 0.625. Positions outside the
    // range give the nearest end's value.
    EXPECT_DOUBLE_EQ(linear->GetYValX(0.75), 0.625);
    EXPECT_EQ(linear->GetYValX(-1.0), 0.0);
    EXPECT_EQ(linear->GetYValX(2.0), 1.0);

    const auto data = curveThrough(kSplineData, points);
    // This kind returns the mean of the two neighbouring ordinates, wherever x lies between them:
    // (0 + 0.25) / 2 = 0.125, where linear interpolation would give 0.15.
    EXPECT_DOUBLE_EQ(data->GetYValX(0.3), 0.125);
    EXPECT_DOUBLE_EQ(data->GetYValX(0.7), 0.625);
    EXPECT_DOUBLE_EQ(data->GetYValX(0.5), 0.625);   // the bisection ends on the point at 1.0
    EXPECT_EQ(data->GetYValX(0.0), 0.0);

    const auto flat = curveThrough(kSplineBSpline, {{0, 1}, {0.25, 1}, {0.5, 1}, {0.75, 1}, {1, 1}});
    // On a constant curve the result is the sum of the four weights, so 0.9998 shows that this
    // kind's rounded constants add up to slightly less than one.
    EXPECT_NEAR(flat->GetYValX(0.4), 0.9998, 1e-12);

    // Catmull-Rom and Beta (bias 1, tension 0 = uniform B-spline weights with exact
    // constants) on a straight line.
    const std::vector<Point2D> line{{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};
    EXPECT_NEAR(curveThrough(kSplineCatmullRom, line)->GetYValX(0.4), 0.4, 1e-12);
    EXPECT_NEAR(curveThrough(kSplineBeta, line)->GetYValX(0.4), 0.4, 1e-12);
    // Bezier weights on the four values themselves: at t = 0 it gives P0, not P1.
    EXPECT_NEAR(curveThrough(kSplineBezier, line)->GetYValX(0.5 + 1e-12), 0.25, 1e-9);

    CSpline single;
    single.InitSpline(kSplineLinear, 1, 0.0, 1.0);
    single.SetXY(0, 0.3, 0.7);
    for (double x : {-1.0, 0.3, 0.9})
        EXPECT_EQ(single.GetYValX(x), 0.7);
}

TEST(CSpline, PowerLawFit)
{
    // Every candidate fits exactly: no error sum counts, so c(0) (= 0) wins.
    const auto exact = curveThrough(kSplineLinear, {{0, 0}, {0.25, 0.0625}, {0.5, 0.25}, {1, 1}});
    // The -1 values prove that both outputs are written.
    double gamma = -1, error = -1;
    exact->GetSplineGamma(&gamma, &error);
    EXPECT_EQ(gamma, 0.0);
    EXPECT_EQ(error, 0.0);

    CSpline c;
    c.InitSpline(kSplineLinear, 11, 0.0, 1.0);
    c.SetSplineGamma(2.2);

    // Point 5 lies at x = 0.5, where the power law gives about 0.218. Moving it to 0.2 leaves a
    // real error to report while the fitted exponent stays close to 2.2.
    c.SetY(5, 0.2);   // one point off the power law
    c.GetSplineGamma(&gamma, &error);
    EXPECT_NEAR(gamma, 2.2, 0.01);
    EXPECT_GT(error, 0.0);
}

TEST(CSpline, ResamplingAndCopies)
{
    CSpline c;
    // Resizing a curve that was not initialised creates points at (0, 0), not an even grid.
    EXPECT_EQ(c.SetNumberOfPoints(5), 0);
    ASSERT_EQ(c.GetNumberOfPoints(), 5);
    EXPECT_EQ(c.GetX(4), 0.0);
    EXPECT_EQ(c.GetY(4), 0.0);

    CSpline g;
    g.InitSpline(kSplineLinear, 11, 0.0, 1.0);
    g.SetSplineGamma(2.0);
    EXPECT_EQ(g.SetNumberOfPoints(11), 0);
    EXPECT_EQ(g.GetNumberOfPoints(), 11);
    g.SetNumberOfPoints(3);
    // The middle of three points lies at x = 0.5, where the squared curve has 0.25.
    EXPECT_DOUBLE_EQ(g.GetY(1), 0.25);

    CSpline copy;
    copy.Copy(&g);
    // Changing the source after the copy shows that the copy has points of its own.
    g.SetY(1, 0.9);
    EXPECT_DOUBLE_EQ(copy.GetY(1), 0.25);
    EXPECT_EQ(copy.GetNumberOfPoints(), 3);
    EXPECT_EQ(copy.Copy(nullptr), 0);
    EXPECT_EQ(copy.GetNumberOfPoints(), 3);
}

TEST(CSpline, Difference)
{
    CSpline zero, one;
    zero.InitSpline(kSplineLinear, 2, 0.0, 1.0);
    one.InitSpline(kSplineLinear, 2, 0.0, 1.0);
    // InitSpline left both curves as the line from (0, 0) to (1, 1). Flattening one to 0 and the
    // other to 1 makes the gap exactly 1 at every sample.
    zero.SetY(1, 0.0);
    one.SetY(0, 1.0);
    EXPECT_EQ(CSpline::Difference(&zero, &zero), 0.0);
    EXPECT_DOUBLE_EQ(CSpline::Difference(&zero, &one), 1.1);   // 11 samples over 10
}

TEST(CSpline, IndexSettersIgnoreIndexesOutsideTheStore)
{
    CSpline c;
    c.InitSpline(kSplineLinear, 3, 0.0, 1.0);
    // The store holds indexes 0 to 2, so 7 and -2 must change neither the points nor their count.
    c.SetY(7, 0.5);
    c.SetXY(-2, 0.5, 0.5);
    Point2D p{2.0, -1.0};
    c.SetPoint(1, p);   // clamped into the range, the caller's point too
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(c.GetNumberOfPoints(), 3);
    EXPECT_EQ(c.GetY(2), 1.0);
}
