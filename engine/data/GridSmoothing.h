#pragma once

// Conditioning the K-level grids of a printer chart before a profile is built: smoothing
// along all three axes (into a copy) or along one axis (in place), and blending one
// set's grid points towards a second set's measurements. Only measurement values
// change (L*a*b* or spectra, and the XYZ derived from them).

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

class CollectData;

// 0; the status of mCopy or mGetKLevels; -32756 for a zero step on an axis; -32764 when
// a level's grid does not fit in the set.
TRELMO_EXPORT short Smooth3DGrids(CollectData* source, CollectData** result, SPECTRUM* illuminant);
TRELMO_EXPORT short SmoothDim_Grid(CollectData* set, int axis, SPECTRUM* illuminant);
TRELMO_EXPORT short Blend3DGrids(CollectData* set, CollectData* second, float a, float b, SPECTRUM* illuminant);
