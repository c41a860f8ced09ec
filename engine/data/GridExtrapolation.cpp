/*
 * Builds an enlarged copy of every K-level grid and fills its added outer layers by continuing the
 * colour change between the two outermost source layers. The main routine first settles the lower
 * bound by testing the extrapolated white corner, then lays out the result, copies the source
 * points into their shifted places and has the outer points written. XYZ and other derived values
 * are refreshed only after that, because extrapolation changes just L*a*b* or the spectrum. Device
 * values and curves are rescaled last, since the extrapolation works in the original 0..100 scale.
 */
#include "engine/data/GridExtrapolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/curves/Curves.h"
#include "engine/data/ChartCommon.h"
#include "engine/data/CollectData.h"
#include "engine/spectral/SpectralFunctions.h"

using namespace DataStatus;

namespace {

float distance(const float a[4], const float b[4])
{
    double sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += double(a[k] - b[k]) * double(a[k] - b[k]);
    return float(std::sqrt(sum));
}

// L*a*b* or spectrum of `out` extrapolated from A away from B by r.
void extrapolateColour(bool spectral, const G_COLOR& A, const G_COLOR& B, float r, G_COLOR& out)
{
    // Only one representation is extended. In the spectral case out.lab stays stale until it is
    // recomputed from the spectrum. With L* 95 at A, 90 at B and r = 0.5, the result is 97.5.
    if (!spectral) {
        out.lab.L = A.lab.L + r * (A.lab.L - B.lab.L);
        out.lab.a = A.lab.a + r * (A.lab.a - B.lab.a);
        out.lab.b = A.lab.b + r * (A.lab.b - B.lab.b);
        return;
    }
    // Extending a falling band can go below zero, which a reflectance cannot, so each band is
    // clamped there; L*a*b* is not clamped.
    const int E = SpectralCount(A.spectrum);
    for (int s = 0; s < E; ++s)
        out.spectrum.values[s] = std::max(0.0, A.spectrum.values[s] + r * (A.spectrum.values[s] - B.spectrum.values[s]));
}

}  // namespace

void extrap_one(CollectData* source, CollectData* destination, long anchor, long neighbour, long target,
                const float positionA[4], const float positionB[4], const float position[4])
{
    if (anchor < 0 || anchor >= source->mCount || neighbour < 0 || neighbour >= source->mCount || target < 0 ||
        target >= destination->mCount)
        return;
    // A zero distance means the bound equals the grid's own edge (lo = 0 or hi = 100). The target
    // is then an existing point that must keep its measured colour, so this return is what makes
    // one-sided widening work.
    const float t = distance(position, positionA);
    if (t == 0)
        return;
    const float s = distance(positionA, positionB);
    // With lo = -10 and the first inner step at 25, r = 10 / 25 = 0.4. On an edge or corner both
    // distances grow by the same root, so r is still 0.4.
    const float r = s != 0 ? t / s : 0;
    const G_COLOR& A = source->mEntries[anchor];
    const G_COLOR& B = source->mEntries[neighbour];
    G_COLOR& out = destination->mEntries[target];
    // Copies the anchor whole, so whatever is not extrapolated comes from it; the device values
    // are then replaced by the new position.
    out = A;
    for (int k = 0; k < 4; ++k)
        out.device[k] = position[k];
    extrapolateColour(source->mHasSpectrum, A, B, r, out);
}

