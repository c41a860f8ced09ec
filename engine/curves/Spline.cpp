/*
 * Fits cubic splines through tabulated points and evaluates them, in one dimension or over grids
 * of up to four. Work is split in two: the init functions compute second derivatives, and the
 * inter functions need those together with the same axes, values and sizes. For grids, init
 * prepares only the rows along the last axis. Evaluation then reduces one axis at a time, fitting
 * a fresh spline through each column of intermediate results, so the natural flag given to both
 * steps should agree.
 */
#include "engine/curves/Spline.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Solves the tridiagonal system for the second derivatives: a forward sweep stores its factors in
// y2 and u, then back substitution turns y2 into the result. x must be strictly ascending, as its
// differences are divisors.
void spl1init(const float* x, const float* y, int n, bool natural, float* y2)
{
    if (n < 2) {
        for (int i = 0; i < n; ++i)
            y2[i] = 0.0f;
        return;
    }
    std::vector<float> u(n);
    if (natural) {
        y2[0] = 0.0f;
        u[0] = 0.0f;
    } else {
        // Without the natural condition, both ends are fitted to a first derivative of 0; natural
        // ends have a second derivative of 0 instead.
        y2[0] = -0.5f;
        u[0] = static_cast<float>((3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0])));
    }
    // For x = 0, 1, 2 and y = 0, 1, 0 with natural ends, i = 1 gives sig 0.5, p 2, y2 -0.25 and u
    // -3.
    for (int i = 1; i < n - 1; ++i) {
        const float sig = static_cast<float>((x[i] - x[i - 1]) / static_cast<double>(x[i + 1] - x[i - 1]));
        const float p = sig * y2[i - 1] + 2.0f;
        y2[i] = (sig - 1.0f) / p;
        const double slopeUp = (y[i + 1] - y[i]) / static_cast<double>(x[i + 1] - x[i]);
        const double slopeDown = (y[i] - y[i - 1]) / static_cast<double>(x[i] - x[i - 1]);
        u[i] = static_cast<float>((6.0 * (slopeUp - slopeDown) / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p);
    }
    float qn, un;
    if (natural) {
        qn = 0.0f;
        un = 0.0f;
    } else {
        qn = 0.5f;
        const double h = x[n - 1] - x[n - 2];
        un = static_cast<float>((3.0 / h) * (0.0 - (y[n - 1] - y[n - 2]) / h));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);
    // Must run downwards, since each value needs the finished one above it. In the example above
    // y2[1] becomes -0.25 * 0 - 3 = -3.
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

void spl1inter(const float* x, const float* y, const float* y2, int n, float at, float* out)
{
    int lo = 0, hi = n - 1;
    if (n >= 3) {
        // Bisection keeps the interval between lo and hi. A position outside the axis ends in the
        // first or last interval, whose cubic is simply extended.
        while (hi - lo > 1) {
            const int k = (lo + hi) / 2;
            if (x[k] > at)
                hi = k;
            else
                lo = k;
        }
    }
    // The test on n comes first because an empty table has hi = -1, which must not be used as an
    // index.
    const float h = (n >= 1) ? x[hi] - x[lo] : 0.0f;
    if (n < 1 || h == 0.0f) {
        // Equal neighbouring abscissae are the caller's error; the library answers NaN
        // instead of ending the process.
        std::fputs("bad x[] input values, must be distinct!\n", stderr);
        *out = kNaN;
        return;
    }
    // a and b are the linear weights and sum to 1. Halfway through the first interval of x = 0, 1,
    // 2, y = 0, 1, 0, the line gives 0.5 and the cubic term adds 0.1875.
    const float a = (x[hi] - at) / h;
    const float b = (at - x[lo]) / h;
    *out = a * y[lo] + b * y[hi] + h * h * ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) / 6.0f;
}

// Points must already be in ascending x, as nothing sorts them here. Too few points return before
// spl1inter, so no message is printed.
float spline1(std::vector<xyPair> points, float yScale, float at)
{
    const int n = static_cast<int>(points.size());
    if (n < 2)
        return kNaN;
    std::vector<float> x(n), y(n), y2(n);
    for (int i = 0; i < n; ++i) {
        x[i] = points[i].x;
        y[i] = points[i].y * yScale;
    }
    spl1init(x.data(), y.data(), n, true, y2.data());
    float out;
    spl1inter(x.data(), y.data(), y2.data(), n, at, &out);
    return out;
}

// ---------------------------------------------------------------- grids
//
// Each dimension evaluates the slices below it into a temporary column along its own
// axis and finishes with a one-dimensional spline through that column. The flat and
// nested layouts differ only in how a slice is found, so both go through one
// accessor-based implementation.

namespace {

// The column holds values that depend on the other coordinates, so its second derivatives cannot
// be prepared by init and are computed at every evaluation.
float splineThroughColumn(const float* axis, const std::vector<float>& column, int n, bool natural, float t)
{
    std::vector<float> y2(n);
    spl1init(axis, column.data(), n, natural, y2.data());
    float out;
    spl1inter(axis, column.data(), y2.data(), n, t, &out);
    return out;
}

}  // namespace

