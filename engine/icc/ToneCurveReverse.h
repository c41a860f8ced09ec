#pragma once

// The reverse of a tone curve, as Little CMS's cmsReverseToneCurve makes it, table entry
// for table entry. Little CMS finds each of the 4,096 entries of a sampled curve's
// reverse by walking the curve's whole table; this finds the same interval by bisection
// where the table runs one way, in a small fraction of the time (a 4,096-entry sRGB curve:
// some 60 million instructions there, a few hundred thousand here).

#include <lcms2.h>

namespace trelmo {

// A new curve in `context` (the caller frees it), or none where Little CMS gives none.
cmsToneCurve* reverseToneCurve(cmsContext context, const cmsToneCurve* curve);

}   // namespace trelmo
