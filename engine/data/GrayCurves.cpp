/*
 * Reduces a measured chart to its gray steps and turns them into a tone curve plus a counterpart
 * with the two sides exchanged. Both routes pass the entries through one gray test that depends on
 * the device space, giving parallel lists of x and L*. One route stores these points directly as
 * control points; the other fits y = y0 * x^p to them and stores evenly spaced samples of the fit.
 * Success in either route ends in the same inversion step, which computes the curve before copying
 * it, so the control points must be complete by then.
 */
#include "engine/data/GrayCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/curves/Curves.h"
#include "engine/data/ChartEditing.h"
#include "engine/data/CollectData.h"
#include "engine/data/DebugLog.h"
#include "engine/text/FixedDecimal.h"

using namespace DataStatus;

namespace {

// Writes x only when it returns true. RGB is scaled so that 255 becomes 100; CMYK and CMY values
// are taken as they stand. In CMYK a gray mixed from C, M and Y does not count, only K alone.
bool grayPoint(const CollectData& set, const G_COLOR& e, float* x)
{
    const float* d = e.device;
    if (set.mDataSpace == kSigRGB) {
        if ((d[0] == d[1] && d[1] == d[2]) || (d[1] < 0 && d[2] < 0)) {
            *x = d[0] / 2.55f;
            return true;
        }
    } else if (set.mDataSpace == kSigCMYK) {
        if (d[0] == 0 && d[1] == 0 && d[2] == 0) {
            *x = d[3];
            return true;
        }
    } else if (set.mDataSpace == kSigCMY) {
        if (d[0] == d[1] && d[1] == d[2]) {
            *x = d[0];
            return true;
        }
    }
    return false;
}

// Gray points in walking order, a repeat of the previous x skipped.
void collectPoints(const CollectData& set, bool reverse, std::vector<float>& xs, std::vector<float>& ys)
{
    // The walk from the end is seeded with (0, 0), so a first gray patch at x = 0 counts as a
    // repeat and its measured L* is not used.
    if (reverse) {
        xs.push_back(0);
        ys.push_back(0);
    }
    for (int n = 0; n < set.mCount; ++n) {
        const G_COLOR& e = set.mEntries[reverse ? set.mCount - 1 - n : n];
        float x;
        if (!grayPoint(set, e, &x))
            continue;
        // Compares with the last stored point only: x values 0, 50, 50, 0 give 0, 50, 0.
        if (!xs.empty() && xs.back() == x)
            continue;
        xs.push_back(x);
        ys.push_back(e.lab.L);
    }
}

// The inverse: a copy of the curve with the control points' roles exchanged and the
// integer table mirrored end for end.
short invert(Curves* curve, Curves* inverse)
{
    if (inverse->mTableSize < curve->mTableSize)
        return kIndexRange;
    curve->mCompute();
    curve->mCopy(inverse);
    for (int k = 0; k < Curves::kMaxPoints; ++k) {
        inverse->mPointX[k] = curve->mPointY[k];
        inverse->mPointY[k] = curve->mPointX[k];
    }
    const int64_t n = curve->mTableSize;
    for (int64_t k = 0; k < n; ++k)
        inverse->mTable[n - 1 - k] = curve->mTable[k];
    return kOK;
}

}  // namespace

short ExtractGrayCurves(CollectData* set, Curves* curve, Curves* inverse, bool reverse)
{
    if (set->mCount <= 0) {
        curve->mNumPoints = reverse ? 1 : 0;
        if (reverse)
            curve->mPointX[0] = curve->mPointY[0] = 0;
        return kFileError;
    }
    std::vector<float> xs, ys;
    collectPoints(*set, reverse, xs, ys);
    // Checked before the curve is written, so too many points leave it untouched, whereas fewer
    // than two are stored and then reported, with the inverse left alone.
    if (xs.size() > size_t(Curves::kMaxPoints))
        return kIndexRange;   // more gray steps than a curve holds
    curve->mNumPoints = short(xs.size());
    for (size_t k = 0; k < xs.size(); ++k) {
        curve->mPointX[k] = xs[k];
        curve->mPointY[k] = ys[k];
    }
    if (xs.size() < 2)
        return kFileError;
    return invert(curve, inverse);
}

short ExtractGrayCurves(CollectData* device, CollectData* measured, Curves* curve, Curves* inverse, bool reverse)
{
    // The gray test needs device values and L* in the same entry, hence the merge into the
    // measured set first.
    if (short s = MergeData(device, measured); s != kOK)
        return s;
    return ExtractGrayCurves(measured, curve, inverse, reverse);
}

short FitGrayCurves(CollectData* set, Curves* curve, Curves* inverse)
{
    std::vector<float> xs, ys;
    collectPoints(*set, false, xs, ys);
    FILE* log = OpenDebugLog("logGray.txt");
    if (set->mCount <= 0 || xs.empty()) {
        if (log)
            std::fclose(log);
        return kFileError;
    }
    double sw = 0, swu = 0, swuu = 0, swv = 0, swuv = 0;
    for (size_t k = 0; k < xs.size(); ++k) {
        if (log)
            std::fprintf(log, "%d\t%s\t%s\n", int(k), trelmo::fixedText(xs[k], 7, 3).c_str(),
                         trelmo::fixedText(ys[k], 7, 3).c_str());
        // The logarithm needs positive values, so points at zero are logged but take no part in
        // the fit.
        if (!(xs[k] > 0 && ys[k] > 0))
            continue;
        const float w = xs[k] * xs[k];
        const double u = std::log(xs[k]), v = std::log(ys[k]);
        sw += w;
        swu += w * u;
        swuu += w * u * u;
        swv += w * v;
        swuv += w * u * v;
    }
    if (log)
        std::fclose(log);
    if (!(sw > 0))
        return kFileError;
    const double mu = swu / sw;
    const double variance = swuu / sw - mu * mu;
    // With a single usable x the spread of ln x is zero and the slope below would divide by it.
    if (std::fabs(variance) <= 1e-6)
        return kCheckFailed;
    // Slope and intercept of a line through (ln x, ln y), weighted by x squared. Points (25, 50)
    // and (100, 100) give p = ln 2 / ln 4 = 0.5 and y0 = 50 / 25^0.5 = 10.
    const double p = (swuv / sw - mu * (swv / sw)) / variance;
    const double y0 = std::exp(swv / sw - mu * p);
    std::fprintf(stderr, "linReg: y = %7.3lf * x ^ %7.3lf\n", y0, p);

    const int m = int(std::min<size_t>(xs.size(), Curves::kMaxPoints));
    if (m < 2)
        return kCheckFailed;
    curve->mNumPoints = short(m);
    for (int l = 0; l < m; ++l) {
        // Five gray points and mXMax = 100 give samples at 0, 25, 50, 75 and 100, wherever the
        // patches themselves lay.
        const float x = float(l) * curve->mXMax / float(m - 1);
        curve->mPointX[l] = x;
        curve->mPointY[l] = x > 0 ? float(y0 * std::pow(double(x), p)) : 0.0f;
    }
    return invert(curve, inverse);
}
