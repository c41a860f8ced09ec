/*
 * Holds one display's calibration record: measured colours and ramps, targets, and sets of spline
 * curves with their undo and reset copies. Curve sets are created, resized and emptied through
 * three shared helpers; the last two treat the first curve of a set as the sign that the whole set
 * exists. Measured ramps enter through storeRamp with black in front and leave through copyRampOut
 * without it. The corrected black must be set before SetCorrected, which writes it into the ramp
 * and then starts the recalculation.
 */
#include "plugins/calibration/model/Gamma.h"

#include "plugins/calibration/model/Services.h"
#include "platform/text/DecimalText.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace curvant {

namespace {
constexpr const char* kUnit = "Gamma";
constexpr int16_t kMemFullErr = -108;
} // namespace

// maxChars counts bytes without the terminator. strnlen never looks past that limit, so the text
// need not be terminated within it; null gives an empty string.
std::string CutText(const char* text, size_t maxChars)
{
    if (!text)
        return std::string();
    const size_t length = strnlen(text, maxChars);
    return std::string(text, length);
}

std::string CurveNameFromHostText(const std::string& text, double gamma)
{
    std::string name = text;
    // Everything from the placeholder on is dropped, not just its two characters: "Curve #1 x"
    // with gamma 2.2 becomes "Curve 2.2". Text without it simply gets the number appended.
    const size_t placeholder = name.find("#1");
    if (placeholder != std::string::npos)
        name.resize(placeholder);
    // "%3.1f" with a "." in every locale: the gamma is part of the curve's name.
    name += qascii::fixedText(static_cast<double>(static_cast<float>(gamma)), 1, 3);
    return CutText(name.c_str(), Gamma::kPathChars);
}

xyzColor* RawRampSet::ramp(int channel)
{
    // Anything but red, green and blue, including an out-of-range channel, selects the gray ramp.
    switch (channel) {
    case kGA_Red: return mRedRaw;
    case kGA_Grn: return mGrnRaw;
    case kGA_Blu: return mBluRaw;
    default: return mGraRaw;
    }
}

const xyzColor* RawRampSet::ramp(int channel) const
{
    return const_cast<RawRampSet*>(this)->ramp(channel);
}

Gamma::Gamma() = default;

Gamma::~Gamma() = default;

