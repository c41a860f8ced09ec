#include "engine/curves/tsk_BezierLut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kUnreached = -999999.0;

double samplingStep(int length)
{
    if (length <= 256)
        return 0.001;
    if (length <= 4096)
        return 0.0001;
    return 0.00001;
}

double cubicBezier(double t, double p0, double p1, double p2, double p3)
{
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * t * u * u * p1 + 3.0 * t * t * u * p2 + t * t * t * p3;
}

double slope(double dy, double dx)
{
    return dx == 0.0 ? 0.0 : dy / dx;
}

}  // namespace

tsk_BezierLut::tsk_BezierLut(const QMap<double, double>& points)
{
    add(points);
}

tsk_BezierLut::tsk_BezierLut(int length)
    : mTableLength(length), mMaxTableValue(length - 1)
{
}

tsk_BezierLut::tsk_BezierLut(int kind, double power, int length)
    : mPower(power), mKind(kind), mTableLength(length), mMaxTableValue(length - 1)
{
}

tsk_BezierLut::tsk_BezierLut(int kind, double power, int length, int maximum)
    : mPower(power), mKind(kind), mTableLength(length), mMaxTableValue(maximum)
{
}

void tsk_BezierLut::fill(const QMap<double, double>& points)
{
    clear();
    add(points);
}

void tsk_BezierLut::addPoint(double x, double y)
{
    mPoints.insert(x, y);
    clearInit();
}

void tsk_BezierLut::removePoint(double x)
{
    mPoints.remove(x);
    clearInit();
}

void tsk_BezierLut::add(const QMap<double, double>& points)
{
    for (auto it = points.constBegin(); it != points.constEnd(); ++it)
        addPoint(it.key(), it.value());
}

void tsk_BezierLut::clear()
{
    mPoints.clear();
    clearInit();
}

void tsk_BezierLut::clearInit() const
{
    mX.clear();
    mY.clear();
    mTable.clear();
    mValues.clear();
    mTablesBuilt = false;
    mComputed = false;
}

double tsk_BezierLut::x(int i) const
{
    if (!mTablesBuilt)
        init();
    return (i >= 0 && i < mX.size()) ? mX[i] : 0.0;
}

double tsk_BezierLut::y(int i) const
{
    if (!mTablesBuilt)
        init();
    return (i >= 0 && i < mY.size()) ? mY[i] : 0.0;
}

void tsk_BezierLut::setTableLength(int length)
{
    if (length == mTableLength)
        return;
    mTableLength = length;
    clearInit();
}

void tsk_BezierLut::setMaxTableValue(int maximum)
{
    if (maximum == mMaxTableValue)
        return;
    mMaxTableValue = maximum;
    clearInit();
}

const QVector<int>& tsk_BezierLut::table() const
{
    if (!mComputed)
        compute();
    return mTable;
}

void tsk_BezierLut::init() const
{
    clearInit();
    if (mPoints.size() < 2 || mTableLength <= 0)
        return;
    for (auto it = mPoints.constBegin(); it != mPoints.constEnd(); ++it) {
        mX.append(it.key());
        mY.append(it.value());
    }
    mTable.resize(mTableLength);
    mValues.resize(mTableLength);
    mTablesBuilt = true;
}

