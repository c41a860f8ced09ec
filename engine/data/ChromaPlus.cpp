/*
 * Extends the CMY grids of a printer chart beyond full ink and separates stray or repeated patches
 * from the grid. The extension extrapolates device values, names and colour (or spectra) from each
 * full-ink patch and its inner neighbour, rescales the inks to 0..100 and finally recomputes the
 * derived colorimetry. It depends on the black levels and strides that mGetKLevels provides. The
 * moving functions delete nothing: they rotate patches to the end and report how many went there.
 */
#include "engine/data/ChromaPlus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/curves/Curves.h"
#include "engine/data/ChartEditing.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

short CreateChromaPlusColors(CollectData** setPtr, Curves* curves[3], SPECTRUM* illuminant)
{
    CollectData& set = **setPtr;
    if (set.mDataSpace != kSigCMYK && set.mDataSpace != kSigCMY)
        return kWrongSpace;
    if (short s = set.mGetKLevels(); s != kOK)
        return s;
    // All three curves are checked before the first is scaled, so a bad point count leaves them
    // all unchanged.
    for (int c = 0; c < 3; ++c)
        if (curves[c] && (curves[c]->mNumPoints < 0 || curves[c]->mNumPoints > Curves::kMaxPoints))
            return kIndexRange;
    // The curves are changed in place: a control point at 50 moves to 55, matching an ink range
    // that grows from 100 to 110.
    for (int c = 0; c < 3; ++c)
        if (curves[c])
            for (int k = 0; k < curves[c]->mNumPoints; ++k)
                curves[c]->mPointY[k] = float(double(curves[c]->mPointY[k]) * 110 / 100);

    // Each axis gains one step, so a grid of n steps per ink grows from n³ to (n + 1)³ patches per
    // black level: with n = 5, from 125 to 216. A total below the present count is refused because
    // mAppend would then cut entries off.
    const long n = set.mKLevelSteps[0];
    const long total = (n + 1) * (n + 1) * (n + 1) * long(set.mNumKLevels);
    if (total < set.mCount || total > 0x3fffffff)
        return kIndexRange;
    // mAppend raises mCount to the full total at once, so written tracks how many entries hold
    // real patches. Growing once up front also keeps the references taken in the loops valid.
    int written = set.mCount;
    if (set.mAppend(int(total)) != kOK)
        return kNoMemory;

    for (int l = 0; l < set.mNumKLevels; ++l) {
        const float K = set.mKLevelValue[l];
        const int* strides = set.mEntries[set.mKLevelStart[l]].rampLen;
        for (int c = 0; c < 3; ++c) {
            // The bound grows as patches are made, so those made for one ink are examined for the
            // next. A patch made for ink c stands near 110 there and is not picked up again in the
            // same pass.
            for (int k = 0; k < written; ++k) {
                const G_COLOR& e = set.mEntries[k];
                if (!(std::fabs(e.device[c] - 100) <= 1e-6f) || !(std::fabs(e.device[3] - K) <= 1e-6f))
                    continue;
                long o = k;
                // Steps back along every ink that is at 100, not just ink c. For a two-ink
                // overprint the neighbour therefore lies diagonally inward.
                for (int full = 0; full < 3; ++full)
                    if (e.device[full] == 100)
                        o -= strides[full];
                if (o < 0)
                    return kFileError;
                if (o >= written)
                    return kIndexRange;
                if (written >= set.mCount)
                    return kIndexRange;   // more patches than complete grids would make
                const G_COLOR& neighbour = set.mEntries[o];
                const float v = e.device[c];
                const float d = v - neighbour.device[c];
                if (!(d != 0))
                    continue;   // no step to extrapolate along
                // Scales the last grid step to 10 units of ink. From 75 to 100, d is 25 and w is
                // 0.4, so the new value is 100 + 25 * 0.4 = 110, and the colour is carried on by
                // 0.4 of its last change.
                const float w = 10 / d;
                G_COLOR& made = set.mEntries[written];
                made = e;
                made.device[c] = v + d * w;
                const size_t length = strnlen(made.name, kNameSize - 1);
                // The '+' is added only where it and the terminator still fit.
                if (length < size_t(kNameSize - 1)) {
                    made.name[length] = '+';
                    made.name[length + 1] = 0;
                }
                if (!set.mHasSpectrum) {
                    made.lab.L = e.lab.L + (e.lab.L - neighbour.lab.L) * w;
                    made.lab.a = e.lab.a + (e.lab.a - neighbour.lab.a) * w;
                    made.lab.b = e.lab.b + (e.lab.b - neighbour.lab.b) * w;
                } else {
                    const int values = SpectralCount(e.spectrum);
                    for (int s = 0; s < values; ++s)
                        made.spectrum.values[s] =
                            e.spectrum.values[s] + (e.spectrum.values[s] - neighbour.spectrum.values[s]) * double(w);
                }
                ++written;
            }
        }
    }

    // The range is taken from the first ink and applied to all three; black is left alone. With a
    // range of 0..110, the old 100 becomes about 90.9 and the new 110 becomes 100.
    float smallest = 100, largest = 0;
    for (int i = 0; i < set.mCount; ++i) {
        smallest = std::min(smallest, set.mEntries[i].device[0]);
        largest = std::max(largest, set.mEntries[i].device[0]);
    }
    if (largest > smallest)
        for (int i = 0; i < set.mCount; ++i)
            for (int c = 0; c < 3; ++c)
                set.mEntries[i].device[c] = (set.mEntries[i].device[c] - smallest) * 100 / (largest - smallest);

    // Only the spectra or the lab values were extrapolated. The copied xyz still belongs to the
    // source patch until it is recomputed here.
    if (set.mHasSpectrum) {
        if (illuminant && illuminant->end > 0)
            set.mSpectralToXYZ(illuminant);
        else
            set.mSpectralToXYZ();
    } else {
        set.mLabToXYZ();
    }
    return kOK;
}

