/*
 * Smooths or blends colour values on the regular C, M, Y grid held for each K level. Every routine
 * has the K levels determined first, then finds a level's points through an origin and three
 * strides, and works on spectra when the set has them, otherwise on L*a*b*. Smoothing weights come
 * from the device spacing, so unevenly spaced steps are handled. One routine reads the source and
 * writes a copy, while the other two change the set they are given. Derived values are brought up
 * to date from whichever representation was changed.
 */
#include "engine/data/GridSmoothing.h"

#include <algorithm>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/colour/ColourDifferences.h"
#include "engine/data/ChartCommon.h"
#include "engine/data/CollectData.h"
#include "engine/spectral/SpectralFunctions.h"

using namespace DataStatus;

namespace {

// The grid of one K level: n points per axis from the origin with the axis strides.
struct Grid {
    int n = 0;
    long origin = 0;
    long stride[3] = {0, 0, 0};
    // Holds only for a complete grid in which each axis has one constant stride.
    long at(int c, int m, int y) const { return origin + c * stride[0] + m * stride[1] + y * stride[2]; }
};

// The level's grid, or a status: kOK with n < 2 for a level without interior points.
short gridOf(const CollectData& set, int level, Grid& g)
{
    g.n = set.mKLevelSteps[level];
    g.origin = set.mKLevelStart[level];
    // A level this small returns before its strides are read, so they stay 0 and only the point
    // (0, 0, 0) may be addressed.
    if (g.n < 2)
        return kOK;
    if (g.origin < 0 || g.origin >= set.mCount)
        return kIndexRange;
    for (int k = 0; k < 3; ++k) {
        g.stride[k] = set.mEntries[g.origin].rampLen[k];
        if (g.stride[k] < 0)
            return kIndexRange;
    }
    // With non-negative strides the far corner has the highest index, so this one test covers the
    // whole grid.
    const long last = g.at(g.n - 1, g.n - 1, g.n - 1);
    if (last >= set.mCount)
        return kIndexRange;
    return kOK;
}

// Interpolation weights of one axis: wPrev(k) = d(k) / (d(k-1) + d(k)); false for a zero step.
bool axisWeights(const CollectData& set, const Grid& g, int axis, std::vector<float>& wPrev)
{
    std::vector<float> x(size_t(g.n));
    for (int k = 0; k < g.n; ++k) {
        // Steps are read along the line through the origin with the other axes at 0, and are
        // assumed to hold for every parallel line.
        const long index = g.at(axis == 0 ? k : 0, axis == 1 ? k : 0, axis == 2 ? k : 0);
        x[size_t(k)] = set.mEntries[index].device[axis];
    }
    for (int k = 0; k + 1 < g.n; ++k)
        if (x[size_t(k + 1)] - x[size_t(k)] == 0)
            return false;
    wPrev.assign(size_t(g.n), 0);
    for (int k = 1; k + 1 < g.n; ++k) {
        const float dPrev = x[size_t(k)] - x[size_t(k - 1)], dNext = x[size_t(k + 1)] - x[size_t(k)];
        // The nearer neighbour weighs more: steps 0, 10, 40 give the middle one 30 / 40 = 0.75 for
        // the previous point and 0.25 for the next. End points keep 0, as they have only one
        // neighbour.
        wPrev[size_t(k)] = dNext / (dPrev + dNext);
    }
    return true;
}

// Returns the number of bands to process, where 0 tells the callers to use L*a*b*. The first
// entry's count stands for the whole set.
int smoothedCount(const CollectData& set)
{
    if (!set.mHasSpectrum || set.mCount <= 0)
        return 0;
    return SpectralCount(set.mEntries[0].spectrum);
}

// Needed after L*a*b* smoothing, which leaves the stored XYZ at its old values.
void refreshXYZ(CollectData& set)
{
    for (int i = 0; i < set.mCount; ++i)
        Lab2XYZ(&set.mEntries[i].lab, &set.mEntries[i].xyz);
}

}  // namespace

