// Questions about the structure of a measured chart: patch classification, ramps,
// the coarse gamut table, K levels, duplicates, the RGB grid and control patches.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/data/CollectData.h"
#include "engine/transfer/DeviceTransfer.h"

using namespace DataStatus;

namespace {

// A negative channel count becomes 0 and one above kDeviceChannels is cut to it, so loops bounded
// by this result stay inside G_COLOR::device.
int channelsOf(const CollectData& s)
{
    return std::clamp<int>(s.mNumChannels, 0, kDeviceChannels);
}

// The comparison is exact: 50 and 50.001 differ. With nch 0 there is nothing to compare and two
// entries always count as equal.
bool sameDevice(const G_COLOR& a, const G_COLOR& b, int nch)
{
    for (int c = 0; c < nch; ++c)
        if (a.device[c] != b.device[c])
            return false;
    return true;
}

uint16_t to16(double v)
{
    // The negated test also catches NaN, which would pass a plain v <= 0 check and make the
    // conversion below undefined.
    if (!(v > 0))
        return 0;
    if (v >= 65535)
        return 65535;
    // The fraction is cut off, not rounded: 16383.75 gives 16383.
    return uint16_t(v);
}

// HSL of a 16-bit RGB triple in percent: hue, saturation, lightness.
void hslPercent(const uint16_t rgb[3], float* h, float* s, float* l)
{
    unsigned short in[3] = {rgb[0], rgb[1], rgb[2]}, out[3];
    RGB2HSLa(in, out);
    *h = float(out[0]) / 65535.0f * 100.0f;
    *s = float(out[1]) / 65535.0f * 100.0f;
    *l = float(out[2]) / 65535.0f * 100.0f;
}

}  // namespace

// ---- classification ---------------------------------------------------------------

int16_t CollectData::mIsWhite(int i, bool* white)
{
    if (mCount <= 0)
        return kNoData;
    if (!validIndex(i))
        return kIndexRange;
    *white = true;
    // Values at or below 0 count as no ink, so the absent marker -1 does not stop a patch from
    // being white. A set without channels reports white.
    for (int c = 0; c < channelsOf(*this); ++c)
        if (mEntries[i].device[c] > 0)
            *white = false;
    return kOK;
}

// A patch without ink also passes, with channel -1. When several channels are inked, single is
// false and channel holds the last of them.
int16_t CollectData::mIsSingleColor(int i, bool* single, short* channel)
{
    if (mCount <= 0)
        return kNoData;
    if (!validIndex(i))
        return kIndexRange;
    int inked = 0;
    *channel = -1;
    for (int c = 0; c < channelsOf(*this); ++c) {
        if (mEntries[i].device[c] > 0) {
            ++inked;
            *channel = short(c);
        }
    }
    *single = inked <= 1;
    return kOK;
}

// K must be above 0 and at most one other channel may be inked. In a four-channel set (0, 40, 0,
// 20) passes with channel 1, while (0, 0, 0, 20) passes with channel -1.
int16_t CollectData::mIsSingleKColor(int i, bool* singleK, short* channel)
{
    if (mCount <= 0)
        return kNoData;
    if (!validIndex(i))
        return kIndexRange;
    const float* d = mEntries[i].device;
    int inked = 0;
    *channel = -1;
    for (int c = 0; c < channelsOf(*this); ++c) {
        if (c == 3)
            continue;
        if (d[c] > 0) {
            ++inked;
            *channel = short(c);
        }
    }
    *singleK = inked <= 1 && d[3] > 0;
    return kOK;
}

// An RGB set without entries passes, since no patch breaks the rule.
bool CollectData::mIsGrayscale()
{
    if (mDataSpace != kSigRGB)
        return false;
    for (int i = 0; i < mCount; ++i) {
        const float* d = mEntries[i].device;
        if (d[0] != d[1] || d[1] != d[2])
            return false;
    }
    return true;
}

// ---- equality and look-up ---------------------------------------------------------