namespace {

// Rotating keeps the order of all other entries. Those behind i each move down one place, so a
// caller must look at i again.
void moveToEnd(CollectData& set, int i)
{
    std::rotate(set.mEntries + i, set.mEntries + i + 1, set.mEntries + set.mCount);
}

}  // namespace

short MoveSingleColors(CollectData** setPtr, int* moved)
{
    CollectData& set = **setPtr;
    const uint32_t space = set.mDataSpace;
    if (space != kSigCMY && space != kSigCMYK && space != kSigRGB)
        return kWrongSpace;
    // The value of an unprinted channel: 255 for RGB, 0 for inks.
    const float empty = space == kSigRGB ? 255.0f : 0.0f;
    // Entries from front onwards have already been moved out and are not examined again.
    int front = set.mCount;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < front;) {
            const float* d = set.mEntries[i].device;
            const int o1 = (c + 1) % 3, o2 = (c + 2) % 3;
            bool single = d[c] != empty && d[o1] == empty && d[o2] == empty;
            if (space == kSigCMYK)
                single = single && d[3] == 0;
            if (!single) {
                ++i;
                continue;
            }
            bool stays = false;
            // A single-colour patch stays if a patch with some other colour in it uses the same
            // value of channel c, on the same black level for CMYK, which makes that value a grid
            // step. The patch cannot vouch for itself, as its own other channels are empty.
            for (int j = 0; j < front && !stays; ++j) {
                const float* e = set.mEntries[j].device;
                if (space == kSigCMYK && e[3] != d[3])
                    continue;
                stays = e[c] == d[c] && !(e[o1] == empty && e[o2] == empty);
            }
            if (stays) {
                ++i;
            } else {
                moveToEnd(set, i);
                --front;
            }
        }
    }
    // Of patches with equal device values the first stays and the later ones move to the end, even
    // where their measurements differ. They count towards moved as well.
    const int compared = space == kSigCMYK ? 4 : 3;
    for (int i = 0; i < front; ++i) {
        for (int j = i + 1; j < front;) {
            if (std::equal(set.mEntries[i].device, set.mEntries[i].device + compared, set.mEntries[j].device)) {
                moveToEnd(set, j);
                --front;
            } else {
                ++j;
            }
        }
    }
    *moved = set.mCount - front;
    return kOK;
}

// Only the measurement set is reordered, so afterwards its entries no longer correspond by index
// to the device set.
short MoveSingleColors(CollectData** device, CollectData** measured, int* moved)
{
    if (short s = MergeData(*device, *measured); s != kOK)
        return s;
    return MoveSingleColors(measured, moved);
}
