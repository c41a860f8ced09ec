// The uniformity tables (luminance shortfall from the brightest area, colour
// difference to the area closest to D65) and the widening of label tables to
// their chart.
#include "analysis/sections/SectionBuilders.h"

#include "analysis/charts/NumberFormat.h"
#include "analysis/colormath/ColorSpaces.h"
#include "analysis/sections/ReportNumbers.h"
#include "analysis/state/TextCatalogue.h"

#include <cmath>

using namespace charts;

namespace {

// The colour table's D65 white (not the one of ColorSpaces::cmsD65_XYZ).
constexpr double kWhiteX = 0.950166;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.087654;

// All three components get the same factor, so the chromaticity x, y stays as it was and only the
// luminance changes.
XYZColor scaled(const XYZColor& c, double factor)
{
    return XYZColor{c.X * factor, c.Y * factor, c.Z * factor};
}

// A pass adds at most one pixel to each column, so a table of three columns grows by no more than
// 3 * 65 = 195 pixels. After that the widening ends even if the table is still narrower than its
// chart.
constexpr int kWideningPasses = 65;

// One pass: every column a pixel wider, left to right, until the table is as
// wide as the chart.
void widenColumns(XYChart& chart, MLTable& table)
{
    // The table is laid out again before each column is measured, so that the width read includes
    // the pixels added so far. The chart width is compared after every single column, which lets a
    // pass end in the middle of the table.
    for (int c = 0; c < table.getColCount(); ++c) {
        table.layout();
        table.getColStyle(c)->setWidth(table.getColWidth(c) + 1);
        if (!(chart.getWidth() > table.getWidth()))
            return;
    }
}

} // namespace

// Fills one row per area and stores each shortfall in percent in values, which the caller must
// have sized to at least cells.size(): at() throws std::out_of_range otherwise. With luminances
// 200 and 180 the first row is marked as the maximum and gets 0%, the second gets (200 - 180) *
// 100 / 200 = 10%.
void SectionBuilders::TableLuminanceUniformity(MLTable& table, const std::vector<XYZColor>& cells,
                                               std::vector<double>& values)
{
    table.setText(0, 0, Tarsel_Strings1::kQuadrant());
    table.setText(1, 0, Tarsel_Strings1::kLuminancecdm2());
    table.setText(2, 0, Tarsel_Strings1::kDiffToMax());
    double maximum = 0;
    std::size_t brightest = 0;
    // The strict comparison keeps the first of several equally bright areas, so just one row
    // carries the maximum mark.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].Y > maximum) {
            maximum = cells[i].Y;
            brightest = i;
        }
    }
    // The test for an empty list is needed because brightest is still 0 then and would index past
    // the end.
    const double yMax = cells.empty() ? 0.0 : cells[brightest].Y;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Row 0 holds the headings, so area i goes into row i + 1, which is also the number shown
        // for it.
        const int row = static_cast<int>(i) + 1;
        QString quadrant = QString::number(i + 1);
        if (i == brightest)
            quadrant += QStringLiteral(" (") + Tarsel_Strings1::kMaximum() + u')';
        table.setText(0, row, quadrant)->setAlignment(Left);
        table.setText(1, row, FormatNumber(cells[i].Y, QStringLiteral("#.0")));
        values.at(i) = (yMax - cells[i].Y) * 100 / yMax;
        table.setText(2, row, ReportNumbers::NumberCell({values[i]}, FormatNumber(values[i], QStringLiteral("#0")) + u'%'));
    }
}

// Picks the area nearest to the white as reference, then lists for each area its Lab colour and
// its colour difference to that reference. As in the luminance table, values must already have
// room for every area.
void SectionBuilders::TableColorUniformity(MLTable& table, const std::vector<XYZColor>& cells,
                                           std::vector<double>& values)
{
    table.setText(0, 0, Tarsel_Strings1::kQuadrant());
    table.setText(1, 0, Tarsel_Strings1::kColorLab());
    table.setText(2, 0, Tarsel_Strings1::kDeltaToClosest());
    const XYZColor white{kWhiteX, kWhiteY, kWhiteZ};
    const Types::xyYColor whiteXY = ColorSpaces::XYZ2xyY(white);
    // Only a difference below 100 can make an area the reference. If none is that close, the index
    // stays at 1, the second area.
    double best = 100;
    std::size_t reference = 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Types::xyYColor xy = ColorSpaces::XYZ2xyY(cells[i]);
        // Both colours enter with luminance 1, so a dim area is not ranked as farther from the
        // white just for being dim.
        const double d = ColorSpaces::CalculateDeltaE(whiteXY.x, whiteXY.y, 1, xy.x, xy.y, 1, kWhiteX, kWhiteY, kWhiteZ);
        if (d < best) {
            reference = i;
            best = d;
        }
    }
    if (cells.empty())
        return;
    // No area within reach of the white and no second area: the only one is the reference.
    if (reference >= cells.size())
        reference = 0;
    const XYZColor r = cells[reference];
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        QString quadrant = QString::number(i + 1);
        if (i == reference)
            quadrant += QStringLiteral(" (") + Tarsel_Strings1::kClosestToD65() + u')';
        table.setText(0, row, quadrant)->setAlignment(Left);
        // The square root brings the area to the geometric mean of its own and the reference
        // luminance. With 64 for the area and 100 for the reference the factor is sqrt(100 / 64) =
        // 1.25, giving 80.
        const XYZColor adjusted = scaled(cells[i], std::sqrt(r.Y / cells[i].Y));
        const Types::LabColor lab = ColorSpaces::XYZ2Lab(adjusted, white);
        const QString pattern = QStringLiteral("000.00");
        const QString between = FigureSeparator(QStringLiteral(", "));
        table.setText(1, row, ReportNumbers::NumberCell({lab.L, lab.a, lab.b},
                                                        ReportNumbers::MyFormat(lab.L, pattern) + between
                                                            + ReportNumbers::MyFormat(lab.a, pattern) + between
                                                            + ReportNumbers::MyFormat(lab.b, pattern)))
            ->setAlignment(Left);
        // The opposite factor takes the reference to the same mean, here 100 * sqrt(64 / 100) =
        // 80, so the difference below compares chromaticity at equal luminance. For the reference
        // row both factors are 1.
        const XYZColor referenceAdjusted = scaled(r, std::sqrt(cells[i].Y / r.Y));
        const Types::xyYColor c1 = ColorSpaces::XYZ2xyY(adjusted);
        const Types::xyYColor c2 = ColorSpaces::XYZ2xyY(referenceAdjusted);
        values.at(i) = ColorSpaces::CalculateDeltaE(c1.x, c1.y, c1.Y, c2.x, c2.y, c2.Y, kWhiteX, kWhiteY, kWhiteZ);
        table.setText(2, row, FormatNumber(values[i], QStringLiteral("#0.0")));
    }
}

void SectionBuilders::AdjustColumnWidths(XYChart& chart, MLTable& table)
{
    for (int pass = 0; pass < kWideningPasses; ++pass) {
        if (!(table.getWidth() < chart.getWidth()))
            return;
        widenColumns(chart, table);
    }
}

// Here the table shares the chart's width with the plot area, so the target is the chart width
// less the plot width. The chart is laid out first because the plot's width is read from it.
void SectionBuilders::AdjustColumnWidths1(XYChart& chart, MLTable& table)
{
    chart.layout();
    PlotArea* plot = chart.getPlotArea();
    for (int pass = 0; pass < kWideningPasses; ++pass) {
        if (!(table.getWidth() + plot->getWidth() < chart.getWidth()))
            return;
        widenColumns(chart, table);
    }
}
