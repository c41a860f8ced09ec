/*
 * Covers table interpolation, least-squares polynomials, linear systems and matrix inversion with
 * small inputs whose answers can be checked by hand. The linear solver works in two stages that
 * share a global pivot list: elimination records the row chosen at each step, and the solve relies
 * on that order. Singular input is reported through the return value.
 */
#include "plugins/calibration/math/Numerics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace curvant;

TEST(Numerics, LinintOnEvenlySpacedTable)
{
    // Entry 0 is padding because the tables count from 1. For 0.25, halfway between 0 and 0.5, the
    // result is 0.125.
    const double x[] = {0, 0, 0.5, 1};
    const double y[] = {0, 0, 0.25, 1};
    struct Case { double v, expected; } cases[] = {{0.25, 0.125}, {0.75, 0.625}, {0.0, 0.0}, {1.0, 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(linint(x, y, 3, c.v), c.expected) << c.v;
}

TEST(Numerics, LsqrpolyRecoversPolynomials)
{
    double x[6], y[6];
    for (int i = 1; i <= 5; ++i) {
        x[i] = (i - 1) / 4.0;
        y[i] = std::pow(x[i], 4);
    }
    double c[7] = {};
    // Five points determine a degree 4 polynomial exactly, so the fit must return x^4 itself.
    // Coefficients are stored from the constant upwards, and the return value is the degree used.
    EXPECT_EQ(lsqrpoly(5, x, y, 4, 0.0f, c), 4);
    const double expected[] = {0, 0, 0, 0, 1, 0};
    for (int k = 0; k <= 5; ++k)
        EXPECT_NEAR(c[k], expected[k], 1e-9) << k;

    double line[8], lx[8];
    for (int i = 1; i <= 7; ++i) {
        lx[i] = (i - 1) / 6.0;
        line[i] = 0.3 + 2.0 * lx[i];
    }
    double d[5] = {};
    lsqrpoly(7, lx, line, 2, 0.0f, d);
    EXPECT_NEAR(d[0], 0.3, 1e-12);
    EXPECT_NEAR(d[1], 2.0, 1e-12);
    EXPECT_NEAR(d[2], 0.0, 1e-12);

    // The arrays hold 7 points, so a count of 66 has to be refused before any of them is read.
    EXPECT_EQ(lsqrpoly(66, lx, line, 2, 0.0f, d), -1);   // beyond the working arrays
}

namespace {

// A 3 by 3 matrix filled row by row; it owns its rows and frees them at the end of the test.
struct Matrix {
    explicit Matrix(std::initializer_list<double> values) : a(MatrixAlloc(3))
    {
        int k = 0;
        for (double v : values) {
            a[k / 3][k % 3] = v;
            ++k;
        }
    }
    ~Matrix() { MatrixFree(a, 3); }
    double** a;
};

} // namespace

TEST(Numerics, GaussianEliminationPivotsAndDetectsSingularity)
{
    // Elimination writes its pivot rows into this global list, so it needs one entry per row
    // before the call. The earlier block is released first.
    std::free(gInter);
    gInter = VectorAllocInt(3);
    double b[3] = {1, 2, 3};
    Matrix pivot({0, 1, 0, 0, 0, 1, 2, 0, 0});
    EXPECT_EQ(GaussianElimination(pivot.a, b, 3), 0);
    // Only row 2 has a non-zero entry in the first column, so it has to be the first pivot.
    EXPECT_EQ(gInter[0], 2);

    Matrix identity({1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(GaussianElimination(identity.a, b, 3), 0);
    EXPECT_EQ(gInter[0], 0);
    EXPECT_EQ(gInter[1], 1);
    EXPECT_EQ(gInter[2], 2);

    // With the first column all zero there is no pivot to choose, and the result is 1.
    Matrix zeroColumn({0, 1, 2, 0, 3, 4, 0, 5, 7});
    EXPECT_EQ(GaussianElimination(zeroColumn.a, b, 3), 1);
}

TEST(Numerics, SolveSequenceSolvesPermutedSystems)
{
    Matrix m({0, 1, 0, 0, 0, 1, 2, 0, 0});
    double b[3] = {1, 2, 3};   // y = 1, z = 2, 2x = 3
    // The solution replaces the right-hand side in b.
    EXPECT_EQ(SolveLinearSystem(m.a, b, 3, true), 0);
    EXPECT_NEAR(b[0], 1.5, 1e-15);
    EXPECT_NEAR(b[1], 1.0, 1e-15);
    EXPECT_NEAR(b[2], 2.0, 1e-15);
}

TEST(Numerics, ScaleWhitePointD50)
{
    double sr = -1, sg = -1, sb = -1;
    // Each primary is one component of the D50 white, so together they already make it and need no
    // scaling.
    EXPECT_EQ(ScaleWhitePointD50({0.9642, 0, 0}, {0, 1, 0}, {0, 0, 0.8249}, &sr, &sg, &sb), 0);
    EXPECT_NEAR(sr, 1.0, 1e-12);
    EXPECT_NEAR(sg, 1.0, 1e-12);
    EXPECT_NEAR(sb, 1.0, 1e-12);

    sr = sg = sb = -7;
    // Red and green are identical, so no unique set of scales exists.
    EXPECT_EQ(ScaleWhitePointD50({0.4, 0.2, 0.02}, {0.4, 0.2, 0.02}, {0.15, 0.06, 0.8}, &sr, &sg, &sb), 1);
    EXPECT_EQ(sr, -7);   // nothing written
}

TEST(Numerics, AffineInverseOfTranslation)
{
    Matrix3Struct identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Matrix4Struct in;
    ThreeBy2FourBy(identity, &in);
    // The translation sits in row 3, and inverting a pure translation negates it.
    in.m[3][0] = 1;
    in.m[3][1] = 2;
    in.m[3][2] = 3;
    Matrix4Struct out{};
    EXPECT_EQ(affine_matrix4_inverse(&in, &out), 1);
    EXPECT_EQ(out.m[3][0], -1);
    EXPECT_EQ(out.m[3][1], -2);
    EXPECT_EQ(out.m[3][2], -3);
    EXPECT_EQ(out.m[0][0], 1);
    EXPECT_EQ(out.m[3][3], 1);

    Matrix4Struct singular{};
    Matrix4Struct untouched{};
    untouched.m[0][0] = 42;
    // An all-zero matrix has no inverse; 0 is returned and the output keeps its 42.
    EXPECT_EQ(affine_matrix4_inverse(&singular, &untouched), 0);
    EXPECT_EQ(untouched.m[0][0], 42);
}
