/*
 * Cuts a chart down to the patches that form complete cubes of levels. ExtractTargetGrid checks
 * the colour space, lets extractGrid build the result in a working set and copy it back, then
 * tests the last patch with cornerCheck. For a cube, the counting functions supply a sorted level
 * list, which CopyGrid shortens until no combination is missing before it writes the patches. The
 * running position links the CopyGrid calls: it tells where the next cube goes, and its growth
 * tells how many patches were written.
 */
#include "engine/data/TargetGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "engine/data/ChartEditing.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

namespace {

bool isGridSpace(uint32_t s)
{
    return s == kSigRGB || s == kSigCMY || s == kSigCMYK;
}

// Distinct values in ascending order into a freshly allocated list.
short makeList(std::vector<float> values, FLOAT_ARRAY* list)
{
    // A value that is not a number has no place in an ordered list of levels.
    values.erase(std::remove_if(values.begin(), values.end(), [](float v) { return std::isnan(v); }), values.end());
    // unique only removes equal neighbours, so sorting comes first. extractGrid also relies on the
    // largest level standing last.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.size() > 32767)
        values.resize(32767);
    // At least one element is requested, because malloc(0) may return null and an empty list would
    // then look like a lack of memory.
    auto* memory = static_cast<float*>(std::malloc(sizeof(float) * std::max<size_t>(1, values.size())));
    if (!memory)
        return kNoMemory;
    std::copy(values.begin(), values.end(), memory);
    list->count = int16_t(values.size());
    list->values = memory;
    return kOK;
}

// A null black takes all entries, otherwise the fourth channel must equal it exactly. That works
// for values from CountBlacks, which are the stored floats themselves.
short countChannel(const CollectData& s, FLOAT_ARRAY* list, int channel, const float* black)
{
    if (channel < 0 || channel >= kDeviceChannels)
        return kIndexRange;
    std::vector<float> values;
    for (int i = 0; i < s.mCount; ++i)
        if (!black || s.mEntries[i].device[3] == *black)
            values.push_back(s.mEntries[i].device[channel]);
    return makeList(std::move(values), list);
}

struct Matching {
    const CollectData& set;
    bool cmyk;
    float black;
    bool operator()(const G_COLOR& e) const { return !cmyk || e.device[3] == black; }
};

using Triple = std::tuple<float, float, float>;

}  // namespace

short CountColors(CollectData** set, FLOAT_ARRAY* list, short channel)
{
    if (!isGridSpace((*set)->mDataSpace))
        return kWrongSpace;
    return countChannel(**set, list, channel, nullptr);
}

short CountColors(CollectData** set, FLOAT_ARRAY* list, short channel, float black)
{
    if ((*set)->mDataSpace != kSigCMYK)
        return kWrongSpace;
    return countChannel(**set, list, channel, &black);
}

short CountBlacks(CollectData** set, FLOAT_ARRAY* list)
{
    if ((*set)->mDataSpace != kSigCMYK)
        return kWrongSpace;
    return countChannel(**set, list, 3, nullptr);
}

short CountColors_nD(CollectData**, FLOAT_ARRAY*, short, float)
{
    return kWrongSpace;
}

// Counts channel hits, not patches: (50, 50, 0) adds 2 for the value 50.
static int occurrences(const CollectData& s, float value, const float* black)
{
    int n = 0;
    for (int i = 0; i < s.mCount; ++i) {
        const float* d = s.mEntries[i].device;
        if (black && d[3] != *black)
            continue;
        n += (d[0] == value) + (d[1] == value) + (d[2] == value);
    }
    return n;
}

short CountOccurrence(CollectData** set, float value, int* count)
{
    if ((*set)->mDataSpace != kSigRGB && (*set)->mDataSpace != kSigCMY)
        return kWrongSpace;
    *count = occurrences(**set, value, nullptr);
    return kOK;
}

short CountOccurrence(CollectData** set, float value, int* count, float black)
{
    if ((*set)->mDataSpace != kSigCMYK)
        return kWrongSpace;
    *count = occurrences(**set, value, &black);
    return kOK;
}

