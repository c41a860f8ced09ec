#pragma once

// Clean-up passes over a measured chart: smoothing every single-channel wedge along its
// channel, and averaging the measurements of patches with identical device values.

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

class CollectData;

// f in 0..1: 0 leaves the values unchanged, 1 applies the full smoothing. Smoothed
// steps and their duplicates are flagged so that the next grid blend skips them once.
TRELMO_EXPORT short Smooth1DWedges(CollectData* set, float f, SPECTRUM* illuminant);
TRELMO_EXPORT short AverageDoublettes(CollectData* set, SPECTRUM* illuminant);
// Device channels of a data space: '5CLR'..'8CLR' 5..8, 'CMYK' 4, any other 3.
TRELMO_EXPORT short NumberOfChannels(int signature);
