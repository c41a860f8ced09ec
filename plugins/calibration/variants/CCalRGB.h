#pragma once
// CCalRGB: the calibration variant that treats red, green and blue as independent
// channels (calibration type 3). Each channel's response comes from its own ramp;
// the grey ramp it keeps is their sum, stored for the raw-data export.

#include "plugins/calibration/model/Gamma.h"

namespace curvant {

class CCalRGB : public Gamma {
public:
    CCalRGB();
    ~CCalRGB() override;

    bool CanCreateCalibration() override;
    int16_t SetSamplesRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu) override;
    int16_t CalcCorrected() override;
    int16_t SetCorrected(int num, xyzColor* gra) override;
    int16_t SetCorrectedRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu) override;
    int16_t CalcSamples(MAT3* matrix) override;
    int16_t CalcSamplesRGB(MAT3* matrix) override;
};

// Stores three channel ramps and their component-wise sum as the grey ramp, the
// black first, the last grey entry replaced by the measured white. num 0..63.
int16_t StoreChannelRamps(RawRampSet& set, int num, const xyzColor* red, const xyzColor* grn,
                          const xyzColor* blu, const xyzColor& black, const xyzColor& white, int64_t time);

} // namespace curvant
