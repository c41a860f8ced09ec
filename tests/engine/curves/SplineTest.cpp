/*
 * Checks the cubic spline functions against values that can be worked out by hand. One-dimensional
 * tests cover the one-call form and the separate init and inter steps, where init fills the second
 * derivatives that inter then needs along with the same points. The grid test repeats this in two,
 * three and four dimensions and compares flat arrays with arrays of row pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/curves/Spline.h"

namespace {

TEST(TrelmoSpline, TwoPointsAreAStraightLineAndExtrapolate)
{
    const std::vector<xyPair> line{{0, 0}, {1, 1}};
    struct Case {
        // scale multiplies the result, so 0.5 at scale 2 gives 1. The positions -0.5 and 1.5 lie
        // outside the points and continue the line.
        float scale, at, expected;
    } cases[] = {{1, 0.25f, 0.25f}, {2, 0.5f, 1.0f}, {1, -0.5f, -0.5f}, {1, 1.5f, 1.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(spline1(line, c.scale, c.at), c.expected) << c.at;
}

TEST(TrelmoSpline, CollinearPointsReproduceTheLine)
{
    const std::vector<xyPair> points{{0, 0}, {0.5f, 0.5f}, {1, 1}};
    for (float x : {0.1f, 0.3f, 0.77f})
        EXPECT_NEAR(spline1(points, 1, x), x, 1e-6f);
}

TEST(TrelmoSpline, ZeroSlopeEnds)
{
    const float x[2] = {0, 1}, y[2] = {0, 1};
    float y2[2], v, near0, near1;
    // Passing false asks for zero slope at both ends, where true gives natural ends. Between (0,0)
    // and (1,1) the curve is then 3t^2 - 2t^3, which is about 0.000003 at t = 0.001; a straight
    // line would give 0.001 and fail the bound.
    spl1init(x, y, 2, false, y2);
    spl1inter(x, y, y2, 2, 0.5f, &v);
    EXPECT_NEAR(v, 0.5f, 1e-6f);
    spl1inter(x, y, y2, 2, 0.001f, &near0);
    spl1inter(x, y, y2, 2, 0.999f, &near1);
    EXPECT_LT(near0, 1e-5f);   // flat at both ends
    EXPECT_GT(near1, 1.0f - 1e-5f);
}

TEST(TrelmoSpline, KnownNaturalSplineValue)
{
    // Natural spline through (0,0), (1,1), (2,0): y2 = (0, -3, 0); at 0.5 the value is 0.6875.
    const std::vector<xyPair> points{{0, 0}, {1, 1}, {2, 0}};
    // Halfway along the first interval the straight part gives 0.5 and the curvature adds (0.125 -
    // 0.5) * -3 / 6 = 0.1875.
    EXPECT_NEAR(spline1(points, 1, 0.5f), 0.6875f, 1e-6f);
}

TEST(TrelmoSpline, EqualAbscissaeAnswerNaNInsteadOfEndingTheProcess)
{
    // Below the first abscissa the first interval is used, and it has width 0 here.
    const std::vector<xyPair> points{{0, 0}, {0, 1}, {1, 2}};
    // The message goes to stderr, so capturing must begin before the call and end before the text
    // is compared.
    testing::internal::CaptureStderr();
    const float v = spline1(points, 1, -0.5f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(err, "bad x[] input values, must be distinct!\n");
    // A single point has no interval to evaluate, and it answers NaN as well.
    EXPECT_TRUE(std::isnan(spline1({{1, 1}}, 1, 0.5f)));
}

// z = x1 + 2 x2 + 3 x3 (+ 4 x4) is reproduced exactly by splines of splines.
TEST(TrelmoSpline, GridsNestedAndFlatAgree)
{
    const float ax[4] = {0, 1, 2, 3};
    constexpr int N = 4;
    float flat2[N * N], flat2y2[N * N];
    float rows2[N][N], rows2y2[N][N];
    float* r2[N];
    float* r2y2[N];
    for (int i = 0; i < N; ++i) {
        // The pointer tables give the nested overloads their rows, while flat2 holds the same
        // values with element (i, j) at i * N + j.
        r2[i] = rows2[i];
        r2y2[i] = rows2y2[i];
        for (int j = 0; j < N; ++j)
            flat2[i * N + j] = rows2[i][j] = ax[i] + 2 * ax[j];
    }
    spl2init(ax, ax, flat2, N, N, true, flat2y2);
    spl2init(ax, ax, r2, N, N, true, r2y2);
    float a, b;
    spl2inter(ax, ax, flat2, flat2y2, N, N, true, 1.3f, 2.2f, &a);
    spl2inter(ax, ax, r2, r2y2, N, N, true, 1.3f, 2.2f, &b);
    EXPECT_NEAR(a, 1.3f + 4.4f, 1e-5f);
    // Exact equality is intended: both layouts must run the same arithmetic in the same order, so
    // a change to one overload has to be made in the other too.
    EXPECT_EQ(a, b);

    std::vector<float> flat3(N * N * N), flat3y2(N * N * N);
    std::vector<float> flat4(N * N * N * N), flat4y2(N * N * N * N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            for (int k = 0; k < N; ++k) {
                flat3[(i * N + j) * N + k] = ax[i] + 2 * ax[j] + 3 * ax[k];
                for (int l = 0; l < N; ++l)
                    flat4[((i * N + j) * N + k) * N + l] = ax[i] + 2 * ax[j] + 3 * ax[k] + 4 * ax[l];
            }
    // The derivative array has one entry per grid value, hence N * N * N floats here and N^4 for
    // four dimensions.
    spl3init(ax, ax, ax, flat3.data(), N, N, N, true, flat3y2.data());
    spl3inter(ax, ax, ax, flat3.data(), flat3y2.data(), N, N, N, true, 0.5f, 1.5f, 2.5f, &a);
    EXPECT_NEAR(a, 0.5f + 3.0f + 7.5f, 1e-4f);
    spl4init(ax, ax, ax, ax, flat4.data(), N, N, N, N, true, flat4y2.data());
    spl4inter(ax, ax, ax, ax, flat4.data(), flat4y2.data(), N, N, N, N, true, 0.5f, 1.5f, 2.5f, 1.0f, &a);
    EXPECT_NEAR(a, 0.5f + 3.0f + 7.5f + 4.0f, 1e-4f);

    // The nested three-dimensional form over the same values.
    float cube[N][N][N], cubeY2[N][N][N];
    float* rowsA[N][N];
    float* rowsB[N][N];
    float** slicesA[N];
    float** slicesB[N];
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            for (int k = 0; k < N; ++k)
                cube[i][j][k] = flat3[(i * N + j) * N + k];
            // Three dimensions need two levels of pointers: slices point to rows, and rows point
            // into the cube. The derivatives get a matching set, because init writes through it.
            rowsA[i][j] = cube[i][j];
            rowsB[i][j] = cubeY2[i][j];
        }
        slicesA[i] = rowsA[i];
        slicesB[i] = rowsB[i];
    }
    spl3init(ax, ax, ax, slicesA, N, N, N, true, slicesB);
    spl3inter(ax, ax, ax, slicesA, slicesB, N, N, N, true, 0.5f, 1.5f, 2.5f, &b);
    spl3inter(ax, ax, ax, flat3.data(), flat3y2.data(), N, N, N, true, 0.5f, 1.5f, 2.5f, &a);
    EXPECT_EQ(a, b);
}

}  // namespace
