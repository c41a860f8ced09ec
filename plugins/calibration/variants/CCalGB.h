#pragma once
// CCalGB: the grey-balance variant (calibration type 2). From red, green, blue and
// grey ramps measured at the drive levels 15, 31, ..., 255 it computes per-channel
// curves that keep every grey at the target white's chromaticity while its
// luminance follows the target curve of the limiting channel.

#include "plugins/calibration/model/Gamma.h"

namespace curvant {

class CCalGB : public Gamma {
public:
    // The correction reads 16 measured steps per ramp (17 entries with the black).
    static constexpr int kGreyBalanceSteps = 16;

    CCalGB();
    ~CCalGB() override;

    using Gamma::GetCorrection;

    bool CanCreateCalibration() override;
    int16_t SetSamplesRGBG(int num, xyzColor* red, xyzColor* grn, xyzColor* blu, xyzColor* gra) override;
    // num 0..32 (the corrected-curve fit works on at most 33 points).
    int16_t SetCorrectedRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu) override;
    int16_t CalcSamples(MAT3* matrix) override;
    int16_t CalcSamplesRGB(MAT3* matrix) override;
    // 0, -2 (mean green below 64), -3 (above 192), or kCurvantParamErr when the
    // ramps do not hold 16 steps or the measurements give no finite drive levels.
    int64_t GetCorrection(GammaTable* table, int reportErrors, int includeLuminance) override;
    virtual int16_t SetSamplesG(int num, xyzColor* gra);
};

} // namespace curvant
