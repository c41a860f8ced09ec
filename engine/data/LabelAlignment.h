#pragma once

// Preparing measured sets for the grid operations: aligning one set to another by sample
// label, copying the largest complete regular C x M x Y grid of every K level, and the
// axis levels of one K level's grid.

#include "engine/colour/TrelmoExport.h"

class CollectData;

// 0, or -32767 when no alignment exists (the deletions made so far remain).
TRELMO_EXPORT short AlignLabels(CollectData** set, CollectData** reference);
// 0; -32760 more than 99 K levels; -32756 more than 99 axis values in one level; -32764
// when position does not leave room for the copied grid in the grown target.
TRELMO_EXPORT short FindKLevels(CollectData** source, CollectData** target, int* position);
// 0 or -1. levels is replaced by a new malloc'd array of count floats (the old one freed).
TRELMO_EXPORT short SetupCMYLevels(CollectData* set, int level, float*& levels, int& count);
