/*
 * Builds tone curves from the patches of a set and tidies them up. The collectors gather pairs of
 * device value and measurement in a local list, and store copies them into the fixed arrays of a
 * Curves object. The three gray collectors go through grayCurve, which sorts, normalises and calls
 * mCompute; CollectLins keeps set order and leaves mCompute to a later step such as CheckLins.
 */
#include "engine/data/LinearisationCurves.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/curves/Curves.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

namespace {

using Points = std::vector<std::pair<float, float>>;

// The order of the tests decides: stored XYZ for spectral or XYZ data, then L*a*b*, then an XYZ
// mPCS. CollectLins ignores the result, so an entry with none of these counts as 0, 0, 0.
bool xyzOfEntry(const CollectData& set, const G_COLOR& e, XYZCol* out)
{
    if (set.mHasSpectrum || set.mDataSpace == kSigXYZ) {
        *out = e.xyz;
        return true;
    }
    if (set.hasSpace(kSigLab)) {
        LABCol lab = e.lab;
        Lab2XYZ(&lab, out);
        return true;
    }
    if (set.mPCS == kSigXYZ) {
        *out = e.xyz;
        return true;
    }
    *out = {0, 0, 0};
    return false;
}

float lightnessOf(const CollectData& set, const G_COLOR& e)
{
    if (set.mHasSpectrum || set.hasSpace(kSigLab))
        return e.lab.L;
    if (set.hasSpace(kSigXYZ)) {
        XYZCol x = e.xyz;
        LABCol lab;
        XYZ2Lab(&x, &lab);
        return lab.L;
    }
    return e.lab.L;
}

// L* depends on Y alone, so X and Z can be 0 and the resulting a* and b* are dropped.
float lightnessFromY(float Y)
{
    float L, a, b;
    XYZ2Lab(0, Y, 0, &L, &a, &b);
    return L;
}

short store(Curves* curve, const Points& points)
{
    // Checked before anything is written, so a refused curve keeps its old points.
    if (points.size() > size_t(Curves::kMaxPoints))
        return kIndexRange;
    curve->mNumPoints = short(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        curve->mPointX[k] = points[k].first;
        curve->mPointY[k] = points[k].second;
    }
    return kOK;
}

// Gray points (device, L*) ordered by device descending, ties with the later entry first;
// stored as (100 - device, L*) and normalised so that the darkest reads 0.
short grayCurve(Curves* curve, Points points)
{
    std::reverse(points.begin(), points.end());
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& p : points)
        p.first = 100 - p.first;
    if (!points.empty()) {
        const float y0 = points[0].second;
        // Stretches so that L* 100 stays 100: with y0 = 20, L* 60 becomes (60 - 20) x 1.25 = 50. A
        // y0 of 100 would divide by 0, so the factor is 1.
        const double factor = (100 - y0) != 0 ? 100.0 / (100 - y0) : 1.0;
        for (auto& p : points)
            p.second = float((p.second - y0) * factor);
        points[0].second = 0;
    }
    if (short s = store(curve, points); s != kOK)
        return s;
    curve->mCompute();
    return kOK;
}

}  // namespace

short CollectLins(Curves** curves, CollectData* set)
{
    XYZCol paper{0, 0, 0};
    bool wedgeMode = false;
    for (int i = 0; i < set->mCount; ++i) {
        const G_COLOR& e = set->mEntries[i];
        const float* d = e.device;
        // The last patch without ink gives the paper.
        if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] <= 0)
            xyzOfEntry(*set, e, &paper);
        // A single patch with the first channel alone is enough to treat the whole set as wedges.
        if (d[0] != 0 && d[1] == 0 && d[2] == 0 && d[3] <= 0)
            wedgeMode = true;
    }
    const bool fourth = set->mNumChannels == 4;
    Points points[4];
    if (wedgeMode) {
        for (int i = 0; i < set->mCount; ++i) {
            const G_COLOR& e = set->mEntries[i];
            const float* d = e.device;
            XYZCol x;
            xyzOfEntry(*set, e, &x);
            const float component[3] = {x.X, x.Y, x.Z};
            // The first three channels are paired with X, Y and Z in turn; mixed patches are left
            // out.
            for (int c = 0; c < 3; ++c)
                if (d[c] != 0 && d[(c + 1) % 3] == 0 && d[(c + 2) % 3] == 0 && d[3] <= 0)
                    points[c].push_back({d[c], component[c]});
            if (fourth && d[3] > 0 && d[0] == 0 && d[1] == 0 && d[2] == 0)
                points[3].push_back({d[3], lightnessFromY(x.Y)});
        }
        const float paperValue[3] = {paper.X, paper.Y, paper.Z};
        // Each wedge starts at the paper, as patches without ink were not collected above.
        for (int c = 0; c < 3; ++c)
            if (!points[c].empty())
                points[c].insert(points[c].begin(), {0.0f, paperValue[c]});
        if (!points[3].empty())
            points[3].insert(points[3].begin(), {0.0f, lightnessFromY(paper.Y)});
    } else {
        for (int i = 0; i < set->mCount; ++i) {
            const G_COLOR& e = set->mEntries[i];
            XYZCol x;
            xyzOfEntry(*set, e, &x);
            points[0].push_back({e.device[0], x.X});
            points[1].push_back({e.device[1], x.Y});
            points[2].push_back({e.device[2], x.Z});
            points[3].push_back({e.device[3], lightnessFromY(x.Y)});
        }
    }
    const int used = wedgeMode ? (fourth ? 4 : 3) : std::clamp<int>(set->mNumChannels, 0, 4);
    // The lists are checked before the first is stored, so an overflow changes no curve and store
    // cannot fail below.
    for (int c = 0; c < used; ++c)
        if (points[c].size() > size_t(Curves::kMaxPoints))
            return kIndexRange;
    for (int c = 0; c < used; ++c)
        if (curves[c])
            store(curves[c], points[c]);
    return kOK;
}

