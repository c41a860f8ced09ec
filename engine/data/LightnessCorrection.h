#pragma once

// Judging and adjusting the lightness of a measured set: comparison with a reference set
// patch by patch (matched by equal device values), and four corrections that rewrite
// every L* through a fixed tone curve.

#include "engine/colour/TrelmoExport.h"

class CollectData;

// Mean and largest CIE 1976 difference over every matching pair, the pair count and the
// reference index of the largest. Without any pair the mean, largest and index are 0.
TRELMO_EXPORT short CompareToRef(CollectData* set, CollectData* reference, float* mean, int* count,
                                 float* largest, int* largestIndex);
TRELMO_EXPORT short ACRCorrectLightnes(CollectData* set);
TRELMO_EXPORT short C1CorrectLightness(CollectData* set);
TRELMO_EXPORT short BiasCorrectLightness(CollectData* set, float f);
TRELMO_EXPORT short GammaCorrectLightness(CollectData* set, double g);
