/*
 * Fills the tables of the contrast and presets sections with invented readings, then compares the
 * recorded chart calls, cell texts, section paragraphs and ratings with values worked out by hand.
 * Each harness gets its settings before the builder call and is read after it. Readings go in as
 * parallel lists, blacks before whites. The contrast section writes ratings 2 (white point) and 3
 * (contrast), while the presets section has to leave the ratings as they were.
 */
#include "tests/analysis/sections/SectionsHarness.h"

#include <gtest/gtest.h>

using namespace sectiontest;

namespace {

// A white of luminance y at chromaticity (x, cy).
XYZColor white(double y, double x = 0.31271, double cy = 0.32903)
{
    // Turns chromaticity and luminance into XYZ, so cy must not be 0. For y = 100 at the default
    // point, X = 0.31271 * 100 / 0.32903 = 95.04 and Z = 108.88.
    return {x * y / cy, y, (1 - x - cy) * y / cy};
}

XYZColor black(double y)
{
    return {y, y, y};
}

} // namespace

TEST(ContrastSection, TableCellsOfFiveSettings)
{
    Harness h;
    // The ratios are shown to the nearest ten: 120 / 0.13 = 923 gives 920, and 79.99 / 0.3 = 266.6
    // gives 270. The last white prints as 80.0 but is still under the limit of 80 for rating, so
    // the limit applies to the reading and not to its text.
    h.builders().FillContrast({black(0.00005), black(0.13), black(0.2349), black(0.2), black(0.3)},
                              {white(40), white(120), white(251.26), white(250), white(79.99)});
    const RecordedChart& chart = h.chart(QStringLiteral("contrast"));
    const std::vector<QStringList> expected = {
        {"Setting", "Brightness", "Black", "Contrast", "White Point"},
        {"0 %", "40.0", "0.00", "0 : 1", "6500 (0.313,0.329)"},
        {"25 %", "120.0", "0.13", "920 : 1", "6500 (0.313,0.329)"},
        {"50 %", "251.3", "0.23", "1070 : 1", "6500 (0.313,0.329)"},
        {"75 %", "250.0", "0.20", "1250 : 1", "6500 (0.313,0.329)"},
        {"100 %", "80.0", "0.30", "270 : 1", "6500 (0.313,0.329)"},
    };
    EXPECT_EQ(chart.rows, expected);
    // Compared as an ordered slice, so the table and its default style have to be set up before
    // the first cell gets its text.
    EXPECT_EQ(chart.calls.mid(0, 7),
              (QStringList{"chart.new(600, 400, 0xFFFF0000, 0xFF000000, 0)", "chart.setDropShadow(0xAAAAAA, 5, 0x7FFFFFFF, 5)",
                           "chart.setFontTable(0, \"System\")", "chart.addTable(0, 0, 7, 5, 6)",
                           "table.style.setMargin(12, 12, 2, 2)", "table.style.setFontSize(10, 0)",
                           "table.cell(0,0).setText(\"Setting\")"}));
    EXPECT_TRUE(chart.calls.contains(QStringLiteral("table.rowStyle(0).setBackground(0xEEEEEE, 0xFFFF0001, 0)")));
    // Six rows of 14 + 4 pixels: the chart is one pixel taller than the table.
    EXPECT_TRUE(chart.calls.contains(QStringLiteral("chart.setSize(600, 109)")));
    EXPECT_EQ(h.section(ReportSection::Contrast),
              (QStringList{"Brightness, Contrast and White Point At Different Brightness Settings", "<picture 600x109>"}));
    // 79.99 is left out; 120, 251.26 and 250 rate: mean (920 + 1070 + 1250) / 3 = 1080.
    EXPECT_DOUBLE_EQ(h.rating(3), 5.0);
    EXPECT_NEAR(h.rating(2), 5.0, 0.05) << "the mean white lies by D65";
}

