/*
 * Stores a curve as points in a growable byte array and evaluates it between them, by blending
 * four neighbouring y values or by a table lookup. LDynamicArray counts items from 1 and copies
 * them as raw bytes, so it suits plain data such as Point2D; CSpline counts from 0 and adds 1 on
 * access. GetYValX works from mNumPoints, which is kept beside the array's own count, while the
 * searches by x walk the array's count. SetNumberOfPoints and Copy build a new array aside and
 * swap it in at the end.
 */
#include "plugins/calibration/math/CSpline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace curvant {

// ---------------------------------------------------------------- LDynamicArray

LDynamicArray::LDynamicArray(unsigned long itemSize, unsigned long capacity)
    : mItemSize(itemSize)
{
    // With capacity 0 mData stays null, and the first insertion allocates through realloc, which
    // accepts a null block.
    if (capacity > 0)
        AllocateSpace(capacity);
}

LDynamicArray::~LDynamicArray()
{
    std::free(mData);
}

bool LDynamicArray::ValidIndex(long& index) const
{
    // The caller's variable is rewritten to the real index. In an empty array it becomes 0, which
    // the range check then refuses.
    if (index == kLastIndex)
        index = static_cast<long>(mCount);
    return index >= 1 && static_cast<unsigned long>(index) <= mCount;
}

void LDynamicArray::AllocateSpace(unsigned long k)
{
    // k is the number of items to add, not the new total. The members change only after realloc
    // succeeds, so a throw leaves the array as it was.
    void* grown = std::realloc(mData, (mCapacity + k) * mItemSize);
    if (!grown)
        throw std::bad_alloc();
    mData = static_cast<unsigned char*>(grown);
    mCapacity += k;
}

void* LDynamicArray::GetItemPtr(long index) const
{
    return mData + (static_cast<unsigned long>(index) - 1) * mItemSize;
}

void LDynamicArray::ShiftItems(long from, long to, long dest)
{
    if (to < from)
        return;
    // Source and destination usually overlap, for example when one insertion moves items 2..5 to
    // 3..6, so memcpy would not do here.
    std::memmove(GetItemPtr(dest), GetItemPtr(from), static_cast<unsigned long>(to - from + 1) * mItemSize);
}

void LDynamicArray::PokeItem(long index, const void* item)
{
    std::memcpy(GetItemPtr(index), item, mItemSize);
}

void LDynamicArray::PeekItem(long index, void* item) const
{
    std::memcpy(item, GetItemPtr(index), mItemSize);
}

bool LDynamicArray::BlocksAreEqual(const void* a, const void* b, unsigned long n)
{
    return std::memcmp(a, b, n) == 0;
}

void LDynamicArray::InsertItemsAt(unsigned long n, long index, const void* item)
{
    if (n < 1)
        return;
    // Reserves one item more than needed: 4 items in a capacity of 4 plus 1 new one grows the
    // capacity to 6.
    if (mCount + n > mCapacity)
        AllocateSpace(mCount + n - mCapacity + 1);
    const unsigned long old = mCount;
    mCount += n;
    // An index past the end, kLastIndex included, appends. A small negative index turns into a
    // huge unsigned value and appends too, while 0 falls to the other branch and inserts at the
    // front.
    if (static_cast<uint32_t>(index) > old) {
        index = static_cast<long>(old) + 1;
    } else {
        if (index < 1)
            index = 1;
        if (old > 0)
            ShiftItems(index, static_cast<long>(old), index + static_cast<long>(n));
    }
    // A null item opens the gap but leaves its bytes unset, for the caller to fill.
    if (item) {
        for (unsigned long k = 0; k < n; ++k)
            PokeItem(index + static_cast<long>(k), item);
    }
}

void LDynamicArray::RemoveItemsAt(unsigned long n, long index)
{
    if (n < 1 || !ValidIndex(index))
        return;
    // Closes the gap if items follow it; otherwise n is cut to what exists. Removing 3 items at
    // index 4 of 5 gives n = 5 - 4 + 1 = 2.
    if (static_cast<unsigned long>(index) + n <= mCount)
        ShiftItems(index + static_cast<long>(n), static_cast<long>(mCount), index);
    else
        n = mCount - static_cast<unsigned long>(index) + 1;
    mCount -= n;
    // The capacity shrinks with the count, so the next insertion has to allocate again and earlier
    // item pointers go stale.
    mCapacity = mCount;
    if (mCount == 0) {
        std::free(mData);
        // Null lets a later realloc start a fresh block and keeps the destructor from freeing this
        // one twice.
        mData = nullptr;
    } else if (void* shrunk = std::realloc(mData, mCount * mItemSize)) {
        mData = static_cast<unsigned char*>(shrunk);
    }
}

