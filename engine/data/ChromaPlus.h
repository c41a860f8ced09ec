#pragma once

// Reshaping steps for printer charts: extending the CMY grid of every black level by one
// step beyond full ink (chroma-plus colours), and moving single-channel patches that do
// not belong to the grid, and duplicates, to the end of a set.

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

class CollectData;
class Curves;

// 0; -32765 for a set that is neither 'CMYK' nor 'CMY '; the error of mGetKLevels; -1
// when a grid neighbour is missing; -32764 when the set is not made of complete grids
// (more patches would be made than the grown set holds) or a curve has more control
// points than it can hold.
TRELMO_EXPORT short CreateChromaPlusColors(CollectData** set, Curves* curves[3], SPECTRUM* illuminant);
TRELMO_EXPORT short MoveSingleColors(CollectData** set, int* moved);
TRELMO_EXPORT short MoveSingleColors(CollectData** device, CollectData** measured, int* moved);
