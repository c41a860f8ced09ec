#pragma once
// A target file (three target tone curves, white point, colour temperature and
// luminances), a curve file (the three tone curves only), or a display profile
// opened for its private calibration block. Target and curve files are small
// version-2.0 'mntr' profiles.
//
// Files are outside input: every tag length and count is checked before it is read.

#include "plugins/calibration/math/CSpline.h"
#include "plugins/calibration/math/ColourTypes.h"
#include "plugins/calibration/profile/ICCProfile.h"
#include "plugins/calibration/profile/PrivateBlock.h"
#include "plugins/calibration/profile/ProfileTags.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace curvant {

class Gamma;

// Result codes of the target files.
inline constexpr int16_t kTargetNoPath = -43;
inline constexpr int16_t kTargetNoProfile = -4083; // low 16 bits of 0x0BADF00D
inline constexpr int16_t kVTIFailedToReadHeader = 465;
inline constexpr int16_t kTargetBadProfile = -208; // version below 2.0, or a malformed tag
inline constexpr int16_t kTargetNoMemory = -108;
inline constexpr int16_t kTargetMissingTRC = 1;
inline constexpr int16_t kTargetWriteFailed = 129;

class BrevonTarget {
public:
    BrevonTarget();
    virtual ~BrevonTarget();
    BrevonTarget(const BrevonTarget&) = delete;
    BrevonTarget& operator=(const BrevonTarget&) = delete;

    // A null path empties it.
    virtual void SetPath(const char* path);
    // Resets the object and opens the file at the path; nothing is decoded yet.
    virtual int16_t OpenTarget();
    // Replaces the profile by a new empty one.
    virtual int16_t CreateTarget();
    // Decodes the open profile: header check, white point, private block, tone curves.
    virtual int16_t ReadTarget();
    virtual int16_t WriteTarget();
    virtual int16_t WriteCurve();
    // Back to the reset state; the path stays. Always 0.
    virtual int16_t CloseTarget();

    CSpline* GetRedTarget() const { return mRed.get(); }
    CSpline* GetGreenTarget() const { return mGreen.get(); }
    CSpline* GetBlueTarget() const { return mBlue.get(); }
    xyzColor GetWhitePoint() const { return mWhitePoint; }
    int32_t GetWhitePointKelvin() const { return mKelvin; }
    double GetWhiteLuminance() const { return mWhiteLuminance; }
    double GetBlackLuminance() const { return mBlackLuminance; }
    double GetCurveGamma() const { return mCurveGamma; }
    const CMColorparType* PD_GetPrivateData() const { return mPrivate.get(); }
    uint32_t PD_GetVersion() const { return mPrivateVersion; }
    uint32_t GetPlatform() const { return mHeader.platform; }

    // Keep copies of the given curves.
    void SetRedTarget(const CSpline* curve);
    void SetGreenTarget(const CSpline* curve);
    void SetBlueTarget(const CSpline* curve);
    void SetWhitePoint(const xyzColor& white) { mWhitePoint = white; }
    void SetWhitePointKelvin(int32_t kelvin) { mKelvin = kelvin; }
    void SetWhiteLuminance(double v) { mWhiteLuminance = v; }
    void SetBlackLuminance(double v) { mBlackLuminance = v; }
    void SetCurveGamma(double v) { mCurveGamma = v; }
    // Take a calibration object's targets (curves, gamma, colour temperature, white
    // point, luminances when its luminance mode is not 0) and write a target file, or
    // its curves and gamma and write a curve file; the object's paths then follow this
    // file. 0 or 129. The profile stays open.
    int16_t SaveTargetFile(Gamma* gamma);
    int16_t SaveCurveFile(Gamma* gamma);
    // Recorded only; nothing of the class reads them.
    void SetTRC(bool on, double targetGamma);

    // The path as a file location; empty when there is none.
    std::string GetCFURL() const;
    // An empty location empties the path.
    void SetCFURL(const std::string& location);
    const std::string& GetPath() const { return mPath; }
    int IsDisplayTarget() const;
    // The last path component cut at its last "."; the whole path.
    std::string GetTargetName() const;
    std::string GetTargetPath() const { return mPath; }

    // Takes over a profile read elsewhere (a display's current profile); ReadTarget
    // follows. 0, or kVTIProfileNotUsable (0x0BADF00D) when none is given.
    int32_t SetProfileRefV2(std::unique_ptr<qprofile::IccContainer> profile);

