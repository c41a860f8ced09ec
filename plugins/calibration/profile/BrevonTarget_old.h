#pragma once
// The earlier target-file class, on the file-based profile interface. It writes the
// same target and curve files as BrevonTarget and reads them with a few differences
// (the point count comes from a curve tag's size; classes other than 'mntr' are
// refused), and it also reads a plain-text target: a count n (2 to 256) and n curve
// values, the output of the tone curve at n even steps from 0 to 1, used for all
// three channels.
//
// Files are outside input: every size is checked before it is read, and a text target
// with fewer values than its count is refused.

#include "plugins/calibration/math/CSpline.h"
#include "plugins/calibration/math/ColourTypes.h"
#include "plugins/calibration/profile/LegacyProfile.h"
#include "plugins/calibration/profile/PrivateBlock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace curvant {

class Gamma;

// Results of the older reader besides those of the profile interface.
inline constexpr int16_t kOldTargetTextOpenFailed = 1;
inline constexpr int16_t kOldTargetRefused = 1;        // version below 2.0, or not 'mntr'
inline constexpr int16_t kOldTargetBadPointCount = 2;  // a text target's count or values
inline constexpr int16_t kOldTargetMissingCurve = 130; // a TRC tag or a curve is missing
inline constexpr int16_t kOldTargetBadTag = -208;      // a TRC tag too short for its use

// The source unit named in this class's reports.
inline constexpr const char* kBrevonTargetOldSource = "GammaPlugin/source/BrevonTarget_old";

class BrevonTarget_old {
public:
    BrevonTarget_old();
    virtual ~BrevonTarget_old();
    BrevonTarget_old(const BrevonTarget_old&) = delete;
    BrevonTarget_old& operator=(const BrevonTarget_old&) = delete;