Gamma& Gamma::operator=(const Gamma* source)
{
    if (!source || source == this)
        return *this;
    // Members are copied by hand, so a new member has to be added here or the target keeps its old
    // value.
    const Gamma& s = *source;
    mDI_Index = s.mDI_Index;
    mCalibrateThisDisplay = s.mCalibrateThisDisplay;
    mHasRGBSliders = s.mHasRGBSliders;
    mHasKelvinSlider = s.mHasKelvinSlider;
    mHasKelvinPresets = s.mHasKelvinPresets;
    mHasBacklight = s.mHasBacklight;
    mHasBrightness = s.mHasBrightness;
    mHasContrast = s.mHasContrast;
    mGrayBalanced = s.mGrayBalanced;
    mAmbientLight = s.mAmbientLight;
    mLuminanceMode = s.mLuminanceMode;
    mDisplayType = s.mDisplayType;
    mDisplayTechnology = s.mDisplayTechnology;
    mBacklightTechnology = s.mBacklightTechnology;
    mCertifyThisDisplay = s.mCertifyThisDisplay;
    mIterativeGrayBalance = s.mIterativeGrayBalance;
    mWhiteLuminanceThrottle = s.mWhiteLuminanceThrottle;
    mIsAppleDisplay = s.mIsAppleDisplay;
    mIsGBRGammaOrderDisplay = s.mIsGBRGammaOrderDisplay;
    mProfileSensorSN = s.mProfileSensorSN;
    mProfileMonitorName = s.mProfileMonitorName;
    mVT02Text = s.mVT02Text;
    mCalType = s.mCalType;
    mDisplay = s.mDisplay;
    mCalibrationDateTime = s.mCalibrationDateTime;
    mCorrectedRed = s.mCorrectedRed;
    mCorrectedGreen = s.mCorrectedGreen;
    mCorrectedBlue = s.mCorrectedBlue;
    mCorrectedBlack = s.mCorrectedBlack;
    mCorrectedWhite = s.mCorrectedWhite;
    mCorrectedGray = s.mCorrectedGray;
    mUncorrectedRed = s.mUncorrectedRed;
    mUncorrectedGreen = s.mUncorrectedGreen;
    mUncorrectedBlue = s.mUncorrectedBlue;
    mUncorrectedBlack = s.mUncorrectedBlack;
    mUncorrectedWhite = s.mUncorrectedWhite;
    mUncWhiteTrue = s.mUncWhiteTrue;
    mUncorrectedGray = s.mUncorrectedGray;
    mUncWhiLum = s.mUncWhiLum;
    for (int i = 0; i < 4; ++i)
        mUnc180[i] = s.mUnc180[i];
    mWhitePointScaleRed = s.mWhitePointScaleRed;
    mWhitePointScaleGrn = s.mWhitePointScaleGrn;
    mWhitePointScaleBlu = s.mWhitePointScaleBlu;
    mAmbientLightXYZ = s.mAmbientLightXYZ;
    mUncorrectedRamps = s.mUncorrectedRamps;
    mCorrectedRamps = s.mCorrectedRamps;
    mGammaOn = s.mGammaOn;
    mMonitorType = s.mMonitorType;
    mRecalibrationPeriod = s.mRecalibrationPeriod;
    mUndoWhitePoint = s.mUndoWhitePoint;
    mUndoKelvin = s.mUndoKelvin;
    mUndoTargetPath = s.mUndoTargetPath;
    mTargetGamma = s.mTargetGamma;
    mTargetPath = s.mTargetPath;
    mCurvePath = s.mCurvePath;
    mTargetWhitePoint = s.mTargetWhitePoint;
    mTargetKelvin = s.mTargetKelvin;
    mTargetFileWhiteLuminance = s.mTargetFileWhiteLuminance;
    mTargetFileBlackLuminance = s.mTargetFileBlackLuminance;
    mUserWhiteLuminance = s.mUserWhiteLuminance;
    mUserBlackLuminance = s.mUserBlackLuminance;
    mProfileURL = s.mProfileURL;

    // Each copy gets its own spline, so edits to one object do not reach the other. An absent
    // source curve clears the target's. Existing splines are replaced, which ends any raw pointer
    // taken from this object earlier.
    auto copyCurve = [](CurvePtr& to, const CurvePtr& from) {
        if (!from) {
            to.reset();
            return;
        }
        auto curve = std::make_unique<CSpline>();
        *curve = from.get();
        to = std::move(curve);
    };
    copyCurve(mRedTarget, s.mRedTarget);
    copyCurve(mGreenTarget, s.mGreenTarget);
    copyCurve(mBlueTarget, s.mBlueTarget);
    copyCurve(mRedCorrection, s.mRedCorrection);
    copyCurve(mGreenCorrection, s.mGreenCorrection);
    copyCurve(mBlueCorrection, s.mBlueCorrection);
    copyCurve(mRedCorrectedCurve, s.mRedCorrectedCurve);
    copyCurve(mGreenCorrectedCurve, s.mGreenCorrectedCurve);
    copyCurve(mBlueCorrectedCurve, s.mBlueCorrectedCurve);
    copyCurve(uncRed, s.uncRed);
    copyCurve(uncGrn, s.uncGrn);
    copyCurve(uncBlu, s.uncBlu);
    copyCurve(uncGra, s.uncGra);
    copyCurve(invUncRed, s.invUncRed);
    copyCurve(invUncGrn, s.invUncGrn);
    copyCurve(invUncBlu, s.invUncBlu);
    copyCurve(invUncGra, s.invUncGra);
    copyCurve(mUndoRedTarget, s.mUndoRedTarget);
    copyCurve(mUndoGreenTarget, s.mUndoGreenTarget);
    copyCurve(mUndoBlueTarget, s.mUndoBlueTarget);
    copyCurve(mUndoGlobal, s.mUndoGlobal);
    copyCurve(mResetRedTarget, s.mResetRedTarget);
    copyCurve(mResetGreenTarget, s.mResetGreenTarget);
    copyCurve(mResetBlueTarget, s.mResetBlueTarget);
    copyCurve(mGlobalCurve, s.mGlobalCurve);
    return *this;
}