// Returns kOK without writing when fewer than two levels survive, so the caller sees an empty
// result as an unchanged position. The caller's level list is shortened along the way. On entry
// position must lie between 0 and the grid's count.
short CopyGrid(CollectData** sourcePtr, CollectData** gridPtr, FLOAT_ARRAY* levels, float black, int* position)
{
    const CollectData& source = **sourcePtr;
    CollectData& grid = **gridPtr;
    if (levels->count <= 0)
        return kOK;
    const Matching matching{source, source.mDataSpace == kSigCMYK, black};
    const float full = source.mDataSpace == kSigRGB ? 255.0f : 100.0f;
    std::vector<float> list(levels->values, levels->values + levels->count);
    auto removeLevel = [&](size_t k) {
        list.erase(list.begin() + long(k));
        levels->count = int16_t(list.size());
        std::copy(list.begin(), list.end(), levels->values);
    };

    // Pruning: a level stays when it is 0, full, or occurs as the first channel of a
    // mixed patch.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 0; k < list.size(); ++k) {
            const float level = list[k];
            // The patch (40, 70, 20) keeps level 40, while (40, 0, 0) and (40, 40, 40) do not, so
            // levels found only in wedges or grey ramps go.
            bool stays = level == 0 || level == full;
            for (int i = 0; i < source.mCount && !stays; ++i) {
                const float* d = source.mEntries[i].device;
                stays = matching(source.mEntries[i]) && d[0] == level && d[1] != 0 && d[1] != level && d[2] != 0;
            }
            if (!stays) {
                const size_t before = list.size();
                removeLevel(k);
                if (before < 2)
                    return kOK;
                changed = true;
                break;
            }
        }
    }
    if (list.size() < 2)
        return kOK;

    std::map<Triple, int> first;   // first matching entry of each device triple
    std::map<float, int> counts;   // occurrences among the first three device values
    for (int i = 0; i < source.mCount; ++i) {
        const G_COLOR& e = source.mEntries[i];
        // A NaN in a key would break the ordering std::map depends on.
        if (!matching(e) || std::isnan(e.device[0]) || std::isnan(e.device[1]) || std::isnan(e.device[2]))
            continue;
        // emplace keeps an entry already there, so the first of several duplicate patches supplies
        // the grid's measurement.
        first.emplace(Triple{e.device[0], e.device[1], e.device[2]}, i);
        for (int c = 0; c < 3; ++c)
            ++counts[e.device[c]];
    }
    auto occurrence = [&counts](float level) { return level == 0 ? 10000 : counts[level]; };

    // Completeness: a missing combination loses its least frequent level.
    for (bool changed = true; changed;) {
        changed = false;
        const size_t n = list.size();
        for (size_t a = 0; a < n && !changed; ++a)
            for (size_t b = 0; b < n && !changed; ++b)
                for (size_t c = 0; c < n && !changed; ++c) {
                    if (first.count(Triple{list[a], list[b], list[c]}))
                        continue;
                    const int ca = occurrence(list[a]), cb = occurrence(list[b]), cc = occurrence(list[c]);
                    // The first or second level goes only if strictly rarer than both others; a
                    // tie for the lowest count drops the third. If (0, 50, 100) is missing, with
                    // 12 occurrences of 50 and 30 of 100, the counts compared are 10000, 12 and
                    // 30, and 50 is dropped.
                    size_t drop = c;
                    if (cc < ca && cc < cb)
                        drop = c;
                    else if (ca < cb && ca < cc)
                        drop = a;
                    else if (cb < ca && cb < cc)
                        drop = b;
                    removeLevel(drop);
                    if (n < 2 || list.size() < 2)
                        return kOK;
                    // n and the indices describe the list before the removal, so the search starts
                    // again from the first combination.
                    changed = true;
                }
    }

    const long n = long(list.size());
    const long cells = n * n * n;
    // The total has to fit the int passed to mAppend. The last test amounts to position > mCount,
    // which would leave a gap before the cube.
    if (*position < 0 || long(grid.mCount) + cells > 0x3fffffff || long(*position) + cells > long(grid.mCount) + cells)
        return kIndexRange;
    if (grid.mAppend(int(grid.mCount + cells)) != kOK)
        return kNoMemory;
    for (long a = 0; a < n; ++a)
        for (long b = 0; b < n; ++b)
            for (long c = 0; c < n; ++c) {
                // at finds each key, because the loop above ended only once no combination was
                // missing. Levels 0 and 100 give (0, 0, 0), (0, 0, 100), (0, 100, 0) and so on up
                // to (100, 100, 100).
                const int from = first.at(Triple{list[size_t(a)], list[size_t(b)], list[size_t(c)]});
                grid.mEntries[(*position)++] = source.mEntries[from];
            }
    return kOK;
}