short CollectCMYLins(Curves* curve, CollectData* set)
{
    Points points;
    for (int i = 0; i < set->mCount; ++i) {
        const G_COLOR& e = set->mEntries[i];
        const float* d = e.device;
        if (d[0] == d[1] && d[1] == d[2] && d[3] == 0)
            points.push_back({d[0], lightnessOf(*set, e)});
    }
    return grayCurve(curve, std::move(points));
}

// Each pure K step takes its lightness from the equal-CMY patch with the same K whose gray value
// lies nearest to K. For K = 40 with grays 0, 30 and 45 the distances are 40, 10 and 5, so 45 is
// used.
short CollectCMYKLins(Curves* curve, CollectData* set)
{
    Points points;
    for (int i = 0; i < set->mCount; ++i) {
        const float* d = set->mEntries[i].device;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0)
            continue;
        const float K = d[3];
        int representative = -1;
        float nearest = 100;
        for (int j = 0; j < set->mCount; ++j) {
            const float* r = set->mEntries[j].device;
            if (r[3] != K || r[0] != r[1] || r[1] != r[2])
                continue;
            const float distance = std::fabs(r[0] - K);
            // On equal distance the earlier entry stays. The pure K step itself competes at
            // distance K, so for K below 100 it is the fallback; at 100 it is not below the
            // starting value.
            if (distance < nearest) {
                nearest = distance;
                representative = j;
            }
        }
        // A K step without any gray of its own has no lightness to contribute.
        if (representative >= 0)
            points.push_back({K, lightnessOf(*set, set->mEntries[representative])});
    }
    // Ties in K keep set order here (the K steps come in set order, not as a gray axis).
    std::reverse(points.begin(), points.end());
    return grayCurve(curve, std::move(points));
}

short CollectKLin(Curves* curve, CollectData* set)
{
    Points points;
    for (int i = 0; i < set->mCount; ++i) {
        const G_COLOR& e = set->mEntries[i];
        if (e.device[0] == 0 && e.device[1] == 0 && e.device[2] == 0)
            points.push_back({e.device[3], lightnessOf(*set, e)});
    }
    return grayCurve(curve, std::move(points));
}

// Forces each curve to fall or stay level: 80, 90, 70, 75, 60, 65 becomes 90, 90, 70, 70, 60, 60.
// A rising curve ends flat, 0, 50, 100 as 50, 50, 50, so pass falling ones.
void CheckLins(Curves** curves, short count)
{
    const int n = std::clamp<int>(count, 0, 4);
    for (int c = 0; c < n; ++c) {
        Curves* curve = curves[c];
        if (!curve)
            continue;
        const int points = std::clamp<int>(curve->mNumPoints, 0, Curves::kMaxPoints);
        float* y = curve->mPointY;
        // Pulled down before the maximum is taken, so a stray last point cannot become m.
        if (points >= 2 && y[points - 1] > y[points - 2])
            y[points - 1] = y[points - 2];
        float m = 0;
        for (int k = 0; k < points; ++k)
            m = std::max(m, y[k]);
        for (int k = 0; k < points && y[k] < m; ++k)
            y[k] = m;
        for (int k = 1; k < points; ++k)
            if (y[k] > y[k - 1])
                y[k] = y[k - 1];
        curve->mCompute();
    }
}

// Keeps every step-th point and the last one. With 23 points reduced to 5, step is 4 and indices
// 0, 4, 8, 12 and 22 remain. Below a step of 2 the curve stays as it is, with kOK. mCompute is not
// called here.
short ReduceLin(Curves* curve, short points)
{
    if (points < 1)
        return kIndexRange;
    const int count = std::clamp<int>(curve->mNumPoints, 0, Curves::kMaxPoints);
    const int step = count / points;
    if (step < 2)
        return kOK;
    const float lastX = curve->mPointX[count - 1], lastY = curve->mPointY[count - 1];
    for (int i = 0; i + 1 < points; ++i) {
        curve->mPointX[i] = curve->mPointX[i * step];
        curve->mPointY[i] = curve->mPointY[i * step];
    }
    curve->mPointX[points - 1] = lastX;
    curve->mPointY[points - 1] = lastY;
    curve->mNumPoints = points;
    return kOK;
}
