/*
 * Evaluates a curve made of straight lines between points. Edits go into a map sorted by x, then
 * through convertPointMapToVector, which rebuilds the indexed list that all reads use and empties
 * both sample tables. The first 8-bit or 16-bit lookup after an edit fills its table again through
 * fillLut. With no points the curve is the identity; outside the first and last point it stays
 * flat.
 */
#include "engine/camera/tsk_GradationCurve.h"

void tsk_GradationCurve::convertPointMapToVector() {
    mList.clear();
    for (auto it = mPoints.cbegin(); it != mPoints.cend(); ++it)
        mList.push_back(QPointF(it.key(), it.value()));
    mTable8.clear();
    mTable16.clear();
}

void tsk_GradationCurve::addPoint(double x, double y) {
    // The map holds one entry per x, so adding a point at an x already present replaces its y.
    mPoints.insert(x, y);
    convertPointMapToVector();
}

void tsk_GradationCurve::clear() {
    mPoints.clear();
    convertPointMapToVector();
}

double tsk_GradationCurve::x(int i) const { return (i >= 0 && i < mList.size()) ? mList[i].x() : 0.0; }
double tsk_GradationCurve::y(int i) const { return (i >= 0 && i < mList.size()) ? mList[i].y() : 0.0; }

namespace {

double interpolate(const QPointF& a, const QPointF& b, double x) {
    if (a.x() == b.x())
        return a.y();
    return a.y() + (x - a.x()) * (b.y() - a.y()) / (b.x() - a.x());
}

}   // namespace

double tsk_GradationCurve::apply(double x) const {
    const int n = mList.size();
    if (n == 0)
        return x;
    if (x <= mList[0].x())
        return mList[0].y();
    if (x >= mList[n - 1].x())
        return mList[n - 1].y();
    int lo = 0, hi = n - 1;
    // Example with points at 0, 0.5 and 1 and x = 0.6: mid is 1, 0.6 is not below 0.5, so lo
    // becomes 1 and the last segment is used.
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        // Every step narrows the range, even where a point or x is no number.
        if (x < mList[mid].x())
            hi = mid;
        else
            lo = mid;
    }
    return interpolate(mList[lo], mList[hi], x);
}

void tsk_GradationCurve::fillLut(QVector<double>& table, int n) const {
    table.clear();
    const int count = mList.size();
    if (count == 0 || n < 1)
        return;
    table.resize(n);
    // x only grows with i, so seg never has to move back and the points are walked once for the
    // whole table.
    int seg = 0;
    for (int i = 0; i < n; i++) {
        double x = n > 1 ? double(i) / (n - 1) : 0.0;
        if (x <= mList[0].x()) {
            table[i] = mList[0].y();
        } else if (x >= mList[count - 1].x()) {
            table[i] = mList[count - 1].y();
        } else {
            while (seg + 1 < count - 1 && x > mList[seg + 1].x())
                seg++;
            table[i] = interpolate(mList[seg], mList[seg + 1], x);
        }
    }
}

double tsk_GradationCurve::apply(unsigned char v) const {
    if (mTable8.isEmpty())
        fillLut(mTable8, 256);
    return mTable8.isEmpty() ? v / 255.0 : mTable8[v];
}

double tsk_GradationCurve::apply(unsigned short v) const {
    if (mTable16.isEmpty())
        fillLut(mTable16, 65536);
    return mTable16.isEmpty() ? v / 65535.0 : mTable16[v];
}
