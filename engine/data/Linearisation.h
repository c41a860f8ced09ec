#pragma once

// Normalising a chart's measurements to a reference white before profiling: find the
// white and black patches, rescale every XYZ (and spectrum) so that the white lands on
// D50 or on a target lightness, optionally remove the black offset, and rescale the
// device values to chosen white device values. ShadeData checks the shading of a
// scanned chart from its light-control patches.

#include <cstdint>

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

class CollectData;

// Options of the linearisation, filled by the caller; the white and black found come
// back in it. Each option byte is 1 when set.
struct DATA_FLAGS {
    XYZCol mWhiteXYZ;          // out: the white reference the chosen mode ends with
    XYZCol mBlackXYZ;          // out: XYZ of the black patch as found
    float mTargetL;            // in: target L* of the white for mScaleToTarget
    float mWhiteDevice[3];     // in: target device values of the white for mMapDevice
    uint8_t mDivideByWhite;
    uint8_t mUniformScale;
    uint8_t mBlackPoint;
    uint8_t mScaleToTarget;
    uint8_t mStretchLightness;
    uint8_t mAddWhitePatches;
    uint8_t mForceWhite;
    uint8_t mMapDevice;
    uint8_t mAdaptChromaticity;
};

// 0; -32767 different entry counts; -32765 wrong data space; -32766 no colorimetric
// data; -1 when the white (or black) found leaves a scale factor without a divisor.
TRELMO_EXPORT short LinData(CollectData** device, CollectData** measured, DATA_FLAGS* flags);
TRELMO_EXPORT short LinData_neutral(CollectData** device, CollectData** measured, DATA_FLAGS* flags);
TRELMO_EXPORT short LinData(CollectData** set, DATA_FLAGS* flags);
TRELMO_EXPORT short ShadeData(CollectData* chart, CollectData* scan);
