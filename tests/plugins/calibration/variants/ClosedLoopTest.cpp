// The closed-loop variant: its targets, its step controls, and a loop against a
// simulated display.

#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/variants/CCalJUC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace curvant;

namespace {

// The sum of the three primaries in Display, for example Y = 21.26 + 71.52 + 7.22 = 100, so full
// drive on all channels gives exactly this white.
constexpr double kWhite[3] = {95.05, 100.0, 108.9};

// An additive display without any black light: each channel's drive is raised to gamma, then
// weighs that channel's primary. A grey drive of 0.5 gives 0.5 to the power 2.4, about 0.19, hence
// Y of about 19.
struct Display {
    double gamma = 2.4;
    double prim[3][3] = {{41.24, 21.26, 1.93}, {35.76, 71.52, 11.92}, {18.05, 7.22, 95.05}};
    void measure(const double drive[3], double out[3]) const
    {
        out[0] = out[1] = out[2] = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double lin = std::pow(drive[c], gamma);
            for (int k = 0; k < 3; ++k)
                out[k] += prim[c][k] * lin;
        }
    }
};

} // namespace

TEST(ClosedLoop, Targets)
{
    CCalJUC juc;
    // The first and last values lie outside 0 to 1 and must give exactly the black and the white.
    const double v[] = {-0.1, 0.0, 0.075, 0.15, 0.5, 1.0, 1.2};
    double X[7], Y[7], Z[7];
    const double K[3] = {0.5, 1.0, 0.8};
    EXPECT_EQ(juc.ComputeTargetXYZ(v, 7, 2.2, 100, 100, 100, K[0], K[1], K[2], X, Y, Z), 7);
    EXPECT_EQ(Y[0], K[1]);
    EXPECT_EQ(X[1], K[0]);
    EXPECT_EQ(Y[5], 100.0);
    EXPECT_EQ(Z[6], 100.0);
    // Y runs from the black to the white along the power curve: 99 * 0.0154 + 1 is about 2.52.
    const double y15 = 99 * std::pow(0.15, 2.2) + 1;
    EXPECT_DOUBLE_EQ(Y[3], y15);
    EXPECT_DOUBLE_EQ(X[3], Y[3]);   // on the white's chromaticity
    const double y075 = 99 * std::pow(0.075, 2.2) + 1;
    // Below 0.15 the target leans towards the black. Halfway, at 0.075, it is 15/16 of the curve's
    // value and 1/16 of the black's Y: about 1.332 becomes 1.311.
    EXPECT_DOUBLE_EQ(Y[2], (1 - 0.0625) * y075 + 0.0625 * K[1]);
    EXPECT_DOUBLE_EQ(Y[4], 99 * std::pow(0.5, 2.2) + 1);

    std::vector<double> many(80), ox(80, -1), oy(80, -1), oz(80, -1);
    for (int i = 0; i < 80; ++i)
        many[i] = i / 79.0;
    // All 80 outputs are written, but only 64 targets are remembered, and the return value says
    // so. A later recompute therefore fills 64 entries and leaves entry 64 alone.
    EXPECT_EQ(juc.ComputeTargetXYZ(many.data(), 80, 2.2, 100, 100, 100, 0, 0, 0, ox.data(), oy.data(), oz.data()), 64);
    EXPECT_NE(oy[79], -1);
    std::fill(oy.begin(), oy.end(), -1);
    juc.RecomputeTargetsForWP(90, 100, 110, ox.data(), oy.data(), oz.data());
    EXPECT_NE(oy[63], -1);
    EXPECT_EQ(oy[64], -1);
    // The black is 0 here, so X is simply Y in the ratio of the new white, 90 to 100.
    EXPECT_DOUBLE_EQ(ox[63], 90 * oy[63] / 100);

    CCalJUC fresh;   // before any targets: nothing to recompute
    std::fill(oy.begin(), oy.end(), -1);
    fresh.RecomputeTargetsForWP(90, 100, 110, ox.data(), oy.data(), oz.data());
    EXPECT_EQ(oy[0], -1);
}

