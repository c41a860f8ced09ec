#pragma once
// CSpline, the calibration plug-in's one-dimensional curve, and LDynamicArray, the
// growable 1-based item store that holds its points.
//
// Point i of a curve (0-based) is item i + 1 of its store. The x values must rise
// with the index: nothing re-sorts them and every evaluation relies on it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace curvant {

struct Point2D { double x = 0, y = 0; };

enum SplineType : int32_t {
    kSplineBezier = 0,
    kSplineBSpline = 1,
    kSplineBeta = 2,
    kSplineHermite = 3,
    kSplineCatmullRom = 4,
    kSplineData = 6,
    kSplineLinear = 7,
};

class LDynamicArray {
public:
    // The index that stands for the last item.
    static constexpr long kLastIndex = 2147483647;

    LDynamicArray(unsigned long itemSize, unsigned long capacity);
    virtual ~LDynamicArray();
    LDynamicArray(const LDynamicArray&) = delete;
    LDynamicArray& operator=(const LDynamicArray&) = delete;

    virtual void InsertItemsAt(unsigned long n, long index, const void* item);
    virtual void RemoveItemsAt(unsigned long n, long index);
    virtual bool FetchItemAt(long index, void* out) const;
    virtual void AssignItemsAt(unsigned long n, long index, const void* item);
    virtual void SetItemAt(long index, const void* item);
    virtual void SetItemCount(long& n);
    virtual long FetchIndexOf(const void* item) const;
    virtual void Remove(const void* item);
    virtual void* GetItemPtr(long index) const;

    bool ValidIndex(long& index) const;
    unsigned long Count() const { return mCount; }
    unsigned long Capacity() const { return mCapacity; }

protected:
    void AllocateSpace(unsigned long k);
    void ShiftItems(long from, long to, long dest);
    void PokeItem(long index, const void* item);
    void PeekItem(long index, void* item) const;
    static bool BlocksAreEqual(const void* a, const void* b, unsigned long n);

private:
    unsigned long mItemSize;
    unsigned long mCount = 0;
    unsigned long mCapacity = 0;
    unsigned char* mData = nullptr;
};

class CSpline {
public:
    CSpline() = default;
    virtual ~CSpline();
    CSpline(const CSpline&) = delete;
    CSpline& operator=(const CSpline&) = delete;

    virtual int16_t InitSpline(int32_t type, int n, double start, double end);
    virtual void SetBiasAndTension(double bias, double tension);
    virtual void SplineRange(double& start, double& end);
    virtual int GetNumberOfPoints() const;
    virtual void Reset();
    virtual void SetSplineGamma(double const& gamma);
    virtual void GetSplineGamma(double* gamma, double* error) const;
    virtual int16_t SetNumberOfPoints(int m);
    virtual int16_t Copy(const CSpline* source);
    virtual void AddPoint(Point2D& p);
    virtual void SetPoint(int i, Point2D& p);
    virtual Point2D GetPoint(int i) const;
    virtual void RemovePoint(double x);
    virtual void RemovePoint(int i);
    virtual void InsertPoint(Point2D p, int i);
    // Inserts before the first point whose x exceeds x and counts the new point.
    virtual void InsertPoint(Point2D p, double x);
    virtual double GetX(int i) const;
    virtual double GetY(int i) const;
    virtual double GetYValX(double const& x) const;
    virtual double GetYValXData(double x) const;
    virtual void SetY(double const& x, double const& y);
    virtual void SetY(int i, double const& y);
    virtual void SetXY(int i, double const& x, double const& y);
    virtual int16_t GetSplineType() const;
    virtual void SetSplineType(int32_t type);
    virtual void ClampPoint(Point2D& p) const;

    // Deep copy from another curve (the calibration object's assignment uses it).
    CSpline& operator=(const CSpline* source);

    static double Difference(const CSpline* a, const CSpline* b);

    double Start() const { return mStart; }
    double End() const { return mEnd; }
    double Tension() const { return mTension; }
    double Bias() const { return mBias; }

private:
    Point2D point(int i) const;   // unchecked within 0..n-1 of the store

    int32_t mSplineType = kSplineCatmullRom;
    int32_t mNumPoints = 0;
    std::unique_ptr<LDynamicArray> mPoint;
    double mStart = 0.0;
    double mEnd = 1.0;
    double mTension = 1.0;
    double mBias = 0.0;
};

// A new linear curve of n points over 0..1 (x = y = i/(n-1)).
std::unique_ptr<CSpline> NewLinearSpline(int n);

} // namespace curvant
