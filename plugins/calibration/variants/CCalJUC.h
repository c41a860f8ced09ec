#pragma once
// CCalJUC: the closed-loop variant. The caller runs the loop one step per call: it
// measures grey levels through the current RAMDAC curves (per channel: input level
// to drive value), hands the measurements in, and loads the corrected curves the
// step returns. The object keeps the display model, the targets' parameters, the
// curves, a saved best set of curves, the last residuals and the step control.
//
// At most 64 levels per step. BuildForwardModel uses the solver's process-wide
// row-exchange record: two models must not be built at the same time.

#include "plugins/calibration/model/Gamma.h"

#include <array>

namespace curvant {

class CCalJUC : public Gamma {
public:
    static constexpr int kMaxLevels = 64;

    CCalJUC();
    ~CCalJUC() override;

    int16_t CalcSamples(MAT3* matrix) override;
    int16_t CalcSamplesRGB(MAT3* matrix) override;

    // ---- Model and targets
    void BuildForwardModel(const double* gX, const double* gY, const double* gZ, const double* gV, int N,
                           double rX, double rY, double rZ, double grnX, double grnY, double grnZ, double bX,
                           double bY, double bZ, double wX, double wY, double wZ, double kX, double kY,
                           double kZ);
    // Writes N targets; keeps at most 64 levels for RecomputeTargetsForWP. Answers the
    // number kept.
    int ComputeTargetXYZ(const double* inputV, int N, double gamma, double wX, double wY, double wZ, double kX,
                         double kY, double kZ, double* outX, double* outY, double* outZ);
    // Nothing before the first ComputeTargetXYZ.
    void RecomputeTargetsForWP(double wX, double wY, double wZ, double* outX, double* outY, double* outZ);
    void SetBiasTargets(double targetGamma, double wpTargetX, double wpTargetY, double wpTargetZ);
    void GetResiduals(double* outDE, int N) const;
    void GetLabResiduals(double* outDA, double* outDB, double* outDL, int N) const;

    // ---- Steps
    // Mean CIEDE2000 of the measurements handed in; -1.0 (nothing changed) when N is
    // outside 2..64 or no model has been built.
    double ComputeCorrectionStep(const double* measX, const double* measY, const double* measZ,
                                 const double* targetX, const double* targetY, const double* targetZ,
                                 const double* inputV, int N, double smoothness, double gain);
    double ComputeWPCorrection(double mX, double mY, double mZ, double tX, double tY, double tZ);
    double CorrectWPInLoop(double measX, double measY, double measZ, double tgtX, double tgtY, double tgtZ,
                           double threshold);
    void ApplyNeutralGainAtV(double inputV, double gain);
    void SaveBestState();
    void RestoreBestState();
    double GetBestAvgDE() const { return mBestAvgDE; }
    void GetRAMDAC(int channel, double* outV, double* outOut, int N) const;
    void SetRAMDAC(int channel, const double* values, int N);

    // ---- Internal operations, open for tests
    void fwddev(const double in[3], double out[3]) const;
    static double ComputeDE00(xyzColor a, xyzColor b);
    static double ComputeChromaDE00(xyzColor measured, xyzColor target);
    static void InitIdentitySpline(CSpline* curve);
    static double NearBlackWeight(double v, double ignored = 0.0);
    double Damping() const { return mDamping; }
    double WPExponent() const { return mWPExponent; }
    double ChannelCeiling(int c) const { return mChannelCeiling[c]; }
    bool CeilingsInForce() const { return mCeilingsInForce; }
    const CSpline* RAMDAC(int c) const { return &mRAMDAC[c]; }

private:
    void ComputeJacobian(const double d[3], double J[3][3]) const;
    static bool InvertJacobian(const double A[3][3], double inverse[3][3]);
    void FitRAMDACSmooth(const double* v, const double step[][3], const double* weight, int N, double smoothness);
    void ApplyAndersonAcceleration(const double* v, int N);
    void ScaleRAMDACChannel(int channel, double factor);
    // End points, the rise to the previous value, then a linear curve over v[0]..v[N-1].
    void RebuildChannel(int channel, const double* v, double* values, int N);
    void wpRatios(const xyzColor& m, const xyzColor& t, double ratio[3]) const;

    double mModelMatrix[3][3] = {};
    std::array<CSpline, 3> mForwardCurve;
    std::array<CSpline, 3> mRAMDAC;
    std::array<CSpline, 3> mBestRAMDAC;
    double mResidualDE[kMaxLevels] = {};
    double mResidualDA[kMaxLevels] = {};
    double mResidualDB[kMaxLevels] = {};
    double mResidualDL[kMaxLevels] = {};
    double mBestAvgDE = 999.0;
    double mChannelCeiling[3] = {1.0, 1.0, 1.0};
    bool mCeilingsInForce = false;
    double mDamping = 1.0;
    double mPrevAvgDE = 999.0;
    double mBiasGamma = 2.2;
    xyzColor mBiasWhite;
    bool mBiasTargetsSet = false;
    double mToneLevels[kMaxLevels] = {};
    xyzColor mToneBlack;
    double mToneGamma = 0.0;
    int32_t mToneCount = 0;
    double mHistRAMDAC[3][3][kMaxLevels] = {};
    double mHistStep[3][3][kMaxLevels] = {};
    int32_t mHistCount = 0;
    int32_t mHistPos = 0;
    double mWPExponent = 0.5;
    double mLastWPGain[3] = {1.0, 1.0, 1.0};
    bool mWPLoopStarted = false;
};

} // namespace curvant
