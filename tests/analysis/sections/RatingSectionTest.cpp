/*
 * Checks the rounding of ratings to half steps and the rating chart drawn from them. The chart
 * tests put eight values into the state, with the overall in slot 7, call FillMonitorRating, and
 * then read back slot 7 and the table cells and drawing calls that the harness recorded. State and
 * environment are set before that call, because the chart is recorded while the section is being
 * filled.
 */
#include "analysis/sections/ReportNumbers.h"
#include "analysis/sections/ReportPictures.h"

#include "tests/analysis/sections/SectionsHarness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace sectiontest;

namespace {

// Row 0 is the header, so reading starts at row 1; a chart without rows gives an empty list.
QStringList ratingCells(const RecordedChart& chart)
{
    QStringList cells;
    for (std::size_t r = 1; r < chart.rows.size(); ++r)
        cells << chart.rows[r][1];
    return cells;
}

// A missing call comes back as an empty string, so the comparison fails with a message instead of
// indexing an empty list.
QString callWith(const RecordedChart& chart, const QString& prefix)
{
    const QStringList found = callsStartingWith(chart.calls, prefix);
    return found.isEmpty() ? QString() : found.first();
}

} // namespace

TEST(RatingSection, HalfStepRounding)
{
    struct Case {
        double value;
        double shown;
    };
    // Values halfway between two steps go up: 3.25 becomes 3.5, while 3.24 falls to 3.0. Nothing
    // is capped at 5, so 5.25 gives 5.5. Halves are exact in binary, which allows EXPECT_EQ on
    // doubles.
    for (const Case c : {Case{3.24, 3.0}, Case{3.25, 3.5}, Case{4.74, 4.5}, Case{4.75, 5.0}, Case{0.24, 0.0},
                         Case{0.25, 0.5}, Case{5.25, 5.5}, Case{0, 0}})
        EXPECT_EQ(ReportNumbers::RoundToHalf(c.value), c.shown) << c.value;
}

TEST(RatingSection, AllSevenRatingsGiveTheOverall)
{
    Harness h;
    h.content.state.mMonitorRating = {5, 4.8, 3.3, 2.0, 4.1, 3.74, 0, -1};
    h.builders().FillMonitorRating();
    // The mean is taken over the rounded ratings: 5 + 5 + 3.5 + 2 + 4 + 3.5 + 0 = 23, where the
    // raw values add up to 22.94. The 0 counts as a rating.
    EXPECT_DOUBLE_EQ(h.rating(7), 23.0 / 7);
    const RecordedChart& chart = h.chart(QStringLiteral("rating"));
    EXPECT_EQ(ratingCells(chart), (QStringList{"5.0", "5.0", "3.5", "2.0", "4.0", "3.5", "0.0", "3.5"}));
    EXPECT_EQ(chart.rows[0], (QStringList{"Category", "Rating", ""}));
    EXPECT_EQ(chart.rows[8][0], QStringLiteral("Overall Rating"));
    // The first layer holds the whole points as pairs of row and position. Row 2, shown as 3.5,
    // has symbols at 1, 2 and 3 here and its half symbol at 4 in the second layer; row 6, rated 0,
    // has none.
    EXPECT_EQ(callWith(chart, QStringLiteral("chart.addScatterLayer")),
              QStringLiteral("chart.addScatterLayer([0,0,0,0,0,1,1,1,1,1,2,2,2,3,3,4,4,4,4,5,5,5,7,7,7], "
                             "[1,2,3,4,5,1,2,3,4,5,1,2,3,1,2,1,2,3,4,1,2,3,1,2,3], \"\", 1, 5, -1, -1)"));
    const QStringList layers = callsStartingWith(chart.calls, QStringLiteral("chart.addScatterLayer"));
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[1], QStringLiteral("chart.addScatterLayer([2,5,7], [4,4,4], \"\", 1, 5, -1, -1)"));
    EXPECT_TRUE(chart.calls.contains(
        QStringLiteral("layer(2).addExtraField([\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"])")));
    EXPECT_TRUE(chart.calls.contains(
        QStringLiteral("yAxis.setDateScale(0, 6, [\"\",\"1\",\"2\",\"3\",\"4\",\"5\",\"\"])")));
    // 8 rows of 40 and a header of 18.
    EXPECT_TRUE(chart.calls.contains(QStringLiteral("chart.setSize(600, 357)")));
    // Columns: "Luminance Uniformity" 144, "Rating" 60, the empty third 24.
    EXPECT_TRUE(chart.calls.contains(
        QStringLiteral("chart.setPlotArea(228, 18, 372, 338, 0xFF000000, -1, -1, 0xC0C0C0, 0xFF000000)")));
    EXPECT_EQ(h.section(ReportSection::MonitorRating), (QStringList{"Monitor Rating", "<picture 600x357>"}));
}

