/*
 * Builds a tone curve as a float table and a 16-bit table from control points, then lets callers
 * interpolate, copy, invert or flip it. Construction sets defaults, allocates both tables and
 * computes once; later changes to points or ranges reach the tables only through another mCompute.
 * mCompute fills the float table and derives the 16-bit one from it, whereas InvertCurves and
 * FlipCurves edit the points and the 16-bit table directly. mTableSize is public, so mCompute
 * limits itself to mCapacity, the number of entries really allocated.
 */
#include "engine/curves/Curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/curves/BezierSampling.h"

namespace {

// Marks entries that no sample has reached; clamping into an ordinary table range turns them into
// its lower bound.
constexpr float kUnreached = -999999.0f;

uint16_t toTableEntry(float v)
{
    const long r = std::lround(v);
    return static_cast<uint16_t>(std::clamp<long>(r, 0, 65535));
}

// Clamps the float table into [lo, hi], raises it to the power when asked, and
// rounds it into the 16-bit table. A loop of tens of thousands of plain
// comparisons: a fuzzing build learns nothing from tracing them.
TRELMO_UNTRACED void clampIntoTables(float* value, uint16_t* table, int64_t L, float lo, float hi, bool raise,
                                     float power)
{
    for (int64_t i = 0; i < L; ++i) {
        float v = std::clamp(value[i], std::min(lo, hi), std::max(lo, hi));
        // The power acts on the fraction v / hi: with hi 255, v 127.5 and power 2 it gives 0.25 *
        // 255 = 63.75, stored as 64.
        if (raise)
            v = std::pow(v / hi, power) * hi;
        value[i] = v;
        table[i] = toTableEntry(v);
    }
}

}  // namespace

Curves::Curves(long length, short* status)
{
    construct(0, -1.0f, length, static_cast<float>(length - 1), status);
}

Curves::Curves(short kind, float power, long length, short* status)
{
    construct(kind, power, length, static_cast<float>(length - 1), status);
}

Curves::Curves(short kind, float power, long length, long maximum, short* status)
{
    construct(kind, power, length, static_cast<float>(maximum), status);
}

Curves::~Curves()
{
    mDispose();
}

void Curves::construct(short kind, float power, long length, float maximum, short* status)
{
    mMode = kind;
    mPower = power;
    mTableSize = length;
    mTableMax = maximum;
    // Both pointers must be null before allocateTables, which starts by freeing whatever they
    // hold.
    mTable = nullptr;
    mFTable = nullptr;
    setDefaults();
    short result;
    if (length <= 0) {
        result = kErrBadLength;
    } else {
        result = allocateTables();
        if (result == 0)
            mCompute();
    }
    if (status)
        *status = result;
}

// Five points from (0, 0) to (100, 100) give a straight line. mMode, mPower, mTableSize and
// mTableMax are left alone, so mInit keeps them.
void Curves::setDefaults()
{
    std::fill(std::begin(mPointX), std::end(mPointX), 0.0f);
    std::fill(std::begin(mPointY), std::end(mPointY), 0.0f);
    for (int k = 0; k < 5; ++k) {
        mPointX[k] = 25.0f * k;
        mPointY[k] = 25.0f * k;
    }
    mNumPoints = 5;
    mXMin = 0.0f;
    mXMax = 100.0f;
    mYMin = 0.0f;
    mYMax = 100.0f;
    mScaleMin = 0.0f;
    mScaleMax = 100.0f;
    mTableMin = 0.0f;
}

// Clearing the pointers and the capacity lets this run twice, as when the destructor follows
// mDispose.
void Curves::freeTables()
{
    std::free(mTable);
    std::free(mFTable);
    mTable = nullptr;
    mFTable = nullptr;
    mCapacity = 0;
}

short Curves::allocateTables()
{
    // Earlier tables are released first, so that re-initialising never leaks them.
    freeTables();
    if (mTableSize <= 0)
        return kErrBadLength;
    const auto n = static_cast<size_t>(mTableSize);
    mFTable = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (mFTable == nullptr)
        return kErrNoMemory;
    mTable = static_cast<uint16_t*>(std::calloc(n, sizeof(uint16_t)));
    if (mTable == nullptr) {
        freeTables();
        return kErrNoMemory;
    }
    mCapacity = mTableSize;
    return 0;
}

void Curves::mDispose()
{
    freeTables();
}

short Curves::mInit()
{
    setDefaults();
    const short result = allocateTables();
    if (result == 0)
        mCompute();
    return result;
}

void Curves::mControls(float* x, float* y, short count)
{
    count = std::clamp<short>(count, 0, kMaxPoints);
    std::copy(x, x + count, mPointX);
    std::copy(y, y + count, mPointY);
    mNumPoints = count;
    mCompute();
}

