#pragma once

// How the engine's context links a chain of profiles into one pipeline: as Little CMS's
// ICC intents link it, without the black-point compensation Little CMS would switch on by
// itself (the colour match's own intent compensates where asked).
//
// Little CMS reverses an RGB matrix-shaper's tone curves each time the profile ends a
// chain, by a walk over each curve's whole table: for a display profile of 4,096-entry
// curves that was most of the time an export took to make its transforms. Where the
// chain ends in such a profile, the chain is linked through a copy of the profile whose
// curves cost nothing to reverse, and the copy's reversed curves are then replaced by the
// profile's own, reversed by trelmo::reverseToneCurve: the same pipeline, stage for stage
// and bit for bit.

#include <lcms2.h>

namespace trelmo {

cmsPipeline* linkProfiles(cmsContext context, cmsUInt32Number count, cmsUInt32Number intents[],
                          cmsHPROFILE profiles[], cmsFloat64Number adaptation[], cmsUInt32Number flags);

}   // namespace trelmo
