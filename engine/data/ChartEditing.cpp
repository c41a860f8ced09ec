/*
 * Selects patches from a measured chart by control code or exact ink values, and edits device and
 * measurement sets whose entries correspond by index. An extraction sets the result's header, then
 * appends the matching patches one by one, with device values from one set and L*a*b* from the
 * other; the first failing step ends it with that status. Merging brings device values and control
 * codes into the measurements, and the two-set sort builds on it, ordering the measurement set
 * alone.
 */
#include "engine/data/ChartEditing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/data/ChartCommon.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

const float red_cmyk[4] = {0, 100, 100, 0};
const float yellow_cmyk[4] = {0, 0, 100, 0};
const float green_cmyk[4] = {100, 0, 100, 0};
const float cyan_cmyk[4] = {100, 0, 0, 0};
const float blue_cmyk[4] = {100, 100, 0, 0};
const float magenta_cmyk[4] = {0, 100, 0, 0};

namespace {

// Appends device entry j of a chart with the measurement of the same index.
short appendMeasured(CollectData& out, const CollectData& device, const CollectData& measured, int j, int channels)
{
    // The result must be a different set from device: appending reallocates its buffer, which
    // would leave this reference dangling.
    const G_COLOR& d = device.mEntries[j];
    const int k = chart::AppendEntry(out);
    if (k < 0)
        return kNoMemory;
    G_COLOR& e = out.mEntries[k];
    for (int c = 0; c < channels; ++c)
        e.device[c] = d.device[c];
    // The sets are paired by position alone, so a device entry past the end of the measurements
    // has no colour to take.
    if (j >= measured.mCount)
        return kIndexRange;
    LABCol lab;
    if (short s = measured.labOf(measured.mEntries[j], &lab); s != kOK)
        return s;
    // Fills lab and xyz together. The set accepts it because SetResultHeader has already given it
    // 'Lab ' as its measurement space.
    out.mPut_LAB_Entry(k, &lab);
    CopyField(e.name, kNameSize, d.name);
    CopyField(e.control, kControlSize, d.control);
    e.sampleNumber = k;
    return kOK;
}

// Answers 0 for a space whose device values are not copied. The callers report that only once a
// matching patch turns up, so a chart without one still succeeds.
int deviceChannels(uint32_t space)
{
    if (space == kSigRGB || space == kSigCMY)
        return 3;
    if (space == kSigCMYK)
        return 4;
    return 0;
}

}  // namespace

short ExtractPrimaryData(CollectData* device, CollectData* measured, CollectData** result)
{
    CollectData& out = **result;
    chart::SetResultHeader(out, *device);
    int primaries = 0;
    for (int i = 0; i < device->mCount; ++i)
        primaries += ControlStarts(device->mEntries[i], "P");
    if (primaries == 0)
        return kOK;
    // Patches come out grouped by letter in this order, and in chart order within a letter.
    // Exactly seven "P" patches select the list with the O. The loop also stops at the number of
    // patches counted: with three, only R, Y and G are looked for.
    const char* letters = primaries == 7 ? "ROYGCBM" : "RYGCBM";
    const int letterCount = int(std::strlen(letters));
    const int channels = deviceChannels(device->mDataSpace);
    for (int p = 0; p < primaries && p < letterCount; ++p) {
        const char code[3] = {'P', letters[p], 0};
        for (int j = 0; j < device->mCount; ++j) {
            if (!ControlStarts(device->mEntries[j], code))
                continue;
            if (channels == 0)
                return kUnsupported;
            if (short s = appendMeasured(out, *device, *measured, j, channels); s != kOK)
                return s;
        }
    }
    return kOK;
}

short ExtractPrimaryCMYKData(CollectData* set, CollectData** result)
{
    if (set->mDataSpace != kSigCMYK)
        return kWrongSpace;
    CollectData& out = **result;
    chart::SetResultHeader(out, *set);
    // The same colour order as the letters RYGCBM in ExtractPrimaryData.
    const float* primaries[6] = {red_cmyk, yellow_cmyk, green_cmyk, cyan_cmyk, blue_cmyk, magenta_cmyk};
    for (const float* p : primaries) {
        for (int i = 0; i < set->mCount; ++i) {
            const float* d = set->mEntries[i].device;
            // The comparison is exact, so a patch at 99.9 instead of 100 is not taken as a
            // primary.
            if (d[0] != p[0] || d[1] != p[1] || d[2] != p[2] || d[3] != p[3])
                continue;
            if (short s = appendMeasured(out, *set, *set, i, 4); s != kOK)
                return s;
        }
    }
    return kOK;
}

