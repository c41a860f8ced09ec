/*
 * Corrects a display's three drive curves in a closed loop: each step compares measured greys with
 * their targets in Lab, uses a matrix-and-curve display model to find how drive changes move the
 * colour, and refits the curves. BuildForwardModel must come first, since it creates the model and
 * resets the curves to identity. ComputeCorrectionStep carries damping and a short history from
 * call to call. The white point routines edit the same curves directly, and one of them leaves
 * channel ceilings that later refits respect. Saving and restoring the best curves is left to the
 * caller.
 */
#include "plugins/calibration/variants/CCalJUC.h"

#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/math/Numerics.h"

#include <cmath>

namespace curvant {

namespace {

double clamp01(double v)
{
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

LabColor labOf(const double xyz[3])
{
    return XYZ2Lab(xyzColor{xyz[0], xyz[1], xyz[2]});
}

} // namespace

CCalJUC::CCalJUC()
{
    mCalType = kGTCalNone;
}

CCalJUC::~CCalJUC() = default;

int16_t CCalJUC::CalcSamples(MAT3*)
{
    return 0;
}

int16_t CCalJUC::CalcSamplesRGB(MAT3*)
{
    return 0;
}

void CCalJUC::InitIdentitySpline(CSpline* curve)
{
    curve->InitSpline(kSplineLinear, 2, 0.0, 1.0);
    curve->SetXY(0, 0.0, 0.0);
    curve->SetXY(1, 1.0, 1.0);
}

// ---------------------------------------------------------------- model and targets

void CCalJUC::BuildForwardModel(const double* /*gX*/, const double* gY, const double* /*gZ*/, const double* gV,
                                int N, double rX, double rY, double rZ, double grnX, double grnY, double grnZ,
                                double bX, double bY, double bZ, double wX, double wY, double wZ, double, double,
                                double)
{
    const double P[3][3] = {{rX, grnX, bX}, {rY, grnY, bY}, {rZ, grnZ, bZ}};
    // s enters as the white's XYZ and leaves as one scale per primary, so that the scaled columns
    // add up to the white when all channels are at full linear light.
    double s[3] = {wX, wY, wZ};
    if (double** A = MatrixAlloc(3)) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                A[r][c] = P[r][c];
        SolveLinearSystem(A, s, 3, false);
        MatrixFree(A, 3);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mModelMatrix[r][c] = s[c] * P[r][c];

    // The three channels share one tone curve, the grey luminance relative to the white: Y 20
    // against a white of Y 100 is stored as 0.2 at its drive level. With N of 0 the curves stay
    // empty, which ComputeCorrectionStep takes as no model.
    for (auto& curve : mForwardCurve) {
        curve.InitSpline(kSplineLinear, N > 0 ? N : 0, 0.0, 1.0);
        for (int i = 0; i < N; ++i) {
            Point2D p{gV[i], wY > 1e-9 ? gY[i] / wY : 0.0};
            curve.SetPoint(i, p);
        }
    }
    for (int c = 0; c < 3; ++c) {
        InitIdentitySpline(&mRAMDAC[c]);
        InitIdentitySpline(&mBestRAMDAC[c]);
    }
    mBestAvgDE = 999.0;
}

// Each input passes through the current RAMDAC curve, then the tone curve to linear light, and the
// matrix mixes the three, so the prediction changes whenever the curves are refitted.
void CCalJUC::fwddev(const double in[3], double out[3]) const
{
    double lin[3];
    for (int c = 0; c < 3; ++c) {
        const double d = mRAMDAC[c].GetYValX(in[c]);
        lin[c] = mForwardCurve[c].GetYValX(d);
    }
    for (int r = 0; r < 3; ++r)
        out[r] = mModelMatrix[r][0] * lin[0] + mModelMatrix[r][1] * lin[1] + mModelMatrix[r][2] * lin[2];
}

int CCalJUC::ComputeTargetXYZ(const double* inputV, int N, double gamma, double wX, double wY, double wZ,
                              double kX, double kY, double kZ, double* outX, double* outY, double* outZ)
{
    const xyzColor W{wX, wY, wZ}, K{kX, kY, kZ};
    for (int i = 0; i < N; ++i) {
        const double v = inputV[i];
        xyzColor t;
        if (v <= 0.0) {
            t = K;
        } else if (v >= 1.0) {
            t = W;
        } else {
            t.Y = (W.Y - K.Y) * std::pow(v, gamma) + K.Y;
            // X and Z are scaled from the white by the luminance quotient, which keeps its
            // chromaticity. With W.Y 100, K.Y 0 and gamma 2, level 0.5 gives Y 25 and a quarter of
            // the white's X and Z.
            const double q = W.Y > 1e-9 ? t.Y / W.Y : 0.0;
            t.X = W.X * q;
            t.Z = W.Z * q;
            if (v < 0.15) {
                // The fourth power keeps the black's share small except close to 0: it is 0.0625
                // at v 0.075 and reaches 0 at 0.15, so the two ranges join without a jump.
                const double w = std::pow(1.0 - v / 0.15, 4);
                t.X = (1.0 - w) * t.X + w * K.X;
                t.Y = (1.0 - w) * t.Y + w * K.Y;
                t.Z = (1.0 - w) * t.Z + w * K.Z;
            }
        }
        outX[i] = t.X;
        outY[i] = t.Y;
        outZ[i] = t.Z;
    }
    // The levels may be the kept ones themselves (RecomputeTargetsForWP): copy last.
    const int kept = N < 0 ? 0 : N < kMaxLevels ? N : kMaxLevels;
    if (inputV != mToneLevels)
        for (int i = 0; i < kept; ++i)
            mToneLevels[i] = inputV[i];
    mToneGamma = gamma;
    mToneCount = kept;
    mToneBlack = K;
    return kept;
}

// Replays the kept levels, gamma and black against a new white. The output arrays need room for
// the number of levels that ComputeTargetXYZ last reported as kept.
void CCalJUC::RecomputeTargetsForWP(double wX, double wY, double wZ, double* outX, double* outY, double* outZ)
{
    ComputeTargetXYZ(mToneLevels, mToneCount, mToneGamma, wX, wY, wZ, mToneBlack.X, mToneBlack.Y, mToneBlack.Z,
                     outX, outY, outZ);
}

void CCalJUC::SetBiasTargets(double targetGamma, double wpTargetX, double wpTargetY, double wpTargetZ)
{
    mBiasGamma = targetGamma;
    mBiasWhite = xyzColor{wpTargetX, wpTargetY, wpTargetZ};
    mBiasTargetsSet = true;
}

void CCalJUC::GetResiduals(double* outDE, int N) const
{
    for (int i = 0; i < N && i < kMaxLevels; ++i)
        outDE[i] = mResidualDE[i];
}

// The differences are measured minus target, so a positive DL means the grey read too light. They
// describe the measurements handed to the last step, before its correction.
void CCalJUC::GetLabResiduals(double* outDA, double* outDB, double* outDL, int N) const
{
    for (int i = 0; i < N && i < kMaxLevels; ++i) {
        outDA[i] = mResidualDA[i];
        outDB[i] = mResidualDB[i];
        outDL[i] = mResidualDL[i];
    }
}

double CCalJUC::ComputeDE00(xyzColor a, xyzColor b)
{
    return CalculateDeltaE2000_Lab(XYZ2Lab(a), XYZ2Lab(b));
}

// Scales the target to the measured luminance first, so a pure brightness error counts as zero:
// with target Y 100 and measured Y 80, the target's X and Z are multiplied by 0.8.
double CCalJUC::ComputeChromaDE00(xyzColor m, xyzColor t)
{
    const double k = t.Y > 1e-9 ? m.Y / t.Y : 1.0;
    return ComputeDE00(m, xyzColor{t.X * k, m.Y, t.Z * k});
}

double CCalJUC::NearBlackWeight(double v, double)
{
    return v >= 0.2 ? 1.0 : 0.4 + 0.6 * v / 0.2;
}

// ---------------------------------------------------------------- the step

void CCalJUC::ComputeJacobian(const double d[3], double J[3][3]) const
{
    double xyz[3];
    fwddev(d, xyz);
    const LabColor lab0 = labOf(xyz);
    // The probe direction is chosen by d[1] alone for all three channels. The differences are
    // divided by the same signed h, so the slopes keep their sign either way.
    const double h = d[1] < 0.5 ? 0.02 : -0.02;
    for (int c = 0; c < 3; ++c) {
        double dd[3] = {d[0], d[1], d[2]};
        dd[c] += h;
        fwddev(dd, xyz);
        const LabColor lab = labOf(xyz);
        J[0][c] = (lab.L - lab0.L) / h;
        J[1][c] = (lab.a - lab0.a) / h;
        J[2][c] = (lab.b - lab0.b) / h;
    }
}

// Inverts by transposed cofactors over the determinant. When the determinant is near zero it
// returns false and leaves inv unset, so the caller must not read it.
bool CCalJUC::InvertJacobian(const double A[3][3], double inv[3][3])
{
    const double c00 = A[1][1] * A[2][2] - A[1][2] * A[2][1];
    const double c01 = -(A[1][0] * A[2][2] - A[1][2] * A[2][0]);
    const double c02 = A[1][0] * A[2][1] - A[1][1] * A[2][0];
    const double det = A[0][0] * c00 + A[0][1] * c01 + A[0][2] * c02;
    if (std::fabs(det) < 1e-20)
        return false;
    const double c10 = -(A[0][1] * A[2][2] - A[0][2] * A[2][1]);
    const double c11 = A[0][0] * A[2][2] - A[0][2] * A[2][0];
    const double c12 = -(A[0][0] * A[2][1] - A[0][1] * A[2][0]);
    const double c20 = A[0][1] * A[1][2] - A[0][2] * A[1][1];
    const double c21 = -(A[0][0] * A[1][2] - A[0][2] * A[1][0]);
    const double c22 = A[0][0] * A[1][1] - A[0][1] * A[1][0];
    const double cof[3][3] = {{c00, c01, c02}, {c10, c11, c12}, {c20, c21, c22}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inv[r][c] = cof[c][r] / det;
    return true;
}

// The smoothing, the acceleration and the move limit all finish here. The first value is pinned to
// 0 and the last to 1, or to the channel's ceiling once ceilings are in force. Each value is then
// lifted to at least its predecessor, so 0.30, 0.28, 0.35 becomes 0.30, 0.30, 0.35 and the curve
// cannot fall. The values array is changed in place, and N must be at least 2.
void CCalJUC::RebuildChannel(int channel, const double* v, double* values, int N)
{
    values[0] = 0.0;
    values[N - 1] = mCeilingsInForce ? mChannelCeiling[channel] : 1.0;
    for (int i = 1; i < N; ++i)
        if (values[i] < values[i - 1])
            values[i] = values[i - 1];
    CSpline& curve = mRAMDAC[channel];
    curve.InitSpline(kSplineLinear, N, v[0], v[N - 1]);
    for (int i = 0; i < N; ++i) {
        Point2D p{v[i], values[i]};
        curve.SetPoint(i, p);
    }
}

void CCalJUC::FitRAMDACSmooth(const double* v, const double step[][3], const double* weight, int N,
                              double smoothness)
{
    // sigma is a width in level indexes, not input units: 20 levels with smoothness 0.5 give 1.2.
    // The floor avoids a division by zero and, at smoothness 0, leaves each level with its own
    // step alone.
    double sigma = smoothness * N * 0.12;
    if (sigma < 1e-9)
        sigma = 1e-9;
    const double den = 2.0 * sigma * sigma;
    for (int c = 0; c < 3; ++c) {
        double values[kMaxLevels];
        for (int i = 0; i < N; ++i) {
            double sum = 0.0, divisor = 0.0;
            for (int j = 0; j < N; ++j) {
                const double k = weight[j] * std::exp(-double(i - j) * double(i - j) / den);
                sum += k * step[j][c];
                divisor += k;
            }
            const double s = divisor > 1e-9 ? sum / divisor : sum;
            values[i] = clamp01(mRAMDAC[c].GetYValX(v[i]) + s);
        }
        // Below level 0.1 the result is pulled towards the identity: at v 0.05 it is half the
        // fitted value and half v itself.
        for (int i = 1; i <= N - 2; ++i) {
            if (v[i] < 0.1) {
                const double t = v[i] / 0.1;
                values[i] = t * values[i] + (1.0 - t) * v[i];
            }
        }
        RebuildChannel(c, v, values, N);
    }
}

void CCalJUC::ApplyAndersonAcceleration(const double* v, int N)
{
    const int n = N < kMaxLevels ? N : kMaxLevels;
    // mHistPos already points past the newest entry, so p is the newest and q the one before it.
    const int p = (mHistPos + 2) % 3;
    const int q = (mHistPos + 1) % 3;
    double num = 0.0, den = 0.0;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < n; ++i) {
            const double D = mHistStep[p][c][i] - mHistStep[q][c][i];
            num += mHistStep[p][c][i] * D;
            den += D * D;
        }
    }
    if (den < 1e-20)
        return;
    // theta is the share of the older curve. Steps of 0.04 and then -0.02 at a single level give D
    // -0.06 and theta 0.0012 / 0.0036 = 0.33, which pulls back an overshoot. Steps that shrink
    // without changing sign give a negative value, cut to 0.
    double theta = num / den;
    theta = theta < 0.0 ? 0.0 : theta > 0.5 ? 0.5 : theta;
    if (theta < 0.01)
        return;
    for (int c = 0; c < 3; ++c) {
        double x[kMaxLevels];
        for (int i = 0; i < n; ++i)
            x[i] = clamp01(theta * mHistRAMDAC[q][c][i] + (1.0 - theta) * mHistRAMDAC[p][c][i]);
        RebuildChannel(c, v, x, n);
    }
}

double CCalJUC::ComputeCorrectionStep(const double* measX, const double* measY, const double* measZ,
                                      const double* targetX, const double* targetY, const double* targetZ,
                                      const double* inputV, int N, double smoothness, double gain)
{
    // The working arrays, residuals and history hold 64 levels, and the refit needs a
    // first and a last level.
    if (N < 2 || N > kMaxLevels || mForwardCurve[0].GetNumberOfPoints() == 0)
        return -1.0;

    // The gain falls as damping grows, but stays between a tenth and twice the caller's value:
    // gain 0.5 becomes 0.71 at damping 0.7 and 0.05 at damping 10.
    double g = gain / mDamping;
    if (g > 2.0 * gain)
        g = 2.0 * gain;
    if (g < 0.1 * gain)
        g = 0.1 * gain;

    double step[kMaxLevels][3] = {};
    double weight[kMaxLevels] = {};
    double sum = 0.0;
    for (int i = 0; i < N; ++i) {
        const double v = inputV[i];
        const LabColor m = XYZ2Lab(xyzColor{measX[i], measY[i], measZ[i]});
        const LabColor t = XYZ2Lab(xyzColor{targetX[i], targetY[i], targetZ[i]});
        const double e[3] = {t.L - m.L, t.a - m.a, t.b - m.b};
        const double d[3] = {mRAMDAC[0].GetYValX(v), mRAMDAC[1].GetYValX(v), mRAMDAC[2].GetYValX(v)};
        double J[3][3];
        ComputeJacobian(d, J);
        double A[3][3], b[3];
        // Builds the damped normal equations (JtJ + damping * I) s = Jt e for the drive change
        // that best removes the Lab error. Damping is never below 0.1, which keeps A invertible
        // even where the model is flat and J is all zeros.
        for (int r = 0; r < 3; ++r) {
            b[r] = J[0][r] * e[0] + J[1][r] * e[1] + J[2][r] * e[2];
            for (int c = 0; c < 3; ++c)
                A[r][c] = J[0][r] * J[0][c] + J[1][r] * J[1][c] + J[2][r] * J[2][c];
            A[r][r] += mDamping;
        }
        double inv[3][3];
        if (InvertJacobian(A, inv)) {
            const double dist = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            // Within 2 Lab units of the target the gain shrinks, to 0.625 of g at a distance of 1,
            // so the loop settles gently.
            const double gi = dist < 2.0 ? g * (0.25 + 0.75 * dist / 2.0) : g;
            for (int c = 0; c < 3; ++c) {
                double s = gi * (inv[c][0] * b[0] + inv[c][1] * b[1] + inv[c][2] * b[2]);
                s = s > 0.05 ? 0.05 : s < -0.05 ? -0.05 : s;
                step[i][c] = s;
            }
            weight[i] = NearBlackWeight(v);
        }
        mResidualDE[i] = CalculateDeltaE2000_Lab(m, t);
        mResidualDA[i] = m.a - t.a;
        mResidualDB[i] = m.b - t.b;
        mResidualDL[i] = m.L - t.L;
        sum += mResidualDE[i];
    }
    const double avg = sum / N;

    // The average judges the curves left by earlier calls. The new damping takes effect at the
    // next call, because g and A were formed above. mPrevAvgDE starts at 999, so a usual first
    // call lowers damping from 1.0 to 0.7.
    if (mPrevAvgDE > avg) {
        mDamping = 0.7 * mDamping;
        if (mDamping < 0.1)
            mDamping = 0.1;
    } else {
        mDamping = 2.0 * mDamping;
        if (mDamping > 10.0)
            mDamping = 10.0;
    }
    mPrevAvgDE = avg;

    if (mBiasTargetsSet && N >= 4) {
        const double Y0 = measY[0], Y1 = measY[N - 1];
        double total = 0.0;
        int counted = 0;
        for (int i = 1; i <= N - 2; ++i) {
            const double v = inputV[i];
            if (measY[i] - Y0 > 0.0 && Y1 - Y0 > 0.0 && v > 0.01 && v < 0.85) {
                // For a pure power law this quotient is the gamma itself. Levels near 1 are left
                // out because log(v) approaches 0 there and magnifies small reading errors.
                total += std::log((measY[i] - Y0) / (Y1 - Y0)) / std::log(v);
                ++counted;
            }
        }
        if (counted > 0) {
            const double gm = total / counted;
            if (std::fabs(gm - mBiasGamma) > 0.01) {
                for (int i = 1; i <= N - 2; ++i) {
                    const double v = inputV[i];
                    if (!(v > 0.0 && v < 1.0))
                        continue;
                    const double Yt = Y0 + (Y1 - Y0) * std::pow(v, mBiasGamma);
                    const double Ym = Y0 + (Y1 - Y0) * std::pow(v, gm);
                    // Half the relative luminance gap goes to all three channels alike. Measured
                    // gamma 2.4 against a goal of 2.2 at v 0.5 gives 0.5 * (0.2176 - 0.1895) =
                    // 0.014. This is added after the cap on single steps, so the limit at the end
                    // has to bound it.
                    const double corr = Y1 - Y0 > 0.01 ? 0.5 * (Yt - Ym) / (Y1 - Y0) : 0.0;
                    for (int c = 0; c < 3; ++c)
                        step[i][c] += corr;
                }
            }
        }
    }

    // Must be taken before the refit, because smoothing and acceleration both overwrite mRAMDAC.
    double before[3][kMaxLevels];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < N; ++i)
            before[c][i] = mRAMDAC[c].GetYValX(inputV[i]);

