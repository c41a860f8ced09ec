/*
 * Feeds known light sources to a colour rendition evaluator and compares its two indices, its
 * polygons and its return codes with expected values. Each case builds a spectrum, makes an
 * evaluator from it and calls colorRendition, which returns 0 on success and accepts null for any
 * output the caller does not want. The later cases use the concrete class directly to refuse a bad
 * spectrum, read the diagnostic text and look at the reference spectrum by colour temperature.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/rendition/tsk_ColorRendition_TM3015.h"
#include "engine/spectral/tsk_CIEStandard.h"

namespace {

using Ptr = std::unique_ptr<tsk_ColorSpectrumIF>;
using Rendition = std::unique_ptr<tsk_ColorRendition_TM3015IF>;

TEST(TrelmoTM3015, DaylightSourceRendersPerfectly)
{
    Ptr d65(tsk_CIEStandardIF::createDaylight(6500));
    Rendition r(tsk_ColorRendition_TM3015IF::createTM_30_15(*d65));
    ASSERT_NE(r, nullptr);
    double Rf = 0, Rg = 0;
    QPolygonF ref, test;
    ASSERT_EQ(r->colorRendition(&Rf, &Rg, &ref, &test), 0);
    // The reference is daylight at the source's own CCT, a hair off 6500 K: the mean ΔE
    // is nearly 0 and Rf sits just below the 100.0005 of a perfect match.
    EXPECT_NEAR(Rf, 10.0 * std::log(std::exp(10.0) + 1.0), 0.01);
    EXPECT_NEAR(Rg, 100.0, 0.01);
    // The outline is closed by repeating its first point, so 17 points describe 16 corners. A
    // second call with the same polygon therefore leaves 34 points unless the caller clears it in
    // between.
    EXPECT_EQ(ref.size(), 17);
    EXPECT_EQ(ref.first(), ref.last());
    EXPECT_EQ(r->colorRendition(nullptr, nullptr, &ref, nullptr), 0);
    EXPECT_EQ(ref.size(), 34);   // appended, not replaced
    EXPECT_EQ(r->colorRendition(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(TrelmoTM3015, FluorescentSourceRendersWorse)
{
    Ptr f2(tsk_CIEStandardIF::createFluorescent(2));
    Rendition r(tsk_ColorRendition_TM3015IF::createTM_30_15(*f2));
    double Rf = 0, Rg = 0;
    ASSERT_EQ(r->colorRendition(&Rf, &Rg, nullptr, nullptr), 0);
    EXPECT_NEAR(Rf, 70.0, 3.0);
    EXPECT_NEAR(Rg, 86.0, 4.0);
}

TEST(TrelmoTM3015, CoarserGridIsEvaluatedOnItsOwnGrid)
{
    // 81 samples from 380 to 780 nm are 5 nm apart (400 / 80).
    Ptr d65(tsk_CIEStandardIF::createDaylight(6500, 380, 780, 81));
    Rendition r(tsk_ColorRendition_TM3015IF::createTM_30_15(*d65));
    double Rf = 0;
    ASSERT_EQ(r->colorRendition(&Rf, nullptr, nullptr, nullptr), 0);
    EXPECT_GT(Rf, 99.0);
}

TEST(TrelmoTM3015, ResultCodes)
{
    Rendition empty(tsk_ColorRendition_TM3015IF::createTM_30_15());
    double Rf = -7;
    // Without a spectrum the call returns 1 and leaves the output as it was, which the sentinel -7
    // shows.
    EXPECT_EQ(empty->colorRendition(&Rf, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Rf, -7);

    // A well-formed 1 nm grid that carries no power gets its own code, 4, distinct from the 1 of a
    // missing spectrum.
    const QVector<double> zeros(401, 0.0);
    Rendition dark(tsk_ColorRendition_TM3015IF::createTM_30_15(380, 780, zeros));
    EXPECT_EQ(dark->colorRendition(&Rf, nullptr, nullptr, nullptr), 4);

    EXPECT_EQ(Rendition(tsk_ColorRendition_TM3015IF::createTM_30_15(0, 780, 401, zeros.constData())), nullptr);
    tsk_ColorRendition_TM3015 refused;
    // A range that runs backwards is rejected and the object stays without a spectrum, so
    // evaluating it gives 1 again.
    EXPECT_FALSE(refused.setSpectrum(700, 400, zeros));
    EXPECT_EQ(refused.colorRendition(&Rf, nullptr, nullptr, nullptr), 1);

    testing::internal::CaptureStderr();
    refused.setVerbose(true);
    refused.colorRendition(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tsk_ColorRendition_TM3015::colorRendition    -->    ERROR -- Invalid Observer 2 deg\n");
}

TEST(TrelmoTM3015, ReferenceBlendsPlanckAndDaylight)
{
    Ptr d(tsk_CIEStandardIF::createDaylight(6500));
    tsk_ColorRendition_TM3015 r(static_cast<const tsk_ColorSpectrum&>(*d));
    const tsk_ColorSpectrum p4500 = r.referenceSPD(4500), p5500 = r.referenceSPD(5500), mix = r.referenceSPD(5000);
    // On this 1 nm grid from 380 nm, index 100 is 480 nm and index 180 is 560 nm. Comparing the
    // ratio of the two samples cancels the scale factor, so the differently normalised spectra can
    // be compared directly.
    Ptr planck(tsk_CIEStandardIF::createPlanck(4500, 380, 780, 401));
    // Planck alone at 4500 K, normalised so that the sum against ȳ is 100.
    EXPECT_NEAR(p4500[180] / p4500[100], (*planck)[180] / (*planck)[100], 1e-12);
    Ptr day(tsk_CIEStandardIF::createDaylight(5500));
    EXPECT_NEAR(p5500[180] / p5500[100], (*day)[180] / (*day)[100], 1e-12);
    const tsk_ColorSpectrum p5000 = r.referenceSPD(5000);
    EXPECT_GT(mix[50], 0.0);
    EXPECT_FALSE(r.referenceSPD(0).isValid());
    // Legs of 2 and 3 at a right angle: 2 * 3 / 2 = 3.
    EXPECT_DOUBLE_EQ(tsk_ColorRendition_TM3015::triangleArea(QPointF(0, 0), QPointF(2, 0), QPointF(0, 3)), 3.0);
}

}  // namespace
