/*
 * Exercises CSpline from the empty curve through sampling, evaluation and gamma fitting to
 * copying. InitSpline() fixes the type and the number of points and fills them with the identity;
 * SetXY() then replaces points by index. Evaluation and the gamma search work on whatever points
 * are stored, so the order is always init, set, read.
 */
#include "analysis/colormath/CSpline.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

CSpline Curve(CSpline::SplineType type, std::initializer_list<CSpline::SplinePoint> points)
{
    CSpline curve;
    // Must come before SetXY(), which throws for an index beyond the number of points.
    curve.InitSpline(type, static_cast<std::int64_t>(points.size()), 0.0, 1.0);
    std::int64_t i = 0;
    for (const CSpline::SplinePoint& p : points)
        curve.SetXY(i++, p.x, p.y);
    return curve;
}

TEST(TarselCSplineTest, NewCurveIsEmpty)
{
    const CSpline curve;
    EXPECT_EQ(curve.GetNumberOfPoints(), 0);
    EXPECT_THROW(curve.GetPoint(0), std::out_of_range);
    EXPECT_THROW(curve.GetYValX(0.5), std::out_of_range);
    // Started at -1 so that the zeros below prove both outputs are written even for an empty
    // curve.
    double gamma = -1, error = -1;
    curve.GetSplineGamma(gamma, error);
    EXPECT_EQ(gamma, 0.0);
    EXPECT_EQ(error, 0.0);
}

TEST(TarselCSplineTest, InitSplineSamplesTheIdentity)
{
    CSpline curve;
    curve.InitSpline(CSpline::Linear, 5, 0.0, 1.0);
    ASSERT_EQ(curve.GetNumberOfPoints(), 5);
    for (std::int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(curve.GetPoint(i).x, 0.25 * static_cast<double>(i));
        EXPECT_EQ(curve.GetPoint(i).y, 0.25 * static_cast<double>(i));
    }
    // A second call replaces the five points: three samples over 0 to 2 are 0, 1 and 2.
    curve.InitSpline(CSpline::Linear, 3, 0.0, 2.0);
    ASSERT_EQ(curve.GetNumberOfPoints(), 3);
    EXPECT_EQ(curve.GetPoint(2).x, 2.0);
    EXPECT_EQ(curve.GetPoint(1).y, 1.0);
}

TEST(TarselCSplineTest, EvaluatesLinearlyAndHoldsTheEnds)
{
    const CSpline linear = Curve(CSpline::Linear, {{0, 0}, {0.5, 0.2}, {1, 1}});
    struct Case {
        double x, y;
    } const cases[] = {{0.25, 0.1}, {0.75, 0.6}, {0.5, 0.2}, {-1, 0}, {2, 1}};
    for (const Case& c : cases)
        EXPECT_NEAR(linear.GetYValX(c.x), c.y, 1e-15) << c.x;

    const CSpline other = Curve(CSpline::Default, {{0, 0}, {0.5, 0.2}, {1, 1}});
    // This type gives 0 here, where the linear curve gives 0.1, yet it holds the end values in the
    // same way.
    EXPECT_EQ(other.GetYValX(0.25), 0.0);
    EXPECT_EQ(other.GetYValX(-1), 0.0);
    EXPECT_EQ(other.GetYValX(2), 1.0);
}

TEST(TarselCSplineTest, GammaIsTheBestCandidateExponent)
{
    const CSpline curve = Curve(CSpline::Linear, {{0, 0}, {0.25, 0.1}, {0.5, 0.25}, {1, 1}});
    double gamma = 0, error = 0;
    curve.GetSplineGamma(gamma, error);
    // With exponent 2 the points at 0, 0.5 and 1 fit exactly; only 0.25 misses, 0.0625 against
    // 0.1, and makes up the whole error.
    EXPECT_DOUBLE_EQ(gamma, 2.0);
    EXPECT_NEAR(error, 0.140625, 1e-12);

    // A perfect fit has a sum of 0, which is never chosen.
    const CSpline perfect = Curve(CSpline::Linear, {{0, 0}, {0.5, 0.25}, {1, 1}});
    // The variables still hold the previous result, so the zeros show that they are overwritten.
    perfect.GetSplineGamma(gamma, error);
    EXPECT_EQ(gamma, 0.0);
    EXPECT_EQ(error, 0.0);
}

TEST(TarselCSplineTest, PointAccessIsIndexChecked)
{
    CSpline curve = Curve(CSpline::Linear, {{0, 2.4}, {1, 2.6}});
    // GetY() rounds to a whole number, 2.4 to 2 and 2.6 to 3, while GetPoint() returns the stored
    // value.
    EXPECT_EQ(curve.GetY(0), 2);
    EXPECT_EQ(curve.GetY(1), 3);
    EXPECT_THROW(curve.SetY(2, 1.0), std::out_of_range);
    EXPECT_THROW(curve.SetXY(-1, 1.0, 1.0), std::out_of_range);
    EXPECT_THROW(curve.SetPoint(2, {}), std::out_of_range);
    EXPECT_THROW(curve.GetY(2), std::out_of_range);
    EXPECT_EQ(curve.GetPoint(1).y, 2.6);
}

TEST(TarselCSplineTest, DuplicateIsIndependent)
{
    CSpline source = Curve(CSpline::Linear, {{0, 0}, {0.5, 0.2}, {1, 1}});
    source.mTension = 0.3;
    const std::unique_ptr<CSpline> copy = source.Duplicate();
    EXPECT_EQ(copy->GetNumberOfPoints(), 3);
    EXPECT_EQ(copy->mTension, 0.3);
    EXPECT_EQ(copy->GetYValX(0.25), source.GetYValX(0.25));
    // Changing the copy's middle point must leave the source at 0.2.
    copy->SetY(1, 0.9);
    EXPECT_EQ(source.GetPoint(1).y, 0.2);
}

} // namespace
