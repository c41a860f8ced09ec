#include "engine/icc/ToneCurveReverse.h"

#include <algorithm>
#include <vector>

#include "engine/icc/LcmsRounding.h"

namespace trelmo {
namespace {

// The entries of the reverse, as many as Little CMS's cmsReverseToneCurve makes.
constexpr unsigned kReverseEntries = 4096;

// Where each y of a rising series lies among the table's intervals [t[i], t[i + 1]]
// (either way round): on a table rising overall, the last interval that holds it;
// otherwise the first; -1 where none does. This is the interval Little CMS's own walk
// over the table stops at. Where the table runs one way, the interval moves one way as y
// rises, and is followed there instead of searched for.
class Intervals {
public:
    Intervals(const uint16_t* table, unsigned entries)
        : mTable(table), mLast(int(entries) - 1),
          mRising(entries > 1 && table[0] < table[entries - 1]) {
        if (mLast < 1)
            return;
        const uint16_t* end = table + entries;
        mOneWay = mRising ? std::is_sorted(table, end)
                          : std::is_sorted(table, end, [](uint16_t a, uint16_t b) { return a > b; });
        mAt = mRising ? 0 : mLast + 1;
    }

    // y no lower than at the call before.
    int next(double y) {
        if (mLast < 1)
            return -1;
        if (!mOneWay)
            return walk(y);
        if (mRising) {
            // The last i whose start lies at or below y; it holds y if its end reaches y.
            while (mAt < mLast && mTable[mAt] <= y)
                mAt++;
            const int i = mAt - 1;
            return i >= 0 && y <= mTable[i + 1] ? i : -1;
        }
        // Falling: the first i whose end lies at or below y; it holds y if its start
        // reaches y.
        while (mAt - 1 >= 1 && mTable[mAt - 1] <= y)
            mAt--;
        if (mAt > mLast)
            return -1;
        return y <= mTable[mAt - 1] ? mAt - 1 : -1;
    }

private:
    bool holds(int i, double y) const {
        const int a = mTable[i], b = mTable[i + 1];
        return a <= b ? (y >= a && y <= b) : (y >= b && y <= a);
    }
    int walk(double y) const {
        if (mRising) {
            for (int i = mLast - 1; i >= 0; --i)
                if (holds(i, y))
                    return i;
        } else {
            for (int i = 0; i < mLast; i++)
                if (holds(i, y))
                    return i;
        }
        return -1;
    }

    const uint16_t* mTable;
    int mLast;
    bool mRising;
    bool mOneWay = false;
    int mAt = 0;
};

}   // namespace

cmsToneCurve* reverseToneCurve(cmsContext context, const cmsToneCurve* curve) {
    if (!curve)
        return nullptr;
    // A single parametric segment Little CMS reverses by its formula.
    if (cmsGetToneCurveParametricType(curve) > 0)
        return cmsReverseToneCurve(curve);
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curve);
    const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
    if (entries == 0 || !table)
        return cmsReverseToneCurve(curve);

    // Each entry of the reverse interpolates within the interval that holds its value;
    // an entry no interval holds follows the line of the last interval found before it.
    Intervals intervals(table, entries);
    const bool ascending = !(table[0] > table[entries - 1]);
    std::vector<cmsUInt16Number> out(kReverseEntries);
    double a = 0, b = 0;
    for (unsigned i = 0; i < kReverseEntries; i++) {
        const double y = double(i) * 65535.0 / double(kReverseEntries - 1);
        const int j = intervals.next(y);
        if (j >= 0) {
            const double x1 = table[j], x2 = table[j + 1];
            const double y1 = (j * 65535.0) / double(entries - 1);
            const double y2 = ((j + 1) * 65535.0) / double(entries - 1);
            if (x1 == x2) {
                out[i] = lcmsSaturateWord(ascending ? y2 : y1);
                continue;
            }
            a = (y2 - y1) / (x2 - x1);
            b = y2 - a * x2;
        }
        out[i] = lcmsSaturateWord(a * y + b);
    }
    return cmsBuildTabulatedToneCurve16(context, kReverseEntries, out.data());
}

}   // namespace trelmo
