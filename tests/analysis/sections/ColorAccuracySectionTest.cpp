/*
 * Checks the number texts and the chart of the colour accuracy section. The section tests make a
 * Harness, call FillColorAccuracy through its builders, and then read what was recorded: table
 * rows, chart calls as strings, the section's contents and its rating. The number formats are
 * tested by themselves as well, since the table cells are made of such texts. Chart calls are
 * compared as exact strings, so a changed argument or number format is enough to fail a test.
 */
#include "analysis/sections/ReportNumbers.h"

#include "tests/analysis/sections/SectionsHarness.h"

#include <gtest/gtest.h>

using namespace sectiontest;

TEST(ReportNumbers, FixedWidthTextsOfTheTables)
{
    struct Case {
        double value;
        const char* text;
    };
    // Values are padded with blanks to six characters, the sign included. 100.25 still gets a
    // blank in front and so comes out at seven.
    const Case cases[] = {{1.5, "  1.50"}, {12.3, " 12.30"}, {-3.4, " -3.40"}, {-12.5, "-12.50"},
                          {0.04, "  0.04"}, {0, "  0.00"},    {100.25, " 100.25"}};
    for (const Case& c : cases)
        EXPECT_EQ(ReportNumbers::getFString(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(ReportNumbers::getLabString({52.31, -3.4, 12}), QStringLiteral(" 52.31  -3.40  12.00"));
    // The Lab cells of the colour uniformity table: every leading zero of "000.00"
    // becomes a blank, those of values below 1 included.
    const Case labCells[] = {{12.34, " 12.34"}, {101.5, "101.50"}, {2.25, "  2.25"},  {10.5, " 10.50"},
                             {0.5, "   .50"},   {0.004, "   .00"}, {0.005, "   .01"}, {99.995, "100.00"},
                             {0, "   .00"},     {-2.25, "  -2.25"}};
    // Rounding comes before the blanks: 99.995 becomes 100.00 and has no leading zero left to
    // replace. A minus sign stands directly before the digits and makes the text one character
    // wider.
    for (const Case& c : labCells)
        EXPECT_EQ(ReportNumbers::MyFormat(c.value, QStringLiteral("000.00")), QString::fromLatin1(c.text)) << c.value;
}

TEST(ColorAccuracySection, TenPatchesGiveTheTableAndBars)
{
    Harness h;
    std::vector<QString> names;
    std::vector<Types::LabColor> reference, measured;
    std::vector<double> deltaE;
    std::vector<std::int64_t> rgb;
    for (int i = 0; i < 10; ++i) {
        names.push_back(QStringLiteral("P%1").arg(i + 1));
        reference.push_back({52.31, -3.4, 12});
        measured.push_back({50, 1.5 * i, -12.5});
        deltaE.push_back(0.5 * i);
        // Each patch has its own colour, so the bar call below also shows that colours stay in
        // patch order.
        rgb.push_back(0x102030 + i);
    }
    // Minimum, maximum and average are handed in, not worked out from the list: the ten values
    // average 2.25, yet the table must show the 3.2 given here.
    h.builders().FillColorAccuracy(names, reference, measured, deltaE, 0, 4.5, 3.2, rgb);

    const RecordedChart& chart = h.chart(QStringLiteral("accuracy"));
    // A heading, ten patches and three summary rows. The rows are read by index below, so a wrong
    // count ends the test here.
    ASSERT_EQ(chart.rows.size(), 14u);
    EXPECT_EQ(chart.rows[0], (QStringList{"ID", "Patch Lab", "Result Lab", "Delta-E"}));
    EXPECT_EQ(chart.rows[1], (QStringList{"P1", " 52.31  -3.40  12.00", " 50.00   0.00 -12.50", "  0.00"}));
    EXPECT_EQ(chart.rows[10], (QStringList{"P10", " 52.31  -3.40  12.00", " 50.00  13.50 -12.50", "  4.50"}));
    EXPECT_EQ(chart.rows[11], (QStringList{"", "", "Min:", "  0.00"}));
    EXPECT_EQ(chart.rows[12], (QStringList{"", "", "Max:", "  4.50"}));
    EXPECT_EQ(chart.rows[13], (QStringList{"", "", "Average:", "  3.20"}));
    // The first two row-style calls are skipped. The rest shade every second patch row, from row 2
    // to row 10.
    const QStringList greyRows = callsStartingWith(chart.calls, QStringLiteral("xAxis.labelTable.rowStyle("));
    EXPECT_EQ(greyRows.mid(2), (QStringList{"xAxis.labelTable.rowStyle(2).setBackground(0xEEEEEE, 0xFFFF0001, 0)",
                                            "xAxis.labelTable.rowStyle(4).setBackground(0xEEEEEE, 0xFFFF0001, 0)",
                                            "xAxis.labelTable.rowStyle(6).setBackground(0xEEEEEE, 0xFFFF0001, 0)",
                                            "xAxis.labelTable.rowStyle(8).setBackground(0xEEEEEE, 0xFFFF0001, 0)",
                                            "xAxis.labelTable.rowStyle(10).setBackground(0xEEEEEE, 0xFFFF0001, 0)"}));
    EXPECT_TRUE(chart.calls.contains(QStringLiteral(
        "chart.addBarLayer([0,0.5,1,1.5,2,2.5,3,3.5,4,4.5], "
        "[0x102030,0x102031,0x102032,0x102033,0x102034,0x102035,0x102036,0x102037,0x102038,0x102039], 0)")));
    EXPECT_TRUE(chart.calls.contains(
        QStringLiteral("yAxis.setDateScale(0, 8, [\"\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"\"])")));
    EXPECT_TRUE(chart.calls.contains(QStringLiteral("xAxis.setReverse(true)")));
    // 14 rows of 18 pixels, a header of 18: 252 + 1 + 72.
    EXPECT_TRUE(chart.calls.contains(QStringLiteral("chart.setSize(600, 325)")));
    EXPECT_TRUE(chart.calls.contains(QStringLiteral("text(0).setZOrder(-1)")));
    EXPECT_EQ(h.section(ReportSection::CalibrationAccuracy), (QStringList{"Color Accuracy", "<picture 600x325>"}));
    // 5 - 3.2 / 2 = 3.4.
    EXPECT_DOUBLE_EQ(h.rating(6), 3.4);
}

TEST(ColorAccuracySection, RatingFromTheAverageAndEmptyRunsGetANote)
{
    struct Case {
        double average;
        double rating;
    };
    // The rating is 5 less half the average and stops at 0: an average of 14.7 would give -2.35
    // and is rated 0.
    for (const Case c : {Case{0, 5}, Case{1.0, 4.5}, Case{3.2, 3.4}, Case{10, 0}, Case{14.7, 0}}) {
        Harness h;
        // Delta-E, minimum and maximum are all 9, which would rate 0.5, so the expected ratings
        // can come only from the average.
        h.builders().FillColorAccuracy({QStringLiteral("A")}, {{50, 0, 0}}, {{50, 0, 0}}, {9}, 9, 9, c.average, {0});
        EXPECT_DOUBLE_EQ(h.rating(6), c.rating) << c.average;
    }
    // Without patches a note takes the place of the picture and no chart is made, but the rating
    // is still set from the average: 5 - 1.0 / 2 = 4.5.
    Harness empty;
    empty.builders().FillColorAccuracy({}, {}, {}, {}, 0, 0, 1.0, {});
    EXPECT_EQ(empty.section(ReportSection::CalibrationAccuracy),
              (QStringList{"Color Accuracy", "No color patches were measured."}));
    EXPECT_DOUBLE_EQ(empty.rating(6), 4.5);
    EXPECT_TRUE(empty.charts.empty());
}