bool LDynamicArray::FetchItemAt(long index, void* out) const
{
    if (!ValidIndex(index))
        return false;
    PeekItem(index, out);
    return true;
}

void LDynamicArray::AssignItemsAt(unsigned long n, long index, const void* item)
{
    if (!ValidIndex(index))
        return;
    // The run is cut at the last item, so this overwrites existing items and does not grow the
    // array. With n = 0, last lies before index and the loop does not run.
    unsigned long last = static_cast<unsigned long>(index) + n - 1;
    if (last > mCount)
        last = mCount;
    for (unsigned long k = static_cast<unsigned long>(index); k <= last; ++k)
        PokeItem(static_cast<long>(k), item);
}

void LDynamicArray::SetItemAt(long index, const void* item)
{
    if (ValidIndex(index))
        PokeItem(index, item);
}

void LDynamicArray::SetItemCount(long& n)
{
    // Changes the count alone, reserving and clearing nothing; n must lie within 0..Capacity().
    mCount = static_cast<unsigned long>(n);
}

// Compares raw bytes, so 0.0 and -0.0 count as different. The answer 0 means not found, as valid
// indexes start at 1.
long LDynamicArray::FetchIndexOf(const void* item) const
{
    for (unsigned long i = 1; i <= mCount; ++i)
        if (BlocksAreEqual(GetItemPtr(static_cast<long>(i)), item, mItemSize))
            return static_cast<long>(i);
    return 0;
}

void LDynamicArray::Remove(const void* item)
{
    const long index = FetchIndexOf(item);
    if (index != 0)
        RemoveItemsAt(1, index);
}

// ---------------------------------------------------------------- CSpline

CSpline::~CSpline() = default;

Point2D CSpline::point(int i) const
{
    // Starts as (0, 0) and keeps that value if the store is absent or the index is outside it.
    Point2D p;
    if (mPoint)
        mPoint->FetchItemAt(i + 1, &p);
    return p;
}

int16_t CSpline::InitSpline(int32_t type, int n, double start, double end)
{
    // Five points over 0..1 lie 0.25 apart; a single point would divide by zero, hence the guard.
    const double step = n > 1 ? (end - start) / (n - 1) : 0.0;
    auto store = std::make_unique<LDynamicArray>(sizeof(Point2D), n > 0 ? static_cast<unsigned long>(n) : 0);
    mPoint = std::move(store);
    // Set before the loop because InsertPoint by index does not change mNumPoints, unlike
    // InsertPoint by x.
    mNumPoints = n > 0 ? n : 0;
    mStart = start;
    mEnd = end;
    for (int i = 0; i < mNumPoints; ++i)
        InsertPoint(Point2D{step * i, step * i}, i);
    switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 7:
        mSplineType = type;
        break;
    // Types outside the listed values, 5 among them, fall back to Catmull-Rom.
    default:
        mSplineType = kSplineCatmullRom;
        break;
    }
    if (mSplineType == kSplineBeta) {
        // With bias 1 and tension 0 the beta weights reduce to those of the uniform cubic
        // B-spline: delta is 12 and w0 is (1 - t)^3 / 6.
        mBias = 1.0;
        mTension = 0.0;
    }
    return 0;
}

void CSpline::SetBiasAndTension(double bias, double tension)
{
    mBias = bias;
    mTension = tension;
}

void CSpline::SplineRange(double& start, double& end)
{
    // Sets the limits that GetYValX and ClampPoint apply from now on; points already stored keep
    // their values.
    mStart = start;
    mEnd = end;
}

int CSpline::GetNumberOfPoints() const
{
    return mNumPoints;
}

void CSpline::Reset()
{
    const int n = mNumPoints;
    const double step = n > 1 ? (mEnd - mStart) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
        // Repeats the arithmetic of InitSpline, because SetY with two doubles looks for an exactly
        // equal x. A point whose x is not such a multiple keeps its y.
        const double v = step * i;
        SetY(v, v);
    }
}

void CSpline::SetSplineGamma(double const& gamma)
{
    const int n = mNumPoints;
    for (int i = 0; i < n; ++i) {
        const double x = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        // The int argument selects SetY by index. The exponent is applied to the evenly spaced x,
        // not to the stored one: gamma 2 on five points gives 0, 0.0625, 0.25, 0.5625 and 1.
        SetY(i, std::pow(x, gamma));
    }
}

