/*
 * Checks how much of eight reference gamuts a display's primaries cover, as whole percentages in
 * CIE xy. FromGamut turns a reference's own table into XYZ primaries, CoverageOfAll rates them
 * against references 1 to 8, and the tests compare the figures. Other cases feed the calculation
 * triangles with no inside, a runaway chromaticity, an unknown index and a vector too short for a
 * table.
 */
#include "analysis/colormath/ColorSpaces.h"

#include "shared/settings/MessageHook.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A primary of the given chromaticity at Y = 1.
XYZColor AtChromaticity(double x, double y)
{
    // X + Y + Z comes to 1 / y, so dividing by the sum gives x and y back: (0.64, 0.33) becomes
    // about (1.939, 1, 0.091) with sum 3.03. y must not be 0.
    return {x / y, 1.0, (1.0 - x - y) / y};
}

struct Primaries {
    XYZColor red, green, blue;
};

Primaries FromGamut(void (*table)(std::vector<Types::xyYColor>&))
{
    std::vector<Types::xyYColor> p(3);
    // The table fills entries 0 to 2 as red, green and blue, so three must exist beforehand. Its Y
    // values are dropped, since AtChromaticity sets Y to 1.
    table(p);
    return {AtChromaticity(p[0].x, p[0].y), AtChromaticity(p[1].x, p[1].y), AtChromaticity(p[2].x, p[2].y)};
}

std::array<std::int64_t, 8> CoverageOfAll(const Primaries& m)
{
    std::array<std::int64_t, 8> figures{};
    // References count from 1, array places from 0.
    for (std::int64_t index = 1; index <= 8; ++index)
        figures[static_cast<std::size_t>(index - 1)] = ColorSpaces::PercentOfColorspace_xy(index, m.red, m.green, m.blue);
    return figures;
}

TEST(TarselReferenceGamutsTest, SRGBDisplayAgainstEveryReference)
{
    const std::array<std::int64_t, 8> expected{74, 100, 68, 74, 53, 50, 28, 30};
    EXPECT_EQ(CoverageOfAll(FromGamut(ColorSpaces::GetColorspaceSRGB_xyY)), expected);
}

TEST(TarselReferenceGamutsTest, AdobeRGBDisplayCoversTheSmallerGamuts)
{
    const std::array<std::int64_t, 8> figures = CoverageOfAll(FromGamut(ColorSpaces::GetColorspaceAdobeRGB_xyY));
    EXPECT_EQ(figures[ColorSpaces::kAdobeRGB - 1], 100);
    EXPECT_EQ(figures[ColorSpaces::kSRGB - 1], 100);
    EXPECT_EQ(figures[ColorSpaces::kNTSC - 1], 93);
    EXPECT_EQ(figures[ColorSpaces::kP3 - 1], 88);
}

TEST(TarselReferenceGamutsTest, EachReferenceCoversItselfFully)
{
    void (*const tables[])(std::vector<Types::xyYColor>&) = {
        ColorSpaces::GetColorspaceAdobeRGB_xyY, ColorSpaces::GetColorspaceSRGB_xyY,
        ColorSpaces::GetColorspaceNTSC_xyY,     ColorSpaces::GetColorspaceP3_xyY,
        ColorSpaces::GetColorspaceRec2020_xyY,  ColorSpaces::GetColorspaceACESAP1_xyY,
        ColorSpaces::GetColorspaceACESAP0_xyY,  ColorSpaces::GetColorspaceDavinci_xyY,
    };
    for (std::int64_t index = 1; index <= 8; ++index) {
        const Primaries p = FromGamut(tables[index - 1]);
        EXPECT_EQ(ColorSpaces::PercentOfColorspace_xy(index, p.red, p.green, p.blue), 100) << "reference " << index;
    }
}

