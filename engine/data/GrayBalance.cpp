/*
 * Reduces chart measurements to gray patches, each pairing device values with an L*a*b* colour.
 * Separate device and measurement sets are matched by index, and patches are selected by the start
 * of their control code or by their a* and b*. Two of the four extractors interpolate one gray per
 * group from the patches nearest to neutral in the a*b* quadrants; the other two copy selected
 * patches through appendScanPatch. Each needs *result to point to an existing set, which it fills
 * in place. A failure returns its status at once, and nothing added so far is rolled back.
 */
#include "engine/data/GrayBalance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/data/ChartCommon.h"
#include "engine/data/ChartEditing.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

namespace {

// Quadrant of the a*b* plane: 0 (a < 0, b < 0), 1 (a < 0, b >= 0), 2 (a >= 0, b < 0),
// 3 (a >= 0, b >= 0).
int quadrantOf(const LABCol& lab)
{
    // Zero counts as positive, so an exact neutral lands in quadrant 3.
    return (lab.a >= 0 ? 2 : 0) + (lab.b >= 0 ? 1 : 0);
}

// Device values of a scanned 'CMY ' patch on the 0..255 scale.
void cmyToScan(G_COLOR& e)
{
    // The scale is inverted as well as stretched: 0 becomes 255, 40 becomes 255 - 102 = 153 and
    // 100 becomes 0.
    for (int c = 0; c < 3; ++c)
        e.device[c] = float(255.0 - 2.55 * double(e.device[c]));
}

// Moves the entry with the largest L* above 0 from position j on to position j; the
// index it came from, or -1 when no entry from j on has an L* above 0.
int largestFrom(CollectData& set, int j)
{
    // The set itself stays untouched here; the callers do the swap. The strict comparison keeps
    // the first of several equal L* values and passes over a NaN.
    int best = -1;
    float largest = 0;
    for (int k = j; k < set.mCount; ++k)
        if (set.mEntries[k].lab.L > largest) {
            largest = set.mEntries[k].lab.L;
            best = k;
        }
    return best;
}

// Selection sort, lightest entry first. Once largestFrom answers -1, the remaining entries have no
// L* above 0 and keep the order they are in. Swapping can change the order of entries with equal
// L*.
void sortByLightness(CollectData& set)
{
    for (int j = 0; j < set.mCount; ++j) {
        const int best = largestFrom(set, j);
        if (best > j)
            std::swap(set.mEntries[j], set.mEntries[best]);
    }
}

// Appends device entry i of a scanned chart with its measurement: device values on the
// scan scale, the spectrum when there is one, L*a*b*, control code, name and number.
// The -32764 check comes before the measurement is looked at.
short appendScanPatch(CollectData& out, const CollectData& device, const CollectData& measured, int i)
{
    const G_COLOR& d = device.mEntries[i];
    // The entry is appended before anything is checked, so an early return leaves it in the result
    // only partly filled.
    const int k = chart::AppendEntry(out);
    if (k < 0)
        return kNoMemory;
    G_COLOR& e = out.mEntries[k];
    if (!chart::CopyDevice(device.mDataSpace, e, d))
        return kUnsupported;
    if (device.mDataSpace == kSigCMY)
        cmyToScan(e);
    if (i >= measured.mCount)
        return kIndexRange;
    const G_COLOR& m = measured.mEntries[i];
    if (measured.mHasSpectrum)
        e.spectrum = m.spectrum;
    LABCol lab;
    if (short s = measured.labOf(m, &lab); s != kOK)
        return s;
    out.mPut_LAB_Entry(k, &lab);
    CopyField(e.control, kControlSize, d.control);
    CopyField(e.name, kNameSize, d.name);
    e.sampleNumber = k;
    return kOK;
}

}  // namespace

