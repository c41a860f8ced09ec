// Curve builders shared by the calibration variants.

#include "plugins/calibration/model/Gamma.h"

#include "plugins/calibration/model/Services.h"

#include <algorithm>

namespace curvant {

namespace {

// The curve computation of the variants works on ramps of 2 to 32 entries.
constexpr int kMaxCurveEntries = 32;

// (Y_i - Y_0) / (Y_(n-1) - Y_0) of a ramp's luminance.
void luminanceResponse(const xyzColor* ramp, int n, double* values)
{
    // Luminances 1, 21 and 101 give 0, 0.2 and 1: the first entry is subtracted and the span up to
    // the last one becomes 1.
    for (int i = 0; i < n; ++i)
        values[i] = (ramp[i].Y - ramp[0].Y) / (ramp[n - 1].Y - ramp[0].Y);
}

} // namespace

// Writes each point twice, as (x, v) into the response and as (v, x) into the inverse, so the two
// mirror each other. The ends are pinned to 0 and 1 and the values between are clamped, which
// holds the inverse's abscissas within 0..1. n must be at least 2; with n = 5, entry 1 sits at x =
// 0.25.
void Gamma::FillResponseCurves(int channel, const double* values, int n)
{
    CSpline* response = uncurve(channel).get();
    CSpline* inverse = invcurve(channel).get();
    for (int i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / (n - 1);
        double v = values[i];
        if (i == 0)
            v = 0.0;
        else if (i == n - 1)
            v = 1.0;
        else if (v < 0.0)
            v = 0.0;
        else if (v > 1.0)
            v = 1.0;
        response->SetXY(i, x, v);
        inverse->SetXY(i, v, x);
    }
}

int16_t Gamma::CalcChannelCurvesFromRamps()
{
    int16_t result = SetupGamma();
    if (result != 0)
        return result;
    const int n = mUncorrectedRamps.mCount[kGA_Red];
    // Red's count sizes the curves of every channel, so green and blue may not exceed it. The
    // upper limit also protects the fixed values array below.
    for (int c = kGA_Red; c <= kGA_Blu; ++c) {
        const int count = mUncorrectedRamps.mCount[c];
        if (count < 2 || count > kMaxCurveEntries || count > n)
            return kCurvantParamErr;
    }
    result = ResizeUncorrected(n);
    if (result != 0)
        return result;
    for (int c = kGA_Red; c <= kGA_Blu; ++c) {
        const int count = mUncorrectedRamps.mCount[c];
        double values[kMaxCurveEntries];
        luminanceResponse(mUncorrectedRamps.ramp(c), count, values);
        FillResponseCurves(c, values, count);
    }
    return 0;
}

int16_t Gamma::CalcCorrectedFromChannelRamps(int n)
{
    if (n < 2 || n > kRampEntries)
        return kCurvantParamErr;
    // Equal first and last luminance would make luminanceResponse divide by zero, so such a ramp
    // is refused before the curves are resized.
    for (int c = kGA_Red; c <= kGA_Blu; ++c) {
        const xyzColor* ramp = mCorrectedRamps.ramp(c);
        if (ramp[n - 1].Y == ramp[0].Y)
            return kCurvantParamErr;
    }
    const int16_t result = ResizeCorrected(256);
    if (result != 0)
        return result;
    for (int c = kGA_Red; c <= kGA_Blu; ++c) {
        double x[kRampEntries + 1], y[kRampEntries + 1];
        double values[kRampEntries];
        luminanceResponse(mCorrectedRamps.ramp(c), n, values);
        // The knots occupy indices 1 to n; element 0 stays unset, hence the one extra entry in
        // both arrays.
        for (int i = 0; i < n; ++i) {
            x[i + 1] = static_cast<double>(i) / (n - 1);
            y[i + 1] = values[i];
        }
        FitCorrectedCurve(correctedCurve(c).get(), x, y, n);
    }
    return 0;
}

} // namespace curvant