void Curves::mCompute()
{
    if (mFTable == nullptr || mTable == nullptr || mTableSize <= 0)
        return;
    const int64_t L = std::min(mTableSize, mCapacity);
    const float lo = mTableMin, hi = mTableMax;
    float* value = mFTable;
    if (mMode == 0)
        mPower = -1.0f;

    // Mode 1 ignores the control points and sends an even ramp from 0 to hi through the power step
    // below. A single entry gets 0, since L - 1 would divide by zero.
    if (mMode == 1) {
        for (int64_t i = 0; i < L; ++i)
            value[i] = L > 1 ? static_cast<float>(i) / static_cast<float>(L - 1) * hi : 0.0f;
    } else {
        const int n = std::clamp<int>(mNumPoints, 0, kMaxPoints);
        const float xSpan = mXMax - mXMin;
        const float ySpan = mYMax - mYMin;
        std::vector<float> X(n), Y(n), yScaled(n);
        for (int j = 0; j < n; ++j) {
            yScaled[j] = mPointY[j] * (mScaleMax - mScaleMin) / 100.0f + mScaleMin;
            // With 256 entries and an x span of 100, x = 25 lands at 25 * 255 / 100 = 63.75.
            X[j] = mPointX[j] * static_cast<float>(L - 1) / xSpan;
            Y[j] = lo + (mYMin + yScaled[j]) * (hi - lo) / ySpan;
        }
        std::fill(value, value + L, kUnreached);
        if (n >= 1) {
            // Entries up to the first point take its height cut to a whole number before scaling:
            // 12.7 counts as 12, or 30.6 for a range of 0 to 255 and a y span of 100.
            const int64_t i0 = static_cast<int64_t>(X[0]);
            const float firstFill = lo + std::trunc(mYMin + yScaled[0]) * (hi - lo) / ySpan;
            for (int64_t k = 0; k <= i0 && k < L; ++k)
                value[k] = firstFill;
            trelmo::sampleBezierSegments(X.data(), Y.data(), n, L, value, i0);
            if (n >= 2) {
                // Runs after the sampler so that the last point's entry and those behind it get
                // its exact height, replacing samples taken past the segment's end.
                for (int64_t k = std::max<int64_t>(static_cast<int64_t>(X[n - 1]), 0); k < L; ++k)
                    value[k] = Y[n - 1];
            }
        }
    }

    clampIntoTables(value, mTable, L, lo, hi, mMode != 0 && hi != 0.0f, mPower);
}

// With true, one Bezier of degree n - 1 over all points replaces the piecewise curve, without a
// power.
void Curves::mCompute(bool singleCurve)
{
    mCompute();
    if (!singleCurve || mFTable == nullptr || mTable == nullptr)
        return;
    const int64_t L = std::min(mTableSize, mCapacity);
    const float lo = mTableMin, hi = mTableMax;
    mPower = -1.0f;
    std::fill(mFTable, mFTable + L, kUnreached);
    const int n = std::clamp<int>(mNumPoints, 0, kMaxPoints);
    if (n >= 1) {
        const int deg = n - 1;
        // Binomial coefficients from 64-bit factorials: exact up to 21 control points.
        std::vector<uint64_t> factorial(n);
        factorial[0] = 1;
        for (int k = 1; k < n; ++k)
            factorial[k] = factorial[k - 1] * static_cast<uint64_t>(k);
        std::vector<float> binom(n);
        for (int k = 0; k < n; ++k) {
            // For five points and k = 2 this gives 24 / (2 * 2) = 6. Large factorials wrap, and a
            // product that wraps to 0 must not become a divisor.
            const uint64_t denominator = factorial[k] * factorial[deg - k];
            binom[k] = denominator ? static_cast<float>(factorial[deg] / denominator) : 0.0f;
        }
        const float step = L <= 4096 ? 0.0001f : 0.00001f;
        const float xSpan = mXMax - mXMin;
        const float ySpan = mYMax - mYMin;
        for (float t = 0.0f; t <= 1.01f; t += step) {
            float bx = 0.0f, by = 0.0f;
            for (int k = 0; k < n; ++k) {
                // pow(0, 0) is 1, so t = 0 yields the first point. Past t = 1 the base 1 - t is
                // negative, which pow accepts because the exponent is whole.
                const float w = binom[k] * std::pow(t, static_cast<float>(k)) *
                                std::pow(1.0f - t, static_cast<float>(deg - k));
                bx += w * mPointX[k];
                by += w * mPointY[k];
            }
            // When several samples fall into one entry the last one stays, whereas the piecewise
            // curve averages them.
            int64_t index = static_cast<int64_t>(bx * static_cast<float>(L - 1) / xSpan);
            if (index > L - 1)
                index = L - 1;
            if (index < 0)
                continue;
            mFTable[index] = lo + (by + mYMin) * (hi - lo) / ySpan;
        }
    }
    for (int64_t i = 0; i < L; ++i)
        mTable[i] = toTableEntry(std::clamp(mFTable[i], std::min(lo, hi), std::max(lo, hi)));
}