short ExtractControlData(CollectData* device, CollectData* measured, CollectData** result)
{
    CollectData& out = **result;
    chart::SetResultHeader(out, *device);
    const uint32_t space = device->mDataSpace;
    int channels = deviceChannels(space);
    if (space == kSig4CLR || space == kSig5CLR || space == kSig6CLR)
        channels = 3;
    for (int i = 0; i < device->mCount; ++i) {
        if (!ControlStarts(device->mEntries[i], "LC"))
            continue;
        if (channels == 0)
            return kUnsupported;
        if (short s = appendMeasured(out, *device, *measured, i, channels); s != kOK)
            return s;
    }
    // The starting values lie outside the expected L* range, so the first patch replaces both.
    // Patches at 50.1 and 52.9 spread by 2.8 and fail the check; the extracted patches stay in the
    // result even then.
    float smallest = 1000, largest = 0;
    for (int k = 0; k < out.mCount; ++k) {
        smallest = std::min(smallest, out.mEntries[k].lab.L);
        largest = std::max(largest, out.mEntries[k].lab.L);
    }
    if (out.mCount > 0 && largest - smallest > 2.5f)
        return kCheckFailed;
    return kOK;
}

short RemoveControlPatches(CollectData* device, CollectData* measured, const char* prefix)
{
    if (device->mCount != measured->mCount)
        return kCountMismatch;
    // An empty prefix matches every control code, so without this test both sets would be emptied.
    if (!prefix || !*prefix)
        return kOK;
    for (int i = 0; i < device->mCount;) {
        // After a deletion the next entry has moved into slot i, so i advances only when nothing
        // was removed. Deleting the same index from both sets keeps them paired.
        if (ControlStarts(device->mEntries[i], prefix)) {
            device->mDeleteEntry(i);
            measured->mDeleteEntry(i);
        } else {
            ++i;
        }
    }
    return kOK;
}

short DeleteData(CollectData** set, int first, int count)
{
    CollectData& s = **set;
    if (first < 0 || count < 0 || long(s.mCount) < long(first) + count)
        return kIndexRange;
    if (count == 0)
        return kOK;
    // The entries behind the run slide down over it. The buffer keeps its size; only the count
    // shrinks.
    std::memmove(s.mEntries + first, s.mEntries + first + count, size_t(s.mCount - first - count) * sizeof(G_COLOR));
    s.mCount -= count;
    return kOK;
}

short MergeData(CollectData* device, CollectData* measured)
{
    if (device->mCount != measured->mCount)
        return kCountMismatch;
    for (int i = 0; i < device->mCount; ++i) {
        std::memcpy(measured->mEntries[i].device, device->mEntries[i].device, sizeof(float) * kDeviceChannels);
        CopyField(measured->mEntries[i].control, kControlSize, device->mEntries[i].control);
    }
    // Must come before the data space is overwritten. A plain 'Lab ' measurement merged with a
    // 'CMYK' chart ends up with data space 'CMYK' and 'Lab ' as its measurement space, so its
    // colours can still be found.
    if (measured->mPCS == kSigNone)
        measured->mPCS = measured->mDataSpace;
    measured->mDataSpace = device->mDataSpace;
    measured->mNumChannels = device->mNumChannels;
    return kOK;
}

short SortData(CollectData** device, CollectData** measured)
{
    if (short s = MergeData(*device, *measured); s != kOK)
        return s;
    return SortData(measured);
}

short SortData(CollectData** set)
{
    CollectData& s = **set;
    const uint32_t space = s.mDataSpace;
    if (space != kSigRGB && space != kSigCMY && space != kSigCMYK)
        return kWrongSpace;
    if (s.mCount <= 0)
        return kOK;
    // Drops the fraction, so 49.2 and 49.9 sort as equal. NaN and values outside the 32-bit range
    // become 0, because converting them to an integer would be undefined.
    auto part = [](float v) {
        if (!(v > -2147483648.0f && v < 2147483647.0f))
            return uint32_t(0);
        return uint32_t(int32_t(v));
    };
    std::vector<uint32_t> keys(size_t(s.mCount));
    for (int i = 0; i < s.mCount; ++i) {
        const float* d = s.mEntries[i].device;
        // Red is the most significant part for RGB, but the last ink is for CMY and CMYK. Values
        // 1, 2, 3 give 66051 as RGB (65536 + 512 + 3) and 197121 as CMY (196608 + 512 + 1).
        if (space == kSigRGB)
            keys[size_t(i)] = (part(d[0]) << 16) | (part(d[1]) << 8) | part(d[2]);
        else if (space == kSigCMY)
            keys[size_t(i)] = (part(d[2]) << 16) | (part(d[1]) << 8) | part(d[0]);
        else
            keys[size_t(i)] = (part(d[3]) << 24) | (part(d[2]) << 16) | (part(d[1]) << 8) | part(d[0]);
    }
    std::vector<int> order(size_t(s.mCount));
    std::iota(order.begin(), order.end(), 0);
    // Ascending and stable: equal keys keep their order, as a neighbour-swapping sort would.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    // Collected in a separate buffer, since writing straight into the set would overwrite entries
    // still to be read. Entries whose control code begins with "GB" are dropped here, so the set
    // may shrink.
    std::vector<G_COLOR> sorted;
    sorted.reserve(size_t(s.mCount));
    for (int i : order) {
        if (ControlStarts(s.mEntries[i], "GB"))
            continue;
        sorted.push_back(s.mEntries[i]);
        // Records the position the entry had before sorting.
        sorted.back().sampleNumber = i;
    }
    std::copy(sorted.begin(), sorted.end(), s.mEntries);
    s.mCount = int(sorted.size());
    return kOK;
}
