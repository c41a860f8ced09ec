#pragma once
// The earlier display-profile writer, on the file-based profile object. It writes
// nearly the profile of ICCDisplayProfile; where it differs:
//   - header: size 128, CMM type 0, class and spaces by the profile class;
//   - 'wtpt' is D50 unless host setting 1 is 0 (then the measured white, Y = 1);
//   - host setting 0 equal to 2 makes the colorants the measured primaries scaled so
//     that they add up to D50 (no clipping, no lower limit);
//   - tone curves: one gamma per channel, or 256 points from three curves;
//   - 'vcgt' and 'VT00' hold the card's 8-bit table; a card that cannot be read
//     fails the write.
// Nothing in the plug-in calls it; it stays for the profiles it wrote.

#include "plugins/calibration/profile/ICCDisplayProfile.h"
#include "plugins/calibration/profile/ICCProfile_old.h"

#include <array>
#include <memory>

namespace curvant {

class CSpline;
class Gamma;

// The source unit named in this writer's reports.
inline constexpr const char* kICCDisplayProfileOldSource = "ICCDisplayProfile_old";

class ICCDisplayProfile_old : public ICCProfile_old {
public:
    ICCDisplayProfile_old();
    ~ICCDisplayProfile_old() override;

    void SetProfileWhitePoint(const xyzColor& white);
    // Needs the white point first.
    void SetProfilePhosphors(const xyzColor& red, const xyzColor& green, const xyzColor& blue);
    void SetProfileWhiteLuminance(double v) { mWhiteLuminance = v; }
    void SetProfileBlackLuminance(double v) { mBlackLuminance = v; }
    // A red gamma other than 0 selects the gamma form of the tone curves.
    void SetTRCGamma(float red, float green, float blue);
    // Curves the writer uses but does not own.
    void SetTRCSplines(const CSpline* red, const CSpline* green, const CSpline* blue);
    // Three identity curves of 256 points that the writer owns; kCMMemFull (reported
    // as fatal) when they cannot be had.
    int16_t CreateTRCSplines();

    // Header, 'desc', 'cprt', 'wtpt', the colorants, the tone curves, 'chad' (version
    // 4.0), 'vcgt' and 'VT00', 'TCPt' and 'VT02', each followed by an update of the
    // file. 0, or the first failing status (reported with text id 9).
    int16_t WriteDisplayProfile(Gamma* gamma);
    int16_t WriteDisplayProfile(const DisplayProfileSource& source, DisplayProfileEcho* echo = nullptr);

    const std::array<std::array<int32_t, 3>, 3>& colorants() const { return mColorants; }

private:
    void WriteMediaWhitePoint();
    void WriteColorants();
    void WriteTRCTags();
    void WriteChromaticAdaptation();
    void WriteVideoCardGamma(const DisplayProfileSource& source);
    void WritePrivateTags(const DisplayProfileSource& source, DisplayProfileEcho* echo);

    xyzColor mWhitePoint{};
    std::array<int32_t, 3> mMediaWhite{};
    std::array<std::array<int32_t, 3>, 3> mColorants{};
    bool mOwnsCurves = false;
    std::array<const CSpline*, 3> mCurves{};
    std::array<std::unique_ptr<CSpline>, 3> mOwnedCurves;
    std::array<float, 3> mGammas{};
    double mWhiteLuminance = -1.0;
    double mBlackLuminance = -1.0;
};

} // namespace curvant
