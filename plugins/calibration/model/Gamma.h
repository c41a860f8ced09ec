#pragma once
// Gamma: the complete calibration state of one display (targets, measured colours
// and ramps, the curves derived from them, the gamma table's correction curves,
// undo and reset snapshots, names and paths, and the display it belongs to).
// Abstract: the calibration variants (CCalG, CCalGB, CCalRGB, CCalJUC) derive from
// it and supply the two sample computations.
//
// Results typed int16_t/int64_t are status codes, 0 for success. Channel numbers
// are kGA_Red 0, kGA_Grn 1, kGA_Blu 2, kGA_Gra 3 (grey).
//
// The computations use the plug-in-wide RGB/XYZ matrix pair and the solver's
// row-exchange record (math/): two calibration objects' computations must never
// interleave. Everything runs on the caller's thread.

#include "plugins/calibration/display/DisplayDescriptor.h"
#include "plugins/calibration/display/GammaTable.h"
#include "plugins/calibration/math/CSpline.h"
#include "plugins/calibration/math/ColourTypes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace curvant {

inline constexpr int kGA_Red = 0;
inline constexpr int kGA_Grn = 1;
inline constexpr int kGA_Blu = 2;
inline constexpr int kGA_Gra = 3;

inline constexpr int kGTCalNone = 0;
inline constexpr int kGTCalG = 1;
inline constexpr int kGTCalGB = 2;
inline constexpr int kGTCalRGB = 3;

inline constexpr int16_t kGA_MonitorUNK = -1;
inline constexpr int16_t kGA_MonitorLCD = 0;
inline constexpr int16_t kGA_MonitorCRT = 1;
inline constexpr int16_t kGA_MonitorProjector = 2;
inline constexpr int16_t kGA_MonitorLaptop = 3;

inline constexpr int kGA_LumVisual = 0;
inline constexpr int kGA_LumMeasured = 1;

inline constexpr int16_t kTGT_WhitePointNative = -1;
inline constexpr int16_t kTGT_WhitePointXYZ = 0;

// Ramps hold 64 entries, the black first.
inline constexpr int kRampEntries = 64;

// One state's measured ramps: red, green, blue and grey, entry 0 the black, the
// count including it, and the time (seconds since 1970) each ramp was stored.
struct RawRampSet {
    int64_t mTime[4] = {};
    int32_t mCount[4] = {};
    xyzColor mRedRaw[kRampEntries];
    xyzColor mGrnRaw[kRampEntries];
    xyzColor mBluRaw[kRampEntries];
    xyzColor mGraRaw[kRampEntries];

    xyzColor* ramp(int channel);
    const xyzColor* ramp(int channel) const;
};

class Gamma {
public:
    // Text limits of the fixed fields (characters, terminator excluded).
    static constexpr size_t kSensorSNChars = 31;
    static constexpr size_t kNameChars = 255;
    static constexpr size_t kPathChars = 1023;

    Gamma();
    virtual ~Gamma();
    Gamma(const Gamma&) = delete;
    // Copy of another object; curves are copied deeply.
    Gamma& operator=(const Gamma* source);

