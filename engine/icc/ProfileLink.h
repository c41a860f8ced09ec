#pragma once

// How the engine's context links a chain of profiles into one pipeline: as Little CMS's
// ICC intents link it. The module asks for no black-point compensation (the colour match's
// own intent compensates where asked); bpc holds what Little CMS sets before it links, on
// for each step into a version-4 profile of the perceptual or saturation intent. The
// black of a version-4 perceptual or saturation table's connection space is the
// perceptual reference medium's, not zero: a step where either side's black is that
// medium's scales the black found on the side before it to the one found on its side
// (cmsDetectBlackPoint's and cmsDetectDestinationBlackPoint's answers: the medium's black
// for such tables, the darkest colorant's for a matrix-shaper), as Little CMS's own
// transforms of the same profiles do. A step between two matrix-shapers, whose
// conversions are colorimetric in every intent, is not compensated.
//
// Little CMS reverses an RGB matrix-shaper's tone curves each time the profile ends a
// chain, by a walk over each curve's whole table: for a display profile of 4,096-entry
// curves that was most of the time an export took to make its transforms. Where the
// chain ends in such a profile, the chain is linked through a copy of the profile whose
// curves cost nothing to reverse, and the copy's reversed curves are then replaced by the
// profile's own, reversed by trelmo::reverseToneCurve: the same pipeline, stage for stage
// and bit for bit. Where the last step scales the black, the copy serves only if the
// black found on it is the profile's.

#include <lcms2.h>

namespace trelmo {

cmsPipeline* linkProfiles(cmsContext context, cmsUInt32Number count, cmsUInt32Number intents[],
                          cmsHPROFILE profiles[], cmsBool bpc[], cmsFloat64Number adaptation[],
                          cmsUInt32Number flags);

}   // namespace trelmo