TEST(ClosedLoop, ColourDifferencesAndReadOut)
{
    // The second colour is the first at half the luminance. The chroma difference ignores that,
    // while the full difference does not.
    EXPECT_NEAR(CCalJUC::ComputeChromaDE00({50, 40, 30}, {25, 20, 15}), 0.0, 1e-12);
    EXPECT_GT(CCalJUC::ComputeDE00({50, 40, 30}, {25, 20, 15}), 1.0);

    CCalJUC juc;
    std::vector<double> out(100, 7.0);
    juc.GetResiduals(out.data(), 100);
    // Before any step the residuals are zeros. At most 64 are written, so a longer buffer keeps
    // its tail.
    EXPECT_EQ(out[63], 0.0);
    EXPECT_EQ(out[64], 7.0);

    double v[3] = {9, 9, 9}, o[3] = {9, 9, 9};
    // Channel 3 does not exist, and a curve of one point cannot be spread from 0 to 1: both calls
    // leave the arrays as they were.
    juc.GetRAMDAC(3, v, o, 3);
    juc.GetRAMDAC(0, v, o, 1);
    EXPECT_EQ(v[0], 9);
}

TEST(ClosedLoop, StepSizesAndRefusals)
{
    CCalJUC juc;
    Display display;
    const int N = 5;
    double gV[N], gX[N], gY[N], gZ[N];
    for (int i = 0; i < N; ++i) {
        gV[i] = i / 4.0;
        const double d[3] = {gV[i], gV[i], gV[i]};
        double xyz[3];
        display.measure(d, xyz);
        gX[i] = xyz[0];
        gY[i] = xyz[1];
        gZ[i] = xyz[2];
    }
    std::vector<double> big(65, 0.5);
    EXPECT_EQ(juc.ComputeCorrectionStep(big.data(), big.data(), big.data(), big.data(), big.data(), big.data(),
                                        big.data(), 65, 0, 1),
              -1.0);   // more levels than the step holds
    // The step needs BuildForwardModel first; without it the same sound input is refused with -1.
    EXPECT_EQ(juc.ComputeCorrectionStep(gX, gY, gZ, gX, gY, gZ, gV, N, 0, 1), -1.0);   // no model yet

    juc.BuildForwardModel(gX, gY, gZ, gV, N, 41.24, 21.26, 1.93, 35.76, 71.52, 11.92, 18.05, 7.22, 95.05, kWhite[0],
                          kWhite[1], kWhite[2], 0, 0, 0);
    double v[3], o[3];
    // Building the model also sets the curves to the identity, so the middle of three points reads
    // 0.5.
    juc.GetRAMDAC(1, v, o, 3);
    EXPECT_EQ(o[1], 0.5);   // the identity
    // Measurements equal to the targets: no error, and the damping falls below 1.
    EXPECT_EQ(juc.ComputeCorrectionStep(gX, gY, gZ, gX, gY, gZ, gV, N, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(juc.Damping(), 0.7);
    EXPECT_EQ(CCalJUC::NearBlackWeight(0.1), 0.7);
    EXPECT_EQ(CCalJUC::NearBlackWeight(0.3), 1.0);
}

TEST(ClosedLoop, WhitePointSteering)
{
    CCalJUC juc;
    const double values[5] = {0, 0.25, 0.5, 0.75, 0.9};
    // The curve ends at 0.9 instead of 1, and that end becomes the channel's ceiling. The steering
    // below uses a second object, free of this ceiling.
    juc.SetRAMDAC(0, values, 5);
    EXPECT_TRUE(juc.CeilingsInForce());
    EXPECT_EQ(juc.ChannelCeiling(0), 0.9);

    CCalJUC loop;
    double identity[11];
    for (int i = 0; i <= 10; ++i)
        identity[i] = i / 10.0;
    for (int c = 0; c < 3; ++c)
        loop.SetRAMDAC(c, identity, 11);
    // Within the threshold nothing changes.
    EXPECT_LT(loop.CorrectWPInLoop(95, 100, 109, 95.05, 100, 108.9, 1.0), 1.0);
    EXPECT_EQ(loop.WPExponent(), 0.5);
    // Red gains that flip around 1 halve the exponent, down to 0.2.
    const double reds[] = {95.05 / (1.02 * 1.02), 95.05 / (0.98 * 0.98), 95.05 / (1.02 * 1.02),
                           95.05 / (0.98 * 0.98)};
    // The first call has no earlier gain to flip against. The second halves 0.5 to 0.25; the third
    // would reach 0.125 but stops at the floor of 0.2.
    const double exponents[] = {0.5, 0.25, 0.2, 0.2};
    for (int k = 0; k < 4; ++k) {
        loop.CorrectWPInLoop(reds[k], 100, 108.9, 95.05, 100, 108.9, 0.0);
        EXPECT_EQ(loop.WPExponent(), exponents[k]) << k;
    }
    // Points below 0.9 are untouched.
    double v[11], o[11];
    loop.GetRAMDAC(0, v, o, 11);
    // Point 5 of 11 is the input 0.5.
    EXPECT_DOUBLE_EQ(o[5], 0.5);

    loop.ApplyNeutralGainAtV(0.5, 1.1);
    loop.GetRAMDAC(1, v, o, 11);
    // Green had no gain from the steering, so its 0.5 is simply multiplied by 1.1.
    EXPECT_DOUBLE_EQ(o[5], 0.55);
}

// Against a display of gamma 2.4, the loop towards gamma 2.2 at the display's white
// lowers the mean error, and the best curves saved on the way come back.
TEST(ClosedLoop, LoopConvergesAndKeepsTheBestState)
{
    Display display;
    CCalJUC juc;
    const int N = 17;
    double v[N], gX[N], gY[N], gZ[N];
    for (int i = 0; i < N; ++i) {
        v[i] = i / 16.0;
        const double d[3] = {v[i], v[i], v[i]};
        double xyz[3];
        display.measure(d, xyz);
        gX[i] = xyz[0];
        gY[i] = xyz[1];
        gZ[i] = xyz[2];
    }
    juc.BuildForwardModel(gX, gY, gZ, v, N, 41.24, 21.26, 1.93, 35.76, 71.52, 11.92, 18.05, 7.22, 95.05, kWhite[0],
                          kWhite[1], kWhite[2], 0, 0, 0);
    double tX[N], tY[N], tZ[N];
    juc.ComputeTargetXYZ(v, N, 2.2, kWhite[0], kWhite[1], kWhite[2], 0, 0, 0, tX, tY, tZ);

    std::vector<double> means;
    double best = 1e9;
    std::vector<double> bestCurve(N);
    // Each round reads the curves, measures the display through them, notes the error, and only
    // then corrects. The first round measures the identity, so the first mean is the uncorrected
    // error.
    for (int step = 1; step <= 10; ++step) {
        double curves[3][N], levels[N];
        for (int c = 0; c < 3; ++c)
            juc.GetRAMDAC(c, levels, curves[c], N);
        double mX[N], mY[N], mZ[N], sum = 0;
        for (int i = 0; i < N; ++i) {
            const double d[3] = {curves[0][i], curves[1][i], curves[2][i]};
            double xyz[3];
            display.measure(d, xyz);
            mX[i] = xyz[0];
            mY[i] = xyz[1];
            mZ[i] = xyz[2];
            sum += CCalJUC::ComputeDE00({mX[i], mY[i], mZ[i]}, {tX[i], tY[i], tZ[i]});
        }
        if (sum / N < best) {
            best = sum / N;
            // Saved before ComputeCorrectionStep, because the step changes the curves. Saved
            // afterwards, the state would not be the one that gave this error.
            juc.SaveBestState();
            bestCurve.assign(curves[1], curves[1] + N);
        }
        const double mean = juc.ComputeCorrectionStep(mX, mY, mZ, tX, tY, tZ, v, N, 0.5, 1.0);
        // The step returns the mean error of the measurements handed in, thus of the curves before
        // its own change.
        EXPECT_NEAR(mean, sum / N, 1e-9);
        means.push_back(mean);
    }
    EXPECT_LT(means.back(), means.front());
    EXPECT_LT(means.back(), 0.5 * means.front());

    // The last step has moved the curves on since the best round, so without the restore the
    // comparison would read a later state.
    juc.RestoreBestState();
    double levels[N], green[N];
    juc.GetRAMDAC(1, levels, green, N);
    for (int i = 0; i < N; ++i)
        EXPECT_DOUBLE_EQ(green[i], bestCurve[i]) << i;
    // Towards gamma 2.2 on a 2.4 display the middle is driven above the identity.
    EXPECT_GT(green[8], 0.5);
}