    FitRAMDACSmooth(inputV, step, weight, N, smoothness);

    const int h = mHistPos;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < N; ++i) {
            mHistRAMDAC[h][c][i] = mRAMDAC[c].GetYValX(inputV[i]);
            mHistStep[h][c][i] = step[i][c];
        }
    }
    mHistPos = (h + 1) % 3;
    if (mHistCount < 3)
        ++mHistCount;
    if (mHistCount >= 2)
        ApplyAndersonAcceleration(inputV, N);

    // Bounds the combined move of smoothing and acceleration: a level that went from 0.40 to 0.48
    // is set to 0.45.
    double limited[3][kMaxLevels];
    bool anyLimited = false;
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < N; ++i) {
            const double cur = mRAMDAC[c].GetYValX(inputV[i]);
            double value = cur;
            if (cur - before[c][i] > 0.05) {
                value = before[c][i] + 0.05;
                anyLimited = true;
            } else if (cur - before[c][i] < -0.05) {
                value = before[c][i] - 0.05;
                anyLimited = true;
            }
            limited[c][i] = clamp01(value);
        }
    }
    if (anyLimited)
        for (int c = 0; c < 3; ++c)
            RebuildChannel(c, inputV, limited[c], N);
    return avg;
}

// ---------------------------------------------------------------- white point