TEST(RatingSection, MissingAndUnfiniteRatingsAreNotRated)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::array<double, 8> ratings;
        double overall;
        QStringList cells;
    };
    const QString dash = QString::fromUtf8("\u2014");
    // One missing or NaN rating is enough to stop the overall from being computed, so slot 7 keeps
    // what it held: 2.2 in the second case, -1 in the third. The last case again averages rounded
    // values, 26 / 7, about 3.71, shown as 3.5.
    const Case cases[] = {
        {{-1, -1, -1, -1, -1, -1, -1, -1}, -1, {dash, dash, dash, dash, dash, dash, dash, dash}},
        {{-1, 4, 4, 4, 4, 4, 4, 2.2}, 2.2, {dash, "4.0", "4.0", "4.0", "4.0", "4.0", "4.0", "2.0"}},
        {{4, nan, 4, 4, 4, 4, 4, -1}, -1, {"4.0", dash, "4.0", "4.0", "4.0", "4.0", "4.0", dash}},
        {{5.3, 0.2, 0.25, 5, 5, 5, 5, -1}, (5.5 + 0 + 0.5 + 20) / 7, {"5.5", "0.0", "0.5", "5.0", "5.0", "5.0", "5.0", "3.5"}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.content.state.mMonitorRating = c.ratings;
        h.builders().FillMonitorRating();
        EXPECT_DOUBLE_EQ(h.rating(7), c.overall);
        const RecordedChart& chart = h.chart(QStringLiteral("rating"));
        EXPECT_EQ(ratingCells(chart), c.cells);
    }
    Harness fresh;
    fresh.builders().FillMonitorRating();
    const RecordedChart& chart = fresh.chart(QStringLiteral("rating"));
    EXPECT_TRUE(chart.calls.contains(QStringLiteral(
        "layer(2).addExtraField([\"Test Not Performed\",\"Test Not Performed\",\"Test Not Performed\",\"Test Not "
        "Performed\",\"Test Not Performed\",\"Test Not Performed\",\"Test Not Performed\",\"Available After All Tests "
        "Are Performed\"])")));
    EXPECT_EQ(callsStartingWith(chart.calls, QStringLiteral("chart.addScatterLayer")),
              (QStringList{"chart.addScatterLayer([], [], \"\", 1, 5, -1, -1)",
                           "chart.addScatterLayer([], [], \"\", 1, 5, -1, -1)"}));
    EXPECT_TRUE(callsStartingWith(chart.calls, QStringLiteral("layer(0).dataSet")).isEmpty())
        << "no icon folder: the plain symbols stay";
}

TEST(RatingSection, IconsComeFromTheIconFolder)
{
    // Declared before the harness, so the folder outlives the lambda that refers to it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Harness h;
    ASSERT_TRUE(ReportPictures::WriteRatingIcons(folder.path()));
    h.environment.ratingIconFolder = [&] { return folder.path(); };
    // 2.5 needs two whole symbols and one half symbol, so both layers have something to draw.
    h.content.state.mMonitorRating = {2.5, -1, -1, -1, -1, -1, -1, -1};
    h.builders().FillMonitorRating();
    const RecordedChart& chart = h.chart(QStringLiteral("rating"));
    EXPECT_TRUE(chart.calls.contains(
        QStringLiteral("layer(0).dataSet(0).setDataSymbol(\"%1/QuelloRWhole.jpg\")").arg(folder.path())));
    EXPECT_TRUE(chart.calls.contains(
        QStringLiteral("layer(1).dataSet(0).setDataSymbol(\"%1/QuelloRHalf.jpg\")").arg(folder.path())));
    globals::gbFirstPage = false;
}
