#pragma once

// Tone curves from the gray patches of a measured chart: device value (percent) to
// measured L*, and beside it the curve with input and output exchanged.
// ExtractGrayCurves takes the gray patches as control points; FitGrayCurves fits a
// power law to them and samples it. The curves are the caller's.

#include "engine/colour/TrelmoExport.h"

class CollectData;
class Curves;

// 0; -1 with fewer than two points; -32764 when the points or the tables do not fit.
TRELMO_EXPORT short ExtractGrayCurves(CollectData* set, Curves* curve, Curves* inverse, bool reverse);
TRELMO_EXPORT short ExtractGrayCurves(CollectData* device, CollectData* measured, Curves* curve,
                                      Curves* inverse, bool reverse);
// 0; -1 without usable points; -2 when the fit is degenerate. The points and the fit
// are written to the diagnostic file "logGray.txt" and the fit to standard error.
TRELMO_EXPORT short FitGrayCurves(CollectData* set, Curves* curve, Curves* inverse);