void CCalJUC::ScaleRAMDACChannel(int channel, double factor)
{
    CSpline& curve = mRAMDAC[channel];
    for (int i = 0; i < curve.GetNumberOfPoints(); ++i)
        curve.SetXY(i, curve.GetX(i), clamp01(curve.GetY(i) * factor));
}

// With the target scaled to the measured luminance the middle ratio comes out as 1, so only
// channels 0 and 2 are corrected, by the X and Z ratios.
void CCalJUC::wpRatios(const xyzColor& m, const xyzColor& t, double ratio[3]) const
{
    const double k = t.Y > 1e-9 ? m.Y / t.Y : 1.0;
    const double target[3] = {t.X * k, m.Y, t.Z * k};
    const double measured[3] = {m.X, m.Y, m.Z};
    for (int c = 0; c < 3; ++c)
        ratio[c] = measured[c] > 1e-6 ? target[c] / measured[c] : 1.0;
}

// The square root makes this a partial step: a ratio of 1.21 scales the whole curve by 1.1. The
// returned error belongs to the measurement passed in, not to the changed curves.
double CCalJUC::ComputeWPCorrection(double mX, double mY, double mZ, double tX, double tY, double tZ)
{
    const xyzColor m{mX, mY, mZ}, t{tX, tY, tZ};
    double ratio[3];
    wpRatios(m, t, ratio);
    for (int c = 0; c < 3; ++c)
        ScaleRAMDACChannel(c, std::sqrt(ratio[c]));
    return ComputeChromaDE00(m, t);
}

