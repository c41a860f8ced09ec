/*
 * Changes and reads the target of a calibration: three channel curves, the white point and the
 * wanted luminances. New curves and white points first discard the corrected results through
 * DeleteCorrected, because those were made for the old target. The Set functions for curves take
 * over the spline they are given, while the Update functions copy it. The getters resolve special
 * values, such as a native white point or a luminance of -1.0 for none.
 */
#include "plugins/calibration/model/Gamma.h"

#include "plugins/calibration/math/ColourMaths.h"

#include <algorithm>

namespace curvant {

// Takes ownership: the old spline is deleted and the new one must come from new and not be freed
// by the caller. It must not be the spline the slot already holds, which reset would delete. A
// null curve empties the slot.
void Gamma::replaceTarget(CurvePtr& slot, CSpline* curve)
{
    DeleteCorrected();
    slot.reset(curve);
}

// Copies the points, so the caller keeps its spline and may pass one on the stack, as SetTarget
// does.
void Gamma::updateTarget(CurvePtr& slot, const CSpline* curve)
{
    DeleteCorrected();
    if (!slot)
        slot = std::make_unique<CSpline>();
    slot->Copy(curve);
}

void Gamma::SetRedTarget(CSpline* curve) { replaceTarget(mRedTarget, curve); }
void Gamma::SetGreenTarget(CSpline* curve) { replaceTarget(mGreenTarget, curve); }
void Gamma::SetBlueTarget(CSpline* curve) { replaceTarget(mBlueTarget, curve); }
void Gamma::UpdateRedTarget(const CSpline* curve) { updateTarget(mRedTarget, curve); }
void Gamma::UpdateGreenTarget(const CSpline* curve) { updateTarget(mGreenTarget, curve); }
void Gamma::UpdateBlueTarget(const CSpline* curve) { updateTarget(mBlueTarget, curve); }

void Gamma::SetTargetGammaExt(double gamma)
{
    // Has to come before the first change, or Undo would bring back the new target instead of the
    // old one.
    SaveUndo();
    mTargetGamma = gamma;
    // A gamma of 0 stands for no target curves at all.
    if (gamma == 0.0) {
        DeleteTarget();
    } else {
        ResizeTarget(64);
        for (CSpline* curve : {mRedTarget.get(), mGreenTarget.get(), mBlueTarget.get()}) {
            if (!curve)
                continue;
            curve->SetNumberOfPoints(64);
            curve->SetSplineGamma(gamma);
        }
    }
    TargetHasChanged();
    SaveReset();
    // The curves have just been saved, so for a nonzero gamma Reset copies them back unchanged;
    // what it adds is setting the global curve to gamma 1.0.
    Reset();
}

double Gamma::EvaluateTargetCurve(double input) const
{
    // Without a curve the input comes back as it is, without the limits of 0 and 1 applied below.
    if (!mRedTarget || mRedTarget->GetNumberOfPoints() == 0)
        return input;
    const double x = static_cast<float>(input);
    const double y = mRedTarget->GetYValX(x);
    if (y < 0.0)
        return 0.0;
    if (y > 1.0)
        return 1.0;
    return y;
}

bool Gamma::GetTarget(int64_t chan, int64_t numPoints, double* points) const
{
    // Fewer than two points would make the divisor numPoints - 1 zero. On false the caller's array
    // is untouched.
    if (!mRedTarget || mRedTarget->GetNumberOfPoints() <= 1 || numPoints < 2)
        return false;
    const CSpline* curve = targetCurve(static_cast<int>(chan));
    // Tests the full 64-bit value, since the cast above could turn a large number into a valid
    // channel. Other channels give zeros and still answer true.
    if (chan < 0 || chan > 2)
        curve = nullptr;
    for (int64_t i = 0; i < numPoints; ++i) {
        // Spreads the inputs evenly with both ends included: 5 points give 0, 0.25, 0.5, 0.75 and
        // 1.
        const double x = static_cast<double>(i) / static_cast<double>(numPoints - 1);
        points[i] = curve ? curve->GetYValX(x) : 0.0;
    }
    return true;
}

void Gamma::SetTarget(int64_t chan, int64_t numPoints, const double* points)
{
    // Two points are the least that keep n - 1 above zero in the spacing below; a count out of
    // range leaves the target as it was.
    if (numPoints < 2 || numPoints > 65536)
        return;
    CSpline temporary;
    const int n = static_cast<int>(numPoints);
    temporary.InitSpline(kSplineLinear, n, 0.0, 1.0);
    for (int i = 0; i < n; ++i)
        temporary.SetXY(i, static_cast<double>(i) / (n - 1), points[i]);
    // The spline lives on this stack frame, so the copying Update functions are needed here, not
    // the owning Set functions. Channels such as kGA_Gra change nothing.
    switch (chan) {
    case kGA_Red: UpdateRedTarget(&temporary); break;
    case kGA_Grn: UpdateGreenTarget(&temporary); break;
    case kGA_Blu: UpdateBlueTarget(&temporary); break;
    default: break;
    }
}

void Gamma::SetTargetWhitePoint(int16_t color)
{
    DeleteCorrected();
    mTargetKelvin = color;
    // Outside this range just the number is kept, for GetTargetWhitePoint to interpret, and
    // mTargetWhitePoint stays as it was.
    if (color >= 3000 && color <= 13000) {
        const xyzColor w = Kelvin2XYZ(color);
        mTargetWhitePoint = xyzColor{w.X / w.Y, 1.0, w.Z / w.Y};
    }
}

void Gamma::SetTargetWhitePoint(const xyzColor& color)
{
    // A white of no luminance has no chromaticity to keep.
    if (!(color.Y > 0.0) && !(color.Y < 0.0))
        return;
    DeleteCorrected();
    mTargetWhitePoint = xyzColor{color.X / color.Y, 1.0, color.Z / color.Y};
    // Marks the stored colour as the target, so GetTargetWhitePoint returns it instead of
    // computing one from a temperature.
    mTargetKelvin = kTGT_WhitePointXYZ;
}

// Unlike the other two overloads this leaves the target white alone and clears the corrected black
// and white readings and the user's luminances.
void Gamma::SetTargetWhitePoint()
{
    mCorrectedBlack.Y = kNotMeasured;
    mCorrectedWhite.Y = kNotMeasured;
    mUserBlackLuminance = -1.0;
    mUserWhiteLuminance = -1.0;
}

xyzColor Gamma::GetTargetWhitePoint() const
{
    // Must precede the last return: the native marker is -1 and would otherwise be read as a D
    // value of 1. Other negative numbers are D values, so -65 is passed on as 65.
    if (mTargetKelvin == kTGT_WhitePointNative)
        return Kelvin2XYZ(6500);
    if (mTargetKelvin == kTGT_WhitePointXYZ)
        return mTargetWhitePoint;
    if (mTargetKelvin > 0)
        return Kelvin2XYZ(mTargetKelvin);
    return DValueToXYZ(static_cast<short>(-mTargetKelvin));
}

double Gamma::GetTargetWhiteLuminance() const
{
    // -1.0 means not set. A luminance from the target file goes before one entered by the user.
    if (mTargetFileWhiteLuminance != -1.0)
        return mTargetFileWhiteLuminance;
    if (mUserWhiteLuminance != -1.0)
        return mUserWhiteLuminance;
    return -1.0;
}

double Gamma::GetTargetBlackLuminance() const
{
    if (mTargetFileBlackLuminance != -1.0)
        return mTargetFileBlackLuminance;
    if (mUserBlackLuminance != -1.0)
        return mUserBlackLuminance;
    return -1.0;
}

// Answers 1 when the three curves agree at input 0.5, so that the gray has the colour of the
// target white, and 0 otherwise. The colour is filled in either way, so 0 is not an error.
int Gamma::GetTargetGray(xyzColor* color)
{
    if (!mRedTarget || !mGreenTarget || !mBlueTarget) {
        *color = mTargetWhitePoint;
        return 0;
    }
    const double half = 0.5;
    const double r = mRedTarget->GetYValX(half);
    const double g = mGreenTarget->GetYValX(half);
    const double b = mBlueTarget->GetYValX(half);
    if (r == g && g == b) {
        *color = mTargetWhitePoint;
        return 1;
    }
    // Corrected primaries are preferred once a validation exists. The transforms must be set up
    // right before RGB2XYZ, which uses whatever was set up last.
    if (HasBeenValidated()) {
        InitializeRGBXYZTransforms(&mCorrectedRed, &mCorrectedGreen, &mCorrectedBlue, &mCorrectedWhite);
        *color = RGB2XYZ(rgbColor{r, g, b});
    } else if (HasBeenCalibrated()) {
        InitializeRGBXYZTransforms(&mUncorrectedRed, &mUncorrectedGreen, &mUncorrectedBlue, &mUncorrectedWhite);
        *color = RGB2XYZ(rgbColor{r, g, b});
    } else {
        *color = mTargetWhitePoint;
    }
    return 0;
}

} // namespace curvant
