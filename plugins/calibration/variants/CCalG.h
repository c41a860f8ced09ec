#pragma once
// CCalG: the calibration variant for displays calibrated from a measured grey ramp
// (calibration type 1). The channel curves are read off the grey ramp through the
// plug-in-wide XYZ-to-RGB conversion, or taken from separate channel ramps.

#include "plugins/calibration/model/Gamma.h"

namespace curvant {

class CCalG : public Gamma {
public:
    CCalG();
    ~CCalG() override;

    bool CanCreateCalibration() override;
    // num samples (0..63) after the black; more is refused with kCurvantParamErr.
    int16_t SetSamples(int num, xyzColor* gra) override;
    int16_t SetSamplesRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu) override;
    int16_t SetCorrectedRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu) override;
    // The eight uncorrected curves from the grey ramp (2 to 32 entries).
    int16_t CalcSamples(MAT3* matrix) override;
    int16_t CalcSamplesRGB(MAT3* matrix) override;
};

} // namespace curvant