short extrap(CollectData* source, CollectData* destination, float lo, float hi, bool low, bool /*unused*/)
{
    if (source->mNumKLevels <= 0)
        return kOK;
    // True when layers are added on both sides, the only case in which a point can lie below on
    // one axis and above on another.
    const bool both = hi != 100 && lo != 0;
    // Source indices move up by one in the destination when a low layer was put in front. The
    // destination must have been laid out with the same choice.
    const int s = low ? 1 : 0;
    for (int level = 0; level < source->mNumKLevels && level < destination->mNumKLevels; ++level) {
        const long o = source->mKLevelStart[level];
        if (o < 0 || o >= source->mCount)
            return kFileError;
        const int n = source->mEntries[o].rampLen[1];
        if (n < 1 || o + n > source->mCount)
            return kFileError;
        const long f = source->mKLevelSteps[level];
        const long g = destination->mKLevelSteps[level];
        const long D = g - 1;
        const long destOrigin = destination->mKLevelStart[level];
        const float K = source->mKLevelValue[level];
        std::vector<float> L(static_cast<size_t>(n));
        // Y runs fastest, so the first n entries of the level step through the Y axis. These
        // levels are then used for C and M too, which requires equal steps on all three axes.
        for (int j = 0; j < n; ++j)
            L[size_t(j)] = source->mEntries[o + j].device[2];
        // The ends are pinned to 0 and 100 because the anchors' positions are given as exactly
        // these values.
        L[0] = 0;
        L[size_t(n - 1)] = 100;
        const float L1 = n > 1 ? L[1] : 0;
        const float Lm = n > 1 ? L[size_t(n - 2)] : 100;

        auto src = [&](long c, long m, long y) { return o + c * f * f + m * f + y; };
        auto dst = [&](long c, long m, long y) { return destOrigin + c * g * g + m * g + y; };
        // One outer point: per axis either a source level index (>= 0) or a bound
        // (-1 lo, -2 hi).
        auto point = [&](long c, long m, long y) {
            const long coord[3] = {c, m, y};
            long a[3], b[3], d[3];
            float pa[4], pb[4], pn[4];
            for (int k = 0; k < 3; ++k) {
                if (coord[k] == -1) {
                    // The anchor is the outermost layer and the neighbour the one inside it; the
                    // target is layer 0, or D for the upper bound. An axis with a source index has
                    // equal positions in all three arrays and adds nothing to the distances.
                    a[k] = 0, b[k] = 1, d[k] = 0;
                    pa[k] = 0, pb[k] = L1, pn[k] = lo;
                } else if (coord[k] == -2) {
                    a[k] = f - 1, b[k] = f - 2, d[k] = D;
                    pa[k] = 100, pb[k] = Lm, pn[k] = hi;
                } else {
                    a[k] = b[k] = coord[k];
                    d[k] = coord[k] + s;
                    pa[k] = pb[k] = pn[k] = L[size_t(coord[k])];
                }
            }
            pa[3] = pb[3] = pn[3] = K;
            extrap_one(source, destination, src(a[0], a[1], a[2]), src(b[0], b[1], b[2]), dst(d[0], d[1], d[2]), pa,
                       pb, pn);
        };
        constexpr long LO = -1, HI = -2;
        // Faces first: one axis is widened and the other two run over the source levels.
        for (long p = 0; p < n; ++p)
            for (long q = 0; q < n; ++q) {
                point(p, q, LO);
                point(p, q, HI);
                point(p, LO, q);
                point(p, HI, q);
                point(LO, p, q);
                point(HI, p, q);
            }
        for (long j = 0; j < n; ++j) {
            for (auto [u, v] : {std::pair{LO, LO}, std::pair{LO, HI}, std::pair{HI, LO}, std::pair{HI, HI}}) {
                // With one side widened, a mixed edge such as (j, LO, HI) has the same target as a
                // face point already written, and would replace it with a value extrapolated
                // diagonally.
                if (u != v && !both)
                    continue;
                point(j, u, v);
                point(u, j, v);
                point(u, v, j);
            }
        }
        for (long c : {LO, HI})
            for (long m : {LO, HI})
                for (long y : {LO, HI}) {
                    const bool mixed = !(c == m && m == y);
                    // The same holds for mixed corners, which an earlier pass has already covered
                    // when only one side is widened.
                    if (mixed && !both)
                        continue;
                    point(c, m, y);
                }
    }
    return kOK;
}

namespace {

// L* of the paper-white corner extrapolated to device (c, c, c, 0).
float cornerLightness(CollectData* source, float c, SPECTRUM* illuminant, bool* valid)
{
    *valid = false;
    const int* ramps = source->mEntries[source->mKLevelStart[0]].rampLen;
    // The three strides added together lead to the point one step in on all axes, the diagonal
    // neighbour of the corner. Entry 0 is the anchor, so the first level must start there.
    const long towards = long(ramps[0]) + ramps[1] + ramps[2];
    const long wIndex = ramps[0];
    if (towards < 0 || towards >= source->mCount || wIndex < 0 || wIndex >= source->mCount)
        return 0;
    const float w = source->mEntries[wIndex].device[0];
    // For c = -5 and a first step of 10, r is 0.5: L* 95 at the corner and 85 at its neighbour
    // give 100.
    const float r = w != 0 ? std::fabs(c) / std::fabs(w) : 0.0f;
    const G_COLOR& A = source->mEntries[0];
    G_COLOR corner = A;
    corner.device[0] = corner.device[1] = corner.device[2] = c;
    corner.device[3] = 0;
    extrapolateColour(source->mHasSpectrum, A, source->mEntries[towards], r, corner);
    // The spectrum was extrapolated, so L* has to be derived from it before it can be judged.
    if (source->mHasSpectrum) {
        if (chart::IlluminantGiven(illuminant))
            Spectral2XYZLAB(&corner.spectrum, &corner.xyz, &corner.lab, illuminant, Observers, 0);
        else
            Spectral2XYZLAB(&corner.spectrum, &corner.xyz, &corner.lab);
    }
    *valid = true;
    return corner.lab.L;
}

// An L* above 100 would be lighter than the reference white, so such a bound is rejected, as is
// one whose neighbours lie outside the set.
bool usable(CollectData* source, float c, SPECTRUM* illuminant)
{
    bool valid;
    const float L = cornerLightness(source, c, illuminant, &valid);
    return valid && L <= 100;
}

}  // namespace

