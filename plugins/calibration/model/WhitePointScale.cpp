/*
 * Computes how far each channel must be turned down for the display's white to match the target
 * white, and optionally the target luminance. Each calculation sets up the RGB and XYZ transforms,
 * converts the target white to RGB, scales it so that the largest channel is 1 and maps it back to
 * device input by curve or gamma. The transforms are shared state, so the setup must directly
 * precede the conversions that use it. With luminance included, a fixed scale stored in the object
 * replaces the calculation.
 */
#include "plugins/calibration/model/Gamma.h"

#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/Services.h"

#include <cmath>
#include <cstdlib>

namespace curvant {

namespace {

// Keeps the ratios and brings the largest channel to 1: (0.5, 1, 2) becomes (0.25, 0.5, 1). The
// largest channel must be above zero.
void divideByLargest(rgbColor& c)
{
    double m = c.R;
    if (c.G > m)
        m = c.G;
    if (c.B > m)
        m = c.B;
    c.R /= m;
    c.G /= m;
    c.B /= m;
}

// A missing curve counts as the identity, so a scale can be computed before the inverse curves
// exist.
double curveAt(const std::unique_ptr<CSpline>& curve, double x)
{
    return curve ? curve->GetYValX(x) : x;
}

} // namespace

int16_t Gamma::InitRGB2XYZ(const xyzColor* red, const xyzColor* green, const xyzColor* blue, const xyzColor* white)
{
    return InitializeRGBXYZTransforms(red, green, blue, white);
}

int16_t Gamma::SetupGamma()
{
    return InitRGB2XYZ(&mUncorrectedRed, &mUncorrectedGreen, &mUncorrectedBlue, &mUncorrectedWhite);
}

int64_t Gamma::luminanceWhitepointScale(rgbColor* scale)
{
    // -1 in the red field alone means that no fixed scale is stored. The fields count in 255ths,
    // so 204 gives 0.8.
    if (mWhitePointScaleRed != -1) {
        *scale = rgbColor{mWhitePointScaleRed / 255.0, mWhitePointScaleGrn / 255.0, mWhitePointScaleBlu / 255.0};
        return 0;
    }
    return CalcWhitepointScaleWPWL(scale);
}

int64_t Gamma::CalcWhitepointScale(rgbColor* scale, int reportErrors, int includeLuminance)
{
    if (includeLuminance != 0)
        return luminanceWhitepointScale(scale);
    const int16_t result = SetupGamma();
    if (result != 0)
        return result;
    // A display with RGB sliders gets no scaling here. A white that differs from the target by
    // 0.01 or more in x or y is just reported, and the result is still 0.
    if (mHasRGBSliders != 0) {
        if (mTargetKelvin != kTGT_WhitePointNative) {
            const xyYColor target = XYZ2xyY(GetTargetWhitePoint());
            const xyYColor display = XYZ2xyY(mUncorrectedWhite);
            if ((std::fabs(target.x - display.x) >= 0.01 || std::fabs(target.y - display.y) >= 0.01) &&
                reportErrors != 0)
                DisplayStrError(22, 0, nullptr, 0, 0, 0);
        }
        *scale = rgbColor{1.0, 1.0, 1.0};
        return 0;
    }
    if (mTargetKelvin == kTGT_WhitePointNative) {
        *scale = rgbColor{1.0, 1.0, 1.0};
        return 0;
    }
    rgbColor s = XYZ2RGB(GetTargetWhitePoint());
    divideByLargest(s);
    // The inverse curves turn the wanted light of each channel into the device input that produces
    // it.
    s.R = curveAt(invUncRed, s.R);
    s.G = curveAt(invUncGrn, s.G);
    s.B = curveAt(invUncBlu, s.B);
    // Needed a second time because the curves may move the largest channel away from 1, which
    // would waste brightness.
    divideByLargest(s);
    *scale = s;
    return 0;
}

int64_t Gamma::CalcWhitepointScaleWP(rgbColor* scale, int includeLuminance)
{
    if (includeLuminance != 0)
        return luminanceWhitepointScale(scale);
    const int16_t result = SetupGamma();
    if (result != 0)
        return result;
    if (mTargetKelvin == kTGT_WhitePointNative) {
        *scale = rgbColor{1.0, 1.0, 1.0};
        return 0;
    }
    rgbColor w = XYZ2RGB(GetTargetWhitePoint());
    divideByLargest(w);
    // Takes the display as a pure power law and the gray as measured at input 128/255. A gray of
    // 0.2195 times the white gives a g of about 2.2.
    const double g = std::log(mUncorrectedGray.Y / mUncorrectedWhite.Y) / std::log(0.5019607843137255);
    // The inverse of that power law: with g at 2.2, a channel that needs half the light gets an
    // input of about 0.73.
    rgbColor s{std::pow(w.R, 1.0 / g), std::pow(w.G, 1.0 / g), std::pow(w.B, 1.0 / g)};
    divideByLargest(s);
    *scale = s;
    return 0;
}

// The scale is neutral from the start, so each failure code leaves the caller with 1, 1, 1.
int64_t Gamma::CalcWhitepointScaleWPWL(rgbColor* scale)
{
    *scale = rgbColor{1.0, 1.0, 1.0};
    const double L = GetTargetWhiteLuminance();
    if (L == -1.0)
        return -111;
    const double Lu = mUncorrectedWhite.Y;
    xyzColor W = mUncorrectedWhite;
    // Swaps in the measured grey nearest the wanted luminance, since the colour of white may shift
    // as the display is dimmed. With an empty ramp W stays the full white.
    GetUncalW(L, &W);
    if (InitRGB2XYZ(&mUncorrectedRed, &mUncorrectedGreen, &mUncorrectedBlue, &W) != 0)
        return -222;
    if (CalcSamples(nullptr) != 0)
        return -333;
    rgbColor t{1.0, 1.0, 1.0};
    if (mTargetKelvin != kTGT_WhitePointNative)
        t = XYZ2RGB(GetTargetWhitePoint());
    divideByLargest(t);
    const double lumOut = L / Lu;
    // The display cannot get brighter than its own white. A target of 120 on a white of 240 gives
    // 0.5 and goes on.
    if (lumOut > 1.0)
        return -444;
    const double lumIn = curveAt(invUncGra, lumOut);
    // The channel ratios and the overall level are looked up separately and multiplied, which can
    // miss the level; AdjustRGB corrects for that.
    rgbColor rgbIn{curveAt(invUncRed, t.R) * lumIn, curveAt(invUncGrn, t.G) * lumIn, curveAt(invUncBlu, t.B) * lumIn};
    AdjustRGB(&rgbIn, lumIn);
    auto limit = [](double v) { return v < 1.0 ? v : 1.0; };   // NaN fails the test and becomes 1
    *scale = rgbColor{limit(rgbIn.R), limit(rgbIn.G), limit(rgbIn.B)};
    return 0;
}

// Shifts the three channels together until their mean is within about 2% of the level, in steps of
// 1/255. For (0.8, 0.64, 0.48) and level 0.8 it starts at 204, 163, 122 with target 204 and
// tolerance 4, and stops 38 steps later at 242, 201, 160. Results may exceed 1, so the caller
// limits them.
void Gamma::AdjustRGB(rgbColor* rgb, double level)
{
    int R = static_cast<int>(rgb->R * 255 + 0.5);
    int G = static_cast<int>(rgb->G * 255 + 0.5);
    int B = static_cast<int>(rgb->B * 255 + 0.5);
    const int T = static_cast<int>(level * 255 + 0.5);
    const int tol = static_cast<int>((level * 255 + 0.5) * 0.02);
    // The cap ends the search when the mean has not come within the tolerance.
    for (int step = 0; step < 128; ++step) {
        const int m = (R + G + B) / 3;
        if (std::abs(m - T) < tol)
            break;
        const int delta = m > T ? -1 : 1;
        R += delta;
        G += delta;
        B += delta;
    }
    *rgb = rgbColor{R / 255.0, G / 255.0, B / 255.0};
}

namespace {

// The entry of the uncorrected grey ramp nearest in luminance to lum, walking up from
// the black and stopping once the distance grows (of equal distances the later entry
// wins); -1 for an empty ramp.
int nearestGreyEntry(const RawRampSet& set, double lum)
{
    const int n = set.mCount[kGA_Gra];
    double best = 9999.0;
    int found = -1;
    for (int i = 0; i < n && i < kRampEntries; ++i) {
        const double d = std::fabs(lum - set.mGraRaw[i].Y);
        // Stopping here relies on luminance rising along the ramp. An equal distance passes, which
        // is why the later entry wins.
        if (d > best)
            break;
        found = i;
        best = d;
    }
    return found;
}

} // namespace

// Leaves the colour as it is when the ramp is empty, so callers should fill it with a fallback
// first, as CalcWhitepointScaleWPWL does.
void Gamma::GetUncalW(double lum, xyzColor* white) const
{
    const int i = nearestGreyEntry(mUncorrectedRamps, lum);
    if (i >= 0)
        *white = mUncorrectedRamps.mGraRaw[i];
}

// With an empty grey ramp nothing is found and all four outputs stay as they are.
void Gamma::GetUncalRGBW(double lum, xyzColor* red, xyzColor* green, xyzColor* blue, xyzColor* white) const
{
    // The index found in the grey ramp is used for the other three as well, so the ramps must have
    // been measured at the same steps.
    const int i = nearestGreyEntry(mUncorrectedRamps, lum);
    if (i < 0)
        return;
    *white = mUncorrectedRamps.mGraRaw[i];
    *red = mUncorrectedRamps.mRedRaw[i];
    *green = mUncorrectedRamps.mGrnRaw[i];
    *blue = mUncorrectedRamps.mBluRaw[i];
}

} // namespace curvant