// ---------------------------------------------------------------- curve sets

int16_t Gamma::allocateSet(CurvePtr* const* curves, int count, int n)
{
    try {
        // Builds the whole set aside and moves it in only when every curve exists, so running out
        // of memory leaves the old set as it was. The array limits count to 8, which
        // UNCORRECTED_SET uses in full.
        std::unique_ptr<CSpline> built[8];
        for (int i = 0; i < count; ++i)
            built[i] = NewLinearSpline(n);
        for (int i = 0; i < count; ++i)
            *curves[i] = std::move(built[i]);
        return 0;
    } catch (const std::bad_alloc&) {
        DisplayStrError(25, static_cast<uint32_t>(kMemFullErr), kUnit, __LINE__, 0, 0);
        return kMemFullErr;
    }
}

int16_t Gamma::resizeSet(CurvePtr* const* curves, int count, int n)
{
    // Without the first curve the whole set is made new; with it the existing objects are resized
    // and missing ones skipped. Pointers to the curves survive a resize but not an allocation.
    if (!*curves[0])
        return allocateSet(curves, count, n);
    for (int i = 0; i < count; ++i)
        if (*curves[i])
            (*curves[i])->SetNumberOfPoints(n);
    return 0;
}

void Gamma::emptySet(CurvePtr* const* curves, int count)
{
    // Emptying keeps the spline objects with 0 points, so a later resize reuses them; a set that
    // never existed stays absent.
    if (!*curves[0])
        return;
    for (int i = 0; i < count; ++i)
        if (*curves[i])
            (*curves[i])->SetNumberOfPoints(0);
}

// Each macro declares a local array named set with the addresses of the member pointers, so the
// helpers can replace the curves themselves. The count passed along with it has to match the
// array.
#define TARGET_SET CurvePtr* const set[] = {&mRedTarget, &mGreenTarget, &mBlueTarget}
#define CALIBRATION_SET CurvePtr* const set[] = {&mRedCorrection, &mGreenCorrection, &mBlueCorrection}
#define CORRECTED_SET CurvePtr* const set[] = {&mRedCorrectedCurve, &mGreenCorrectedCurve, &mBlueCorrectedCurve}
#define UNCORRECTED_SET                                                                                    \
    CurvePtr* const set[] = {&uncRed, &uncGrn, &uncBlu, &uncGra, &invUncRed, &invUncGrn, &invUncBlu, &invUncGra}
#define GLOBAL_SET CurvePtr* const set[] = {&mGlobalCurve}

int16_t Gamma::AllocateTarget(int n) { TARGET_SET; return allocateSet(set, 3, n); }
int16_t Gamma::AllocateCalibration(int n) { CALIBRATION_SET; return allocateSet(set, 3, n); }
int16_t Gamma::AllocateCorrected(int n) { CORRECTED_SET; return allocateSet(set, 3, n); }
int16_t Gamma::AllocateUncorrected(int n) { UNCORRECTED_SET; return allocateSet(set, 8, n); }
int16_t Gamma::AllocateGlobal(int n) { GLOBAL_SET; return allocateSet(set, 1, n); }
int16_t Gamma::ResizeTarget(int n) { TARGET_SET; return resizeSet(set, 3, n); }
int16_t Gamma::ResizeCalibration(int n) { CALIBRATION_SET; return resizeSet(set, 3, n); }
int16_t Gamma::ResizeCorrected(int n) { CORRECTED_SET; return resizeSet(set, 3, n); }
int16_t Gamma::ResizeUncorrected(int n) { UNCORRECTED_SET; return resizeSet(set, 8, n); }
int16_t Gamma::ResizeGlobal(int n) { GLOBAL_SET; return resizeSet(set, 1, n); }
int16_t Gamma::DeleteTarget() { TARGET_SET; emptySet(set, 3); return 0; }
int16_t Gamma::DeleteCalibration() { CALIBRATION_SET; emptySet(set, 3); return 0; }
int16_t Gamma::DeleteGlobal() { GLOBAL_SET; emptySet(set, 1); return 0; }