// Takes one candidate exponent from each point strictly inside 0..1, measures how well it
// describes the other interior points, and reports a candidate with its summed squared error times
// 100.
void CSpline::GetSplineGamma(double* gamma, double* error) const
{
    const int n = mNumPoints;
    if (n <= 0) {
        *gamma = 0.0;
        *error = 0.0;
        return;
    }
    auto inside = [](double x) { return 0.0 < x && x < 1.0; };
    double* c = new double[static_cast<size_t>(n)];
    double* e = new double[static_cast<size_t>(n)];
    for (int i = 0; i < n; ++i) {
        const Point2D p = point(i);
        // Solves y = x^g for g: the point (0.5, 0.25) gives log 0.25 / log 0.5 = 2. At x = 0 or 1
        // there is no usable quotient, so 0 marks the point as having no candidate.
        c[i] = inside(p.x) ? std::log(p.y) / std::log(p.x) : 0.0;
    }
    for (int i = 0; i < n; ++i) {
        e[i] = 0.0;
        if (c[i] == 0.0)
            continue;
        for (int j = 0; j < n; ++j) {
            const Point2D q = point(j);
            if (!inside(q.x))
                continue;
            const double d = q.y - std::pow(q.x, c[i]);
            e[i] += d * d;
        }
    }
    double best = 9999.0;
    int index = 0;
    for (int i = 0; i < n; ++i) {
        if (e[i] != 0.0 && e[i] < best) {
            best = e[i];
            index = i;
        }
    }
    *gamma = c[index];
    *error = 100.0 * e[index];
    delete[] c;
    delete[] e;
}

int16_t CSpline::SetNumberOfPoints(int m)
{
    if (m == mNumPoints)
        return 0;
    std::unique_ptr<LDynamicArray> store;
    try {
        const int count = m > 0 ? m : 0;
        store = std::make_unique<LDynamicArray>(sizeof(Point2D), static_cast<unsigned long>(count));
        const Point2D zero{};
        // The slots must exist first, since SetItemAt ignores an index beyond the count.
        store->InsertItemsAt(static_cast<unsigned long>(count), 1, &zero);
        if (mNumPoints > 0) {
            for (int i = 0; i < count; ++i) {
                const double x = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
                // Samples the old curve, which is why mPoint is replaced only after the loop.
                // Going from 3 to 5 points reads it at 0, 0.25, 0.5, 0.75 and 1.
                const Point2D p{x, GetYValX(x)};
                store->SetItemAt(i + 1, &p);
            }
        }
    } catch (const std::bad_alloc&) {
        return -108;   // out of memory; the curve is unchanged
    }
    mPoint = std::move(store);
    mNumPoints = m > 0 ? m : 0;
    return 0;
}

int16_t CSpline::Copy(const CSpline* source)
{
    if (!source || source == this)
        return 0;
    try {
        // Reserving the full size here means the insertions below need no further allocation. The
        // members are assigned after that, so a failure cannot leave new points with old settings.
        auto store = std::make_unique<LDynamicArray>(sizeof(Point2D),
                                                     static_cast<unsigned long>(source->mNumPoints));
        for (int i = 0; i < source->mNumPoints; ++i) {
            const Point2D p = source->point(i);
            store->InsertItemsAt(1, i + 1, &p);
        }
        mPoint = std::move(store);
        mSplineType = source->mSplineType;
        mNumPoints = source->mNumPoints;
        mStart = source->mStart;
        mEnd = source->mEnd;
        mTension = source->mTension;
        mBias = source->mBias;
    } catch (const std::bad_alloc&) {
        // Absorbed: the curve keeps what it had.
    }
    return 0;
}

CSpline& CSpline::operator=(const CSpline* source)
{
    Copy(source);
    return *this;
}

void CSpline::AddPoint(Point2D& p)
{
    if (!mPoint)
        mPoint = std::make_unique<LDynamicArray>(sizeof(Point2D), 0);
    mNumPoints += 1;
    // kLastIndex exceeds the count, so this appends. Nothing sorts or clamps p; its x must lie
    // above the last one.
    mPoint->InsertItemsAt(1, LDynamicArray::kLastIndex, &p);
}

void CSpline::SetPoint(int i, Point2D& p)
{
    // Works on the caller's object, so the caller sees the clamped values as well.
    ClampPoint(p);
    if (mPoint)
        mPoint->SetItemAt(i + 1, &p);
}

Point2D CSpline::GetPoint(int i) const
{
    return point(i);
}

