/*
 * Brings one set into the order of another by sample label, and gathers complete colour grids out
 * of unordered sets. FindKLevels copies each grid with the third device channel running fastest;
 * SetupCMYLevels reads an axis from consecutive entries, which fits that order, and needs
 * mNumKLevels, mKLevelStart and rampLen filled beforehand. Errors come back as status codes, and
 * changes made to a set before an error are not undone.
 */
#include "engine/data/LabelAlignment.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "engine/data/CollectData.h"

using namespace DataStatus;

namespace {

// The label of a sample: its first character and the number after it.
struct Label {
    char letter;
    bool numbered;
    long number;
    bool operator==(const Label& o) const
    {
        // Two labels without a number are equal as soon as their first characters agree, whatever
        // text follows.
        return letter == o.letter && numbered == o.numbered && (!numbered || number == o.number);
    }
};

Label labelOf(const G_COLOR& e)
{
    Label l{e.name[0], false, 0};
    if (!l.letter)
        return l;
    char text[kNameSize];
    CopyField(text, kNameSize, e.name + 1);
    char* end = nullptr;
    errno = 0;
    // Parsing as a number makes A01 and A1 the same label, and text after the digits is ignored. A
    // number too large for long sets errno, which must be cleared first, and the label then counts
    // as unnumbered.
    const long n = std::strtol(text, &end, 10);
    if (end != text && errno == 0) {
        l.numbered = true;
        l.number = n;
    }
    return l;
}

using Triple = std::tuple<float, float, float>;

bool near(float v, float target)
{
    return std::fabs(v - target) < 0.000001f;
}

}  // namespace

short AlignLabels(CollectData** setPtr, CollectData** referencePtr)
{
    CollectData& set = **setPtr;
    const CollectData& reference = **referencePtr;
    const int a = reference.mCount;
    if (a <= 0) {
        set.mCount = 0;
        return kOK;
    }
    // Entries before b already match the reference one to one. With reference A1, A4 and set A1,
    // A2, A4, step b = 1 deletes A2 and finds A4 in its place.
    for (int b = 0; b < a; ++b) {
        if (b >= set.mCount)
            return kCountMismatch;
        const Label wanted = labelOf(reference.mEntries[b]);
        while (!(labelOf(set.mEntries[b]) == wanted)) {
            if (b + 1 >= set.mCount)
                return kCountMismatch;
            set.mDeleteEntry(b);
        }
    }
    set.mCount = a;
    return kOK;
}

short FindKLevels(CollectData** sourcePtr, CollectData** targetPtr, int* position)
{
    const CollectData& source = **sourcePtr;
    CollectData& target = **targetPtr;
    std::vector<float> kLevels;
    for (int i = 0; i < source.mCount; ++i) {
        const float K = source.mEntries[i].device[3];
        if (std::find(kLevels.begin(), kLevels.end(), K) != kLevels.end())
            continue;
        if (kLevels.size() >= 99)
            return kTooManyKLevels;
        kLevels.push_back(K);
    }
    for (float K : kLevels) {
        std::vector<int> entries;
        for (int i = 0; i < source.mCount; ++i)
            if (source.mEntries[i].device[3] == K)
                entries.push_back(i);
        // The smallest grid, two values on each of three axes, has 2 x 2 x 2 = 8 cells.
        if (entries.size() < 8)
            continue;
        std::vector<float> values;
        std::vector<std::array<int, 3>> counts;
        for (int i : entries)
            for (int c = 0; c < 3; ++c) {
                const float v = source.mEntries[i].device[c];
                auto it = std::find(values.begin(), values.end(), v);
                size_t k = size_t(it - values.begin());
                if (it == values.end()) {
                    if (values.size() >= 99)
                        return kUnsupported;
                    values.push_back(v);
                    counts.push_back({0, 0, 0});
                }
                ++counts[k][size_t(c)];
            }
        std::vector<int> minima;
        for (const auto& c : counts)
            minima.push_back(std::min({c[0], c[1], c[2]}));
        std::vector<int> ordered = minima;
        std::stable_sort(ordered.begin(), ordered.end(), std::greater<int>());

        std::map<Triple, int> first;
        for (int i : entries) {
            const float* d = source.mEntries[i].device;
            // NaN would break the ordering the map needs. emplace keeps the first entry of a
            // duplicated colour.
            if (!std::isnan(d[0]) && !std::isnan(d[1]) && !std::isnan(d[2]))
                first.emplace(Triple{d[0], d[1], d[2]}, i);
        }
        for (int minimum : ordered) {
            if (minimum < 2)
                break;
            // In a full grid with b values per axis, each value occurs b x b times in every
            // channel. Values 0, 50 and 100 give 27 entries and a count of 9 each, so b = 3.
            const int b = int(std::sqrt(double(minimum)));
            std::vector<float> axis;
            for (size_t k = 0; k < values.size(); ++k)
                if (counts[k][0] >= b * b && counts[k][1] >= b * b && counts[k][2] >= b * b)
                    axis.push_back(values[k]);
            // A value with extra occurrences asks for too large a grid, so the next lower count is
            // tried.
            if (int(axis.size()) < b)
                continue;
            std::vector<int> grid;
            bool complete = true;
            for (float c : axis)
                for (float m : axis)
                    for (float y : axis) {
                        auto it = first.find(Triple{c, m, y});
                        if (it == first.end()) {
                            complete = false;
                            break;
                        }
                        grid.push_back(it->second);
                    }
            if (complete && std::any_of(axis.begin(), axis.end(), [](float v) { return near(v, 0); }) &&
                std::any_of(axis.begin(), axis.end(), [](float v) { return near(v, 100); })) {
                const long cells = long(grid.size());
                // Writing starts at position, which may lie inside the target and then overwrites
                // what is there; position ends up just behind the copied cells.
                if (*position < 0 || *position > target.mCount || long(target.mCount) + cells > 0x3fffffff)
                    return kIndexRange;
                if (target.mAppend(int(target.mCount + cells)) != kOK)
                    return kNoMemory;
                for (int i : grid)
                    target.mEntries[(*position)++] = source.mEntries[i];
            }
            // Only the first count with enough axis values is tried; if its grid has a gap or
            // lacks 0 or 100, this K level adds nothing.
            break;
        }
    }
    return kOK;
}

short SetupCMYLevels(CollectData* set, int level, float*& levels, int& count)
{
    if (level < 0 || level >= set->mNumKLevels)
        return kFileError;
    const int origin = set->mKLevelStart[level];
    if (origin < 0 || origin >= set->mCount)
        return kFileError;
    count = set->mEntries[origin].rampLen[1];
    if (count <= 0 || long(origin) + count > set->mCount)
        return kFileError;
    auto* fresh = static_cast<float*>(std::malloc(sizeof(float) * size_t(count)));
    if (!fresh)
        return kNoMemory;
    for (int i = 0; i < count; ++i)
        fresh[i] = set->mEntries[origin + i].device[2];
    // The old array is released only once the new one is filled, so levels stays usable on
    // failure. It must be null or come from malloc.
    std::free(levels);
    levels = fresh;
    return kOK;
}
