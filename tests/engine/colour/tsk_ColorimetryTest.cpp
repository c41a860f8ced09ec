/*
 * Checks the static colour toolbox: conversions between XYZ, xyY and Lab, names and indices of
 * illuminants, white adaptation, 3x3 matrices, HSV and transfer curves. Most tests either send a
 * value there and back or use numbers simple enough to verify by hand. Degenerate input such as
 * black, grey, NaN, a singular matrix or a count of zero has a defined result, and these tests
 * hold the functions to it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/colour/tsk_Colorimetry.h"

namespace {

using C = tsk_ColorimetryIF;

TEST(TrelmoColorimetry, LabConversionsOfTheWhite)
{
    // A white measured against itself is the fixed point of Lab: L = 100 with a and b at zero.
    const C::LabColor lab = C::cD50XYZ.toLab(C::cD50XYZ);
    EXPECT_NEAR(lab.L, 100.0, 1e-12);
    EXPECT_NEAR(lab.a, 0.0, 1e-12);
    EXPECT_NEAR(lab.b, 0.0, 1e-12);
    const C::XYZColor back = C::LabColor{100, 0, 0}.toXYZ(C::cD50XYZ);
    EXPECT_NEAR(back.X, 96.422, 1e-9);
    EXPECT_NEAR(back.Z, 82.521, 1e-9);
    // L = 5 lies in the linear part below L = 8, where Y = 100 · 5 / 903.3, about 0.5535.
    EXPECT_NEAR((C::LabColor{5, 0, 0}.toXYZ(C::cD50XYZ).Y), 0.5535, 1e-4);
    // The linear segment meets the cube at f = 6/29.
    const double f = 6.0 / 29.0;
    // Gives L = 24 - 16 = 8, where the two formulas meet; a mismatch between them would show as a
    // jump in Y between the two sides.
    const double L = 116.0 * f - 16.0;
    const double below = C::LabColor{L - 1e-9, 0, 0}.toxyz(C::cD50xyz).Y;
    const double above = C::LabColor{L + 1e-9, 0, 0}.toxyz(C::cD50xyz).Y;
    EXPECT_NEAR(below, above, 1e-9);
}

TEST(TrelmoColorimetry, xyYDegenerateCases)
{
    // Black has no chromaticity of its own, so it takes x and y from the white passed in while its
    // Y stays 0.
    const C::xyYColor r = C::xyzColor{0, 0, 0}.toxyY({0.3457, 0.3585, 50});
    EXPECT_EQ(r.x, 0.3457);
    EXPECT_EQ(r.y, 0.3585);
    EXPECT_EQ(r.Y, 0.0);
    // y = 0 would mean a division by zero; the result is black instead.
    const C::XYZColor z = C::xyYColor{0.3, 0, 50}.toXYZ();
    EXPECT_EQ(z.X, 0.0);
    EXPECT_EQ(z.Y, 0.0);
    EXPECT_EQ(z.Z, 0.0);
    // The lowercase type is scaled to Y = 1 and xyY to Y = 100, so the factor of 100 is applied in
    // this conversion.
    const C::xyYColor w = C::xyzColor{0.96422, 1.0, 0.82521}.toxyY({0, 0, 0});
    EXPECT_NEAR(w.Y, 100.0, 1e-12);
    EXPECT_NEAR((C::xyYColor{0.3127, 0.3290, 100}.toK()), 6505.0, 2.0);
    const double lab[] = {C::xyYColor{0.3457, 0.3585, 100}.toLab({0.3457, 0.3585, 100}).L};
    EXPECT_NEAR(lab[0], 100.0, 1e-9);
}

TEST(TrelmoColorimetry, ArrayConversionsRespectTheCount)
{
    C::xyzColor in[2] = {{0.2, 0.3, 0.4}, {0.5, 0.5, 0.5}}, white = C::cD50xyz;
    // -1 marks entries that have not been written, which makes the call with a count of 0 below
    // testable.
    C::LabColor out[2] = {{-1, -1, -1}, {-1, -1, -1}};
    C::xyz2lab(in, out, 0, white);
    EXPECT_EQ(out[0].L, -1);
    C::xyz2lab(in, out, 2, white);
    C::xyzColor back[2];
    C::lab2xyz(out, back, 2, white);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(back[i].X, in[i].X, 1e-12);
        EXPECT_NEAR(back[i].Z, in[i].Z, 1e-12);
    }
}

TEST(TrelmoColorimetry, NamesAndTemperatures)
{
    EXPECT_EQ(C::observerName(C::observer2deg), QStringLiteral("CIE 2° (1931)"));
    EXPECT_EQ(C::observerName(C::observer10deg), QStringLiteral("CIE 10° (1964)"));
    EXPECT_EQ(C::illuminantName(C::illuminantF7), QStringLiteral("CIE F7"));
    EXPECT_EQ(C::illuminantName(C::illuminantC), QStringLiteral("CIE C"));
    EXPECT_TRUE(C::illuminantName(C::illuminantNone).isEmpty());
    // 0 is the answer for a light without a listed temperature, so callers must check for it
    // before using the number.
    EXPECT_EQ(C::illuminantTemperature(C::illuminantF7), 0.0);
    EXPECT_EQ(C::illuminantTemperature(C::illuminantD75), 7500.0);
    EXPECT_EQ(C::lightSourceTemperature(C::lightD65), 6500.0);
    EXPECT_EQ(C::lightSourceTemperature(C::lightDaylight), 0.0);
    EXPECT_EQ(C::observerID(static_cast<C::eObserver>(2)), -1);
    EXPECT_EQ(C::observerID(C::observer10deg), 1);

    // Pairs of enum number and table index, with -1 where an illuminant has no weights. The
    // indices do not follow the enum order (1 gives 4, 2 gives 1), so renumbering the enum would
    // break the lookup.
    struct Case {
        int illuminant, index;
    } ids[] = {{0, -1}, {1, 4}, {2, 1}, {3, 6}, {4, -1}, {5, 9}, {14, -1}, {16, -1},
               {17, 5}, {18, 7}, {19, 2}, {20, 3}, {21, -1}};
    for (const auto& c : ids)
        EXPECT_EQ(C::spectralWeightID(static_cast<C::eIlluminant>(c.illuminant)), c.index) << c.illuminant;
}

TEST(TrelmoColorimetry, Bradford)
{
    const double d50[3] = {0.96422, 1.0, 0.82521}, d65[3] = {0.95047, 1.0, 1.08883}, black[3] = {0, 0, 0};
    double m[3][3];
    C::getBradfordMapWhite(d50, d50, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, 1e-12);
    // A black source white would mean dividing by zero in each cone channel. The gains come out as
    // 10 instead, and equal gains leave ten times the identity.
    C::getBradfordMapWhite(black, d50, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 10.0 : 0.0, 1e-9);
    // The map takes the first white onto the second; published D65 -> D50 Bradford row.
    C::getBradfordMapWhite(d65, d50, m);
    double out[3];
    C::mult(m, d65, out);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out[i], d50[i], 1e-9);
    EXPECT_NEAR(m[0][0], 1.0478112, 1e-6);
    EXPECT_NEAR(m[0][1], 0.0228866, 1e-6);
}

TEST(TrelmoColorimetry, MatrixHelpers)
{
    // The second row is twice the first, so the determinant is 0 and no inverse exists.
    const double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    // The sevens must survive: a failed inversion leaves the output matrix alone.
    double out[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(C::invert(singular, out));
    EXPECT_EQ(out[1][1], 7);
    const double m[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}};
    double inv[3][3], prod[3][3];
    ASSERT_TRUE(C::invert(m, inv));
    C::mult(m, inv, prod);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(prod[i][j], i == j ? 1.0 : 0.0, 1e-12);
    // Expanding along the first row: 2 · (3 · 4 - 0) + 1 · (1 · 1 - 0) = 25.
    EXPECT_DOUBLE_EQ(C::det(m), 25.0);
    // The product may be written over an operand.
    double a[3][3];
    C::copy(m, a);
    // Output and left operand are the same matrix; writing elements directly would let later sums
    // read values already replaced.
    C::mult(a, inv, a);
    EXPECT_NEAR(a[2][2], 1.0, 1e-12);
    double z[3][3];
    C::setNull(z);
    EXPECT_TRUE(C::isNull(z));
    C::setUnity(z);
    EXPECT_FALSE(C::isNull(z));
    const double v[3] = {3, -4, 0}, w[3] = {1, 2, 3};
    EXPECT_EQ(C::normV(v), 5.0);
    EXPECT_EQ(C::maxV(w), 3.0);
    // The minimum is signed: -4 counts as smaller than 0, whatever its size.
    EXPECT_EQ(C::minV(v), -4.0);
    EXPECT_EQ(C::smult(v, w), -5.0);
    // A length of 0 gives the empty sum, 0.
    EXPECT_EQ(C::smult(v, w, 0), 0.0);
    double sum[3][3];
    // 2m - m must give m back, so the first element is 2 again.
    C::addWeighted(2.0, m, -1.0, m, sum);
    EXPECT_EQ(sum[0][0], 2.0);
}

TEST(TrelmoColorimetry, Hsv)
{
    C::rgbColor a{}, b{};
    // Hue is counted in sixths of a turn, so 7.5 wraps round to 1.5.
    a.setFromHsv(7.5, 1, 1);
    b.setFromHsv(1.5, 1, 1);
    EXPECT_DOUBLE_EQ(a.r, b.r);
    EXPECT_DOUBLE_EQ(a.g, b.g);
    EXPECT_DOUBLE_EQ(a.b, b.b);
    // Without saturation the hue has no effect and all channels equal the value.
    a.setFromHsv(3.3, 0, 0.4);
    EXPECT_EQ(a.r, 0.4);
    EXPECT_EQ(a.b, 0.4);
    // A hue that is not a number gives black, so NaN does not spread into the channels.
    a.setFromHsv(std::nan(""), 1, 1);
    EXPECT_EQ(a.r + a.g + a.b, 0.0);
    // One hue from each sixth of the circle, so every ordering of the channels is converted and
    // read back.
    for (double h : {0.25, 1.5, 2.75, 3.5, 4.25, 5.75}) {
        C::rgbColor c{};
        c.setFromHsv(h, 0.6, 0.8);
        double h2, s2, v2;
        c.setToHsv(&h2, &s2, &v2);
        EXPECT_NEAR(h2, h, 1e-12);
        EXPECT_NEAR(s2, 0.6, 1e-12);
        EXPECT_NEAR(v2, 0.8, 1e-12);
    }
    double h = 9;
    // Grey has no hue and reports 0, replacing the 9 set above; outputs that are not wanted may be
    // null.
    C::rgbColor{0.5, 0.5, 0.5}.setToHsv(&h, nullptr, nullptr);
    EXPECT_EQ(h, 0.0);
}

TEST(TrelmoColorimetry, TransferFunctionsAndHue)
{
    EXPECT_NEAR(C::sRGB_Gamma_inverse(C::sRGB_Gamma_forward(0.2)), 0.2, 1e-12);
    // The linear part near zero continues below it: 12.92 · -0.1.
    EXPECT_EQ(C::sRGB_Gamma_forward(-0.1), -1.292);
    EXPECT_NEAR(C::Rec709_Gamma_inverse(C::Rec709_Gamma_forward(0.5)), 0.5, 1e-12);
    // 0.01 is on the linear part as well: 4.5 · 0.01.
    EXPECT_EQ(C::Rec709_Gamma_forward(0.01), 0.045);
    float Cc, h;
    C::ab2ch(0, -3, &Cc, &h);
    EXPECT_EQ(Cc, 3.0f);
    // Hue is in hundredths of a turn, not degrees: 270° gives 75 and, below, 180° gives 50.
    EXPECT_NEAR(h, 75.0f, 1e-4f);
    C::ab2ch(-1, 0, &Cc, &h);
    EXPECT_NEAR(h, 50.0f, 1e-4f);
}

}  // namespace