bool CollectData::mIsEqual(G_COLOR* color, int i)
{
    if (!validIndex(i))
        return false;
    return sameDevice(mEntries[i], *color, channelsOf(*this));
}

// Finds the first match. The index is written only on success, so callers must test the result
// before using it.
bool CollectData::mExists(G_COLOR* color, int* index)
{
    if (mCount <= 0)
        return false;
    for (int i = 0; i < mCount; ++i) {
        if (sameDevice(mEntries[i], *color, channelsOf(*this))) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Unlike mExists this allows a difference of 0.01 per channel, and it reads the first three device
// values whatever the data space or channel count.
bool CollectData::mRGBexists(RGBCol* rgb)
{
    for (int i = 0; i < mCount; ++i) {
        const float* d = mEntries[i].device;
        if (std::fabs(d[0] - rgb->r) <= 0.01f && std::fabs(d[1] - rgb->g) <= 0.01f &&
            std::fabs(d[2] - rgb->b) <= 0.01f)
            return true;
    }
    return false;
}

// ---- ramps ------------------------------------------------------------------------

namespace {

// The ramp test over the entries that pass `member`, ignoring channel `skip` (-1: none).
template <typename Member>
bool hasRamp(const CollectData& s, int channel, int skip, Member member)
{
    const int nch = std::clamp<int>(s.mNumChannels, 0, kDeviceChannels);
    // The three findings are collected over all member entries and may come from different ones.
    // For channel 0, the patches (0, 0, 0) and (100, 0, 0) together satisfy them; steps in between
    // are not looked at.
    bool white = false, solid = false, others = false;
    for (int i = 0; i < s.mCount; ++i) {
        const G_COLOR& e = s.mEntries[i];
        if (!member(e))
            continue;
        bool anyInk = false, otherInk = false, otherExactZero = true;
        for (int c = 0; c < nch; ++c) {
            if (c == skip)
                continue;
            if (e.device[c] > 0)
                anyInk = true;
            if (c != channel) {
                if (e.device[c] > 0)
                    otherInk = true;
                // Stricter than the ink test above: a value of -1 is no ink, yet it is not exactly
                // zero either.
                if (e.device[c] != 0)
                    otherExactZero = false;
            }
        }
        white |= !anyInk;
        solid |= e.device[channel] == 100 && !otherInk;
        others |= otherExactZero;
    }
    return white && solid && others;
}

}  // namespace

namespace {

// The ramp test of mHaveRamp, or of mHaveKRamp at the given K level.
int16_t rampQuery(const CollectData& s, short channel, const float* K, bool* has)
{
    if (s.mCount <= 0)
        return kNoData;
    // Answered before the channel is checked, so a set without channels reports a ramp for
    // whatever channel is asked.
    if (s.mNumChannels <= 0) {
        *has = true;
        return kOK;
    }
    if (channel < 0 || channel >= kDeviceChannels)
        return kIndexRange;
    // Channel 3 is skipped here because the members all share the level K; counted as ink, a K
    // above 0 would leave no patch that passes as white. Membership needs exactly the same K
    // value.
    if (K)
        *has = hasRamp(s, channel, 3, [K](const G_COLOR& e) { return e.device[3] == *K; });
    else
        *has = hasRamp(s, channel, -1, [](const G_COLOR&) { return true; });
    return kOK;
}

}  // namespace

int16_t CollectData::mHaveRamp(short channel, bool* has)
{
    return rampQuery(*this, channel, nullptr, has);
}

int16_t CollectData::mHaveKRamp(short channel, float K, bool* has)
{
    return rampQuery(*this, channel, &K, has);
}

// ---- gamut ------------------------------------------------------------------------

int16_t CollectData::mComputeGamut()
{
    if (mCount <= 0)
        return kNoData;
    if (mDataSpace != kSigRGB && mDataSpace != kSigCMYK)
        return kWrongSpace;
    // The old table goes first, so when memory runs out mGamut is null, which mOutOfGamut takes as
    // having no table.
    std::free(mGamut);
    mGamut = static_cast<float*>(std::malloc(sizeof(float) * kGamutRows * kGamutColumns));
    if (!mGamut)
        return kNoMemory;
    // -1 marks a cell without a measurement; saturations are 0 or more, so the two cannot be
    // confused.
    std::fill(mGamut, mGamut + kGamutRows * kGamutColumns, -1.0f);
    for (int i = 0; i < mCount; ++i) {
        const float* d = mEntries[i].device;
        uint16_t rgb[3];
        // RGB is scaled by 257, so 255 becomes 65535. CMYK is turned into RGB by multiplying the
        // remaining light: C 50 with K 50 leaves 25 percent, which is 16383 of 65535.
        if (mDataSpace == kSigRGB) {
            for (int c = 0; c < 3; ++c)
                rgb[c] = to16(double(d[c] * 256 + d[c]));
        } else {
            for (int c = 0; c < 3; ++c)
                rgb[c] = to16(double((100 - d[c]) * (100 - d[3]) / 100 * 65535 / 100));
        }
        float h, s, l;
        hslPercent(rgb, &h, &s, &l);
        // Rows are 5 percent of lightness apart and columns 2 percent of hue, both rounded to the
        // nearest: lightness 50 falls in row 10 and hue 34 in column 17. When several patches
        // share a cell, the last one stays.
        const int row = int(l * 0.2f + 0.5f), column = int(h * 0.5f + 0.5f);
        if (row >= 0 && row < kGamutRows && column >= 0 && column < kGamutColumns)
            mGamut[row * kGamutColumns + column] = std::round(s);
    }
    // Gaps between two measured cells of a row are filled linearly: with 40 in column 2 and 80 in
    // column 6, column 4 gets 60. Cells before the first and after the last measured one stay at
    // -1, as hue is not wrapped round.
    for (int row = 0; row < kGamutRows; ++row) {
        float* cells = mGamut + row * kGamutColumns;
        int previous = -1;
        for (int l = 0; l < kGamutColumns; ++l) {
            if (cells[l] == -1)
                continue;
            if (previous >= 0)
                for (int m = previous + 1; m < l; ++m)
                    cells[m] = cells[previous] + float(m - previous) * (cells[l] - cells[previous]) / float(l - previous);
            previous = l;
        }
    }
    return kOK;
}

// Replaces this set's table with a copy of the other's; the two are not merged.
int16_t CollectData::mAddGamut(CollectData* other)
{
    if (!other || !other->mGamut)
        return kNoData;
    auto* copy = static_cast<float*>(std::malloc(sizeof(float) * kGamutRows * kGamutColumns));
    if (!copy)
        return kNoMemory;
    // Copying before freeing keeps the old table when memory runs out and lets a set be passed to
    // itself.
    std::memcpy(copy, other->mGamut, sizeof(float) * kGamutRows * kGamutColumns);
    std::free(mGamut);
    mGamut = copy;
    return kOK;
}

// Returns -1 without a table, 0 when the colour is inside, and otherwise the excess saturation as
// a fraction: 80 against a cell of 60 gives 0.2. The input is expected on a 0 to 255 scale, and
// scale and cell rounding must match those of mComputeGamut.
float CollectData::mOutOfGamut(RGBCol* rgb)
{
    if (!mGamut)
        return -1;
    const uint16_t in[3] = {to16(double(rgb->r) * 257), to16(double(rgb->g) * 257), to16(double(rgb->b) * 257)};
    float h, s, l;
    hslPercent(in, &h, &s, &l);
    const int row = int(l * 0.2f + 0.5f), column = int(h * 0.5f + 0.5f);
    if (row < 0 || row >= kGamutRows || column < 0 || column >= kGamutColumns)
        return 0;
    const float cell = mGamut[row * kGamutColumns + column];
    if (cell >= s)
        return 0;
    // An unfilled cell still holds -1 here, so even a saturation of 0 comes out as 0.01.
    return (s - cell) / 100.0f;
}

// ---- structure --------------------------------------------------------------------

int16_t CollectData::mGetKLevels()
{
    if (mCount <= 0)
        return kNoData;
    // The first patch fixes the value from which the CMY runs are counted: all three at 0 or all
    // three at 100.
    const float* first = mEntries[0].device;
    auto near = [](float v, float target) { return std::fabs(v - target) <= 1e-6f; };
    float base;
    if (near(first[0], 0) && near(first[1], 0) && near(first[2], 0))
        base = 0;
    else if (near(first[0], 100) && near(first[1], 100) && near(first[2], 100))
        base = 100;
    else
        return kBadFirstPatch;

    // Levels are gathered in local arrays, so a return for too many levels leaves the set's
    // earlier K level data as it was.
    int levels = 1;
    int starts[kMaxKLevels];
    float values[kMaxKLevels];
    starts[0] = 0;
    values[0] = first[3];
    for (int i = 1; i < mCount; ++i) {
        // A level starts where K rises above that of the current level's first patch; equal or
        // lower K stays in the level. K values 0, 0, 20, 20, 40 give starts 0, 2 and 4.
        if (mEntries[i].device[3] > mEntries[starts[levels - 1]].device[3]) {
            // Stops at kMaxKLevels - 1 levels, so that the end mark still fits in mKLevelStart.
            if (levels >= kMaxKLevels - 1)
                return kTooManyKLevels;
            starts[levels] = i;
            values[levels] = mEntries[i].device[3];
            ++levels;
        }
    }
    mNumKLevels = int16_t(levels);
    for (int k = 0; k < levels; ++k) {
        mKLevelStart[k] = starts[k];
        mKLevelValue[k] = values[k];
    }
    // The end mark lets level k be read as the entries from mKLevelStart[k] up to mKLevelStart[k +
    // 1], the last level included.
    mKLevelStart[levels] = mCount;

    for (int k = 0; k < levels; ++k) {
        const int s = starts[k];
        int runs[3];
        for (int c = 0; c < 3; ++c) {
            int r = 0;
            // Counts how long each channel stays at the base value from the level's start. In a
            // 3-step grid with C changing fastest the runs are 1, 3 and 9, and the smallest above
            // 1, here 3, is the number of steps.
            while (s + r < mCount && near(mEntries[s + r].device[c], base))
                ++r;
            runs[c] = r;
            mEntries[s].rampLen[c] = r;
        }
        int steps = 9999999;
        for (int c = 0; c < 3; ++c)
            if (runs[c] > 1 && runs[c] < steps)
                steps = runs[c];
        // A level without any run of two or more has no grid steps.
        mKLevelSteps[k] = int16_t(steps == 9999999 ? 0 : std::min(steps, 32767));
        // Holds the number of entries in the level, but 0 for the last one, whose length has to
        // come from the end mark.
        mEntries[s].rampLen[3] = k + 1 < levels ? starts[k + 1] - s : 0;
    }
    return kOK;
}

// Keeps the first of equal patches and the order of the rest. Entries are compacted in place and
// mCount shrinks on each pass; the array itself is not reallocated.
int16_t CollectData::mRemoveDuplicates()
{
    if (mCount <= 0)
        return kNoData;
    const int nch = channelsOf(*this);
    for (int i = 0; i < mCount; ++i) {
        int kept = i + 1;
        for (int j = i + 1; j < mCount; ++j)
            if (!sameDevice(mEntries[j], mEntries[i], nch))
                mEntries[kept++] = mEntries[j];
        mCount = kept;
    }
    return kOK;
}

// Looks for a full RGB cube with even steps from 0 to 255. kOK comes back whether or not one is
// found, so callers must check size for -1. Duplicates are removed from the set on the way, which
// can change entry indexes.
int16_t CollectData::mFind3DGrid(int* size)
{
    *size = -1;
    if (mCount <= 1)
        return kOK;
    mRemoveDuplicates();

    // Entries sorted by R so that a look-up within 0.01 is a binary search.
    std::vector<const float*> byRed;
    byRed.reserve(size_t(mCount));
    // These pointers lead into mEntries, so the array must not be resized or reordered while the
    // look-up is in use.
    for (int i = 0; i < mCount; ++i)
        byRed.push_back(mEntries[i].device);
    std::sort(byRed.begin(), byRed.end(), [](const float* a, const float* b) { return a[0] < b[0]; });
    auto exists = [&byRed](float r, float g, float b) {
        auto it = std::lower_bound(byRed.begin(), byRed.end(), r - 0.01f,
                                   [](const float* d, float v) { return d[0] < v; });
        for (; it != byRed.end() && (*it)[0] <= r + 0.01f; ++it)
            if (std::fabs((*it)[1] - g) <= 0.01f && std::fabs((*it)[2] - b) <= 0.01f)
                return true;
        return false;
    };

    const float b0 = mEntries[0].device[2];
    std::set<float> tried;
    for (int i = 1; i < mCount; ++i) {
        const float d = mEntries[i].device[2] - b0;
        // Each blue difference from the first patch is a candidate step and is tried once. It must
        // be positive, or the loops below would not advance.
        if (!(d > 0) || !tried.insert(d).second)
            continue;
        bool complete = true;
        for (float r = 0; complete && r <= 255; r += d)
            for (float g = 0; complete && g <= 255; g += d)
                for (float b = 0; complete && b <= 255; b += d)
                    complete = exists(r, g, b);
        // The first complete step in patch order wins. A step of 51 gives the levels 0, 51, 102,
        // 153, 204 and 255, so size is 6.
        if (complete) {
            *size = int(255 / d + 0.5f) + 1;
            return kOK;
        }
    }
    return kOK;
}

// Puts a white patch, preceded by a black one if asked, before each run of every - 1 patches. With
// 10 patches, every 4 and black there are 3 groups and 16 entries; the last patch follows without
// a control.
int16_t CollectData::mAddBW_ControlPatches(unsigned every, bool withBlack)
{
    if (mCount <= 0)
        return kNoData;
    // One control group per every - 1 patches; every of 0 or 1 has no such layout.
    if (every <= 1)
        return kCheckFailed;
    const int n = mCount;
    const int groups = int(unsigned(n) / (every - 1));
    if (groups == 0)
        return kOK;
    const int perGroup = withBlack ? 2 : 1;
    const int total = n + groups * perGroup;
    G_COLOR* old = mEntries;
    auto* grown = static_cast<G_COLOR*>(std::calloc(size_t(total), sizeof(G_COLOR)));
    if (!grown)
        return kNoMemory;

    G_COLOR control;
    ClearEntry(control);
    // The controls take the wavelength frame of the first entry, so their spectra have the same
    // layout.
    if (mHasSpectrum)
        control.spectrum = {old[0].spectrum.start, old[0].spectrum.end, old[0].spectrum.step, {}};
    auto makeControl = [&](bool black) {
        G_COLOR c = control;
        CopyField(c.control, kControlSize, black ? "K" : "W");
        for (int k = 0; k < 4; ++k)
            c.device[k] = black ? 100.0f : 0.0f;
        c.lab = black ? LABCol{0, 0, 0} : LABCol{100, 0, 0};
        Lab2XYZ(&c.lab, &c.xyz);
        // The count is 0 when the frame is absent, so no spectral values are filled in then.
        const int values = SpectralCount(c.spectrum);
        for (int k = 0; k < values; ++k)
            c.spectrum.values[k] = black ? 0.0 : 100.0;
        return c;
    };
    const G_COLOR white = makeControl(false), black = makeControl(true);

    int out = 0, in = 0;
    for (int g = 0; g < groups; ++g) {
        if (withBlack)
            grown[out++] = black;
        grown[out++] = white;
        for (unsigned k = 0; k + 1 < every; ++k)
            grown[out++] = old[in++];
    }
    // Patches left over after the last full group are copied too, which brings out to exactly
    // total.
    while (in < n)
        grown[out++] = old[in++];
    // The old array is released only once everything is copied; the pointer and mCount must then
    // change together.
    std::free(old);
    mEntries = grown;
    mCount = total;
    return kOK;
}