// The argument's type picks the overload: RemovePoint(1) goes by index, RemovePoint(1.0) by x. The
// comparison is exact and the first match ends the search.
void CSpline::RemovePoint(double x)
{
    for (int i = 0; mPoint && i < static_cast<int>(mPoint->Count()); ++i) {
        if (point(i).x == x) {
            mPoint->RemoveItemsAt(1, i + 1);
            return;
        }
    }
}

void CSpline::RemovePoint(int i)
{
    if (mPoint)
        mPoint->RemoveItemsAt(1, i + 1);
}

void CSpline::InsertPoint(Point2D p, int i)
{
    if (!mPoint)
        mPoint = std::make_unique<LDynamicArray>(sizeof(Point2D), 0);
    mPoint->InsertItemsAt(1, i + 1, &p);
}

void CSpline::InsertPoint(Point2D p, double x)
{
    if (!mPoint)
        mPoint = std::make_unique<LDynamicArray>(sizeof(Point2D), 0);
    const int count = static_cast<int>(mPoint->Count());
    int i = 0;
    // The position follows from the x argument, not from p.x, so the two should agree. A point
    // with an equal x stays in front of the new one.
    while (i < count && !(point(i).x > x))
        ++i;
    mPoint->InsertItemsAt(1, i + 1, &p);
    mNumPoints = count + 1;
}

double CSpline::GetX(int i) const
{
    return point(i).x;
}

double CSpline::GetY(int i) const
{
    return point(i).y;
}

// Finds the segment around x, takes the y values of its two ends and their outer neighbours, and
// blends them with weights chosen by the spline type. Left of the first point or right of the last
// one the end value is returned as stored, without the range clamp.
double CSpline::GetYValX(double const& x) const
{
    if (mSplineType == kSplineData)
        return GetYValXData(x);
    const int n = mNumPoints;
    if (n <= 0)
        return 0.0;
    const Point2D first = point(0);
    const Point2D last = point(n - 1);
    if (x <= first.x)
        return first.y;
    if (x >= last.x)
        return last.y;
    if (x == 0.0)
        return first.y;
    if (x == 1.0)
        return last.y;

    // Stops at the first point beyond x. With points at 0, 0.25, 0.5, 0.75 and 1, x = 0.3 gives i
    // = 2, so the segment starts at s = 1 and t is 0.05 / 0.25 = 0.2.
    int i = 1;
    while (i < n && point(i).x <= x)
        ++i;
    const int s = (i == n) ? i - 2 : i - 1;

    const double Ys = point(s).y;
    const double Ys1 = point(s + 1).y;
    // The first and last segments lack an outer neighbour, so one is made up by extending the line
    // through the two end points: y values 0 and 0.25 give P0 = -0.25.
    const double P0 = s <= 0 ? first.y - (point(1).y - first.y) : point(s - 1).y;
    const double P1 = Ys;
    const double P2 = Ys1;
    const double P3 = s == n - 2 ? Ys1 + (Ys1 - Ys) : point(s + 2).y;

    const double t = (x - point(s).x) * (1.0 / (point(s + 1).x - point(s).x));
    const double t2 = t * t;
    const double t3 = t2 * t;

    double w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    bool weighted = true;
    switch (mSplineType) {
    case kSplineBezier:
        w0 = (1 - t) * (1 - t) * (1 - t);
        w1 = 3 * t - 6 * t2 + 3 * t3;
        w2 = 3 * t2 - 3 * t3;
        w3 = t3;
        break;
    case kSplineBSpline:
        // At t = 0 the weights are 0.1666, 0.6666, 0.1666 and 0, so the curve is smooth but passes
        // near its points rather than through them.
        w0 = -0.1666 * t3 + 0.5 * t2 - 0.5 * t + 0.1666;
        w1 = 0.5 * t3 - t2 + 0.6666;
        w2 = -0.5 * t3 + 0.5 * t2 + 0.5 * t + 0.1666;
        w3 = 0.1666 * t3;
        break;
    case kSplineBeta: {
        const double b1 = mBias, b2 = mTension;
        const double b1sq = b1 * b1, b1cu = b1sq * b1;
        const double delta = 2 * b1cu + 4 * b1sq + 4 * b1 + b2 + 2;
        w0 = 2 * b1cu * (1 - t) * (1 - t) * (1 - t) / delta;
        w1 = (4 * b1sq + 4 * b1 + b2 + 6 * (b1cu - b1) * t - 3 * (2 * b1cu + 2 * b1sq + b2) * t2 +
              2 * (b1cu + b1sq + b1 + b2) * t3) / delta;
        w2 = (2 + 6 * b1 * t + 3 * (2 * b1sq + b2) * t2 - 2 * (b1sq + b1 + b2 + 1) * t3) / delta;
        w3 = 2 * t3 / delta;
        break;
    }
    case kSplineHermite:
        // Cubic Hermite with tangents (P2 - P0)/2 and (P3 - P1)/2 written in the
        // four-value frame: the cardinal spline of tension 0.
    case kSplineCatmullRom:
        // At t = 0 only w1 is 1 and at t = 1 only w2 is, so the curve meets its points. Halfway
        // the weights are -0.0625, 0.5625, 0.5625 and -0.0625.
        w0 = -0.5 * t3 + t2 - 0.5 * t;
        w1 = 1.5 * t3 - 2.5 * t2 + 1;
        w2 = -1.5 * t3 + 2 * t2 + 0.5 * t;
        w3 = 0.5 * t3 - 0.5 * t2;
        break;
    case kSplineLinear:
        w1 = 1 - t;
        w2 = t;
        break;
    // Reached when SetSplineType, which checks nothing, has stored an unlisted type; the result is
    // then 0 before clamping.
    default:
        weighted = false;
        break;
    }
    const double r = weighted ? w0 * P0 + w1 * P1 + w2 * P2 + w3 * P3 : 0.0;
    // The negative weights can carry a cubic beyond its neighbours, so a value of 1.03 on a 0..1
    // curve comes back as 1.
    if (mStart > r)
        return mStart;
    if (r > mEnd)
        return mEnd;
    return r;
}