// Works in two passes over the same set: the GB patches are first collected into the result, then
// each run of groupSize entries is reduced to one balanced gray written back at the front. The
// order of the patches in the chart therefore decides which of them belong together.
short ExtractGrayBalData(CollectData* device, CollectData* measured, CollectData** result)
{
    CollectData& out = **result;
    chart::SetResultHeader(out, *device);
    for (int i = 0; i < device->mCount; ++i) {
        const G_COLOR& d = device->mEntries[i];
        if (!ControlStarts(d, "GB"))
            continue;
        const int k = chart::AppendEntry(out);
        if (k < 0)
            return kNoMemory;
        if (!chart::CopyDevice(device->mDataSpace, out.mEntries[k], d))
            return kUnsupported;
        if (i >= measured->mCount)
            return kIndexRange;
        LABCol lab;
        if (short s = measured->labOf(measured->mEntries[i], &lab); s != kOK)
            return s;
        out.mPut_LAB_Entry(k, &lab);
        CopyField(out.mEntries[k].control, kControlSize, d.control);
        out.mEntries[k].sampleNumber = k;
    }

    // The group size is derived from the position of the first patch with three equal device
    // values. At index 4, a is 2 and a group has 5 entries, so 12 collected patches give 2 groups
    // and the last 2 are dropped. With no such patch, or one at index 0 or 1, a is 0 and every
    // entry is its own group.
    int a = 0;
    for (int k = 0; k < out.mCount; ++k) {
        const float* v = out.mEntries[k].device;
        if (v[0] == v[1] && v[1] == v[2]) {
            a = k / 2;
            break;
        }
    }
    const int groupSize = a * a + 1;
    const int groups = out.mCount / groupSize;
    for (int g = 0; g < groups; ++g) {
        const G_COLOR* members = out.mEntries + g * groupSize;
        int pick[4] = {-1, -1, -1, -1};
        float nearest[4] = {9999999, 9999999, 9999999, 9999999};
        for (int m = 0; m < groupSize; ++m) {
            const LABCol& lab = members[m].lab;
            const int q = quadrantOf(lab);
            // The squared chroma is enough for finding the nearest patch, and on a tie the earlier
            // member stays picked.
            const float c2 = lab.a * lab.a + lab.b * lab.b;
            if (c2 < nearest[q]) {
                nearest[q] = c2;
                pick[q] = m;
            }
        }
        // The reference lightness is the pick of quadrant C (a* >= 0, b* < 0); without
        // one, the pick nearest to neutral stands in.
        int reference = pick[2];
        // A pick always sits in the slot of its own quadrant, so quadrantOf on the current
        // reference gives the index of its chroma in nearest.
        if (reference < 0)
            for (int q = 0; q < 4; ++q)
                if (pick[q] >= 0 && (reference < 0 || nearest[q] < nearest[quadrantOf(members[reference].lab)]))
                    reference = pick[q];
        // No pick at all (every entry at a*^2 + b*^2 of 9999999 or more, or not a number):
        // the group holds no usable colour to balance.
        if (reference < 0)
            return kNoColorimetry;
        const float Lr = members[reference].lab.L;
        double distance[4] = {0, 0, 0, 0}, weight[4] = {0, 0, 0, 0};
        double dmin = 10000;
        int exact = -1;
        for (int q = 0; q < 4; ++q) {
            if (pick[q] < 0)
                continue;   // an empty quadrant takes no part in the weighting
            const LABCol& lab = members[pick[q]].lab;
            // Squared distance to the neutral colour of lightness Lr, so a pick is penalised for
            // differing in L* as well as for its chroma.
            distance[q] = double(lab.L - Lr) * double(lab.L - Lr) + double(lab.a) * lab.a + double(lab.b) * lab.b;
            if (distance[q] == 0 && exact < 0)
                exact = q;   // an exact neutral needs no interpolation
            dmin = std::min(dmin, distance[q]);
        }
        double sum = 0;
        for (int q = 0; q < 4; ++q) {
            if (pick[q] < 0)
                continue;
            // Inverse-distance weights, scaled so that they stay near 1. Squared distances of 4
            // and 8 give weights 1 and 0.5, which the division by sum turns into shares of 2/3 and
            // 1/3. An exact match takes the whole weight, which also avoids dividing by zero.
            weight[q] = exact >= 0 ? (q == exact ? 1.0 : 0.0) : dmin / distance[q];
            sum += weight[q];
        }
        float values[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int q = 0; q < 4; ++q)
                if (pick[q] >= 0)
                    v += weight[q] / sum * members[pick[q]].device[c];
            values[c] = float(std::clamp(v, 0.0, 65535.0));
        }
        // Results are packed into the front of the set that is still being read. Index g never
        // exceeds g * groupSize, the start of the current group, so no later group is overwritten
        // before its turn.
        G_COLOR& target = out.mEntries[g];
        for (int c = 0; c < 3; ++c)
            target.device[c] = values[c];
        LABCol gray{Lr, 0, 0};
        target.lab = gray;
        out.mPut_LAB_Entry(g, &gray);
    }
    // Cuts off the collected patches behind the grays, including any incomplete last group.
    out.mCount = groups;
    return kOK;
}

