/*
 * Interpolates with cubics whose second derivatives come from one linear system over the whole
 * curve. Edits change only the point map and drop the cached tables; the next x or y, or an apply
 * on two or more points, rebuilds them with natural ends. A caller that wants flat ends calls
 * init(false) after the last edit, and those tables serve until the next one.
 */
#include "engine/curves/tsk_Spline1.h"

#include <cmath>

tsk_Spline1::tsk_Spline1(const QMap<double, double>& points)
{
    fill(points);
}

void tsk_Spline1::invalidate()
{
    mX.clear();
    mY.clear();
    mY2.clear();
    mValid = false;
}

void tsk_Spline1::fill(const QMap<double, double>& points)
{
    mPoints.clear();
    add(points);
    invalidate();
}

void tsk_Spline1::addPoint(double x, double y)
{
    mPoints.insert(x, y);
    invalidate();
}

void tsk_Spline1::removePoint(double x)
{
    mPoints.remove(x);
    invalidate();
}

void tsk_Spline1::add(const QMap<double, double>& points)
{
    for (auto it = points.constBegin(); it != points.constEnd(); ++it)
        addPoint(it.key(), it.value());
}

void tsk_Spline1::clear()
{
    mPoints.clear();
    invalidate();
}

void tsk_Spline1::init(bool natural) const
{
    mX.clear();
    mY.clear();
    mY2.clear();
    mValid = false;
    const int n = static_cast<int>(mPoints.size());
    // Without an interval the tables stay empty and x() and y() return 0.0; apply handles these
    // sizes itself.
    if (n < 2)
        return;
    mX.reserve(n);
    mY.reserve(n);
    for (auto it = mPoints.constBegin(); it != mPoints.constEnd(); ++it) {
        mX.append(it.key());
        mY.append(it.value());
    }
    mY2.resize(n);
    QVector<double> u(n);
    const auto& x = mX;
    const auto& y = mY;
    auto& y2 = mY2;
    if (natural) {
        y2[0] = 0.0;
        u[0] = 0.0;
    } else {
        // Fixes the slope at the first point to zero, as the later block does for the last point.
        // Natural ends set the second derivative there to zero instead.
        const double h = x[1] - x[0];
        y2[0] = -0.5;
        u[0] = (3.0 / h) * ((y[1] - y[0]) / h);
    }
    // Forward pass of the elimination: y2 holds the factor of the next unknown and u the
    // right-hand side, until the backward pass turns y2 into second derivatives. Natural ends over
    // (0, 0), (1, 1), (2, 0) give y2[1] = -0.25 and u[1] = -3, and finally y2[1] = -3.
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double s1 = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        const double s0 = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * (s1 - s0) / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0, un = 0.0;
    if (!natural) {
        const double h = x[n - 1] - x[n - 2];
        qn = 0.5;
        un = (3.0 / h) * (0.0 - (y[n - 1] - y[n - 2]) / h);
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    mValid = true;
}

void tsk_Spline1::ensureTables() const
{
    if (!mValid)
        init(true);
}

double tsk_Spline1::apply(double x, double scale) const
{
    if (mPoints.isEmpty())
        return x;
    // A single point has no interval: the curve is flat at its value.
    if (mPoints.size() == 1)
        return mPoints.first() * scale;
    ensureTables();
    const int n = mX.size();
    int lo = 0, hi = n - 1;
    if (n >= 3) {
        // An x equal to an inner point takes the interval that starts there. Outside the points
        // the first or last cubic is continued, not clamped.
        while (hi - lo > 1) {
            const int k = (lo + hi) / 2;
            if (mX[k] > x)
                hi = k;
            else
                lo = k;
        }
    }
    const float h = static_cast<float>(mX[hi] - mX[lo]);
    if (h == 0.0f)
        return (mY[lo] + mY[hi]) / 2.0;
    // Two ends at exactly 1 make the interval flat, where the cubic could swing past 1.
    if (mY[lo] == 1.0 && mY[hi] == 1.0)
        return 1.0 * scale;
    const float a = static_cast<float>((mX[hi] - x) / h);
    const float b = static_cast<float>((x - mX[lo]) / h);
    const float a3 = a * a * a - a;
    const float b3 = b * b * b - b;
    const float h2 = h * h;
    const double value = a * mY[lo] + b * mY[hi] + h2 * (a3 * mY2[lo] + b3 * mY2[hi]) / 6.0;
    return value * scale;
}

double tsk_Spline1::x(int i) const
{
    ensureTables();
    return (i >= 0 && i < mX.size()) ? mX[i] : 0.0;
}

double tsk_Spline1::y(int i) const
{
    ensureTables();
    return (i >= 0 && i < mY.size()) ? mY[i] : 0.0;
}

tsk_Spline1 tsk_Spline1::inverted() const
{
    tsk_Spline1 result;
    // Points with equal y collapse into one, which keeps the largest x. The new curve has no
    // tables yet, so nothing needs invalidating.
    for (auto it = mPoints.constBegin(); it != mPoints.constEnd(); ++it)
        result.mPoints.insert(it.value(), it.key());
    return result;
}
