// The screen uniformity section: per brightness level and pass a table of the
// nine areas and a shaded map of the screen, and the luminance (pass False) or
// colour (pass True) uniformity rating.
#include "analysis/sections/SectionBuilders.h"

#include "analysis/charts/NumberFormat.h"
#include "analysis/sections/SectionNotes.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <cmath>

using namespace charts;

namespace {

constexpr std::size_t kCells = 9;

// Dark to light as listed; the scale runs light to dark.
const std::vector<Color> kColourPassDarkToLight = {
    0x000000, 0x2D0000, 0x460000, 0x690000, 0x8C0000, 0xAF0000, 0xC80000, 0xDC1400, 0xF03200, 0xF05A00,
    0xF07800, 0xF09100, 0xF0AA00, 0xF0BE00, 0xF0D200, 0xF0E132, 0xF0F064, 0xF6F696, 0xFAFAC8, 0xFFFFFF,
};

} // namespace

// Spreads the nine values over a 5 x 5 grid stored row by row. The inner points are the middles of
// the areas at 0.5, 1.5 and 2.5, and the outer ones lie on the screen's edges at 0 and 3. Value 0
// goes to index 6 and value 8 to index 18. Fewer than nine values make at() throw.
void SectionBuilders::BuildUniformityData(const std::vector<double>& values, std::vector<double>& xData,
                                          std::vector<double>& yData, std::vector<double>& zData)
{
    xData = {0, 0.5, 1.5, 2.5, 3};
    yData = xData;
    zData.assign(25, 0.0);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            zData[5 * (r + 1) + (k + 1)] = values.at(3 * r + k);
    }
    // The side columns are filled before the top and bottom rows, because the rows are copied
    // whole with their ends. The top left corner thus takes index 5, which has just been given the
    // value of index 6. In the reverse order the corners would stay 0.
    for (int yi = 1; yi <= 3; ++yi) {
        zData[5 * yi] = zData[5 * yi + 1];
        zData[5 * yi + 4] = zData[5 * yi + 3];
    }
    for (int xi = 0; xi < 5; ++xi) {
        zData[xi] = zData[5 + xi];
        zData[20 + xi] = zData[15 + xi];
    }
}

// Gives one point in the middle of each area, in the order of the values: value 5, in the second
// row and third column, lies at x 2.5 and y 1.5.
void SectionBuilders::BuildUniformityData1(const std::vector<double>& values, std::vector<double>& xData,
                                           std::vector<double>& yData, std::vector<double>& zData)
{
    xData.assign(kCells, 0.0);
    yData.assign(kCells, 0.0);
    zData.assign(kCells, 0.0);
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            xData[3 * j + k] = k + 0.5;
            yData[3 * j + k] = j + 0.5;
            zData[3 * j + k] = values.at(3 * j + k);
        }
    }
}