    // ---- Virtual operations
    virtual int64_t SetLinear();
    virtual bool CanCreateCalibration();
    virtual int16_t SetSamples(int num, xyzColor* gra);
    virtual int16_t SetSamplesRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu);
    virtual int16_t SetSamplesRGBG(int num, xyzColor* red, xyzColor* grn, xyzColor* blu, xyzColor* gra);
    virtual void GetUncorrectedRampWhi(int* count, int* time, xyzColor* ramp);
    virtual void GetUncorrectedRampRed(int* count, int* time, xyzColor* ramp);
    virtual void GetUncorrectedRampGrn(int* count, int* time, xyzColor* ramp);
    virtual void GetUncorrectedRampBlu(int* count, int* time, xyzColor* ramp);
    virtual int64_t ApplyCorrection(int reportErrors, int includeLuminance);
    virtual int64_t ApplyCorrectionWP(int reportErrors, int includeLuminance);
    virtual int16_t CalcCorrected();
    virtual int64_t CalcCorrection(GammaTable* table, int reportErrors);
    virtual int16_t SetCorrected(int num, xyzColor* gra);
    virtual int16_t SetCorrectedRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu);
    virtual void GetCorrectedRampWhi(int* count, int* time, xyzColor* ramp);
    virtual int32_t GetCalType();
    virtual void SetCalType(int type);
    virtual int16_t CalcSamples(MAT3* matrix) = 0;
    virtual int16_t CalcSamplesRGB(MAT3* matrix) = 0;
    virtual int GammaCalibrated(double* gamma, double* fit);
    virtual int GammaUncalibrated(double* gamma, double* fit);
    virtual int CalcUncalibratedFromGray();
    virtual int64_t GetCorrection(GammaTable* table, int reportErrors, int includeLuminance);
    virtual int64_t GetCorrectionWP(GammaTable* table, int reportErrors, int includeLuminance);

    // ---- Construction and curve sets
    int16_t Initialize();
    int16_t CreateDefault();
    int16_t AllocateTarget(int n);
    int16_t AllocateCalibration(int n);
    int16_t AllocateCorrected(int n);
    int16_t AllocateUncorrected(int n);
    int16_t AllocateGlobal(int n);
    int16_t ResizeTarget(int n);
    int16_t ResizeCalibration(int n);
    int16_t ResizeCorrected(int n);
    int16_t ResizeUncorrected(int n);
    int16_t ResizeGlobal(int n);
    int16_t DeleteTarget();
    int16_t DeleteCalibration();
    int16_t DeleteGlobal();
    int16_t DeleteCorrected();
    int16_t DeleteUncorrected();
    int16_t AllocateUndo();
    int16_t AllocateReset();
    int16_t DeleteUndo();
    int16_t DeleteReset();

    // ---- Measurements
    void SetPhosphors(xyzColor red, xyzColor grn, xyzColor blu);
    void SetCorrectedPhosphors(xyzColor red, xyzColor grn, xyzColor blu);
    void SetCorrectedBlack(xyzColor c);
    void SetCorrectedWhite(xyzColor c);
    xyzColor GetCorrectedWhite() const { return mCorrectedWhite; }
    xyzColor GetCorrectedBlack() const { return mCorrectedBlack; }
    xyzColor GetCorrectedGray() const { return mCorrectedGray; }
    void SetCorrectedGray(xyzColor c) { mCorrectedGray = c; }
    xyzColor GetUncorrectedBlack() const { return mUncorrectedBlack; }
    void SetUncorrectedBlack(xyzColor c) { mUncorrectedBlack = c; }
    xyzColor GetUncorrectedWhite() const { return mUncorrectedWhite; }
    void SetUncorrectedWhite(xyzColor c) { mUncorrectedWhite = c; }
    xyzColor GetUncWhiteTrue() const { return mUncWhiteTrue; }
    void SetUncWhiteTrue(xyzColor c) { mUncWhiteTrue = c; }
    xyzColor GetUncorrectedGray() const { return mUncorrectedGray; }
    void SetUncorrectedGray(xyzColor c) { mUncorrectedGray = c; }
    xyzColor GetUncWhiLum() const { return mUncWhiLum; }
    void SetUncWhiLum(xyzColor c) { mUncWhiLum = c; }
    xyzColor GetCorrectedRed() const { return mCorrectedRed; }
    xyzColor GetCorrectedGreen() const { return mCorrectedGreen; }
    xyzColor GetCorrectedBlue() const { return mCorrectedBlue; }
    xyzColor GetUncorrectedRed() const { return mUncorrectedRed; }
    xyzColor GetUncorrectedGreen() const { return mUncorrectedGreen; }
    xyzColor GetUncorrectedBlue() const { return mUncorrectedBlue; }
    xyzColor GetAmbientLight() const { return mAmbientLightXYZ; }
    void SetAmbientLight(xyzColor c) { mAmbientLightXYZ = c; }
    void GetUnc180(xyzColor* white, xyzColor* red, xyzColor* green, xyzColor* blue) const;
    void SetUnc180(xyzColor white, xyzColor red, xyzColor green, xyzColor blue);
    void GetWhitePointScale(int32_t* red, int32_t* grn, int32_t* blu) const;
    void SetWhitePointScale(int32_t red, int32_t grn, int32_t blu);
    int16_t GetMonitorType() const { return mMonitorType; }
    void SetMonitorType(int16_t type) { mMonitorType = type; }
    uint32_t GetRecalibrationPeriod() const { return mRecalibrationPeriod; }
    void SetRecalibrationPeriod(uint32_t days) { mRecalibrationPeriod = days; }
    DisplayDescriptor& GetDisplayDescriptor() { return mDisplay; }
    CSpline* GetRedCorrectedCurve() const { return mRedCorrectedCurve.get(); }
    CSpline* GetGreenCorrectedCurve() const { return mGreenCorrectedCurve.get(); }
    CSpline* GetBlueCorrectedCurve() const { return mBlueCorrectedCurve.get(); }
    double GetCorrectedBlackLuminance() const { return mCorrectedBlack.Y; }
    double GetCorrectedWhiteLuminance() const { return mCorrectedWhite.Y; }
    double GetUncorrectedBlackLuminance() const { return mUncorrectedBlack.Y; }
    double GetUncorrectedWhiteLuminance() const { return mUncorrectedWhite.Y; }
    double GetUncWhiteLumTrue() const { return mUncWhiteTrue.Y; }

    void GammaOn() { mGammaOn = 1; }
    void GammaOff() { mGammaOn = 0; }
    int16_t IsGammaOn() const { return mGammaOn; }
    void SetCalibrationDateTime();
    void SetVT02(const char* text);
    const std::string& GetVT02() const { return mVT02Text; }
    void ClearVT02() { mVT02Text.clear(); }
    // The display profile this state belongs to, as a file path.
    void SetProfileURL(const std::string& path) { mProfileURL = path; }
    // Copies the path into a 1024-byte buffer; false when there is none.
    bool GetProfilePath(char* path) const;
    const std::string& GetProfileSensorSN() const { return mProfileSensorSN; }
    void SetProfileSensorSN(const std::string& sn);
    const std::string& GetProfileMonitorName() const { return mProfileMonitorName; }
    void SetProfileMonitorName(const std::string& name);

    // ---- Targets
    CSpline* GetRedTarget() const { return mRedTarget.get(); }
    CSpline* GetGreenTarget() const { return mGreenTarget.get(); }
    CSpline* GetBlueTarget() const { return mBlueTarget.get(); }
    void SetRedTarget(CSpline* curve);
    void SetGreenTarget(CSpline* curve);
    void SetBlueTarget(CSpline* curve);
    void UpdateRedTarget(const CSpline* curve);
    void UpdateGreenTarget(const CSpline* curve);
    void UpdateBlueTarget(const CSpline* curve);
    double GetTargetGamma() const { return mTargetGamma; }
    void SetTargetGamma(double gamma) { mTargetGamma = gamma; }
    void SetTargetGammaExt(double gamma);
    double EvaluateTargetCurve(double input) const;
    bool GetTarget(int64_t chan, int64_t numPoints, double* points) const;
    void SetTarget(int64_t chan, int64_t numPoints, const double* points);
    void SetTargetWhitePoint(int16_t color);
    void SetTargetWhitePoint(const xyzColor& color);
    void SetTargetWhitePoint();
    xyzColor GetTargetWhitePoint() const;
    int16_t GetTargetKelvin() const { return mTargetKelvin; }
    void SetTargetFileWhiteLuminance(double v) { mTargetFileWhiteLuminance = v; }
    void SetTargetFileBlackLuminance(double v) { mTargetFileBlackLuminance = v; }
    void SetUserWhiteLuminance(double v) { mUserWhiteLuminance = v; }
    void SetUserBlackLuminance(double v) { mUserBlackLuminance = v; }
    double GetTargetFileWhiteLuminance() const { return mTargetFileWhiteLuminance; }
    double GetTargetFileBlackLuminance() const { return mTargetFileBlackLuminance; }
    double GetUserWhiteLuminance() const { return mUserWhiteLuminance; }
    double GetUserBlackLuminance() const { return mUserBlackLuminance; }
    double GetTargetWhiteLuminance() const;
    double GetTargetBlackLuminance() const;
    int GetTargetGray(xyzColor* color);
    CSpline* GetGlobalCurve() const { return mGlobalCurve.get(); }

    // ---- Correction and gamma table
    int16_t CalcArbitrary(GammaTable* table, int reportErrors, int includeLuminance);
    int16_t CalcArbitraryRGB(GammaTable* table, int reportErrors, int includeLuminance);
    int16_t CalcArbitraryGray(GammaTable* table);
    void SetGammaData(int channel, const CSpline* target, const CSpline* response, const CSpline* inverse,
                      float scale, GammaTable* table, int fullScale);
    void SetCorrectedData(CSpline* curve, const xyzColor* ramp, int n, int channel);
    bool GetCorrection(int64_t chan, int64_t numPoints, double* points);
    bool SetCorrection(int64_t chan, int64_t numPoints, const double* points);
    bool GetCalibrated(int64_t chan, int64_t numPoints, double* points) const;
    bool GetUncalibrated(int64_t chan, int64_t numPoints, double* points) const;
    bool IsSixteenBit() const { return mGrayBalanced == 5 || mGrayBalanced == 6; }
    CSpline* GetCorrectionCurve(int chan) const;

    // ---- White-point scale
    int64_t CalcWhitepointScale(rgbColor* scale, int reportErrors, int includeLuminance);
    int64_t CalcWhitepointScaleWP(rgbColor* scale, int includeLuminance);
    int64_t CalcWhitepointScaleWPWL(rgbColor* scale);
    void AdjustRGB(rgbColor* rgb, double level);
    void GetUncalW(double lum, xyzColor* white) const;
    void GetUncalRGBW(double lum, xyzColor* red, xyzColor* green, xyzColor* blue, xyzColor* white) const;
    int16_t InitRGB2XYZ(const xyzColor* red, const xyzColor* green, const xyzColor* blue, const xyzColor* white);
    int16_t SetupGamma();

    // ---- Undo, reset, names
    void SaveUndo();
    void Undo();
    int16_t CanUndo() const { return mUndoRedTarget ? 1 : 0; }
    void SaveReset();
    void Reset();
    void TargetHasChanged() { DeleteCorrected(); }
    bool HasBeenValidated() const;
    bool HasBeenCalibrated() const;
    bool HasBeenCalibratedToTargetTemp() const { return mCorrectedWhite.Y != kNotMeasured; }
    void SetTargetName(const char* name);
    void SetTargetPath(const char* path);
    void GetTargetPath(char* path) const;
    void GetTargetName(char* name) const;
    void SetCurveName(const char* name);
    void SetCurvePath(const char* path);
    void GetCurvePath(char* path) const;
    void GetCurveName(char* name) const;
    std::string GetTargetName() const;
    std::string GetCurveName() const;
    const std::string& GetTargetPath() const { return mTargetPath; }
    const std::string& GetCurvePath() const { return mCurvePath; }
    void DumpCurves(FILE* stream) const;

    // ---- Raw data exchange with the profile's private block
    // names: four 12-character fields (48 bytes, no terminators).
    void GetRawUncorrected(char* names, int* counts, CMFixedXYZColor* red, CMFixedXYZColor* green,
                           CMFixedXYZColor* blue, CMFixedXYZColor* grey) const;
    void GetRawCorrected(char* names, int* counts, CMFixedXYZColor* red, CMFixedXYZColor* green,
                         CMFixedXYZColor* blue, CMFixedXYZColor* grey) const;
    // Counts outside 0..64 refuse the whole import (kCurvantParamErr, nothing changed).
    int16_t SetRawUncorrected(const char* names, const int* counts, const CMFixedXYZColor* red,
                              const CMFixedXYZColor* green, const CMFixedXYZColor* blue,
                              const CMFixedXYZColor* grey);
    int16_t SetRawCorrected(const char* names, const int* counts, const CMFixedXYZColor* red,
                            const CMFixedXYZColor* green, const CMFixedXYZColor* blue,
                            const CMFixedXYZColor* grey);
    void GetTargetCurves(unsigned char* red, unsigned char* green, unsigned char* blue) const;
    void SetTargetCurves(const unsigned char* red, const unsigned char* green, const unsigned char* blue);
    uint32_t GetRawTimeStamp(int i) const;
    void GetRawValCounts(int* red, int* grn, int* blu, int* gra) const;
    uint32_t GetCalibrationDateTime() const;
    int64_t GetCalibrationDateTimeUnix() const { return mCalibrationDateTime; }
    void SetCalibrationDateTimeUnix(int64_t t) { mCalibrationDateTime = t; }

    // ---- Restore from the display's profile
    int32_t LoadFromProfile(const std::string& displayUuid);

    const RawRampSet& UncorrectedRamps() const { return mUncorrectedRamps; }
    const RawRampSet& CorrectedRamps() const { return mCorrectedRamps; }

    // Registered properties (read and written directly by the registered class).
    int32_t mDI_Index = -1;
    int32_t mCalibrateThisDisplay = 1;
    int32_t mHasRGBSliders = 0;
    int32_t mHasKelvinSlider = 0;
    int32_t mHasKelvinPresets = 0;
    int32_t mHasBacklight = 0;
    int32_t mHasBrightness = 0;
    int32_t mHasContrast = 0;
    int32_t mGrayBalanced = 1;
    int32_t mAmbientLight = 0;
    int32_t mLuminanceMode = 0;
    int32_t mDisplayType = 0;
    int32_t mDisplayTechnology = 0;
    int32_t mBacklightTechnology = 0;
    int32_t mCertifyThisDisplay = 0;
    int32_t mIterativeGrayBalance = 0;
    int32_t mWhiteLuminanceThrottle = 0;
    int32_t mIsAppleDisplay = 0;
    int32_t mIsGBRGammaOrderDisplay = 0;