short Smooth3DGrids(CollectData* source, CollectData** resultPtr, SPECTRUM* illuminant)
{
    CollectData& result = **resultPtr;
    // The grid is found on the copy but its indices are also used on the source, so both must hold
    // their entries in the same order.
    if (short s = source->mCopy(&result); s != kOK)
        return s;
    if (short s = result.mGetKLevels(); s != kOK)
        return s;
    const int E = smoothedCount(result);
    for (int level = 0; level < result.mNumKLevels; ++level) {
        Grid g;
        if (short s = gridOf(result, level, g); s != kOK)
            return s;
        if (g.n < 2)
            continue;
        std::vector<float> w[3];
        for (int axis = 0; axis < 3; ++axis)
            if (!axisWeights(result, g, axis, w[axis]))
                return kUnsupported;
        const int n = g.n;
        for (int c = 0; c < n; ++c)
            for (int m = 0; m < n; ++m)
                for (int y = 0; y < n; ++y) {
                    const int coord[3] = {c, m, y};
                    // Neighbour offsets per axis: -1, 0, +1 where interior, else only 0.
                    int lo[3], hi[3], interior = 0;
                    for (int k = 0; k < 3; ++k) {
                        // An end position on an axis is not averaged along that axis. Points on a
                        // face are thus smoothed within the face from 9 points, points on an edge
                        // from 3, and inner points from 27.
                        const bool inside = coord[k] > 0 && coord[k] < n - 1;
                        lo[k] = inside ? -1 : 0;
                        hi[k] = inside ? 1 : 0;
                        interior += inside;
                    }
                    // The eight grid corners have no interior axis and keep their measured colour.
                    if (interior == 0)
                        continue;
                    // On each interior axis the weights are wp, 1 and 1 - wp, which sum to 2. The
                    // product over the axes therefore sums to 2, 4 or 8, and dividing by it keeps
                    // a uniform colour unchanged.
                    const float divisor = float(1 << interior);
                    double spectral[kSpectrumCapacity] = {};
                    float lab[3] = {0, 0, 0};
                    for (int dc = lo[0]; dc <= hi[0]; ++dc)
                        for (int dm = lo[1]; dm <= hi[1]; ++dm)
                            for (int dy = lo[2]; dy <= hi[2]; ++dy) {
                                const int offset[3] = {dc, dm, dy};
                                float weight = 1;
                                for (int k = 0; k < 3; ++k) {
                                    if (lo[k] == 0)
                                        continue;
                                    const float wp = w[k][size_t(coord[k])];
                                    // With even spacing an axis gives 0.5, 1, 0.5, so in a
                                    // 27-point average the centre counts 1/8 and each far corner
                                    // 1/64.
                                    weight *= offset[k] < 0 ? wp : offset[k] > 0 ? 1 - wp : 1.0f;
                                }
                                // Reads the unsmoothed source; reading the result would feed
                                // points already smoothed into their neighbours and make the
                                // outcome depend on the loop order.
                                const G_COLOR& e = source->mEntries[g.at(c + dc, m + dm, y + dy)];
                                if (E > 0) {
                                    for (int s = 0; s < E; ++s)
                                        spectral[s] += double(weight) * e.spectrum.values[s];
                                } else {
                                    lab[0] += weight * e.lab.L;
                                    lab[1] += weight * e.lab.a;
                                    lab[2] += weight * e.lab.b;
                                }
                            }
                    G_COLOR& out = result.mEntries[g.at(c, m, y)];
                    if (E > 0) {
                        for (int s = 0; s < E; ++s)
                            out.spectrum.values[s] = spectral[s] / divisor;
                    } else {
                        out.lab = {lab[0] / divisor, lab[1] / divisor, lab[2] / divisor};
                    }
                }
    }
    if (result.mHasSpectrum) {
        if (chart::IlluminantGiven(illuminant))
            chart::RefreshFromSpectra(result, illuminant);
        else
            result.mSpectralToXYZ();
    } else {
        refreshXYZ(result);
    }
    return kOK;
}

