#pragma once

// Widening every K-level grid of a measured chart by one layer below 0 and/or above 100
// on each of the C, M and Y axes, the new points extrapolated linearly from the grid's
// outer layers; the device values are then rescaled so that the widened range maps onto
// 0..100 again, and three linearisation curves are rescaled to match.

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

class CollectData;
class Curves;

// 0, a status of mGetKLevels, or -1. lo is searched (and written back) when negative.
TRELMO_EXPORT short PerformExtrapolation(CollectData* source, CollectData*& result, Curves* curves[3],
                                         SPECTRUM* illuminant, float& lo, float hi);
// Writes every new point of every grid of an already laid-out destination; 0 or -1.
TRELMO_EXPORT short extrap(CollectData* source, CollectData* destination, float lo, float hi, bool low,
                           bool unused);
// One new point extrapolated from anchor A away from its inner neighbour B.
void extrap_one(CollectData* source, CollectData* destination, long anchor, long neighbour, long target,
                const float positionA[4], const float positionB[4], const float position[4]);