double CCalJUC::CorrectWPInLoop(double measX, double measY, double measZ, double tgtX, double tgtY, double tgtZ,
                                double threshold)
{
    const xyzColor m{measX, measY, measZ}, t{tgtX, tgtY, tgtZ};
    const double err = ComputeChromaDE00(m, t);
    if (err < threshold)
        return err;
    double ratio[3], gain[3];
    wpRatios(m, t, ratio);
    for (int c = 0; c < 3; ++c)
        gain[c] = std::pow(ratio[c], mWPExponent);
    if (mWPLoopStarted) {
        for (int c = 0; c < 3; ++c) {
            const double prev = mLastWPGain[c], cur = gain[c];
            const double q = std::fabs(prev) > 1e-9 ? cur / prev : 1.0;
            // A gain that crosses 1, such as 1.05 followed by 0.97, or that changes by more than a
            // factor of 2, counts as overshoot. The exponent then drops at most once per call,
            // from 0.5 to 0.25 and next to the floor of 0.2, and all three gains are recomputed
            // with it.
            const bool oscillates = (prev > 1.001 && cur < 0.999) || (prev < 0.999 && cur > 1.001) || q > 2.0 ||
                                    q < 0.5;
            if (!oscillates)
                continue;
            if (mWPExponent > 0.2) {
                mWPExponent /= 2.0;
                if (mWPExponent < 0.2)
                    mWPExponent = 0.2;
            }
            for (int k = 0; k < 3; ++k)
                gain[k] = std::pow(ratio[k], mWPExponent);
            break;
        }
    }
    for (int c = 0; c < 3; ++c)
        mLastWPGain[c] = gain[c];
    mWPLoopStarted = true;
    for (int c = 0; c < 3; ++c) {
        CSpline& curve = mRAMDAC[c];
        const int n = curve.GetNumberOfPoints();
        for (int i = 1; i < n; ++i) {
            const double x = curve.GetX(i);
            if (x < 0.9)
                continue;
            // The correction fades in over the top tenth: a point at x 0.95 gets half of it and
            // one at 1.0 all of it.
            const double w = (x - 0.9) / 0.1;
            const double y = curve.GetY(i);
            const double yg = clamp01(y * gain[c]);
            curve.SetXY(i, x, w * yg + (1.0 - w) * y);
        }
        // Without the recorded end value the next refit would pin the last point back to 1 and
        // undo the white correction.
        if (n > 0)
            mChannelCeiling[c] = curve.GetY(n - 1);
    }
    mCeilingsInForce = true;
    return err;
}

