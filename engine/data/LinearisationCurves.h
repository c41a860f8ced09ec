#pragma once

// One-dimensional curves for printer linearisation from the wedges of a measured chart,
// and tidying such curves. A curve holds at most 101 control points; a chart with more
// qualifying patches answers -32764 and leaves the curve's points as they were.

#include "engine/colour/TrelmoExport.h"

class CollectData;
class Curves;

// curves: 3, or 4 when the set has 4 channels. Points and counts set, tables not computed.
TRELMO_EXPORT short CollectLins(Curves** curves, CollectData* set);
TRELMO_EXPORT short CollectCMYLins(Curves* curve, CollectData* set);
TRELMO_EXPORT short CollectCMYKLins(Curves* curve, CollectData* set);
TRELMO_EXPORT short CollectKLin(Curves* curve, CollectData* set);
// Forces up to four curves to fall monotonically; all curves recomputed.
TRELMO_EXPORT void CheckLins(Curves** curves, short count);
TRELMO_EXPORT short ReduceLin(Curves* curve, short points);
