/*
 * Prepares result sets for the chart-analysis functions and recomputes colorimetry over whole
 * sets. A result first gets its header and then grows by one entry at a time, with device values
 * copied by data space. The refresh passes overwrite xyz, and from spectra lab as well, in place.
 */
#include "engine/data/ChartCommon.h"

#include "engine/colour/ColourConversions.h"
#include "engine/spectral/SpectralFunctions.h"

namespace chart {

void SetResultHeader(CollectData& result, const CollectData& device)
{
    result.mDataSpace = device.mDataSpace;
    result.mNumChannels = device.mNumChannels;
    result.mPCS = kSigLab;
    result.mNumPCSChannels = 3;
}

// Growing the set moves its entries to a new buffer, so pointers and references into it taken
// before the call are stale afterwards.
int AppendEntry(CollectData& set)
{
    if (set.mAppend(set.mCount + 1) != DataStatus::kOK)
        return -1;
    return set.mCount - 1;
}

bool CopyDevice(uint32_t space, G_COLOR& dst, const G_COLOR& src)
{
    int n;
    if (space == kSigRGB || space == kSigCMY)
        n = 3;
    else if (space == kSigCMYK)
        n = 4;
    else
        return false;
    for (int c = 0; c < n; ++c)
        dst.device[c] = src.device[c];
    return true;
}

bool RefreshFromSpectra(CollectData& set, SPECTRUM* illuminant)
{
    for (int i = 0; i < set.mCount; ++i) {
        G_COLOR& e = set.mEntries[i];
        if (IlluminantGiven(illuminant)) {
            Spectral2XYZLAB(&e.spectrum, &e.xyz, &e.lab, illuminant, Observers, 0);
        } else {
            if (e.spectrum.step != 10 && e.spectrum.step != 5)
                return false;
            Spectral2XYZLAB(&e.spectrum, &e.xyz, &e.lab);
        }
    }
    // Reached only after a complete pass; an early false leaves the signatures as they were.
    set.markXYZ();
    return true;
}

void RefreshXYZFromLab(CollectData& set)
{
    if (set.mCount <= 0 || set.mEntries[0].lab.L == -1)
        return;
    for (int i = 0; i < set.mCount; ++i)
        Lab2XYZ(&set.mEntries[i].lab, &set.mEntries[i].xyz);
}

int ChannelsOfSpace(uint32_t space)
{
    for (int n = 5; n <= 8; ++n)
        if (space == SigNColour(n))
            return n;
    return space == kSigCMYK ? 4 : 3;
}

}  // namespace chart