short PerformExtrapolation(CollectData* source, CollectData*& result, Curves* curves[3], SPECTRUM* illuminant,
                           float& lo, float hi)
{
    if (short s = source->mGetKLevels(); s != kOK)
        return s;
    const bool requestedNegative = lo < 0;
    if (lo < 0) {
        // Bisection between 0, taken as usable, and the rejected request. If -3 is the limit, -10
        // leads through -5, -2.5, -3.75 and -3.125 to -2.8125, where the gap of 0.3125 ends the
        // search.
        float good = 0, bad = lo, candidate = lo;
        for (bool first = true;; first = false) {
            const bool ok = usable(source, candidate, illuminant);
            if (first && ok)
                break;   // the requested bound is usable as it stands
            (ok ? good : bad) = candidate;
            if (std::fabs(bad - good) <= 0.5f) {
                lo = good;
                break;
            }
            candidate = (good + bad) / 2;
        }
    }
    // The search may end at 0, in which case no low layer is added.
    const bool low = lo != 0 && requestedNegative;
    const bool high = hi > 100;
    const int extra = int(low) + int(high);

    long total = 0;
    int16_t steps[kMaxKLevels];
    int32_t starts[kMaxKLevels];
    for (int i = 0; i < source->mNumKLevels; ++i) {
        steps[i] = int16_t(source->mKLevelSteps[i] + extra);
        starts[i] = int32_t(total);
        // Levels are packed one after another: 5 steps widened on both sides become 7, so the
        // level takes 343 entries and the next one starts at 343.
        total += long(steps[i]) * steps[i] * steps[i];
        if (total > 0x3fffffff)
            return kIndexRange;
    }
    // The result is emptied before the source entries are read, so the two must be different sets.
    result->mDispose();
    result->mCount = 0;
    if (result->mAllocate(int(total)) != kOK)
        return kNoMemory;
    for (int i = 0; i < int(total); ++i)
        ClearEntry(result->mEntries[i]);
    result->mNumKLevels = source->mNumKLevels;
    for (int i = 0; i < source->mNumKLevels; ++i) {
        result->mKLevelSteps[i] = steps[i];
        result->mKLevelStart[i] = starts[i];
        result->mKLevelValue[i] = source->mKLevelValue[i];
    }
    result->mKLevelStart[source->mNumKLevels] = int32_t(total);
    result->mDataSpace = source->mDataSpace;
    result->mPCS = source->mPCS;
    result->mNumChannels = source->mNumChannels;
    result->mNumPCSChannels = source->mNumPCSChannels;
    result->mHasSpectrum = source->mHasSpectrum;
    result->mMediaWhite = source->mMediaWhite;
    result->mMediaBlack = source->mMediaBlack;
    result->mBlackLightness = source->mBlackLightness;

    // Source entries are taken strictly in sequence, so the source levels must be packed in order
    // with Y fastest. With 5 steps widened on both sides, entry 0 goes to 49 + 7 + 1 = 57.
    long next = 0;
    const long s = low ? 1 : 0;
    for (int i = 0; i < source->mNumKLevels; ++i) {
        const long f = source->mKLevelSteps[i], g = steps[i];
        for (long c = 0; c < f; ++c)
            for (long m = 0; m < f; ++m)
                for (long y = 0; y < f; ++y) {
                    if (next >= source->mCount)
                        break;
                    result->mEntries[starts[i] + (c + s) * g * g + (m + s) * g + (y + s)] = source->mEntries[next++];
                }
    }
    if (!low && !high)
        return kOK;

    const short status = extrap(source, result, lo, hi, low, false);
    if (result->mHasSpectrum)
        chart::RefreshFromSpectra(*result, illuminant);
    else
        chart::RefreshXYZFromLab(*result);
    for (int c = 0; c < 3; ++c) {
        if (!curves || !curves[c])
            continue;
        const int points = std::clamp<int>(curves[c]->mNumPoints, 0, Curves::kMaxPoints);
        // Maps curve output 0..100 onto lo..hi: for -10 and 110, 0 becomes -10, 50 stays 50 and
        // 100 becomes 110.
        for (int k = 0; k < points; ++k)
            curves[c]->mPointY[k] = lo + (hi - lo) * curves[c]->mPointY[k] / 100;
    }
    // Maps lo..hi back to 0..100: for -10 and 110, the old 0 becomes 10 * 100 / 120 = 8.33. K is
    // not widened and stays as it is; RGB sets keep their device values.
    if (result->mDataSpace != kSigRGB && hi != lo)
        for (int i = 0; i < result->mCount; ++i)
            for (int c = 0; c < 3; ++c)
                result->mEntries[i].device[c] = (result->mEntries[i].device[c] - lo) * (100 / (hi - lo));
    return status;
}
