#pragma once

// Reducing a printer chart to its full three-dimensional grid (one per black level for
// CMYK charts): the distinct channel levels are listed, levels that do not belong to a
// complete grid are dropped, and the set is rewritten with the grid patches in order,
// first channel slowest.

#include <cstdint>

#include "engine/colour/TrelmoExport.h"

class CollectData;

// A list of floats made by the counting functions; the caller frees `values`.
struct FLOAT_ARRAY {
    int16_t count;
    float* values;   // malloc'd
};

TRELMO_EXPORT short CountColors(CollectData** set, FLOAT_ARRAY* list, short channel);
TRELMO_EXPORT short CountColors(CollectData** set, FLOAT_ARRAY* list, short channel, float black);
TRELMO_EXPORT short CountBlacks(CollectData** set, FLOAT_ARRAY* list);
TRELMO_EXPORT short CountColors_nD(CollectData** set, FLOAT_ARRAY* list, short channel, float black);
TRELMO_EXPORT short CountOccurrence(CollectData** set, float value, int* count);
TRELMO_EXPORT short CountOccurrence(CollectData** set, float value, int* count, float black);
TRELMO_EXPORT short CopyGrid(CollectData** source, CollectData** grid, FLOAT_ARRAY* levels, float black,
                             int* position);
// 0; -32765; -32755 when the grid does not end in the full corner; errors of the
// counting functions.
TRELMO_EXPORT short ExtractTargetGrid(CollectData** set);
TRELMO_EXPORT short ExtractTargetGrid(CollectData** device, CollectData** measured);
