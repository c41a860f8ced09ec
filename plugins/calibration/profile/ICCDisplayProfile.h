#pragma once
// The display-profile writer: header, description, copyright, media white, colorants,
// tone curves, chromatic adaptation, the video card's gamma table and the private
// calibration tags of one calibration object.
//
// The writer reads the calibration object through a DisplayProfileSource (filled by
// DisplayProfileSourceOf in GammaProfile.h), so the byte layout can be exercised
// without a whole calibration object.

#include "plugins/calibration/math/ColourTypes.h"
#include "plugins/calibration/profile/ICCProfile.h"
#include "plugins/calibration/profile/PrivateBlock.h"
#include "plugins/calibration/profile/ProfileTags.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace curvant {

// One channel's corrected response, sampled at x in 0..1; empty when the object has
// no such curve, and reported as having fewer than 2 points by pointCount.
struct ChannelCurve {
    std::function<double(double)> yAt;
    int pointCount = 0;
    bool present() const { return yAt && pointCount >= 2; }
};

struct DisplayProfileSource {
    bool hasDisplay = false;
    std::string displayUuid;
    int32_t grayBalanced = 1;
    // The caller's 'VT02' text for the next profile; empty: the generated summary.
    std::string vt02Text;
    xyzColor uncorrectedRed = unmeasuredColor(), uncorrectedGreen = unmeasuredColor(),
             uncorrectedBlue = unmeasuredColor(), uncorrectedWhite = unmeasuredColor();
    PrivateBlockSource privateBlock;
};

// What the writer reports back to the calibration object.
struct DisplayProfileEcho {
    PrivateBlockEcho privateBlock;
    bool privateBlockWritten = false;
    bool vt02TextUsed = false; // the caller's text served this profile and is spent
};

class ICCDisplayProfile : public ICCProfile {
public:
    ICCDisplayProfile();
    ~ICCDisplayProfile() override;

    // useGamma: three gamma curves of targetGamma; else sampled curves from the three
    // corrected curves.
    void SetTRC(bool useGamma, double targetGamma, const std::array<ChannelCurve, 3>& correctedCurves);
    void SetProfileWhitePoint(const xyzColor& white);
    // Needs the white point first.
    void SetColorantTags(const xyzColor& red, const xyzColor& green, const xyzColor& blue);
    void SetProfileLuminance(double white, double black);
    void SetProfileCopyright(const std::string& text);
    void SetProfileDescription(const std::string& utf8);

    // Header and every tag, in order; false when a writer fails (see the .cpp).
    bool WriteDisplayProfileTags(const DisplayProfileSource& source, DisplayProfileEcho* echo = nullptr);

    bool SetupHeader();
    bool WriteDescriptionTag();
    bool WriteCopyrightTag();
    bool WriteMediaWhitePointTag();
    bool WriteRedColorantTag();
    bool WriteGreenColorantTag();
    bool WriteBlueColorantTag();
    bool WriteTRCTags();
    bool WriteChromaticAdaptationTag();
    bool WriteVideoCardGammaTag(const DisplayProfileSource& source);
    bool WritePrivateTag(const DisplayProfileSource& source, DisplayProfileEcho* echo);
    bool WriteVT02Tag(const DisplayProfileSource& source, DisplayProfileEcho* echo);

    const Local_CM2Header& header() const { return mHeader; }
    // The colorants as s15.16 (X, Y, Z each), red, green, blue.
    const std::array<std::array<int32_t, 3>, 3>& colorants() const { return mColorants; }

private:
    Local_CM2Header mHeader{};
    xyzColor mWhitePoint{};
    std::array<int32_t, 3> mMediaWhite{};
    std::array<std::array<int32_t, 3>, 3> mColorants{};
    double mWhiteLuminance = -1.0;
    double mBlackLuminance = -1.0;
    bool mGammaTRC = false;
    std::array<float, 3> mGammas{};
    std::array<ChannelCurve, 3> mCurves;
    bool mHasDescription = false;
    std::string mDescription;
    bool mHasCopyright = false;
    std::string mCopyright;
};

// The version-4 form is chosen by host setting 1 equal to 1.
bool ProfileVersion4Selected();

// The 3 x 3 matrix that adapts XYZ from the white (x, y, Y = 1) to D50: XYZ scaling
// when identityCone, else Bradford.
Matrix3 AdaptationToD50(const xyYColor& white, bool identityCone);
// x, y and Y = 1 of a colour; Y <= 0 gives 0, 0, 0.
xyYColor cvtXYZtoxyY(const xyzColor& c);
// Moves a blue beyond the sRGB green-blue edge onto it; true when moved.
bool clipBlueToSRGB(xyYColor& blue);

// The colorants (s15.16 X, Y, Z of red, green, blue) of the display with that white
// and those primaries: blue clipped to the sRGB green-blue edge, adapted to D50
// (adaptation: the host's choice; 1 XYZ scaling, 2 none, else Bradford), each element
// at least 0.000123. False when the primaries give no matrix (the colorants are then
// the lower limit, adapted).
bool ColorantMatrix(const xyzColor& white, const xyzColor& red, const xyzColor& green, const xyzColor& blue,
                    int32_t adaptation, std::array<std::array<int32_t, 3>, 3>& colorants);
// The display's current card table as a 'vcgt' tag (header fields big-endian); none
// when it cannot be read, with the reason in *status (may be null).
std::optional<Bytes> VideoCardGammaTagBytes(const std::string& displayUuid, bool sixteenBit, int16_t* status);
// The 'VT02' text tag: the caller's text when there is one (echo->vt02TextUsed), else
// the summary of the uncorrected primaries and white.
Bytes VT02TagBytes(const DisplayProfileSource& source, DisplayProfileEcho* echo);

} // namespace curvant