// Writes the title, the table, the map and the rating for one brightness level. The table step
// also works out the values that the map and the rating use, so it has to run first.
void SectionBuilders::FillUniformity(const QString& title, const std::vector<XYZColor>& cells, bool colour)
{
    std::vector<double> values(cells.size(), 0.0);
    mContent.BeginSectionPart();
    appendText(ReportSection::Uniformity,
               (colour ? Tarsel_Strings1::kColor() : Tarsel_Strings1::kLuminance()) + u' ' + title);
    // The reference picks the slot for this pass once, for both the early return and the result at
    // the end.
    auto& rating = mContent.state.mMonitorRating[colour ? kRatingColorUniformity : kRatingLuminanceUniformity];
    // The map and the rating need all nine areas.
    if (cells.size() < kCells) {
        appendText(ReportSection::Uniformity, SectionNotes::TooFewUniformityCells());
        rating = -1;
        return;
    }
    const QString font = globals::DefaultLangFont();

    {
        XYChart chart(600, 400, BackgroundColor, Transparent, 0);
        chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
        chart.setFontTable(0, font);
        // One row more than there are areas, for the header. Areas beyond the ninth still get a
        // table row, but the map and the rating use the first nine values only.
        MLTable* table = chart.addTable(0, 0, TopLeft, 3, static_cast<int>(cells.size()) + 1);
        if (colour)
            TableColorUniformity(*table, cells, values);
        else
            TableLuminanceUniformity(*table, cells, values);
        table->getStyle()->setMargin(12, 12, 2, 2);
        table->getStyle()->setFontSize(10, 0);
        appendPicture(ReportSection::Uniformity, finishTableChart(chart, *table, QStringLiteral("uniformityTable")));
    }

    std::vector<double> xData, yData, zData;
    {
        XYChart chart(640, 440, BackgroundColor, Transparent, 0);
        chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
        chart.setBorder(0x000000);
        PlotArea* plot = chart.setPlotArea(20, 20, 600, 337, Transparent, DefaultColor, DefaultColor, 0xC0C0C0, Transparent);
        const Color grid = colour ? 0xC0C0C0 : 0x000000;
        plot->setGridColor(grid, grid, DefaultColor, DefaultColor);
        for (Axis* axis : {chart.xAxis(), chart.yAxis()}) {
            axis->setTickLength(0);
            axis->setColors(0x000000, 0xFFFFFF, DefaultColor, DefaultColor);
        }
        BuildUniformityData(values, xData, yData, zData);
        // The grid lines at 0, 1, 2 and 3 are the borders of the areas. The vertical scale runs
        // from 3 to 0 so that the first row of areas stands at the top, as on the screen.
        chart.xAxis()->setLinearScale(0, 3, 1, 0);
        chart.yAxis()->setLinearScale(3, 0, -1, 0);
        Layer* contour = chart.addContourLayer(xData, yData, zData);
        plot->moveGridBefore(contour);

        // Refills the same three lists, now with the nine label points instead of the grid. The
        // rating at the end averages zData as this call leaves it; with the 25 grid values the
        // repeated edges would weigh the outer areas more heavily.
        BuildUniformityData1(values, xData, yData, zData);
        Layer* labels = chart.addScatterLayer(xData, yData, QString(), NoSymbol, 1, DefaultColor, DefaultColor);
        QStringList texts;
        // The texts are attached to the points by position, so this loop must run row by row as
        // the label points do. Luminance values are percentages, so 12 is handed to the percent
        // format as 0.12.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const double v = zData[j + 3 * i];
                texts << (colour ? FormatNumber(v, QStringLiteral("-#0.0")) : FormatNumber(v / 100, QStringLiteral("-#0%")));
            }
        }
        labels->setDataLabelStyle(QStringLiteral("courbd.ttf"), 14, colour ? 0x808080 : 0x000000, 0)->setAlignment(Bottom);
        labels->addExtraField(texts);
        labels->setDataLabelFormat(QStringLiteral("{field0}"));

        ColorAxis* scale = chart.setColorAxis(contour, 20, chart.getHeight() - 70, TopLeft, chart.getWidth() - 40, 2);
        if (colour) {
            scale->setMaxColorLevels(20);
            // Steps of 0.5 from 0 to 10 make 20 levels, as many as the colour list has entries.
            // The list is reversed so that 0 is white and 10 black. The luminance scale likewise
            // has 25 levels of 1. Both ranges are fixed, so shades can be compared between maps.
            scale->setLinearScale(0, 10, 0.5, 0);
            std::vector<Color> lightToDark(kColourPassDarkToLight.rbegin(), kColourPassDarkToLight.rend());
            scale->setColorGradient(true, lightToDark, DefaultColor, DefaultColor);
            scale->setTitle(Tarsel_Strings1::kDeltaToClosest(), font, 12, TextColor);
        } else {
            scale->setMaxColorLevels(25);
            scale->setLinearScale(0, 25, 1, 0);
            scale->setColorGradient(true, {0xFFFFFF, 0x7F7F7F}, DefaultColor, DefaultColor);
            scale->setTitle(Tarsel_Strings1::kDiffToMax(), font, 12, TextColor);
        }
        scale->setLabelStyle(font, 8, TextColor, 0);

        QImage image = chart.makeChartPicture();
        observe(QStringLiteral("uniformityMap"), chart);
        // The logo, at a third of its size, stands in the bottom-right corner beside
        // the scale's centred title, its right edge under the plot area's: drawn
        // over the map it hid the bottom-right cell's value.
        const QString logoName = colour ? QStringLiteral("VTLogo_Inverted") : QStringLiteral("VTLogoBlackOnWhiteRGB");
        const QSize logo = logoSize(logoName) / 2;
        // A 300 x 90 logo is 100 x 30 here and lands at (520, 401). The 620 is the plot area's
        // right edge, 20 + 600, and has to follow if that area is moved or resized.
        stampLogo(image, logoName, QRect(QPoint(620 - logo.width(), chart.getHeight() - logo.height() - 9), logo));
        appendPicture(ReportSection::Uniformity, image);
    }
    mContent.section(ReportSection::Uniformity).touch();
    mContent.combined().touch();

    double sum = 0;
    for (double v : zData)
        sum += v;
    const double mean = sum / static_cast<double>(zData.size());
    // A mean colour difference of 3 rates 5 - 1.5 = 3.5, and 10 or more rates 0. A mean luminance
    // drop of 8 % rates 5 - 2 = 3, and 20 % or more rates 0. The mean comes first in std::min so
    // that a NaN passes through to the finite check.
    const double value = colour ? 5 - std::min(mean, 10.0) / 2 : 5 - std::min(mean, 20.0) / 4;
    // A brightest area of 0 (or any area without luminance) leaves nothing to rate.
    rating = std::isfinite(value) ? value : -1.0;
}