double CSpline::GetYValXData(double x) const
{
    if (x == 0.0)
        return 0.0;
    const int n = mNumPoints;
    if (n <= 0)
        return 0.0;
    // lo and hi are 1-based positions with 0 and n + 1 as sentinels, so neither end is read. When
    // they meet, p is the last point probed and borders the gap that holds an x lying between
    // points.
    int lo = 0, hi = n + 1, k = 0;
    Point2D p;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        k = mid - 1;
        p = point(k);
        if (x >= p.x)
            lo = mid;
        else
            hi = mid;
    }
    if (x == p.x)
        return p.y;
    if (p.x > x)
        return (p.y + (k > 0 ? point(k - 1).y : p.y)) / 2.0;
    // Between points the answer is the plain mean of both neighbours, not weighted by distance: y
    // values 0.1 and 0.3 give 0.2 anywhere in the gap. Beyond the last point its own y is used
    // twice.
    return (p.y + (k < n - 1 ? point(k + 1).y : p.y)) / 2.0;
}

void CSpline::SetY(double const& x, double const& y)
{
    for (int i = 0; mPoint && i < static_cast<int>(mPoint->Count()); ++i) {
        Point2D p = point(i);
        // An exact comparison: an x that was computed differently may find no point, and then
        // nothing changes.
        if (p.x == x) {
            p.y = y;
            mPoint->SetItemAt(i + 1, &p);
            return;
        }
    }
}

void CSpline::SetY(int i, double const& y)
{
    if (!mPoint)
        return;
    long index = i + 1;
    if (!mPoint->ValidIndex(index))
        return;
    Point2D p = point(i);
    p.y = y;
    mPoint->SetItemAt(index, &p);
}

void CSpline::SetXY(int i, double const& x, double const& y)
{
    if (!mPoint)
        return;
    // Stored without clamping or sorting; the caller must keep x between those of the neighbouring
    // points.
    const Point2D p{x, y};
    mPoint->SetItemAt(i + 1, &p);
}

int16_t CSpline::GetSplineType() const
{
    return static_cast<int16_t>(mSplineType);
}

void CSpline::SetSplineType(int32_t type)
{
    mSplineType = type;
}

// Both axes share the one range mStart..mEnd.
void CSpline::ClampPoint(Point2D& p) const
{
    if (p.y < mStart)
        p.y = mStart;
    else if (p.y > mEnd)
        p.y = mEnd;
    if (p.x < mStart)
        p.x = mStart;
    else if (p.x > mEnd)
        p.x = mEnd;
}

double CSpline::Difference(const CSpline* a, const CSpline* b)
{
    double sum = 0.0;
    // Both curves are read at the same x positions, so their point counts and types may differ.
    // Neither pointer may be null.
    for (double x = 0.0; x <= 1.0; x += 0.1)
        sum += std::fabs(a->GetYValX(x) - b->GetYValX(x));
    return sum / 10.0;
}

std::unique_ptr<CSpline> NewLinearSpline(int n)
{
    auto curve = std::make_unique<CSpline>();
    curve->InitSpline(kSplineLinear, n, 0.0, 1.0);
    return curve;
}

} // namespace curvant
