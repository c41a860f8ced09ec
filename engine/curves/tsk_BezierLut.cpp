/*
 * Turns control points in percent into an integer lookup table, computed only when first asked
 * for. Changing a point, the length or the maximum clears the cached data through clearInit; the
 * next reader rebuilds it, with init copying the points and sizing the tables and compute filling
 * them. Fewer than two points or a length of 0 or less builds nothing, and readers then return 0
 * or an empty table. The const readers write these caches, so threads sharing an object must
 * coordinate.
 */
#include "engine/curves/tsk_BezierLut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/curves/BezierSampling.h"

namespace {

constexpr double kUnreached = -999999.0;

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

// Replaces the whole point set, whereas add merges into the existing one.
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

// The reference points at the cache itself, so its contents vanish with the next change to points
// or sizes.
const QVector<int>& tsk_BezierLut::table() const
{
    if (!mComputed)
        compute();
    return mTable;
}

void tsk_BezierLut::init() const
{
    clearInit();
    // Returning with mTablesBuilt still false makes compute stop as well, and the next reader
    // tries again.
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

namespace {

// The whole part of a table position, which may lie anywhere (a point far left
// or right of the curve, or no number at all): past either end it is one step
// outside the table, as no cast of such a position is defined.
int tableIndexAt(double x, int length)
{
    // Written as a negated comparison so that NaN also takes this branch. A position of -0.5
    // passes and truncates to 0.
    if (!(x > -1.0))
        return -1;
    if (x >= static_cast<double>(length))
        return length;
    return static_cast<int>(x);
}

}  // namespace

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
        QVector<double> X(n), Y(n);
        for (int j = 0; j < n; ++j) {
            // With 256 entries and maximum 255, the point (50, 50) lands at position 127.5 with
            // height 127.5.
            X[j] = (L - 1) * mX[j] / 100.0;
            Y[j] = mY[j] * M / 100.0;
        }
        std::fill(value.begin(), value.end(), kUnreached);
        // Points left of the table (negative x) start the fill at index 0.
        const int i0 = tableIndexAt(X[0], L);
        // The fill before the first point uses the whole part of its percentage, so 12.7 counts as
        // 12.
        const double firstFill = std::trunc(mY[0]) * M / 100.0;
        for (int k = 0; k <= i0 && k < L; ++k)
            value[k] = firstFill;
        trelmo::sampleBezierSegments(X.constData(), Y.constData(), n, L, value.data(), i0);
        // From the last point's entry onwards its exact height replaces what the sampler wrote. A
        // position left of the table gives -1, which max raises to 0.
        for (int k = std::max(tableIndexAt(X[n - 1], L), 0); k < L; ++k)
            value[k] = Y[n - 1];
    }

    for (int i = 0; i < L; ++i) {
        // A point set by hand may hold no number; its entry counts as 0.
        double v = std::isnan(value[i]) ? 0.0 : std::clamp(value[i], 0.0, std::max(M, 0.0));
        // With maximum 255 and power 2, a value of 127.5 becomes 63.75 and is stored as 64. The
        // maximum must be positive, as it is the divisor.
        if (mKind != 0 && M > 0.0)
            v = std::pow(v / M, mPower) * M;
        mTable[i] = static_cast<int>(std::floor(v + 0.5));
    }
    mComputed = true;
}

// Takes x from 0 to 1 and interpolates the unrounded mValues, not the integers of mTable. With 256
// entries, x = 0.5 is position 127.5, the mean of entries 127 and 128, divided by the maximum.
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
    // At x = 1, k is already the last entry, so k + 1 has to be held back.
    const double b = mValues[std::min(k + 1, L - 1)];
    return ((1.0 - f) * a + f * b) / M;
}

void tsk_BezierLut::BezFunc4(double t, const double* xs, const double* ys, double* x, double* y)
{
    *x = trelmo::cubicBezier(t, xs[0], xs[1], xs[2], xs[3]);
    *y = trelmo::cubicBezier(t, ys[0], ys[1], ys[2], ys[3]);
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
        // For n = 4 and k = 1 the coefficient is 6 / (1 * 2) = 3. The casts undo the signed return
        // type, and a product wrapped to 0 gives weight 0 instead of a division by zero.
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
