#pragma once

// A tone curve through a few points (x and y in percent), joined by cubic Bezier
// segments whose tangents follow the neighbouring points, sampled into a lookup table.
// The table exists unrounded (for apply) and as integers clamped to the maximum table
// value, optionally through a power curve (for table).

#include <QMap>
#include <QVector>

#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT tsk_BezierLut {
public:
    tsk_BezierLut() = default;
    explicit tsk_BezierLut(const QMap<double, double>& points);
    explicit tsk_BezierLut(int length);
    tsk_BezierLut(int kind, double power, int length);
    tsk_BezierLut(int kind, double power, int length, int maximum);
    virtual ~tsk_BezierLut() = default;

    void fill(const QMap<double, double>& points);
    void addPoint(double x, double y);
    void removePoint(double x);
    void add(const QMap<double, double>& points);
    void clear();
    int size() const { return static_cast<int>(mPoints.size()); }
    bool isEmpty() const { return mPoints.isEmpty(); }

    double x(int i) const;
    double y(int i) const;
    int tableLength() const { return mTableLength; }
    void setTableLength(int length);
    void setMaxTableValue(int maximum);
    const QVector<int>& table() const;
    double apply(double x) const;

    void init() const;
    void compute() const;
    void clearInit() const;

    const QMap<double, double>& points() const { return mPoints; }
    const QVector<double>& valueTable() const { return mValues; }

    static void BezFunc4(double t, const double* xs, const double* ys, double* x, double* y);
    static void BezFunc(int n, double t, const double* xs, const double* ys, double* x, double* y);
    static int Factorial(int n);

private:
    QMap<double, double> mPoints;
    mutable QVector<double> mX;
    mutable QVector<double> mY;
    mutable bool mTablesBuilt = false;
    mutable bool mComputed = false;
    double mPower = 1.0;
    int mKind = 0;
    int mTableLength = 256;
    double mMaxTableValue = 255.0;
    mutable QVector<int> mTable;
    mutable QVector<double> mValues;
};