int16_t Gamma::DeleteCorrected()
{
    // The guard is needed because resizing an absent set would allocate it, and deleting must not
    // create curves.
    return mRedCorrectedCurve ? ResizeCorrected(0) : 0;
}

int16_t Gamma::DeleteUncorrected()
{
    return uncRed ? ResizeUncorrected(0) : 0;
}

int16_t Gamma::AllocateUndo()
{
    // An existing undo set is kept with its contents, so a repeated call does not wipe it.
    if (mUndoRedTarget)
        return 0;
    CurvePtr* const set[] = {&mUndoRedTarget, &mUndoGreenTarget, &mUndoBlueTarget, &mUndoGlobal};
    return allocateSet(set, 4, 11);
}

int16_t Gamma::AllocateReset()
{
    if (mResetRedTarget)
        return 0;
    CurvePtr* const set[] = {&mResetRedTarget, &mResetGreenTarget, &mResetBlueTarget};
    return allocateSet(set, 3, 11);
}

int16_t Gamma::DeleteUndo()
{
    // Frees the curves instead of emptying them, so that AllocateUndo, which tests for a null
    // pointer, builds them again next time.
    mUndoRedTarget.reset();
    mUndoGreenTarget.reset();
    mUndoBlueTarget.reset();
    mUndoGlobal.reset();
    return 0;
}

int16_t Gamma::DeleteReset()
{
    mResetRedTarget.reset();
    mResetGreenTarget.reset();
    mResetBlueTarget.reset();
    return 0;
}

// Returns the owning pointer by reference, so a caller can install a new curve as well as read the
// present one. Gray is the default case.
std::unique_ptr<CSpline>& Gamma::uncurve(int channel)
{
    switch (channel) {
    case kGA_Red: return uncRed;
    case kGA_Grn: return uncGrn;
    case kGA_Blu: return uncBlu;
    default: return uncGra;
    }
}

std::unique_ptr<CSpline>& Gamma::invcurve(int channel)
{
    switch (channel) {
    case kGA_Red: return invUncRed;
    case kGA_Grn: return invUncGrn;
    case kGA_Blu: return invUncBlu;
    default: return invUncGra;
    }
}

std::unique_ptr<CSpline>& Gamma::correctedCurve(int channel)
{
    // No gray case exists here: any channel other than red or green yields the blue curve.
    switch (channel) {
    case kGA_Red: return mRedCorrectedCurve;
    case kGA_Grn: return mGreenCorrectedCurve;
    default: return mBlueCorrectedCurve;
    }
}

// Lends the curve without giving up ownership. Null means a channel without a target curve or a
// set not yet allocated, so callers have to test for it.
CSpline* Gamma::targetCurve(int channel) const
{
    switch (channel) {
    case kGA_Red: return mRedTarget.get();
    case kGA_Grn: return mGreenTarget.get();
    case kGA_Blu: return mBlueTarget.get();
    default: return nullptr;
    }
}

