#pragma once

// A double-precision cubic spline over points held in an ordered map. The tables are
// caches rebuilt lazily (with natural ends) by the const accessors.

#include <QMap>
#include <QVector>

#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT tsk_Spline1 {
public:
    tsk_Spline1() = default;
    explicit tsk_Spline1(const QMap<double, double>& points);
    virtual ~tsk_Spline1() = default;

    void fill(const QMap<double, double>& points);
    void addPoint(double x, double y);
    void removePoint(double x);
    void add(const QMap<double, double>& points);
    void clear();
    int size() const { return static_cast<int>(mPoints.size()); }
    bool isEmpty() const { return mPoints.isEmpty(); }

    void init(bool natural) const;
    // The curve's value at x times scale. An empty curve returns x; a one-point curve
    // returns that point's y times scale.
    double apply(double x, double scale = 1.0) const;
    double x(int i) const;
    double y(int i) const;
    tsk_Spline1 inverted() const;

    const QMap<double, double>& points() const { return mPoints; }

private:
    void invalidate();
    void ensureTables() const;

    QMap<double, double> mPoints;
    mutable QVector<double> mX;
    mutable QVector<double> mY;
    mutable QVector<double> mY2;
    mutable bool mValid = false;
};
