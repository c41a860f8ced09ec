#pragma once

// Picking the primaries and light-control patches out of a measured chart, and the
// small editing steps on device and measurement sets: removing control patches,
// deleting a run of entries, merging device values into the measurements, sorting.

#include "engine/colour/TrelmoExport.h"

class CollectData;

// CMYK primaries in percent: C, M, Y, K.
extern TRELMO_EXPORT const float red_cmyk[4];
extern TRELMO_EXPORT const float yellow_cmyk[4];
extern TRELMO_EXPORT const float green_cmyk[4];
extern TRELMO_EXPORT const float cyan_cmyk[4];
extern TRELMO_EXPORT const float blue_cmyk[4];
extern TRELMO_EXPORT const float magenta_cmyk[4];

TRELMO_EXPORT short ExtractPrimaryData(CollectData* device, CollectData* measured, CollectData** result);
TRELMO_EXPORT short ExtractPrimaryCMYKData(CollectData* set, CollectData** result);
// The "LC" patches; -2 when their L* spread exceeds 2.5.
TRELMO_EXPORT short ExtractControlData(CollectData* device, CollectData* measured, CollectData** result);
// Deletes from both sets every entry whose control code begins with the prefix; -32767
// (nothing deleted) when the sets have different entry counts.
TRELMO_EXPORT short RemoveControlPatches(CollectData* device, CollectData* measured, const char* prefix);
TRELMO_EXPORT short DeleteData(CollectData** set, int first, int count);
TRELMO_EXPORT short MergeData(CollectData* device, CollectData* measured);
TRELMO_EXPORT short SortData(CollectData** device, CollectData** measured);
TRELMO_EXPORT short SortData(CollectData** set);