// Averages each grid line along the chosen axis, 0 to 2 for C, M and Y, and leaves both line ends
// as they are. Since it works in place, a later level that fails leaves earlier ones already
// smoothed.
short SmoothDim_Grid(CollectData* set, int axis, SPECTRUM* illuminant)
{
    if (short s = set->mGetKLevels(); s != kOK)
        return s;
    const int E = smoothedCount(*set);
    for (int level = 0; level < set->mNumKLevels; ++level) {
        Grid g;
        if (short s = gridOf(*set, level, g); s != kOK)
            return s;
        if (g.n < 2)
            continue;
        if (axis < 0 || axis > 2)
            return kUnsupported;
        std::vector<float> w;
        if (!axisWeights(*set, g, axis, w))
            return kUnsupported;
        const int n = g.n;
        // p and q run over the two remaining axes: for axis 1, p is the Y index and q the C index.
        const int other1 = (axis + 1) % 3, other2 = (axis + 2) % 3;
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < n; ++q) {
                auto index = [&](int k) {
                    int coord[3];
                    coord[axis] = k;
                    coord[other1] = p;
                    coord[other2] = q;
                    return g.at(coord[0], coord[1], coord[2]);
                };
                // Holds the previous point's value from before smoothing, since the entry itself
                // has been overwritten by the time the next point needs it. L*a*b* uses the first
                // three places.
                float u[kSpectrumCapacity];
                const G_COLOR& start = set->mEntries[index(0)];
                if (E > 0)
                    for (int s = 0; s < E; ++s)
                        u[s] = float(start.spectrum.values[s]);
                else
                    u[0] = start.lab.L, u[1] = start.lab.a, u[2] = start.lab.b;
                for (int k = 1; k + 1 < n; ++k) {
                    G_COLOR& e = set->mEntries[index(k)];
                    const G_COLOR& next = set->mEntries[index(k + 1)];
                    const float wp = w[size_t(k)], wn = 1 - wp;
                    if (E > 0) {
                        for (int s = 0; s < E; ++s) {
                            const double v = e.spectrum.values[s];
                            // For evenly spaced values 10, 30, 20 the middle one becomes (5 + 30 +
                            // 10) / 2 = 22.5, while the next point still sees 30 as its
                            // predecessor.
                            e.spectrum.values[s] = (wp * u[s] + v + wn * next.spectrum.values[s]) / 2;
                            u[s] = float(v);
                        }
                    } else {
                        float* v[3] = {&e.lab.L, &e.lab.a, &e.lab.b};
                        const float nv[3] = {next.lab.L, next.lab.a, next.lab.b};
                        for (int s = 0; s < 3; ++s) {
                            const float old = *v[s];
                            *v[s] = (wp * u[s] + old + wn * nv[s]) / 2;
                            u[s] = old;
                        }
                        // XYZ follows at once here; for spectra all derived values are refreshed
                        // together at the end.
                        Lab2XYZ(&e.lab, &e.xyz);
                    }
                }
            }
    }
    if (set->mHasSpectrum)
        chart::RefreshFromSpectra(*set, illuminant);
    return kOK;
}

// Moves each point of the first set towards the point with the same index in the second, so both
// must share one grid layout. The layout is taken from the second set, which is not blended
// itself.
short Blend3DGrids(CollectData* set, CollectData* second, float a, float b, SPECTRUM* illuminant)
{
    if (short s = second->mGetKLevels(); s != kOK)
        return s;
    const int E = smoothedCount(*second);
    for (int level = 0; level < second->mNumKLevels; ++level) {
        Grid g;
        if (short s = gridOf(*second, level, g); s != kOK)
            return s;
        // A level that does not fit into the first set is left out without an error. A
        // single-point level is still blended.
        if (g.n < 1 || g.at(g.n - 1, g.n - 1, g.n - 1) >= set->mCount)
            continue;
        for (int c = 0; c < g.n; ++c)
            for (int m = 0; m < g.n; ++m)
                for (int y = 0; y < g.n; ++y) {
                    const long index = g.at(c, m, y);
                    G_COLOR& P = set->mEntries[index];
                    const G_COLOR& Q = second->mEntries[index];
                    // A marked point is kept as it is for this call only: its mark is cleared, so
                    // a further call would blend it.
                    if (P.flags & kWedgeSmoothed) {
                        P.flags &= uint8_t(~kWedgeSmoothed);
                        continue;
                    }
                    const float dE = DeltaE(P.lab, Q.lab, static_cast<LCHCol*>(nullptr));
                    // Below b the full share a applies; above it the share shrinks so that the
                    // shift stays at about a * b. With a = 0.5, b = 4 and a difference of 10, w =
                    // 0.2 and the point moves by 2. The test for 0 avoids a division by zero when
                    // b is 0.
                    float w = (b > dE || dE == 0) ? a : a * b / dE;
                    const float c2 = P.lab.a * P.lab.a + P.lab.b * P.lab.b;
                    // Near-neutral points, with chroma below 4, are held back to preserve the gray
                    // axis. The factor is chroma squared over 16: 0 for a pure gray, 0.25 at
                    // chroma 2, and 1 at the limit, so there is no jump.
                    if (c2 < 16)
                        w = w * c2 * 0.0625f;
                    if (E == 0) {
                        P.lab.L = (1 - w) * P.lab.L + w * Q.lab.L;
                        P.lab.a = (1 - w) * P.lab.a + w * Q.lab.a;
                        P.lab.b = (1 - w) * P.lab.b + w * Q.lab.b;
                    } else {
                        for (int s = 0; s < E; ++s)
                            P.spectrum.values[s] = w * Q.spectrum.values[s] + (1 - w) * P.spectrum.values[s];
                    }
                }
    }
    // The colour difference above reads the stored L*a*b*, so the refresh waits until all points
    // are blended.
    if (set->mHasSpectrum)
        chart::RefreshFromSpectra(*set, illuminant);
    else
        chart::RefreshXYZFromLab(*set);
    return kOK;
}
