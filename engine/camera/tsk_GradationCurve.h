#pragma once

// The tone curve of a camera profile: points joined by straight lines, evaluated for a
// value or, through cached tables, for an 8-bit or 16-bit sample.

#include <QMap>
#include <QPointF>
#include <QVector>

class tsk_GradationCurve {
public:
    tsk_GradationCurve() = default;
    tsk_GradationCurve(const tsk_GradationCurve&) = default;
    tsk_GradationCurve& operator=(const tsk_GradationCurve&) = default;
    tsk_GradationCurve& operator=(tsk_GradationCurve&& other) noexcept = default;
    tsk_GradationCurve(tsk_GradationCurve&&) noexcept = default;
    ~tsk_GradationCurve() = default;

    void addPoint(double x, double y);
    void clear();
    bool isEmpty() const { return mPoints.isEmpty(); }
    int size() const { return int(mPoints.size()); }
    double x(int i) const;
    double y(int i) const;
    double apply(double x) const;
    double apply(unsigned char v) const;
    double apply(unsigned short v) const;
    void fillLut(QVector<double>& table, int n) const;
    void convertPointMapToVector();

private:
    QMap<double, double> mPoints;
    QVector<QPointF> mList;
    mutable QVector<double> mTable8;
    mutable QVector<double> mTable16;
};
