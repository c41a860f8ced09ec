// Readings that give no number (0;0;0 cells, a reading that is not finite) reach
// the report's tables and maps: every such cell shows the dash alone, as the
// rating table does for a missing rating, and no cell anywhere says "NaN".
#include "analysis/sections/ReportNumbers.h"

#include "tests/analysis/sections/SectionsHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace sectiontest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kDash = QStringLiteral("\u2014");

// A neutral of luminance y. With kNaN as y, X, Y and Z all become NaN, which makes a reading
// without any usable number.
XYZColor grey(double y)
{
    return {0.950166 * y, y, 1.087654 * y};
}

// A position in the recorded rows, where row 0 is the header and column 0 the label.
struct Cell {
    int row;
    int column;
};

} // namespace

TEST(NotANumberCells, EveryAffectedCellShowsTheDashAlone)
{
    struct Case {
        const char* what;
        // A std::function, because some of the fills capture noCells and others capture nothing.
        std::function<void(SectionBuilders&)> fill;
        const char* chart;
        std::vector<Cell> dashed;   // cells that show the dash alone
        std::vector<Cell> numbers;  // cells of the same rows that keep their number
    };
    // Captured by reference in the uniformity cases, so it has to outlive the table of cases.
    const std::vector<XYZColor> noCells(9, XYZColor{0, 0, 0});
    // What turns into a dash depends on what each column needs. A white that is NaN takes
    // brightness and contrast with it while the black level stays readable. A white of 0;0;0 still
    // has a brightness of 0.0 and loses just the white point, because its chromaticity has no sum
    // to divide by.
    const Case cases[] = {
        {"contrast with a white that is not finite",
         [](SectionBuilders& b) { b.FillContrast({grey(0.2), grey(0.2)}, {grey(kNaN), grey(200)}); },
         "contrast", {{1, 1}, {1, 3}}, {{1, 2}, {2, 1}, {2, 3}}},
        {"presets with a black that is not finite",
         [](SectionBuilders& b) {
             // The mirror image of the first case: the black is lost, so black level and contrast
             // show the dash while brightness keeps its number.
             b.FillOSD({QStringLiteral("Standard"), QStringLiteral("Movie")}, {grey(kNaN), grey(0.2)},
                       {grey(120), grey(120)});
         },
         "osd", {{1, 2}, {1, 3}}, {{1, 1}, {2, 2}, {2, 3}}},
        {"presets with a missing white (0;0;0)",
         [](SectionBuilders& b) {
             b.FillOSD({QStringLiteral("Standard"), QStringLiteral("Movie")}, {grey(0.2), grey(0.2)},
                       {XYZColor{0, 0, 0}, grey(120)});
         },
         "osd", {{1, 4}}, {{1, 1}, {1, 2}, {2, 4}}},
        {"contrast with a missing white (0;0;0)",
         [](SectionBuilders& b) { b.FillContrast({grey(0.2), grey(0.2)}, {XYZColor{0, 0, 0}, grey(200)}); },
         "contrast", {{1, 4}}, {{1, 1}, {1, 2}, {2, 4}}},
        {"luminance uniformity of nine 0;0;0 cells",
         [&](SectionBuilders& b) { b.FillUniformity(QStringLiteral("Uniformity"), noCells, false); },
         "uniformityTable", {{1, 2}, {5, 2}, {9, 2}}, {{1, 1}, {9, 1}}},
        {"colour uniformity of nine 0;0;0 cells",
         [&](SectionBuilders& b) { b.FillUniformity(QStringLiteral("Uniformity"), noCells, true); },
         "uniformityTable", {{1, 1}, {1, 2}, {9, 1}, {9, 2}}, {}},
        {"colour accuracy with a measured colour that is not finite",
         [](SectionBuilders& b) {
             // Rows 1 and 2 are the two colours, and rows 3 to 5 show the three summary values 1,
             // NaN and NaN in that order. One bad colour therefore spoils its own row and the
             // summaries given as NaN, but not its reference value or the second colour.
             b.FillColorAccuracy({QStringLiteral("A"), QStringLiteral("B")}, {{50, 0, 0}, {50, 0, 0}},
                                 {{kNaN, kNaN, kNaN}, {50, 1, 0}}, {kNaN, 1}, 1, kNaN, kNaN, {0, 0});
         },
         "accuracy", {{1, 2}, {1, 3}, {4, 3}, {5, 3}}, {{1, 1}, {2, 2}, {2, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        Harness h;
        c.fill(h.builders());
        const RecordedChart& chart = h.chart(QString::fromLatin1(c.chart));
        for (const Cell& cell : c.dashed) {
            // Has to stop the test here, since indexing rows beyond their end would be undefined.
            ASSERT_LT(static_cast<std::size_t>(cell.row), chart.rows.size()) << c.what;
            // value() gives an empty string for a column that does not exist, so a short row shows
            // up as a failed comparison and not as a crash.
            EXPECT_EQ(chart.rows[cell.row].value(cell.column), kDash)
                << c.what << ": row " << cell.row << ", column " << cell.column;
        }
        for (const Cell& cell : c.numbers) {
            ASSERT_LT(static_cast<std::size_t>(cell.row), chart.rows.size()) << c.what;
            const QString text = chart.rows[cell.row].value(cell.column);
            // The empty text is tested as well, because a missing column would otherwise pass as a
            // cell without a dash.
            EXPECT_FALSE(text.isEmpty() || text.contains(kDash))
                << c.what << ": row " << cell.row << ", column " << cell.column << " is " << text.toStdString();
        }
        // Nowhere, in no chart of the fill (map labels included), a number that
        // could not be written, nor a dash with a unit or separator around it.
        for (const RecordedChart& any : h.charts) {
            for (const QStringList& row : any.rows)
                for (const QString& text : row) {
                    EXPECT_FALSE(text.contains(QStringLiteral("NaN")) || text.contains(QStringLiteral("INF")))
                        << c.what << ": " << text.toStdString();
                    // Catches a dash inside a longer text, for example one followed by " : 1"
                    // where a ratio could not be formed.
                    if (text.contains(kDash)) {
                        EXPECT_EQ(text, kDash) << c.what;
                    }
                }
            // Texts stand in quotes within a recorded call, so the patterns look for a quoted text
            // that begins with NaN or INF and for NaN in front of a percent sign.
            for (const QString& call : any.calls)
                EXPECT_FALSE(call.contains(QStringLiteral("\"NaN")) || call.contains(QStringLiteral("NaN%"))
                             || call.contains(QStringLiteral("\"INF")) || call.contains(QStringLiteral("\"-INF")))
                    << c.what << ": " << call.toStdString();
        }
    }
}

TEST(NotANumberCells, LabTextsAreTheDashAloneWhenAnyPartIsMissing)
{
    // One part that is not a number is enough to drop the whole triple, even though the other two
    // are valid; infinity counts the same as NaN.
    EXPECT_EQ(ReportNumbers::getLabString({kNaN, 0, 0}), kDash);
    EXPECT_EQ(ReportNumbers::getLabString({50, std::numeric_limits<double>::infinity(), 0}), kDash);
    EXPECT_EQ(ReportNumbers::getFString(kNaN), kDash);
    EXPECT_EQ(ReportNumbers::MyFormat(kNaN, QStringLiteral("000.00")), kDash);
    // The counterpart: with finite numbers the prepared text comes back unchanged.
    EXPECT_EQ(ReportNumbers::NumberCell({1, 2}, QStringLiteral("1 : 2")), QStringLiteral("1 : 2"));
}