void tsk_BezierLut::compute() const
{
    if (!mTablesBuilt)
        init();
    if (!mTablesBuilt)
        return;
    const int L = mTableLength;
    const double M = mMaxTableValue;
    const int n = mX.size();
    auto& value = mValues;

    if (mKind == 1) {
        for (int i = 0; i < L; ++i)
            value[i] = L > 1 ? static_cast<double>(i) / (L - 1) * M : 0.0;
    } else {
        const double step = samplingStep(L);
        QVector<double> X(n), Y(n);
        for (int j = 0; j < n; ++j) {
            X[j] = (L - 1) * mX[j] / 100.0;
            Y[j] = mY[j] * M / 100.0;
        }
        std::fill(value.begin(), value.end(), kUnreached);
        // Points left of the table (negative x) start the fill at index 0.
        const int i0 = static_cast<int>(X[0]);
        const double firstFill = std::trunc(mY[0]) * M / 100.0;
        for (int k = 0; k <= i0 && k < L; ++k)
            value[k] = firstFill;

        int i = std::max(i0, 0);
        for (int j = 0; j + 1 < n; ++j) {
            const int jm = std::max(j - 1, 0);
            const int jp = std::min(j + 2, n - 1);
            const double d = X[j + 1] - X[j];
            const double s0 = slope(Y[j + 1] - Y[jm], X[j + 1] - X[jm]);
            const double s1 = slope(Y[jp] - Y[j], X[jp] - X[j]);
            const double c1x = X[j] + d / 4.0, c1y = Y[j] + s0 * d / 4.0;
            const double c2x = X[j] + 3.0 * d / 4.0, c2y = Y[j + 1] - s1 * d / 4.0;
            double sum = 0.0;
            int count = 0;
            for (double t = 0.0; t <= 1.01; t += step) {
                const double bx = cubicBezier(t, X[j], c1x, c2x, X[j + 1]);
                const double by = cubicBezier(t, Y[j], c1y, c2y, Y[j + 1]);
                if (bx <= i + 0.5) {
                    sum += by;
                    ++count;
                    continue;
                }
                const double v = count > 0 ? sum / count : by;
                if (i < L) {
                    if (i > 0)
                        value[i] = v;
                    ++i;
                }
                sum = v;
                count = 1;
            }
        }
        for (int k = std::max(static_cast<int>(X[n - 1]), 0); k < L; ++k)
            value[k] = Y[n - 1];
    }

    for (int i = 0; i < L; ++i) {
        double v = std::clamp(value[i], 0.0, std::max(M, 0.0));
        if (mKind != 0 && M > 0.0)
            v = std::pow(v / M, mPower) * M;
        mTable[i] = static_cast<int>(std::floor(v + 0.5));
    }
    mComputed = true;
}

double tsk_BezierLut::apply(double x) const
{
    if (!mComputed)
        compute();
    const int L = mTableLength;
    const double M = mMaxTableValue;
    if (M <= 0.0 || L <= 0 || mValues.size() != L)
        return 0.0;
    x = std::clamp(x, 0.0, 1.0);
    const double p = x * (L - 1);
    const int k = static_cast<int>(p);
    const double f = p - k;
    const double a = mValues[std::min(k, L - 1)];
    const double b = mValues[std::min(k + 1, L - 1)];
    return ((1.0 - f) * a + f * b) / M;
}

void tsk_BezierLut::BezFunc4(double t, const double* xs, const double* ys, double* x, double* y)
{
    *x = cubicBezier(t, xs[0], xs[1], xs[2], xs[3]);
    *y = cubicBezier(t, ys[0], ys[1], ys[2], ys[3]);
}

int tsk_BezierLut::Factorial(int n)
{
    // 32-bit arithmetic, exact up to 12!; larger arguments wrap rather than overflow.
    uint32_t f = 1;
    for (int k = 2; k <= n; ++k)
        f *= static_cast<uint32_t>(k);
    return static_cast<int>(f);
}

void tsk_BezierLut::BezFunc(int n, double t, const double* xs, const double* ys, double* x, double* y)
{
    double sx = 0.0, sy = 0.0;
    const int deg = n - 1;
    for (int k = 0; k < n; ++k) {
        const uint32_t denominator = static_cast<uint32_t>(Factorial(k)) * static_cast<uint32_t>(Factorial(deg - k));
        const double binom =
            denominator != 0 ? static_cast<double>(static_cast<uint32_t>(Factorial(deg)) / denominator) : 0.0;
        const double w = binom * std::pow(t, k) * std::pow(1.0 - t, deg - k);
        sx += w * xs[k];
        sy += w * ys[k];
    }
    *x = sx;
    *y = sy;
}