void Curves::mCopy(Curves* destination) const
{
    destination->mPower = mPower;
    destination->mMode = mMode;
    destination->mNumPoints = mNumPoints;
    destination->mXMin = mXMin;
    destination->mXMax = mXMax;
    destination->mYMin = mYMin;
    destination->mYMax = mYMax;
    destination->mScaleMin = mScaleMin;
    destination->mScaleMax = mScaleMax;
    destination->mTableMin = mTableMin;
    const int n = std::clamp<int>(mNumPoints, 0, kMaxPoints);
    std::copy(mPointX, mPointX + n, destination->mPointX);
    std::copy(mPointY, mPointY + n, destination->mPointY);
    // Never write past the destination's tables: a shorter destination keeps its own
    // length and receives the leading entries.
    const int64_t count = std::min({mTableSize, mCapacity, destination->mCapacity});
    // A 300-entry source copied into room for 256 gives size 256; a destination without tables
    // gets size 0 and skips the copy below.
    destination->mTableSize = std::min(mTableSize, destination->mCapacity);
    if (count > 0) {
        std::copy(mFTable, mFTable + count, destination->mFTable);
        std::copy(mTable, mTable + count, destination->mTable);
    }
}

// position counts table entries: 10.25 gives 0.75 of entry 10 plus 0.25 of entry 11. From the last
// entry onwards both indices meet there, giving its value.
float Curves::mInterpolate(float position) const
{
    const int64_t L = std::min(mTableSize, mCapacity);
    if (L < 1 || mFTable == nullptr)
        return 0.0f;
    const int64_t k = static_cast<int64_t>(position);
    const float f = position - static_cast<float>(k);
    const int64_t ia = std::min(std::max<int64_t>(k, 0), L - 1);
    const int64_t ib = std::min(k < 0 ? 0 : k + 1, L - 1);
    return mFTable[ia] * (1.0f - f) + mFTable[ib] * f;
}

// Each destination must be a different object from its source, or the point swap would read an x
// it had just overwritten.
void InvertCurves(Curves** sources, Curves** destinations, short count)
{
    for (int i = 0; i < count; ++i) {
        Curves* src = sources[i];
        Curves* dst = destinations[i];
        src->mCopy(dst);
        const int n = std::clamp<int>(src->mNumPoints, 0, Curves::kMaxPoints);
        for (int k = 0; k < n; ++k) {
            dst->mPointX[k] = src->mPointY[k];
            dst->mPointY[k] = src->mPointX[k];
        }
        if (dst->mTable == nullptr)
            continue;
        for (int64_t k = 0; k < dst->mTableSize; ++k)
            dst->mTable[k] = static_cast<uint16_t>(static_cast<long>(dst->mTableMax - dst->mTable[k]));
    }
}

short FlipCurves(Curves** curves, short count)
{
    // The reversal reads from the opposite end and needs an unmodified copy: with maximum 255,
    // entries 0, 10, 255 become 0, 245, 255.
    std::vector<uint16_t> scratch;
    for (int i = 0; i < count; ++i) {
        Curves* c = curves[i];
        if (c->mTable != nullptr && c->mTableSize > 0) {
            try {
                scratch.assign(c->mTable, c->mTable + c->mTableSize);
            } catch (const std::bad_alloc&) {
                // Curves earlier in the array are already flipped at this point; this one and the
                // later ones are unchanged.
                return Curves::kErrNoMemory;
            }
            const int64_t L = c->mTableSize;
            for (int64_t k = 0; k < L; ++k)
                c->mTable[k] = static_cast<uint16_t>(static_cast<long>(c->mTableMax - scratch[L - 1 - k]));
        }
        const int n = std::clamp<int>(c->mNumPoints, 0, Curves::kMaxPoints);
        float x[Curves::kMaxPoints], y[Curves::kMaxPoints];
        std::copy(c->mPointX, c->mPointX + n, x);
        std::copy(c->mPointY, c->mPointY + n, y);
        for (int k = 0; k < n; ++k) {
            // Reading the points backwards keeps x ascending: 0, 30, 100 becomes 0, 70, 100 when
            // mXMax is 100.
            c->mPointX[k] = c->mXMax - x[n - 1 - k];
            c->mPointY[k] = c->mYMax - y[n - 1 - k];
        }
    }
    return 0;
}
