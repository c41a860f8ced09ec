#pragma once

// One tone curve of a colour channel in the function layer's plain style: up to 101
// control points in percent and two tables computed from them (floats and unsigned
// 16-bit values). Callers write the control points directly and then call mCompute.
// Status codes: 0 success, -99 table length of 0 or less, -108 out of memory.

#include <cstdint>

#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT Curves {
public:
    static constexpr int kMaxPoints = 101;
    static constexpr short kErrBadLength = -99;
    static constexpr short kErrNoMemory = -108;

    Curves(long length, short* status);
    Curves(short kind, float power, long length, short* status);
    Curves(short kind, float power, long length, long maximum, short* status);
    ~Curves();
    Curves(const Curves&) = delete;
    Curves& operator=(const Curves&) = delete;

    void mDispose();
    short mInit();
    void mControls(float* x, float* y, short count);
    void mCompute();
    void mCompute(bool singleCurve);
    void mCopy(Curves* destination) const;
    float mInterpolate(float position) const;

    float mPower;          // exponent of the power curve; -1 for none
    short mMode;           // 0 Bezier, 1 power alone, other: Bezier then power
    float mPointX[kMaxPoints];
    float mPointY[kMaxPoints];
    int64_t mTableSize;
    short mNumPoints;
    float mXMin, mXMax;    // x that spans the table
    float mYMin, mYMax;    // y that maps onto the table's value range
    float mScaleMin, mScaleMax;   // rescales control y: y * (max - min) / 100 + min
    float mTableMin;
    float mTableMax;
    uint16_t* mTable;      // mTableSize entries, owned
    float* mFTable;        // mTableSize entries, owned

private:
    int64_t mCapacity = 0;   // entries actually allocated in both tables
    void construct(short kind, float power, long length, float maximum, short* status);
    void setDefaults();
    short allocateTables();
    void freeTables();
};

TRELMO_EXPORT void InvertCurves(Curves** sources, Curves** destinations, short count);
TRELMO_EXPORT short FlipCurves(Curves** curves, short count);