    // The private block's fields (see PrivateBlock.h).
    int32_t PD_GetDisplayType() const { return curvant::PD_GetDisplayType(mPrivate.get()); }
    double PD_GetTargetGamma() const { return curvant::PD_GetTargetGamma(mPrivate.get()); }
    int32_t PD_GetTargetKelvin() const { return curvant::PD_GetTargetKelvin(mPrivate.get()); }
    xyzColor PD_GetTargetWhitePoint() const { return curvant::PD_GetTargetWhitePoint(mPrivate.get()); }
    int32_t PD_GetLuminanceMode() const { return curvant::PD_GetLuminanceMode(mPrivate.get()); }
    double PD_GetTargetBlackLuminance() const { return curvant::PD_GetTargetBlackLuminance(mPrivate.get()); }
    double PD_GetTargetWhiteLuminance() const { return curvant::PD_GetTargetWhiteLuminance(mPrivate.get()); }
    int32_t PD_GetGrayBalanced() const { return curvant::PD_GetGrayBalanced(mPrivate.get()); }
    int32_t PD_GetAmbientLight() const { return curvant::PD_GetAmbientLight(mPrivate.get()); }
    int32_t PD_GetByteOrder() const { return curvant::PD_GetByteOrder(mPrivate.get()); }
    void PD_GetRawTimeStamp(char names[48]) const { curvant::PD_GetRawTimeStamp(mPrivate.get(), names); }
    int32_t PD_GetRGBW(xyzColor* r, xyzColor* g, xyzColor* b, xyzColor* w) const
    {
        return curvant::PD_GetRGBW(mPrivate.get(), r, g, b, w);
    }
    std::string PD_GetTargetName() const { return curvant::PD_GetTargetName(mPrivate.get()); }

    // Three curves of that many points following the gamma; curve gamma = gamma.
    int16_t CreateGammaTarget(double gamma, int points);

private:
    void ResetState();
    int16_t ReadHeaderAndCheck();
    int16_t ReadWhitePointTag();
    int16_t ReadPrivateDataTag();
    int16_t ReadTRCTag(uint32_t signature, std::unique_ptr<CSpline>& curve);
    void SetupTargetHeader();
    int16_t WriteProfileHeader();
    int16_t WriteWhitePointTag_w();
    int16_t WritePrivateDataTag_w();
    int16_t WriteTRCTags_w();
    int16_t SaveProfileToDisk();

    std::string mPath;
    std::unique_ptr<qprofile::IccContainer> mProfile;
    Local_CM2Header mHeader{};
    std::unique_ptr<CSpline> mRed, mGreen, mBlue;
    xyzColor mWhitePoint{};
    int32_t mKelvin = 0;
    double mWhiteLuminance = -1.0;
    double mBlackLuminance = -1.0;
    double mCurveGamma = 2.2;
    uint32_t mPrivateVersion = 0;
    std::unique_ptr<CMColorparType> mPrivate;
    bool mTRCFlag = false;
    float mTRCGamma[3] = {};
};

// The 32-byte 'TCPt' block of a target file.
std::vector<uint8_t> TargetPrivateBlock(int32_t kelvin, double blackLuminance, double whiteLuminance);

// ---- Forms shared by the target-file readers and writers ----

// The header of target and curve files, in host order, dated now.
Local_CM2Header TargetFileHeader();
// A copy of a target curve the target keeps for itself; none for none.
std::unique_ptr<CSpline> CopyTargetCurve(const CSpline* curve);
// A linear curve of `points` points over 0..1 that follows the gamma.
std::unique_ptr<CSpline> GammaTargetCurve(double gamma, int points);
// A target curve from a table of count (at least 2) big-endian 16-bit values, y =
// value / 65535: 3, 5 and 11 points are kept point for point, any other count is
// resampled to 11 points at x = 0, 0.1, ..., 1.
std::unique_ptr<CSpline> TargetCurveFromTable(const uint8_t* words, uint32_t count);
// The 'rTRC', 'gTRC', 'bTRC' tags: the gamma form when curveGamma is not -1.0, else
// the point form with the red curve's number of points, each channel sampled from its
// own curve. None when a curve is missing or the red curve has no points.
std::optional<std::array<Bytes, 3>> TargetTRCTags(double curveGamma, const CSpline* red, const CSpline* green,
                                                  const CSpline* blue);
// The colour temperature and luminances a block's header fields carry; each output
// stays as it was when its flag is clear.
void DecodeTargetBlockHeader(const CMColorparType& block, int32_t* kelvin, double* blackLuminance,
                             double* whiteLuminance);

} // namespace curvant