// Averages the LC and BK patches into one entry each, copies every GB patch, and sorts the whole
// by lightness. The averages read the stored lab field directly, whereas GB patches go through
// labOf, so with controls requested that field must already be filled.
short ExtractGrayBalScanData(CollectData* device, CollectData* measured, CollectData** result, bool withControls)
{
    CollectData& out = **result;
    chart::SetResultHeader(out, *device);

    struct Mean {
        double device[3] = {0, 0, 0};
        double lab[3] = {0, 0, 0};
        int count = 0;
    } lc, bk;
    if (withControls) {
        for (int i = 0; i < device->mCount; ++i) {
            const G_COLOR& d = device->mEntries[i];
            Mean* mean = ControlStarts(d, "LC") ? &lc : ControlStarts(d, "BK") ? &bk : nullptr;
            if (!mean)
                continue;
            if (i >= measured->mCount)
                return kIndexRange;
            const LABCol& lab = measured->mEntries[i].lab;
            for (int c = 0; c < 3; ++c)
                mean->device[c] += d.device[c];
            mean->lab[0] += lab.L;
            mean->lab[1] += lab.a;
            mean->lab[2] += lab.b;
            ++mean->count;
        }
    }

    for (int i = 0; i < device->mCount; ++i)
        if (ControlStarts(device->mEntries[i], "GB"))
            if (short s = appendScanPatch(out, *device, *measured, i); s != kOK)
                return s;

    // Without controls both counts are still 0, so this loop adds nothing; the same test keeps a
    // code absent from the chart from causing a division by zero.
    for (auto [mean, code] : {std::pair{&lc, "LC"}, std::pair{&bk, "BK"}}) {
        if (mean->count == 0)
            continue;
        const int k = chart::AppendEntry(out);
        if (k < 0)
            return kNoMemory;
        G_COLOR& e = out.mEntries[k];
        for (int c = 0; c < 3; ++c)
            e.device[c] = float(mean->device[c] / mean->count);
        e.lab = {float(mean->lab[0] / mean->count), float(mean->lab[1] / mean->count),
                 float(mean->lab[2] / mean->count)};
        CopyField(e.control, kControlSize, code);
        e.sampleNumber = k;
    }
    // Sorting moves whole entries, so sampleNumber keeps the position each one had before the
    // sort.
    sortByLightness(out);
    return kOK;
}