protected:
    // Variants' access to the uncorrected and corrected curve sets.
    std::unique_ptr<CSpline>& uncurve(int channel);
    std::unique_ptr<CSpline>& invcurve(int channel);
    std::unique_ptr<CSpline>& correctedCurve(int channel);
    CSpline* targetCurve(int channel) const;

    void storeRamp(RawRampSet& set, int channel, int num, const xyzColor* samples, const xyzColor& black,
                   int64_t time);
    // Response and inverse curves of one channel from n normalised values: point i is
    // (i/(n-1), value) and its mirror; the end points are forced to 0 and 1 and the
    // others clamped to 0..1.
    void FillResponseCurves(int channel, const double* values, int n);
    // The red, green and blue response curves from the luminance of their own
    // uncorrected ramps (grey keeps what the resize leaves).
    int16_t CalcChannelCurvesFromRamps();
    // The corrected curves of red, green and blue from the luminance of their own
    // corrected ramps, n entries each.
    int16_t CalcCorrectedFromChannelRamps(int n);

    std::string mProfileSensorSN = "0";
    std::string mProfileMonitorName = "?";
    std::string mVT02Text;
    int32_t mCalType = kGTCalNone;
    DisplayDescriptor mDisplay;
    int64_t mCalibrationDateTime = 0;
    xyzColor mCorrectedRed = unmeasuredColor(), mCorrectedGreen = unmeasuredColor(),
             mCorrectedBlue = unmeasuredColor();
    xyzColor mCorrectedBlack = unmeasuredColor(), mCorrectedWhite = unmeasuredColor(),
             mCorrectedGray = unmeasuredColor();
    xyzColor mUncorrectedRed = unmeasuredColor(), mUncorrectedGreen = unmeasuredColor(),
             mUncorrectedBlue = unmeasuredColor();
    xyzColor mUncorrectedBlack = unmeasuredColor(), mUncorrectedWhite = unmeasuredColor();
    xyzColor mUncWhiteTrue = unmeasuredColor();
    xyzColor mUncorrectedGray = unmeasuredColor();
    xyzColor mUncWhiLum = unmeasuredColor();
    xyzColor mUnc180[4] = {unmeasuredColor(), unmeasuredColor(), unmeasuredColor(), unmeasuredColor()};
    int32_t mWhitePointScaleRed = -1, mWhitePointScaleGrn = -1, mWhitePointScaleBlu = -1;
    xyzColor mAmbientLightXYZ = unmeasuredColor();
    RawRampSet mUncorrectedRamps;
    RawRampSet mCorrectedRamps;
    std::unique_ptr<CSpline> mRedTarget, mGreenTarget, mBlueTarget;
    std::unique_ptr<CSpline> mRedCorrection, mGreenCorrection, mBlueCorrection;
    std::unique_ptr<CSpline> mRedCorrectedCurve, mGreenCorrectedCurve, mBlueCorrectedCurve;
    std::unique_ptr<CSpline> uncRed, uncGrn, uncBlu, uncGra;
    std::unique_ptr<CSpline> invUncRed, invUncGrn, invUncBlu, invUncGra;
    int16_t mGammaOn = 0;
    int16_t mMonitorType = kGA_MonitorUNK;
    uint32_t mRecalibrationPeriod = 14;
    std::unique_ptr<CSpline> mUndoRedTarget, mUndoGreenTarget, mUndoBlueTarget, mUndoGlobal;
    xyzColor mUndoWhitePoint;
    int16_t mUndoKelvin = 0;
    std::string mUndoTargetPath;
    std::unique_ptr<CSpline> mResetRedTarget, mResetGreenTarget, mResetBlueTarget;
    double mTargetGamma = 0.0;
    std::string mTargetPath;
    std::string mCurvePath;
    xyzColor mTargetWhitePoint;
    int16_t mTargetKelvin = 0;
    std::unique_ptr<CSpline> mGlobalCurve;
    double mTargetFileWhiteLuminance = -1.0, mTargetFileBlackLuminance = -1.0;
    double mUserWhiteLuminance = -1.0, mUserBlackLuminance = -1.0;
    std::string mProfileURL;

