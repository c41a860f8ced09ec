/*
 * Derives response curves from measured ramps. The setters store readings behind the black;
 * CalcSamples then converts the grey ramp to RGB, scales each channel between its black and its
 * top reading and passes the result on as curves, with a grey curve taken from luminance. Ramps
 * must therefore be set before the calculation. Separate channel ramps take the other route,
 * through CalcSamplesRGB and the base class.
 */
#include "plugins/calibration/variants/CCalG.h"

#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/Services.h"

namespace curvant {

namespace {

// Size of the local arrays in CalcSamples, which refuses longer ramps.
constexpr int kMaxCurveEntries = 32;

// RGB of a reading; with a matrix the reading goes through 16.16 fixed point first.
rgbColor readingRGB(const xyzColor& c, const MAT3* matrix)
{
    if (!matrix)
        return XYZ2RGB(c);
    // Adding 0.5 before the cut rounds non-negative values to the nearest 1/65536; the division
    // below returns to the original scale.
    const double v[3] = {static_cast<double>(static_cast<int32_t>(c.X * 65536.0 + 0.5)),
                         static_cast<double>(static_cast<int32_t>(c.Y * 65536.0 + 0.5)),
                         static_cast<double>(static_cast<int32_t>(c.Z * 65536.0 + 0.5))};
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = (matrix->v[r].n[0] * v[0] + matrix->v[r].n[1] * v[1] + matrix->v[r].n[2] * v[2]) / 65536.0;
    return rgbColor{out[0], out[1], out[2]};
}

double channelOf(const rgbColor& c, int channel)
{
    return channel == kGA_Red ? c.R : channel == kGA_Grn ? c.G : c.B;
}

} // namespace

CCalG::CCalG()
{
    mCalType = kGTCalG;
}

CCalG::~CCalG() = default;

bool CCalG::CanCreateCalibration()
{
    // One entry is enough here, but CalcSamples needs two.
    return mUncorrectedRamps.mCount[kGA_Gra] > 0;
}

int16_t CCalG::SetSamples(int num, xyzColor* gra)
{
    if (num < 0 || num > kRampEntries - 1)
        return kCurvantParamErr;
    storeRamp(mUncorrectedRamps, kGA_Gra, num, gra, mUncorrectedBlack, CurrentTime());
    return 0;
}

int16_t CCalG::SetSamplesRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu)
{
    if (num < 0 || num > kRampEntries - 1)
        return kCurvantParamErr;
    // One clock reading gives the three ramps the same time.
    const int64_t now = CurrentTime();
    storeRamp(mUncorrectedRamps, kGA_Red, num, red, mUncorrectedBlack, now);
    storeRamp(mUncorrectedRamps, kGA_Grn, num, grn, mUncorrectedBlack, now);
    storeRamp(mUncorrectedRamps, kGA_Blu, num, blu, mUncorrectedBlack, now);
    return 0;
}

int16_t CCalG::SetCorrectedRGB(int, xyzColor*, xyzColor*, xyzColor*)
{
    // Answers success and stores nothing.
    return 0;
}

int16_t CCalG::CalcSamples(MAT3* matrix)
{
    const int n = mUncorrectedRamps.mCount[kGA_Gra];
    // Two entries are the least that give a black and a top to scale between.
    if (n < 2 || n > kMaxCurveEntries)
        return kCurvantParamErr;
    // The curves get their n points before FillResponseCurves writes to them.
    const int16_t result = ResizeUncorrected(n);
    if (result != 0)
        return result;
    const xyzColor* g = mUncorrectedRamps.mGraRaw;
    const rgbColor black = readingRGB(g[0], matrix);
    const rgbColor top = readingRGB(g[n - 1], matrix);
    rgbColor rgb[kMaxCurveEntries];
    for (int i = 0; i < n; ++i)
        rgb[i] = readingRGB(g[i], matrix);
    for (int c = kGA_Red; c <= kGA_Blu; ++c) {
        double values[kMaxCurveEntries];
        // Black maps to 0 and top to 1: with 0.02 and 0.82 as ends, 0.42 gives 0.5. A scale common
        // to a whole channel cancels out.
        for (int i = 0; i < n; ++i)
            values[i] = (channelOf(rgb[i], c) - channelOf(black, c)) / (channelOf(top, c) - channelOf(black, c));
        FillResponseCurves(c, values, n);
    }
    double grey[kMaxCurveEntries];
    // Luminance is used directly, so the matrix has no influence on the grey curve.
    for (int i = 0; i < n; ++i)
        grey[i] = (g[i].Y - g[0].Y) / (g[n - 1].Y - g[0].Y);
    FillResponseCurves(kGA_Gra, grey, n);
    return 0;
}

int16_t CCalG::CalcSamplesRGB(MAT3*)
{
    return CalcChannelCurvesFromRamps();
}

} // namespace curvant