void CCalJUC::ApplyNeutralGainAtV(double inputV, double gain)
{
    for (auto& curve : mRAMDAC) {
        const int n = curve.GetNumberOfPoints();
        if (n < 2)
            continue;
        // Adding 0.5 before truncation picks the nearest point, assuming even spacing: with 21
        // points, level 0.53 gives 11.1 and so index 11. Only that point changes.
        const double position = inputV * (n - 1) + 0.5;
        int k = position < 0.0 ? 0 : position > n - 1 ? n - 1 : static_cast<int>(position);
        Point2D p{curve.GetX(k), clamp01(curve.GetY(k) * gain)};
        curve.SetPoint(k, p);
    }
}

void CCalJUC::SaveBestState()
{
    for (int c = 0; c < 3; ++c)
        mBestRAMDAC[c].Copy(&mRAMDAC[c]);
}

void CCalJUC::RestoreBestState()
{
    for (int c = 0; c < 3; ++c)
        mRAMDAC[c].Copy(&mBestRAMDAC[c]);
}

void CCalJUC::GetRAMDAC(int channel, double* outV, double* outOut, int N) const
{
    if (channel < 0 || channel > 2 || N < 2)
        return;
    for (int i = 0; i < N; ++i) {
        outV[i] = static_cast<double>(i) / (N - 1);
        outOut[i] = mRAMDAC[channel].GetYValX(outV[i]);
    }
}

// Loads the values as both working and best curve, so RestoreBestState returns to them until the
// next save. Damping, previous error and history restart because they describe the replaced
// curves.
void CCalJUC::SetRAMDAC(int channel, const double* values, int N)
{
    if (channel < 0 || channel > 2 || N < 2)
        return;
    for (CSpline* curve : {&mRAMDAC[channel], &mBestRAMDAC[channel]}) {
        curve->InitSpline(kSplineLinear, N, 0.0, 1.0);
        for (int i = 0; i < N; ++i)
            curve->SetXY(i, static_cast<double>(i) / (N - 1), clamp01(values[i]));
    }
    mChannelCeiling[channel] = clamp01(values[N - 1]);
    mCeilingsInForce = true;
    mDamping = 1.0;
    mPrevAvgDE = 999.0;
    mHistCount = 0;
    mHistPos = 0;
}

} // namespace curvant
