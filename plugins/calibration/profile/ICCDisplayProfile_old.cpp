/*
 * Builds a display profile file from values the setters gathered beforehand. WriteDisplayProfile
 * writes the header and then the tags in a fixed order, each through WriteElement, which saves the
 * file before the next step begins. A step that fails throws a 16-bit status, which ends the
 * sequence and comes back as the reported return value. What was saved of the private tags is told
 * to the caller through the echo.
 */
#include "plugins/calibration/profile/ICCDisplayProfile_old.h"

#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/math/CSpline.h"
#include "plugins/calibration/math/Numerics.h"
#include "plugins/calibration/profile/CMSSupport.h"
#include "plugins/calibration/util/FixedPoint.h"

#include <new>

namespace curvant {

namespace {

constexpr int kWriteFailedText = 9;
constexpr int kColorantsFailedText = 21;

void reportFailure(int textId, int16_t code, uint8_t fatal = 0)
{
    // The status is sign-extended, so -36 is passed on as 0xFFFFFFDC.
    DisplayStrError(textId, uint32_t(int32_t(code)), kICCDisplayProfileOldSource, 0, fatal, 0);
}

} // namespace

ICCDisplayProfile_old::ICCDisplayProfile_old() : ICCProfile_old(sig("mntr")) {}
ICCDisplayProfile_old::~ICCDisplayProfile_old() = default;

void ICCDisplayProfile_old::SetProfileWhitePoint(const xyzColor& white)
{
    mWhitePoint = white;
    // Normalised to Y = 1: a white of 95, 100, 109 is stored as 0.95, 1, 1.09, so Y must not be 0.
    // mWhitePoint stays unscaled for the colorants and 'chad'.
    mMediaWhite = {X2Fix(white.X / white.Y), X2Fix(white.Y / white.Y), X2Fix(white.Z / white.Y)};
}

// Outside adaptation 2 the colorants are computed at once from the white held now, so a later
// SetProfileWhitePoint does not change them. A failure is reported but not returned: with
// adaptation 2 the previous colorants stay, otherwise ColorantMatrix leaves its lower limit.
void ICCDisplayProfile_old::SetProfilePhosphors(const xyzColor& red, const xyzColor& green, const xyzColor& blue)
{
    const int32_t adaptation = HqA_GetPrefsVal(kHostSettingAdaptation);
    if (adaptation == 2) {
        // The measured primaries themselves, scaled so that full RGB gives D50.
        double scale[3] = {};
        if (const int16_t rc = ScaleWhitePointD50(red, green, blue, &scale[0], &scale[1], &scale[2])) {
            reportFailure(kColorantsFailedText, rc);
            return;
        }
        const xyzColor primaries[3] = {red, green, blue};
        // One factor serves X, Y and Z of a primary, which keeps its chromaticity; a Y of 20 with
        // factor 0.01 becomes 0.2.
        for (int c = 0; c < 3; ++c)
            mColorants[c] = {X2Fix(primaries[c].X * scale[c]), X2Fix(primaries[c].Y * scale[c]),
                             X2Fix(primaries[c].Z * scale[c])};
        return;
    }
    if (!ColorantMatrix(mWhitePoint, red, green, blue, adaptation, mColorants))
        reportFailure(kColorantsFailedText, 0);
}

void ICCDisplayProfile_old::SetTRCGamma(float red, float green, float blue) { mGammas = {red, green, blue}; }

void ICCDisplayProfile_old::SetTRCSplines(const CSpline* red, const CSpline* green, const CSpline* blue)
{
    // Frees any curves made by CreateTRCSplines; the caller's curves must then stay alive until
    // the profile is written.
    mOwnedCurves = {};
    mOwnsCurves = false;
    mCurves = {red, green, blue};
}

int16_t ICCDisplayProfile_old::CreateTRCSplines()
{
    try {
        // Built in a local array, so running out of memory partway leaves the earlier curves in
        // use.
        std::array<std::unique_ptr<CSpline>, 3> curves;
        for (auto& c : curves) {
            c = std::make_unique<CSpline>();
            c->InitSpline(kSplineLinear, 256, 0.0, 1.0);
        }
        mOwnedCurves = std::move(curves);
    } catch (const std::bad_alloc&) {
        reportFailure(kWriteFailedText, kCMMemFull, 1);
        return kCMMemFull;
    }
    mOwnsCurves = true;
    for (int c = 0; c < 3; ++c)
        mCurves[c] = mOwnedCurves[c].get();
    return 0;
}

void ICCDisplayProfile_old::WriteMediaWhitePoint()
{
    // Any non-zero setting gives D50 here, whereas 'chad' is written only when the setting is 1.
    if (HqA_GetPrefsVal(kHostSettingProfileVersion) != 0)
        WriteElement(sig("wtpt"), xyzTag(0.9642, 1.0, 0.8249));
    else
        WriteElement(sig("wtpt"), xyzTag(mMediaWhite[0], mMediaWhite[1], mMediaWhite[2]));
}

void ICCDisplayProfile_old::WriteColorants()
{
    static const uint32_t kTags[3] = {sig("rXYZ"), sig("gXYZ"), sig("bXYZ")};
    for (int c = 0; c < 3; ++c)
        WriteElement(kTags[c], xyzTag(mColorants[c][0], mColorants[c][1], mColorants[c][2]));
}

void ICCDisplayProfile_old::WriteTRCTags()
{
    static const uint32_t kTags[3] = {sig("rTRC"), sig("gTRC"), sig("bTRC")};
    if (mGammas[0] != 0.0f) {
        for (int c = 0; c < 3; ++c)
            WriteElement(kTags[c], curvGammaTag(mGammas[c]));
        return;
    }
    // All three are checked before the first is written, so a missing curve leaves no new curve
    // tag in the file.
    for (const CSpline* curve : mCurves)
        if (!curve)
            throw kCMMemFull;
    for (int c = 0; c < 3; ++c)
        WriteElement(kTags[c], curvSampledTag([curve = mCurves[c]](double x) { return curve->GetYValX(x); }, 256));
}

void ICCDisplayProfile_old::WriteChromaticAdaptation()
{
    if (!ProfileVersion4Selected())
        return;
    const bool identityCone = HqA_GetPrefsVal(kHostSettingAdaptation) == 1;
    WriteElement(sig("chad"), sf32Tag(AdaptationToD50(cvtXYZtoxyY(mWhitePoint), identityCone)));
}

void ICCDisplayProfile_old::WriteVideoCardGamma(const DisplayProfileSource& source)
{
    int16_t status = 0;
    const auto tag = VideoCardGammaTagBytes(source.displayUuid, false, &status);
    if (!tag)
        throw status;
    WriteElement(sig("vcgt"), *tag);
    WriteElement(sig("VT00"), *tag);
}

void ICCDisplayProfile_old::WritePrivateTags(const DisplayProfileSource& source, DisplayProfileEcho* echo)
{
    PrivateBlockEcho blockEcho;
    WriteElement(sig("TCPt"), BuildPrivateBlock(source.privateBlock, mWhiteLuminance, mBlackLuminance, &blockEcho));
    if (echo) {
        echo->privateBlock = blockEcho;
        echo->privateBlockWritten = true;
    }
    // The caller's text counts as spent only once its tag is in the file.
    DisplayProfileEcho textEcho;
    WriteElement(sig("VT02"), VT02TagBytes(source, &textEcho));
    if (echo)
        echo->vt02TextUsed = textEcho.vt02TextUsed;
}

int16_t ICCDisplayProfile_old::WriteDisplayProfile(const DisplayProfileSource& source, DisplayProfileEcho* echo)
{
    try {
        if (!mProfile)
            throw kCMParamError;
        // Each step saves the file, so a card that cannot be read stops the write with the tags up
        // to 'chad' already in it.
        SetupProfileHeader();
        WriteProfileHeader();
        WriteProfileDescription();
        WriteProfileCopyright();
        WriteMediaWhitePoint();
        WriteColorants();
        WriteTRCTags();
        WriteChromaticAdaptation();
        WriteVideoCardGamma(source);
        WritePrivateTags(source, echo);
    } catch (int16_t code) {
        reportFailure(kWriteFailedText, code);
        return code;
    } catch (const std::bad_alloc&) {
        reportFailure(kWriteFailedText, kCMMemFull);
        return kCMMemFull;
    }
    return 0;
}

int16_t ICCDisplayProfile_old::WriteDisplayProfile(Gamma* gamma)
{
    if (!gamma) {
        reportFailure(kWriteFailedText, kCMParamError);
        return kCMParamError;
    }
    DisplayProfileEcho echo;
    const int16_t rc = WriteDisplayProfile(DisplayProfileSourceOf(*gamma), &echo);
    // Applied after a failed write too, since the echo marks only what reached the file.
    ApplyDisplayProfileEcho(*gamma, echo);
    return rc;
}

} // namespace curvant