CSpline* Gamma::GetCorrectionCurve(int chan) const
{
    switch (chan) {
    case kGA_Red: return mRedCorrection.get();
    case kGA_Grn: return mGreenCorrection.get();
    case kGA_Blu: return mBlueCorrection.get();
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- construction

int16_t Gamma::Initialize()
{
    // An existing correction set keeps its spline objects and gets 256 points, while the global
    // curve is always made new with 11, discarding an earlier one.
    int16_t result = ResizeCalibration(256);
    if (result == 0)
        result = AllocateGlobal(11);
    return result;
}

int16_t Gamma::CreateDefault()
{
    int16_t result = Initialize();
    if (result == 0)
        result = AllocateTarget(11);
    if (result != 0)
        return result;

    // Marks the four channels of both ramp sets as empty; the sample values stay, but copyRampOut
    // copies none while the count is 0.
    for (RawRampSet* set : {&mUncorrectedRamps, &mCorrectedRamps}) {
        for (int k = 0; k < 4; ++k) {
            set->mTime[k] = 0;
            set->mCount[k] = 0;
        }
    }
    mTargetGamma = 2.2;
    SetTargetWhitePoint(static_cast<int16_t>(6500));
    const double gamma = 2.2;
    mRedTarget->SetSplineGamma(gamma);
    mGreenTarget->SetSplineGamma(gamma);
    mBlueTarget->SetSplineGamma(gamma);
    SetTargetName(GetStringC(18));
    mRecalibrationPeriod = 14;
    mLuminanceMode = 0;
    // Both handlers are needed because a thrown int16_t does not match catch (int); other
    // exception types pass through to the caller.
    try {
        mDisplay.CreateDefault();
    } catch (int16_t) {
        // No main display: the descriptor stays unbound; the tracker binds it later.
    } catch (int) {
    }

    const std::string name = CurveNameFromHostText(GetStringC(19), mTargetGamma);
    SetCurveName(name.c_str());

    // Called after the target curves and names are set, so that it works on the finished defaults.
    SaveReset();
    return 0;
}

// ---------------------------------------------------------------- measurements

void Gamma::SetPhosphors(xyzColor red, xyzColor grn, xyzColor blu)
{
    mUncorrectedRed = red;
    mUncorrectedGreen = grn;
    mUncorrectedBlue = blu;
}

void Gamma::SetCorrectedPhosphors(xyzColor red, xyzColor grn, xyzColor blu)
{
    mCorrectedRed = red;
    mCorrectedGreen = grn;
    mCorrectedBlue = blu;
}

void Gamma::SetCorrectedBlack(xyzColor c)
{
    mCorrectedBlack = c;
    // -1.0 marks a user luminance that is still unset. The first measured black fills it, so 0.3
    // followed by 0.4 leaves 0.3, and a value set earlier is not replaced here.
    if (mUserBlackLuminance == -1.0)
        mUserBlackLuminance = c.Y;
}

void Gamma::SetCorrectedWhite(xyzColor c)
{
    mCorrectedWhite = c;
    if (mUserWhiteLuminance == -1.0)
        mUserWhiteLuminance = c.Y;
}

void Gamma::GetUnc180(xyzColor* white, xyzColor* red, xyzColor* green, xyzColor* blue) const
{
    *white = mUnc180[0];
    *red = mUnc180[1];
    *green = mUnc180[2];
    *blue = mUnc180[3];
}

void Gamma::SetUnc180(xyzColor white, xyzColor red, xyzColor green, xyzColor blue)
{
    mUnc180[0] = white;
    mUnc180[1] = red;
    mUnc180[2] = green;
    mUnc180[3] = blue;
}

void Gamma::GetWhitePointScale(int32_t* red, int32_t* grn, int32_t* blu) const
{
    *red = mWhitePointScaleRed;
    *grn = mWhitePointScaleGrn;
    *blu = mWhitePointScaleBlu;
}

void Gamma::SetWhitePointScale(int32_t red, int32_t grn, int32_t blu)
{
    mWhitePointScaleRed = red;
    mWhitePointScaleGrn = grn;
    mWhitePointScaleBlu = blu;
}

void Gamma::storeRamp(RawRampSet& set, int channel, int num, const xyzColor* samples, const xyzColor& black,
                      int64_t time)
{
    // Entry 0 is black and the samples follow from entry 1, so 3 samples give a count of 4. The
    // caller ensures that num is at most kRampEntries - 1, as SetCorrected does.
    xyzColor* ramp = set.ramp(channel);
    set.mTime[channel] = time;
    set.mCount[channel] = num + 1;
    ramp[0] = black;
    for (int i = 0; i < num; ++i)
        ramp[i + 1] = samples[i];
}

namespace {

void copyRampOut(const RawRampSet& set, int channel, int* count, int* time, xyzColor* out)
{
    *time = static_cast<int>(static_cast<uint32_t>(set.mTime[channel]));
    *count = set.mCount[channel] - 1;
    // A null buffer asks only for count and time, so a caller can size its buffer first.
    if (!out)
        return;
    const xyzColor* ramp = set.ramp(channel);
    // Starts at 1 to skip black, so out needs room for *count samples. The count was lowered by
    // one for the same reason; an empty channel therefore reports -1 and copies nothing.
    for (int i = 1; i <= *count && i < kRampEntries; ++i)
        out[i - 1] = ramp[i];
}

} // namespace

void Gamma::GetUncorrectedRampWhi(int* count, int* time, xyzColor* ramp)
{
    copyRampOut(mUncorrectedRamps, kGA_Gra, count, time, ramp);
}

void Gamma::GetUncorrectedRampRed(int* count, int* time, xyzColor* ramp)
{
    copyRampOut(mUncorrectedRamps, kGA_Red, count, time, ramp);
}

void Gamma::GetUncorrectedRampGrn(int* count, int* time, xyzColor* ramp)
{
    copyRampOut(mUncorrectedRamps, kGA_Grn, count, time, ramp);
}

void Gamma::GetUncorrectedRampBlu(int* count, int* time, xyzColor* ramp)
{
    copyRampOut(mUncorrectedRamps, kGA_Blu, count, time, ramp);
}

void Gamma::GetCorrectedRampWhi(int* count, int* time, xyzColor* ramp)
{
    copyRampOut(mCorrectedRamps, kGA_Gra, count, time, ramp);
}

int16_t Gamma::SetCorrected(int num, xyzColor* gra)
{
    // Black takes one entry, so one sample fewer than kRampEntries fits. The test comes before any
    // change, and a refused call leaves the old ramps intact.
    if (num < 0 || num > kRampEntries - 1)
        return kCurvantParamErr;
    const int64_t now = CurrentTime();
    // Clears channels 0 to 2 so that their earlier times and counts do not pass for part of this
    // gray-only measurement.
    for (int k = 0; k < 3; ++k) {
        mCorrectedRamps.mTime[k] = 0;
        mCorrectedRamps.mCount[k] = 0;
    }
    storeRamp(mCorrectedRamps, kGA_Gra, num, gra, mCorrectedBlack, now);
    return CalcCorrected();
}

// ---------------------------------------------------------------- variant defaults

bool Gamma::CanCreateCalibration() { return false; }
// These defaults store nothing and still return 0, so a 0 does not prove that samples were kept.
int16_t Gamma::SetSamples(int, xyzColor*) { return 0; }
int16_t Gamma::SetSamplesRGB(int, xyzColor*, xyzColor*, xyzColor*) { return 0; }
int16_t Gamma::SetSamplesRGBG(int, xyzColor*, xyzColor*, xyzColor*, xyzColor*) { return 0; }
int16_t Gamma::SetCorrectedRGB(int, xyzColor*, xyzColor*, xyzColor*) { return 0; }
int32_t Gamma::GetCalType() { return mCalType; }
void Gamma::SetCalType(int type) { mCalType = type; }

// ---------------------------------------------------------------- small state

void Gamma::SetCalibrationDateTime()
{
    mCalibrationDateTime = CurrentTime();
}

void Gamma::SetVT02(const char* text)
{
    mVT02Text = CutText(text, kNameChars);
}

bool Gamma::GetProfilePath(char* path) const
{
    if (mProfileURL.empty())
        return false;
    // path must hold kPathChars + 1 bytes, as the terminator is copied too; with no URL the
    // function has already returned false and left path untouched.
    const std::string cut = CutText(mProfileURL.c_str(), kPathChars);
    std::memcpy(path, cut.c_str(), cut.size() + 1);
    return true;
}

void Gamma::SetProfileSensorSN(const std::string& sn)
{
    mProfileSensorSN = CutText(sn.c_str(), kSensorSNChars);
}

void Gamma::SetProfileMonitorName(const std::string& name)
{
    mProfileMonitorName = CutText(name.c_str(), kNameChars);
}

} // namespace curvant