private:
    using CurvePtr = std::unique_ptr<CSpline>;
    int16_t allocateSet(CurvePtr* const* curves, int count, int n);
    int16_t resizeSet(CurvePtr* const* curves, int count, int n);
    void emptySet(CurvePtr* const* curves, int count);
    void exportRaw(const RawRampSet& set, bool corrected, char* names, int* counts, CMFixedXYZColor* red,
                   CMFixedXYZColor* green, CMFixedXYZColor* blue, CMFixedXYZColor* grey) const;
    int16_t importRaw(RawRampSet& set, bool corrected, const char* names, const int* counts,
                      const CMFixedXYZColor* red, const CMFixedXYZColor* green, const CMFixedXYZColor* blue,
                      const CMFixedXYZColor* grey);
    int gammaFit(const RawRampSet& set, double* gamma, double* fit) const;
    void replaceTarget(CurvePtr& slot, CSpline* curve);
    void updateTarget(CurvePtr& slot, const CSpline* curve);
    // The white-point scale when luminance counts: the scale kept with the display
    // when there is one, else the one the white luminance target gives.
    int64_t luminanceWhitepointScale(rgbColor* scale);
};

// The default curve name from the host's text: a "#1" in it is replaced by the gamma
// ("%3.1f" of its single-precision value) and everything after it dropped; without
// one the gamma is appended. The text is never used as a format.
std::string CurveNameFromHostText(const std::string& text, double gamma);

// Copies text into a field of at most maxChars characters.
std::string CutText(const char* text, size_t maxChars);

// The corrected-curve fit shared by the grey and per-channel corrections: n points
// (x, y in 1-based arrays, n at most 64) get a quartic least-squares fit forced
// through (0, 0) and (1, 1); its values are interpolated by Neville's polynomial at
// the 256 levels j/255 and renormalised to 0..1 (clamped). The curve needs 256 points.
void FitCorrectedCurve(CSpline* curve, const double* x, const double* y, int n);

} // namespace curvant
