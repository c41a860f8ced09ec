/*
 * Checks the sampled spectrum class: creation, reading between samples, resampling, arithmetic,
 * sums and the text dump. Samples lie evenly from the first to the last wavelength, so the step is
 * the range divided by the sample count less one. Operands on different grids are brought to a
 * common grid first, and bad input gives a null pointer, an invalid spectrum or zeros.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/spectral/tsk_ColorSpectrum.h"

namespace {

using Ptr = std::unique_ptr<tsk_ColorSpectrumIF>;

TEST(TrelmoColorSpectrum, FactoriesRefuseBadGrids)
{
    EXPECT_EQ(Ptr(tsk_ColorSpectrumIF::createSpectrum(0, 780, 401)), nullptr);
    EXPECT_EQ(Ptr(tsk_ColorSpectrumIF::createSpectrum(500, 400, 3)), nullptr);
    EXPECT_EQ(Ptr(tsk_ColorSpectrumIF::createSpectrum(400, 500, 0)), nullptr);
    // No arguments gives an object that is not yet valid, whereas a bad grid gives no object at
    // all.
    Ptr empty(tsk_ColorSpectrumIF::createSpectrum());
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isValid());
    const double v[3] = {1, -2, 3};
    // The last argument decides whether negative samples are kept or cut to 0.
    Ptr kept(tsk_ColorSpectrumIF::createSpectrum(400, 500, 3, v, true));
    Ptr cut(tsk_ColorSpectrumIF::createSpectrum(400, 500, 3, v, false));
    EXPECT_EQ(kept->at(1), -2);
    EXPECT_EQ(cut->at(1), 0);
    kept->copyIn(v, 3);
    EXPECT_EQ(kept->at(1), 0);   // copyIn never keeps negatives
    Ptr copy(tsk_ColorSpectrumIF::createSpectrum(*cut));
    EXPECT_EQ(copy->at(2), 3);
}

TEST(TrelmoColorSpectrum, InterpolationHoldsTheEnds)
{
    const double v[3] = {1, 3, 5};
    tsk_ColorSpectrum s(400, 600, 3, v);
    EXPECT_EQ(s(300), 1);
    EXPECT_EQ(s(700), 5);
    // 450 nm lies halfway between 1 at 400 nm and 3 at 500 nm.
    EXPECT_EQ(s(450), 2);
    EXPECT_DOUBLE_EQ(s.deltaLambda(), 100);
    EXPECT_EQ(s.lambda(2), 600);
    EXPECT_EQ(tsk_ColorSpectrum()(500), 0);
}

TEST(TrelmoColorSpectrum, ResamplingToOneSampleTakesTheFirstStoredValue)
{
    const double v[3] = {1, 3, 5};
    tsk_ColorSpectrum s(400, 600, 3, v);
    const tsk_ColorSpectrum one = s.resampled(550, 560, 1);
    ASSERT_EQ(one.numSamples(), 1);
    // Interpolating at 550 nm would give 4; a single sample takes stored value 0 instead.
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one.integrate(), 0);   // a single sample has step 0
    EXPECT_FALSE(s.resampled(560, 550, 3).isValid());
}

TEST(TrelmoColorSpectrum, AlgebraOnTheCommonGrid)
{
    tsk_ColorSpectrum a(380, 780, 401), b(360, 830, 95);
    a.fill(2);
    b.fill(3);
    // The common grid spans both ranges with the larger sample count: 470 nm over 400 intervals is
    // 1.175 nm. At 360 nm the first operand holds its end value, so 2 * 3 = 6.
    const tsk_ColorSpectrum p = a * b;
    EXPECT_EQ(p.minLambda(), 360);
    EXPECT_EQ(p.maxLambda(), 830);
    EXPECT_EQ(p.numSamples(), 401);
    EXPECT_DOUBLE_EQ(p.deltaLambda(), 1.175);
    EXPECT_EQ(p[0], 6);

    const double v[3] = {1, 2, 3};
    tsk_ColorSpectrum s(400, 600, 3, v);
    const tsk_ColorSpectrum sq = s * s;
    EXPECT_EQ(sq[2], 9);
    // 2 - 2 - 2 is -2: arithmetic keeps negative results.
    EXPECT_EQ((s - s - s)[1], -2);
    EXPECT_EQ((s / 2.0)[2], 1.5);
    // The cast picks the overload for one spectrum; a null operand gives zeros.
    const tsk_ColorSpectrum none = s.doAlgebra(tsk_ColorSpectrum::opAdd, static_cast<const tsk_ColorSpectrum*>(nullptr));
    EXPECT_EQ(none.sum(), 0);
    // With no operands the spectrum comes back unchanged, 1 + 2 + 3.
    EXPECT_EQ(s.doAlgebra(tsk_ColorSpectrum::opDivide, QVector<const tsk_ColorSpectrum*>{}).sum(), 6);
    // An invalid operand on another grid gives zeros instead of reading past it.
    tsk_ColorSpectrum invalid;
    EXPECT_EQ((s * invalid).sum(), 0);
    EXPECT_EQ(s.dot(invalid), 0);
}

TEST(TrelmoColorSpectrum, SumsAndIntegrals)
{
    const double v[3] = {1, 2, 3};
    tsk_ColorSpectrum s(400, 600, 3, v);
    EXPECT_EQ(s.sum(), 6);
    // 6 times the 100 nm step; the trapezoid rule would give 400.
    EXPECT_EQ(s.integrate(), 600);   // rectangle rule
    EXPECT_EQ(s.sumProd(s), 14);
    EXPECT_EQ(s.dot(s), 1400);
    tsk_ColorSpectrum t = s;
    t *= 2;
    EXPECT_EQ(s[1], 2);   // copies do not share writes
    EXPECT_EQ(t[1], 4);
    QVector<tsk_ColorSpectrumIF*> others{&t, &t};
    // The samples of all three spectra are multiplied before summing: t is 2, 4, 6 and counts
    // twice, so 4 + 32 + 108 = 144, times the step.
    EXPECT_EQ(s.dot(others), (1 * 4 + 2 * 16 + 3 * 36) * 100.0);
    float out[3];
    // The array holds 3 values, so copying must stop at the sample count and not at the 10 asked
    // for.
    s.copyOut(out, 10);
    EXPECT_EQ(out[2], 3.0f);
}

TEST(TrelmoColorSpectrum, Dump)
{
    const double v[2] = {1, 2};
    tsk_ColorSpectrum s(400, 500, 2, v);
    // Capture has to start before dump(), which writes to standard error.
    testing::internal::CaptureStderr();
    s.dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "spectrum[2:400.000000...500.000000,100.000000] = 1.000000 2.000000\n");
}

}  // namespace
