#pragma once

// Steps shared by the chart-analysis functions: the header of a result set, appending
// an entry, copying device values by data space, and refreshing colorimetry from spectra.

#include "engine/data/CollectData.h"

namespace chart {

// The result takes the device set's data space and channel count, and 'Lab ' with
// three measurement channels.
void SetResultHeader(CollectData& result, const CollectData& device);

// Appends one entry (absent markers, the first entry's wavelength range on a spectral
// set); its index, or -1 when memory runs out.
int AppendEntry(CollectData& set);

// Copies the first three device values ('RGB ', 'CMY ') or four ('CMYK'); false for any
// other space.
bool CopyDevice(uint32_t space, G_COLOR& dst, const G_COLOR& src);

// An illuminant counts as given when its end is 1 nm or more.
inline bool IlluminantGiven(const SPECTRUM* illuminant)
{
    return illuminant && illuminant->end >= 1;
}

// XYZ and L*a*b* of every entry from its spectrum. Without an illuminant (D50, 2°)
// the pass stops at the first entry whose step is neither 10 nor 5 nm and answers
// false; otherwise every entry is refreshed with the illuminant and the 2° observer.
// After a complete pass the XYZ signature is recorded.
bool RefreshFromSpectra(CollectData& set, SPECTRUM* illuminant);

// xyz = Lab2XYZ(lab) for every entry, unless the set is empty or carries no
// colorimetry (first L* of -1).
void RefreshXYZFromLab(CollectData& set);

// Number of device channels of a data space: 5..8 for '5CLR'..'8CLR', 4 for 'CMYK',
// 3 for any other.
int ChannelsOfSpace(uint32_t space);

}  // namespace chart