// Takes device values and measurements from one set. Patches are split into a temporary set per
// numbered GB group, each group is reduced to at most one gray, the MAX patches are added, and the
// result is sorted and thinned by L*.
short ExtractGrayBalScanData(CollectData* scanned, CollectData** result, bool /*flag*/)
{
    CollectData& out = **result;
    out.mDataSpace = scanned->mDataSpace;
    out.mNumChannels = scanned->mNumChannels;
    out.mNumPCSChannels = scanned->mNumPCSChannels;
    out.mPCS = kSigLab;
    const uint32_t space = scanned->mDataSpace;

    auto tag = [](int n) {
        char t[16];
        std::snprintf(t, sizeof t, "GB%d", n);
        return std::string(t);
    };
    int groups = 0;
    // Counting stops at the first number without a patch: with GB1, GB2 and GB4 present, groups is
    // 2 and GB4 forms no group of its own.
    for (;;) {
        const std::string t = tag(groups + 1);
        bool any = false;
        for (int i = 0; i < scanned->mCount && !any; ++i)
            any = ControlStarts(scanned->mEntries[i], t.c_str());
        if (!any)
            break;
        ++groups;
    }

    // Device values of a scanned patch on the result's scale; false for spaces the
    // scan charts do not use.
    auto scanDevice = [space](G_COLOR& dst, const G_COLOR& src) {
        if (space == kSigCMY) {
            for (int c = 0; c < 3; ++c)
                dst.device[c] = src.device[c];
            cmyToScan(dst);
        } else if (space == kSigRGB) {
            for (int c = 0; c < 3; ++c)
                dst.device[c] = src.device[c];
            dst.device[3] = -1;
        } else if (space == kSigCMYK) {
            for (int c = 0; c < 4; ++c)
                dst.device[c] = src.device[c];
        } else {
            return false;
        }
        return true;
    };

    std::vector<std::unique_ptr<CollectData>> sets;
    // One set more than there are groups is made, and the loops below stop one short of the end.
    // If the count is over the limit, sets stays empty, the bound becomes -1 and both loops are
    // skipped.
    if (groups <= 32766) {
        try {
            for (int n = 0; n <= groups; ++n)
                sets.push_back(std::make_unique<CollectData>());
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
    }
    for (int n = 0; n < int(sets.size()) - 1; ++n) {
        CollectData& group = *sets[size_t(n)];
        chart::SetResultHeader(group, out);
        const std::string t = tag(n + 1);
        for (int i = 0; i < scanned->mCount; ++i) {
            const G_COLOR& s = scanned->mEntries[i];
            if (!ControlStarts(s, t.c_str()))
                continue;
            const int k = chart::AppendEntry(group);
            if (k < 0)
                return kNoMemory;
            G_COLOR& e = group.mEntries[k];
            if (!scanDevice(e, s))
                return kUnsupported;
            if (short st = scanned->labOf(s, &e.lab); st != kOK)
                return st;
            CopyField(e.control, kControlSize, s.control);
            CopyField(e.name, kNameSize, s.name);
            e.sampleNumber = k;
        }
    }

    const int channels = space == kSigRGB ? 3 : 4;
    for (int n = 0; n < int(sets.size()) - 1; ++n) {
        CollectData& group = *sets[size_t(n)];
        if (group.mCount == 0)
            continue;
        float device[4] = {0, 0, 0, 0};
        LABCol lab{0, 0, 0};
        int neutral = -1;
        // A patch measured with a* and b* exactly 0 is used unchanged, the first one winning;
        // interpolation is only for groups without one.
        for (int k = 0; k < group.mCount && neutral < 0; ++k)
            if (group.mEntries[k].lab.a == 0 && group.mEntries[k].lab.b == 0)
                neutral = k;
        if (neutral >= 0) {
            const G_COLOR& e = group.mEntries[neutral];
            for (int c = 0; c < channels; ++c)
                device[c] = e.device[c];
            lab = e.lab;
        } else {
            int pick[4] = {-1, -1, -1, -1};
            float chroma[4] = {100, 100, 100, 100};
            for (int k = 0; k < group.mCount; ++k) {
                const LABCol& l = group.mEntries[k].lab;
                const int q = quadrantOf(l);
                const float c = std::sqrt(l.a * l.a + l.b * l.b);
                if (c < chroma[q]) {
                    chroma[q] = c;
                    pick[q] = k;
                }
            }
            // Interpolation needs a patch of chroma below 100 in all four quadrants, so that
            // neutral is surrounded; otherwise the group contributes no entry.
            if (pick[0] < 0 || pick[1] < 0 || pick[2] < 0 || pick[3] < 0)
                continue;
            double weight[4], sum = 0;
            for (int q = 0; q < 4; ++q) {
                // Weights fall with plain chroma here, not with the squared distance used in
                // ExtractGrayBalData. Chromas of 1, 2, 4 and 4 give 1000, 500, 250 and 250, hence
                // shares of 0.5, 0.25, 0.125 and 0.125; the factor 1000 cancels out.
                weight[q] = chroma[q] > 0 ? 1000.0 / chroma[q] : 0.0;
                sum += weight[q];
            }
            if (!(sum > 0))
                continue;
            const int rgbChannels = space == kSigCMYK ? 4 : 3;
            double L = 0, A = 0, B = 0, dv[4] = {0, 0, 0, 0};
            for (int q = 0; q < 4; ++q) {
                const G_COLOR& e = group.mEntries[pick[q]];
                const double w = weight[q] / sum;
                // The measured colour is blended with the same shares as the device values, so the
                // entry keeps its remaining a* and b* instead of being set to neutral.
                L += w * e.lab.L;
                A += w * e.lab.a;
                B += w * e.lab.b;
                for (int c = 0; c < rgbChannels; ++c)
                    dv[c] += w * e.device[c];
            }
            lab = {float(L), float(A), float(B)};
            for (int c = 0; c < rgbChannels; ++c)
                device[c] = float(dv[c]);
        }
        const int k = chart::AppendEntry(out);
        if (k < 0)
            return kNoMemory;
        G_COLOR& e = out.mEntries[k];
        for (int c = 0; c < channels; ++c)
            e.device[c] = device[c];
        if (space == kSigRGB)
            e.device[3] = -1;
        out.mPut_LAB_Entry(k, &lab);
    }

    for (int i = 0; i < scanned->mCount; ++i) {
        const G_COLOR& s = scanned->mEntries[i];
        if (!ControlStarts(s, "MAX"))
            continue;
        const int k = chart::AppendEntry(out);
        if (k < 0)
            return kNoMemory;
        if (!scanDevice(out.mEntries[k], s))
            return kUnsupported;
        LABCol lab;
        if (short st = scanned->labOf(s, &lab); st != kOK)
            return st;
        out.mPut_LAB_Entry(k, &lab);
    }

    // Sort by decreasing L* and drop every entry within 2 of the lighter neighbour
    // before it.
    for (int j = 0; j < out.mCount;) {
        // The comparison is with the last entry kept, not the last one dropped. From L* 90, 89 and
        // 87.5, the 89 goes because it is 1 away, while 87.5 stays at 2.5 from 90. After a
        // deletion j stands still, so the next lightest entry is tried for the same place.
        const int best = largestFrom(out, j);
        if (best >= 0 && j > 0 && std::fabs(out.mEntries[best].lab.L - out.mEntries[j - 1].lab.L) <= 2) {
            out.mDeleteEntry(best);
            continue;
        }
        if (best > j)
            std::swap(out.mEntries[j], out.mEntries[best]);
        ++j;
    }
    return kOK;
}

// Selects by measured colour instead of control code, and keeps the chart's order. The measurement
// set must cover every device entry, because the index check comes before the gray test and fails
// even for a patch that would be skipped.
short ExtractGrayScanData(CollectData* device, CollectData* measured, CollectData** result, float tolerance)
{
    CollectData& out = **result;
    chart::SetResultHeader(out, *device);
    for (int i = 0; i < device->mCount; ++i) {
        if (i >= measured->mCount)
            return kIndexRange;
        const G_COLOR& m = measured->mEntries[i];
        // The limits are inclusive: with a tolerance of 3, a* = -3 and b* = 2 pass, while a* = 3.1
        // does not. Writing the test as a negated condition also skips patches whose a* or b* is
        // NaN.
        if (!(std::fabs(m.lab.a) <= tolerance && std::fabs(m.lab.b) <= tolerance))
            continue;
        if (short s = appendScanPatch(out, *device, *measured, i); s != kOK)
            return s;
    }
    return kOK;
}