namespace {

// The full corner closes every extracted grid.
short cornerCheck(const CollectData& set, short status)
{
    if (set.mCount < 2)
        return status;
    const float full = set.mDataSpace == kSigRGB ? 255.0f : 100.0f;
    const float* d = set.mEntries[set.mCount - 1].device;
    const int channels = set.mDataSpace == kSigCMYK ? 4 : 3;
    // The negated comparison makes a NaN fail as well.
    for (int c = 0; c < channels; ++c)
        if (!(std::fabs(d[c] - full) <= 1e-6f))
            return kGridCorner;
    return status;
}

struct FreeList {
    FLOAT_ARRAY list{0, nullptr};
    ~FreeList() { std::free(list.values); }
    void reset()
    {
        std::free(list.values);
        list = {0, nullptr};
    }
};

short extractGrid(CollectData* set)
{
    auto grid = std::make_unique<CollectData>();
    // The result grows in a separate set because CopyGrid keeps reading the original patches. The
    // input is overwritten only by the final mCopy, so an earlier error return leaves its patches
    // as they were.
    if (short s = set->mCopy(grid.get()); s != kOK)
        return s;
    grid->mDispose();
    grid->mCount = 0;
    CollectData* gridPtr = grid.get();
    int position = 0;
    if (set->mDataSpace != kSigCMYK) {
        FreeList values;
        if (short s = CountColors(&set, &values.list, 0); s != kOK)
            return s;
        if (short s = CopyGrid(&set, &gridPtr, &values.list, 0, &position); s != kOK)
            return s;
    } else {
        FreeList blacks;
        if (short s = CountBlacks(&set, &blacks.list); s != kOK)
            return s;
        std::vector<int> start(size_t(blacks.list.count)), count(size_t(blacks.list.count));
        for (int k = 0; k < blacks.list.count; ++k) {
            const float K = blacks.list.values[k];
            start[size_t(k)] = position;
            count[size_t(k)] = 0;
            FreeList values;
            if (short s = CountColors(&set, &values.list, 0, K); s != kOK)
                return s;
            const float largest = values.list.count > 0 ? values.list.values[values.list.count - 1] : 0;
            // A black level whose first channel does not reach 100 gets no cube; its count stays 0
            // and later comparisons pass over it.
            if (!(std::fabs(largest - 100) <= 1e-6f))
                continue;
            if (short s = CopyGrid(&set, &gridPtr, &values.list, K, &position); s != kOK)
                return s;
            count[size_t(k)] = position - start[size_t(k)];
            if (k < 2)
                continue;
            // From the second black level on, cubes may not grow: a larger one displaces the
            // smaller ones before it, back to the first that is at least as large. With cubes of
            // 729, 125 and 27 patches followed by one of 64, the 27 is dropped, the 125 ends the
            // search, and the 64 is written again from position 729 + 125 = 854.
            int earliest = -1;
            for (int back = k - 1; back >= 1; --back) {
                if (count[size_t(back)] == 0)
                    continue;
                if (count[size_t(back)] >= count[size_t(k)])
                    break;
                count[size_t(back)] = 0;
                earliest = back;
            }
            if (earliest >= 0) {
                // The dropped levels' grids give way to the current one.
                position = start[size_t(earliest)];
                grid->mCount = position;
                start[size_t(k)] = position;
                // CopyGrid may have shortened the list, and CountColors replaces the pointer
                // without freeing it, so the list is freed and counted afresh.
                values.reset();
                if (short s = CountColors(&set, &values.list, 0, K); s != kOK)
                    return s;
                if (short s = CopyGrid(&set, &gridPtr, &values.list, K, &position); s != kOK)
                    return s;
                count[size_t(k)] = position - start[size_t(k)];
            }
        }
    }
    grid->mCount = position;
    return grid->mCopy(set);
}

}  // namespace

short ExtractTargetGrid(CollectData** set)
{
    if (!isGridSpace((*set)->mDataSpace))
        return kWrongSpace;
    const short status = extractGrid(*set);
    return cornerCheck(**set, status);
}

short ExtractTargetGrid(CollectData** device, CollectData** measured)
{
    if (short s = MergeData(*device, *measured); s != kOK)
        return s;
    return ExtractTargetGrid(measured);
}