TEST(TarselReferenceGamutsTest, EnclosingTriangleGivesExactlyHundred)
{
    // The corners lie far enough out to hold each reference triangle, even one with a negative y
    // such as ACES AP0's blue at (0.0001, -0.077). The figure must stop at 100 however much larger
    // the display's triangle is.
    const Primaries huge{AtChromaticity(1.5, 0.2), AtChromaticity(-0.1, 1.6), AtChromaticity(-0.1, -0.5)};
    const std::array<std::int64_t, 8> all100{100, 100, 100, 100, 100, 100, 100, 100};
    EXPECT_EQ(CoverageOfAll(huge), all100);
}

TEST(TarselReferenceGamutsTest, TrianglesWithoutInsideCoverNothing)
{
    const Primaries srgb = FromGamut(ColorSpaces::GetColorspaceSRGB_xyY);
    const std::array<std::int64_t, 8> none{};
    // Red and green swapped: the triangle runs clockwise.
    EXPECT_EQ(CoverageOfAll({srgb.green, srgb.red, srgb.blue}), none);
    // All-zero readings all land on (0, 0); that must not rate as full coverage.
    EXPECT_EQ(CoverageOfAll({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), none);
    // Three points on one line.
    EXPECT_EQ(CoverageOfAll({AtChromaticity(0.6, 0.3), AtChromaticity(0.4, 0.4), AtChromaticity(0.2, 0.5)}), none);
    // A reading with a NaN component has no chromaticity.
    EXPECT_EQ(CoverageOfAll({{NAN, 1, 1}, srgb.green, srgb.blue}), none);
}

TEST(TarselReferenceGamutsTest, FarOffChromaticityEndsQuickly)
{
    // X + Y + Z almost cancels, as noisy readings near black can: the red lands
    // ten billion units out, where x + 0.001 no longer moves a grid coordinate.
    const Primaries srgb = FromGamut(ColorSpaces::GetColorspaceSRGB_xyY);
    // Y = 0 keeps the point on y = 0 while x is 1 / 1e-10. Only the range of the figure is
    // checked, since what matters is that the call returns: an endless walk would hang here, not
    // fail.
    const XYZColor wild{1.0, 0.0, -1.0 + 1e-10};
    const std::int64_t figure = ColorSpaces::PercentOfColorspace_xy(ColorSpaces::kSRGB, wild, srgb.green, srgb.blue);
    EXPECT_GE(figure, 0);
    EXPECT_LE(figure, 100);
}

TEST(TarselReferenceGamutsTest, UnknownIndexShowsMessage)
{
    std::vector<std::string> shown;
    // shown is declared first because the handler writes into it and has to be gone before it is
    // destroyed.
    quello::ScopedMessageHandler capture([&](const std::string& text) { shown.push_back(text); });
    const Primaries srgb = FromGamut(ColorSpaces::GetColorspaceSRGB_xyY);
    for (std::int64_t index : {0, 9}) {
        const std::int64_t figure = ColorSpaces::PercentOfColorspace_xy(index, srgb.red, srgb.green, srgb.blue);
        EXPECT_GE(figure, 0);
        EXPECT_LE(figure, 100);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"ColorSpaces.PercentOfColorspace unknown",
                                                "ColorSpaces.PercentOfColorspace unknown"}));
}

TEST(TarselReferenceGamutsTest, TablesWriteOnlyTheFirstThreeEntries)
{
    std::vector<Types::xyYColor> p(5, Types::xyYColor{9, 9, 9});
    ColorSpaces::GetColorspaceACESAP0_xyY(p);
    EXPECT_EQ(p[2].x, 0.0001);
    EXPECT_EQ(p[2].y, -0.077);
    EXPECT_EQ(p[3].x, 9.0);
    EXPECT_EQ(p[4].Y, 9.0);

    std::vector<Types::xyYColor> tooShort(2);
    // The throw comes after the green entry was written, so a caller that catches it is left with
    // a partly filled table.
    EXPECT_THROW(ColorSpaces::GetColorspaceSRGB_xyY(tooShort), std::out_of_range);
    EXPECT_EQ(tooShort[1].x, 0.30);
}

} // namespace
