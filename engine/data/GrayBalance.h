#pragma once

// Gray-balance extraction from printed and scanned charts: from the patches coded "GB"
// the device values that print or scan as a neutral gray, beside the chart's light-
// control ("LC"), black ("BK") and maximum ("MAX") patches. The caller creates the
// result set empty and owns every set.

#include "engine/colour/TrelmoExport.h"

class CollectData;

// One neutral entry per gray-balance group.
TRELMO_EXPORT short ExtractGrayBalData(CollectData* device, CollectData* measured, CollectData** result);
// Every "GB" patch, with the mean "LC" and "BK" patches, sorted by decreasing L*.
TRELMO_EXPORT short ExtractGrayBalScanData(CollectData* device, CollectData* measured, CollectData** result,
                                           bool withControls);
// One neutral entry per numbered group "GB1", "GB2" ... of a scanned set, plus its
// "MAX" patches, sorted by decreasing L* and thinned to more than 2 apart.
TRELMO_EXPORT short ExtractGrayBalScanData(CollectData* scanned, CollectData** result, bool flag);
// Every patch whose stored a* and b* lie within the tolerance.
TRELMO_EXPORT short ExtractGrayScanData(CollectData* device, CollectData* measured, CollectData** result,
                                        float tolerance);