    // The file location, kept as an absolute normal path; empty clears it.
    virtual void SetCFURL(const std::string& url);
    virtual const std::string& GetCFURL() const { return mURL; }
    // Kept as a copy; the class does not use it to find the file.
    virtual void SetPath(const char* path);
    virtual const char* GetPath() const { return mHasPath ? mPath.c_str() : nullptr; }
    virtual int16_t WriteCurve();
    // Creates the file, writes the calibration object's curves and gamma, closes it.
    virtual int16_t SaveCurveFile(Gamma* gamma);
    virtual int16_t ReadTarget();
    virtual int16_t WriteTarget();
    // Creates the file, writes the object's targets (luminances only in measured
    // mode, handed back to the object in single precision), closes it.
    virtual int16_t SaveTargetFile(Gamma* gamma);
    virtual int IsDisplayTarget() const;
    // The location's last component, extension included.
    virtual std::string GetTargetName() const;
    // The location with ":" between its components (a ":" inside a name becomes "/");
    // "BrevonTarget_old::GetTargetPath" without a location.
    virtual std::string GetTargetPath() const;
    virtual CSpline* GetRedTarget() const { return mRed.get(); }
    virtual CSpline* GetGreenTarget() const { return mGreen.get(); }
    virtual CSpline* GetBlueTarget() const { return mBlue.get(); }
    virtual xyzColor GetWhitePoint() const { return mWhitePoint; }
    virtual int32_t GetWhitePointKelvin() const { return mKelvin; }
    virtual double GetWhiteLuminance() const { return mWhiteLuminance; }
    virtual double GetBlackLuminance() const { return mBlackLuminance; }
    virtual void SetWhiteLuminance(double v) { mWhiteLuminance = v; }
    virtual void SetBlackLuminance(double v) { mBlackLuminance = v; }
    // Keep copies of the given curves.
    virtual void SetRedTarget(const CSpline* curve);
    virtual void SetGreenTarget(const CSpline* curve);
    virtual void SetBlueTarget(const CSpline* curve);
    virtual void SetWhitePoint(const xyzColor& white) { mWhitePoint = white; }
    virtual void SetWhitePointKelvin(int32_t kelvin) { mKelvin = kelvin; }
    virtual double GetCurveGamma() const { return mCurveGamma; }
    virtual void SetCurveGamma(double v) { mCurveGamma = v; }
    // A location ending in ".txt" (any letter case) is read as a text target at once;
    // any other is opened as a profile. -43 without a location.
    virtual int16_t OpenTarget();
    // Closes the profile; 0. The decoded contents stay.
    virtual int16_t CloseTarget();
    // A new profile file at the location, or the file that is there already.
    virtual int16_t CreateTarget();
    virtual uint32_t GetPlatform() const { return mHeader.platform; }
    // Takes over a profile opened elsewhere; 0.
    virtual int16_t SetProfileRef(std::unique_ptr<LegacyProfile> profile);
    virtual uint32_t PD_GetVersion() const { return mPrivateVersion; }
    virtual int32_t PD_GetDisplayType() const { return curvant::PD_GetDisplayType(mPrivate.get()); }
    virtual double PD_GetTargetGamma() const { return curvant::PD_GetTargetGamma(mPrivate.get()); }
    virtual int32_t PD_GetTargetKelvin() const { return curvant::PD_GetTargetKelvin(mPrivate.get()); }
    virtual xyzColor PD_GetTargetWhitePoint() const { return curvant::PD_GetTargetWhitePoint(mPrivate.get()); }
    virtual int32_t PD_GetLuminanceMode() const { return curvant::PD_GetLuminanceMode(mPrivate.get()); }
    virtual double PD_GetTargetBlackLuminance() const { return curvant::PD_GetTargetBlackLuminance(mPrivate.get()); }
    virtual double PD_GetTargetWhiteLuminance() const { return curvant::PD_GetTargetWhiteLuminance(mPrivate.get()); }
    virtual int32_t PD_GetGrayBalanced() const { return curvant::PD_GetGrayBalanced(mPrivate.get()); }
    virtual int32_t PD_GetAmbientLight() const { return curvant::PD_GetAmbientLight(mPrivate.get()); }
    virtual int32_t PD_GetByteOrder() const { return curvant::PD_GetByteOrder(mPrivate.get()); }
    virtual void PD_GetRawTimeStamp(char names[48]) const { curvant::PD_GetRawTimeStamp(mPrivate.get(), names); }
    virtual const CMColorparType* PD_GetPrivateData() const { return mPrivate.get(); }
    // Every output takes the entry at the red ramp's count (see PrivateBlock.h).
    virtual int32_t PD_GetRGBW(xyzColor* r, xyzColor* g, xyzColor* b, xyzColor* w) const
    {
        return PD_GetRGBWByRedCount(mPrivate.get(), r, g, b, w);
    }

    // The text target in the file at path; 1 when it cannot be read.
    int16_t ReadTargetFromText(const std::string& path);
    // The same on text already in memory: 0, or 2 for a count outside 2 to 256 or
    // fewer usable values than the count (both reported).
    int16_t ReadTargetFromTextData(const std::string& text);
    // 1 (reported with host text 30) for a version below 2.0, else 0.
    int16_t CheckProfileVersion() const;
    // 1 (reported with host text 31) for a class other than 'mntr', else 0.
    int16_t CheckProfileClass() const;
    void SetupTargetHeader();
    // Three curves of that many points following the gamma; curve gamma = gamma.
    int16_t CreateGammaTarget(double gamma, int points);
    // The curve's gamma and fit error; -1 without a curve.
    static int16_t DetermineCurveGamma(const CSpline* curve, double* gamma, double* error);

private:
    int16_t ReadProfileTarget(int* stage);
    int16_t ReadPrivateData();
    // Header, with the targets 'wtpt' and 'TCPt', the tone curves, then the update.
    int16_t WriteFile(bool withTargets, int reportLine);
    std::string ReportPath() const;

    std::unique_ptr<LegacyProfile> mProfile;
    Local_CM2Header mHeader{};
    std::string mURL;
    bool mHasPath = false;
    std::string mPath;
    std::unique_ptr<CSpline> mRed, mGreen, mBlue;
    xyzColor mWhitePoint{};
    int32_t mKelvin = 0;
    double mWhiteLuminance = -1.0;
    double mBlackLuminance = -1.0;
    double mCurveGamma = 2.2;
    uint32_t mPrivateVersion = 0;
    std::unique_ptr<CMColorparType> mPrivate;
};

} // namespace curvant
