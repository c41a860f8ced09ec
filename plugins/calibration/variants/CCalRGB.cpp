/*
 * Calibrates from separate red, green and blue ramps, deriving the grey ramp by adding the three
 * readings at each step. Uncorrected ramps are only stored until CalcSamples fits their channel
 * curves, while corrected ramps are stored and fitted in one call. Black and white are copied in
 * with the ramps, so they must be set beforehand.
 */
#include "plugins/calibration/variants/CCalRGB.h"

#include "plugins/calibration/model/Services.h"

namespace curvant {

int16_t StoreChannelRamps(RawRampSet& set, int num, const xyzColor* red, const xyzColor* grn,
                          const xyzColor* blu, const xyzColor& black, const xyzColor& white, int64_t time)
{
    // Checked before anything is written, so a refused count leaves the set as it was. One entry
    // is reserved for the black: num 16 fills 17 entries.
    if (num < 0 || num > kRampEntries - 1)
        return kCurvantParamErr;
    for (int k = 0; k < 4; ++k) {
        set.mTime[k] = time;
        set.mCount[k] = num + 1;
        set.ramp(k)[0] = black;
    }
    for (int i = 0; i < num; ++i) {
        set.mRedRaw[i + 1] = red[i];
        set.mGrnRaw[i + 1] = grn[i];
        set.mBluRaw[i + 1] = blu[i];
        set.mGraRaw[i + 1] = xyzColor{red[i].X + grn[i].X + blu[i].X, red[i].Y + grn[i].Y + blu[i].Y,
                                      red[i].Z + grn[i].Z + blu[i].Z};
    }
    set.mGraRaw[0] = black;
    // The measured white replaces the sum at the top step.
    set.mGraRaw[num] = white;
    return 0;
}

CCalRGB::CCalRGB()
{
    mCalType = kGTCalRGB;
    mMonitorType = kGA_MonitorLCD;
}

CCalRGB::~CCalRGB() = default;

bool CCalRGB::CanCreateCalibration()
{
    return mUncorrectedRamps.mCount[kGA_Red] > 0 && mUncorrectedRamps.mCount[kGA_Grn] > 0 &&
           mUncorrectedRamps.mCount[kGA_Blu] > 0;
}

int16_t CCalRGB::SetSamplesRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu)
{
    return StoreChannelRamps(mUncorrectedRamps, num, red, grn, blu, mUncorrectedBlack, mUncorrectedWhite,
                             CurrentTime());
}

int16_t CCalRGB::CalcCorrected()
{
    const int n = mCorrectedRamps.mCount[kGA_Gra];
    if (n == 0)
        return 0;
    // The matrix comes from the corrected primaries and white and must succeed before the ramps
    // are fitted; its error code is passed on.
    const int16_t result = InitRGB2XYZ(&mCorrectedRed, &mCorrectedGreen, &mCorrectedBlue, &mCorrectedWhite);
    if (result != 0)
        return result;
    return CalcCorrectedFromChannelRamps(n);
}

int16_t CCalRGB::SetCorrected(int, xyzColor*)
{
    return 0;
}

int16_t CCalRGB::SetCorrectedRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu)
{
    const int16_t stored = StoreChannelRamps(mCorrectedRamps, num, red, grn, blu, mCorrectedBlack, mCorrectedWhite,
                                             CurrentTime());
    if (stored != 0)
        return stored;
    return CalcCorrected();
}

int16_t CCalRGB::CalcSamples(MAT3*)
{
    return CalcChannelCurvesFromRamps();
}

int16_t CCalRGB::CalcSamplesRGB(MAT3*)
{
    return 0;
}

} // namespace curvant