TEST(ContrastSection, RatingsOverTheBrightSettings)
{
    struct Case {
        std::vector<double> whites;
        std::vector<double> blacks;
        double contrast;
    };
    // The expected rating is the mean ratio over 100: (200 + 320) / 2 = 260 gives 2.6. In the last
    // case the ratios are 0 and 90 / 0.45 = 200, whose mean of 100 gives 1.0.
    const Case cases[] = {
        {{80, 100}, {0.4, 0.3125}, 2.6},      // 200 and 320 : 1, a white of exactly 80 counts
        {{79.99, 100}, {0.01, 0.3125}, 3.2},  // the first is left out
        {{90, 90}, {0.00005, 0.45}, 1.0},     // a black below 0.0001 enters as 0
    };
    for (const Case& c : cases) {
        Harness h;
        std::vector<XYZColor> whites, blacks;
        for (std::size_t i = 0; i < c.whites.size(); ++i) {
            whites.push_back(white(c.whites[i]));
            blacks.push_back(black(c.blacks[i]));
        }
        h.builders().FillContrast(blacks, whites);
        EXPECT_NEAR(h.rating(3), c.contrast, 1e-9);
    }
}

TEST(ContrastSection, NoBrightWhiteLeavesBothUnrated)
{
    Harness h;
    // Old ratings are planted first, so that -1 proves the fill overwrites them.
    h.content.state.mMonitorRating[2] = 3;
    h.content.state.mMonitorRating[3] = 3;
    h.builders().FillContrast({black(0.1)}, {white(50)});
    EXPECT_EQ(h.rating(2), -1.0);
    EXPECT_EQ(h.rating(3), -1.0);
    // With one setting there is no range to divide into steps, and the label is 100 % rather than
    // the 0 % of a first row.
    EXPECT_EQ(h.chart(QStringLiteral("contrast")).rows[1][0], QStringLiteral("100 %")) << "a single setting";
}

TEST(ContrastSection, WhitePointRatingFollowsTheDistanceToD65)
{
    Harness h;
    h.builders().FillContrast({black(0.1), black(0.1)}, {white(100, 0.313, 0.329), white(100, 0.313, 0.329)});
    EXPECT_DOUBLE_EQ(h.rating(2), 5.0);
    Harness far;
    // A white this far off bottoms out at 0, which is still a rating, unlike the -1 of an unrated
    // one.
    far.builders().FillContrast({black(0.1)}, {white(100, 0.45, 0.41)});
    EXPECT_DOUBLE_EQ(far.rating(2), 0.0);
}

TEST(PresetsSection, NamesAsTypedAndNoRating)
{
    Harness h;
    // A value in every slot lets the loop below notice any rating the presets fill touches.
    h.content.state.mMonitorRating.fill(2.0);
    // True stands for a section already written, which is why the combined document then opens
    // with a page break.
    globals::gbFirstPage = true;
    h.builders().FillOSD({QStringLiteral("Standard"), QStringLiteral("<*b*>sRGB"), QStringLiteral("Movie")},
                         {black(0.2), black(0.087), black(0)}, {white(250), white(95.4), XYZColor{}});
    const RecordedChart& chart = h.chart(QStringLiteral("osd"));
    ASSERT_EQ(chart.rows.size(), 4u);
    EXPECT_EQ(chart.rows[1], (QStringList{"Standard", "250.0", "0.20", "1250 : 1", "6500 (0.313,0.329)"}));
    EXPECT_EQ(chart.rows[2][0], QStringLiteral("<*b*>sRGB"));
    // 95.4 / 0.087 = 1096.6, shown to the nearest ten.
    EXPECT_EQ(chart.rows[2][3], QStringLiteral("1100 : 1"));
    EXPECT_EQ(chart.rows[3], (QStringList{"Movie", "0.0", "0.00", "0 : 1", QString::fromUtf8("\u2014")}))
        << "a missing white (0;0;0) has neither temperature nor chromaticity";
    for (double r : h.content.state.mMonitorRating)
        EXPECT_EQ(r, 2.0);
    EXPECT_EQ(h.combined().first(), QStringLiteral("<page break>"));
    EXPECT_EQ(h.section(ReportSection::OSD).first(), QStringLiteral("Brightness, Contrast and White Point At Different Presets"));

    // Without presets the header row remains, and the chart is 18 + 1 = 19 pixels high.
    Harness empty;
    empty.builders().FillOSD({}, {}, {});
    EXPECT_EQ(empty.chart(QStringLiteral("osd")).rows.size(), 1u);
    EXPECT_TRUE(empty.chart(QStringLiteral("osd")).calls.contains(QStringLiteral("chart.setSize(600, 19)")));
}