// The first axis is unnamed because only rows along x2 are prepared; x1 matters first in
// spl2inter.
void spl2init(const float*, const float* x2, float** y, int n1, int n2, bool natural, float** y2)
{
    for (int i = 0; i < n1; ++i)
        spl1init(x2, y[i], n2, natural, y2[i]);
}

void spl2inter(const float* x1, const float* x2, float** y, float** y2, int n1, int n2, bool natural,
               float t1, float t2, float* out)
{
    std::vector<float> column(n1);
    for (int i = 0; i < n1; ++i)
        spl1inter(x2, y[i], y2[i], n2, t2, &column[i]);
    *out = splineThroughColumn(x1, column, n1, natural, t1);
}

void spl3init(const float*, const float* x2, const float* x3, float*** y, int n1, int n2, int n3,
              bool natural, float*** y2)
{
    for (int i = 0; i < n1; ++i)
        spl2init(x2, x3, y[i], n2, n3, natural, y2[i]);
}

// One NaN from a slice spreads through the column spline into the final result.
void spl3inter(const float* x1, const float* x2, const float* x3, float*** y, float*** y2, int n1,
               int n2, int n3, bool natural, float t1, float t2, float t3, float* out)
{
    std::vector<float> column(n1);
    for (int i = 0; i < n1; ++i)
        spl2inter(x2, x3, y[i], y2[i], n2, n3, natural, t2, t3, &column[i]);
    *out = splineThroughColumn(x1, column, n1, natural, t1);
}

void spl4init(const float*, const float* x2, const float* x3, const float* x4, float**** y, int n1,
              int n2, int n3, int n4, bool natural, float**** y2)
{
    for (int i = 0; i < n1; ++i)
        spl3init(x2, x3, x4, y[i], n2, n3, n4, natural, y2[i]);
}

// Costs n1 * n2 * n3 row evaluations plus the column fits on each level, for every single
// position.
void spl4inter(const float* x1, const float* x2, const float* x3, const float* x4, float**** y,
               float**** y2, int n1, int n2, int n3, int n4, bool natural, float t1, float t2,
               float t3, float t4, float* out)
{
    std::vector<float> column(n1);
    for (int i = 0; i < n1; ++i)
        spl3inter(x2, x3, x4, y[i], y2[i], n2, n3, n4, natural, t2, t3, t4, &column[i]);
    *out = splineThroughColumn(x1, column, n1, natural, t1);
}

void spl2init(const float*, const float* x2, const float* y, int n1, int n2, bool natural, float* y2)
{
    // Row i starts at i * n2; the cast widens the product before multiplying where long is larger
    // than int.
    for (int i = 0; i < n1; ++i)
        spl1init(x2, y + static_cast<long>(i) * n2, n2, natural, y2 + static_cast<long>(i) * n2);
}

void spl2inter(const float* x1, const float* x2, const float* y, const float* y2, int n1, int n2,
               bool natural, float t1, float t2, float* out)
{
    std::vector<float> column(n1);
    for (int i = 0; i < n1; ++i)
        spl1inter(x2, y + static_cast<long>(i) * n2, y2 + static_cast<long>(i) * n2, n2, t2, &column[i]);
    *out = splineThroughColumn(x1, column, n1, natural, t1);
}

void spl3init(const float*, const float* x2, const float* x3, const float* y, int n1, int n2, int n3,
              bool natural, float* y2)
{
    const long slice = static_cast<long>(n2) * n3;
    for (int i = 0; i < n1; ++i)
        spl2init(x2, x3, y + i * slice, n2, n3, natural, y2 + i * slice);
}

void spl3inter(const float* x1, const float* x2, const float* x3, const float* y, const float* y2,
               int n1, int n2, int n3, bool natural, float t1, float t2, float t3, float* out)
{
    const long slice = static_cast<long>(n2) * n3;
    std::vector<float> column(n1);
    for (int i = 0; i < n1; ++i)
        spl2inter(x2, x3, y + i * slice, y2 + i * slice, n2, n3, natural, t2, t3, &column[i]);
    *out = splineThroughColumn(x1, column, n1, natural, t1);
}

void spl4init(const float*, const float* x2, const float* x3, const float* x4, const float* y,
              int n1, int n2, int n3, int n4, bool natural, float* y2)
{
    // A 2 x 3 x 4 x 5 grid has slices of 60 values, so element [1][2][3][4] lies at 60 + 40 + 15 +
    // 4 = 119, the last one.
    const long slice = static_cast<long>(n2) * n3 * n4;
    for (int i = 0; i < n1; ++i)
        spl3init(x2, x3, x4, y + i * slice, n2, n3, n4, natural, y2 + i * slice);
}

void spl4inter(const float* x1, const float* x2, const float* x3, const float* x4, const float* y,
               const float* y2, int n1, int n2, int n3, int n4, bool natural, float t1, float t2,
               float t3, float t4, float* out)
{
    const long slice = static_cast<long>(n2) * n3 * n4;
    std::vector<float> column(n1);
    for (int i = 0; i < n1; ++i)
        spl3inter(x2, x3, x4, y + i * slice, y2 + i * slice, n2, n3, n4, natural, t2, t3, t4, &column[i]);
    *out = splineThroughColumn(x1, column, n1, natural, t1);
}
