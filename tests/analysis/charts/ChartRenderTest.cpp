/*
 * Draws small charts into images and reads single pixels back, tying each value to the place and
 * colour where it must appear. A shared helper maps 0 to 1 onto 200 pixels on both axes, so
 * positions can be worked out by hand: a value v on the y axis lands in row 200 x (1 - v). One
 * test draws nothing and compares the log a chart keeps of the calls made on it. The last one
 * checks the chromaticity diagram, its size per scale and its colours. The application object has
 * to exist before anything is drawn.
 */
#include "analysis/charts/CieDiagram.h"
#include "analysis/charts/XYChart.h"

#include "tests/analysis/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

using namespace charts;

namespace {

// The result carries alpha as well, so comparing it with qRgb(), whose alpha is 255, also demands
// an opaque pixel. x and y must lie inside the image.
QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

// A 200 x 200 chart whose plot area fills it, both axes 0 to 1 and invisible.
std::unique_ptr<XYChart> plainChart()
{
    auto chart = std::make_unique<XYChart>(200, 200, BackgroundColor, Transparent, 0);
    chart->setPlotArea(0, 0, 200, 200, Transparent, Transparent, Transparent, Transparent, Transparent);
    for (Axis* axis : {chart->xAxis(), chart->yAxis()}) {
        // The plot area reaches the picture's edges, so an axis line or labels at their usual
        // place would cover pixels the tests read.
        axis->setWidth(0);
        axis->setLabelOffset(-1000);
        axis->setLinearScale(0, 1, 0.5, 0);
    }
    return chart;
}

} // namespace

TEST(ChartRender, LinesLandOnTheirValuesAndTransparentOnesDrawNothing)
{
    // Declared before the chart so that it outlives it; its destructor takes the fixed measure
    // away again.
    charttest::FixedTextMeasure measure;
    auto chart = plainChart();
    Layer* horizontal = chart->addLineLayer({0.5, 0.5}, 0xFF0000, QString());
    horizontal->setXData({0, 1});
    horizontal->setLineWidth(3);
    Layer* vertical = chart->addLineLayer({0, 1}, 0x0000FF, QString());
    vertical->setXData({0.25, 0.25});
    vertical->setLineWidth(3);
    // 0.75 falls in row 200 x (1 - 0.75) = 50, which is sampled at column 150, clear of the
    // vertical line in column 50.
    chart->addLineLayer({0.75, 0.75}, Transparent, QString())->setXData({0, 1});
    const QImage image = chart->makeChartPicture();
    // The lines cross at (50, 100). Both samples stay away from there, so the order in which the
    // layers are painted does not matter.
    EXPECT_EQ(qRed(at(image, 150, 100)), 255);
    EXPECT_EQ(qGreen(at(image, 150, 100)), 0);
    EXPECT_EQ(qBlue(at(image, 50, 150)), 255) << "x 0.25 is a quarter across";
    EXPECT_EQ(at(image, 150, 50), qRgb(255, 255, 255)) << "the palette background, no line";
}

TEST(ChartRender, ContourShadesByTheColourAxisAndBarsTakeTheirColours)
{
    charttest::FixedTextMeasure measure;
    auto chart = plainChart();
    chart->xAxis()->setLinearScale(0, 3, 1, 0);
    // Running from 3 down to 0 puts y = 0 at the top, so the grid's first row is also the topmost
    // in the picture.
    chart->yAxis()->setLinearScale(3, 0, -1, 0);
    std::vector<double> z(25, 0.0);
    // Index 12 is row 2, column 2 (2 x 5 + 2), which lies at (1.5, 1.5) and so at pixel (100,
    // 100).
    z[12] = 25; // the middle of the 5 x 5 grid
    Layer* contour = chart->addContourLayer({0, 0.5, 1.5, 2.5, 3}, {0, 0.5, 1.5, 2.5, 3}, z);
    ColorAxis* scale = chart->setColorAxis(contour, 0, 190, TopLeft, 200, 2);
    scale->setLinearScale(0, 25, 1, 0);
    scale->setColorGradient(true, {0xFFFFFF, 0x7F7F7F}, DefaultColor, DefaultColor);
    const QImage image = chart->makeChartPicture();
    EXPECT_NEAR(qRed(at(image, 100, 100)), 0x7F, 3) << "the centre cell carries the top of the scale";
    EXPECT_EQ(qRed(at(image, 5, 5)), 0xFF) << "a corner cell the bottom";

    XYChart bars(200, 200);
    bars.setPlotArea(0, 0, 200, 200, Transparent, Transparent, Transparent, Transparent, Transparent);
    // With the axes swapped the categories run down the picture and the values across it; the
    // reversed category axis then puts "a" in the upper half.
    bars.swapXY(true);
    bars.xAxis()->setLabels({QStringLiteral("a"), QStringLiteral("b")});
    bars.xAxis()->setReverse(true);
    // On a scale up to 8 the bar of 4 ends at column 100 and the bar of 8 at column 200, so column
    // 150 is background in the upper half and bar in the lower.
    bars.yAxis()->setDateScale(0, 8, QStringList{QString(), QString()});
    bars.addBarLayer({4, 8}, {0x00FF00, 0x0000FF}, 0);
    const QImage drawn = bars.makeChartPicture();
    EXPECT_EQ(at(drawn, 50, 50), qRgb(0, 255, 0)) << "first category on top, reaching half way";
    EXPECT_EQ(at(drawn, 150, 50), qRgb(255, 255, 255));
    EXPECT_EQ(at(drawn, 150, 150), qRgb(0, 0, 255));
}

// On a scale of levels each pixel takes its level's colour as the axis gives it: a
// ramp across the plot shows every level once, lowest first, each in the colour of
// its middle.
TEST(ChartRender, AContourOnAScaleOfLevelsShowsEachLevelInItsOwnColour)
{
    charttest::FixedTextMeasure measure;
    auto chart = plainChart();
    Layer* contour = chart->addContourLayer({0, 1}, {0, 1}, {0, 40, 0, 40}); // 0 on the left, 40 on the right
    ColorAxis* scale = chart->setColorAxis(contour, 0, 190, TopLeft, 200, 2);
    scale->setLinearScale(0, 40, 1, 0);
    // 20 levels over 0 to 40 are 2 units each, which is 10 pixels of the 200 across.
    scale->setMaxColorLevels(20);
    scale->setColorGradient(true, {0xFFFFFF, 0xFF8000, 0x202020}, DefaultColor, DefaultColor);
    const QImage image = chart->makeChartPicture();
    std::vector<QRgb> seen; // each colour along a row, as often as it begins
    // Only a change of colour adds an entry. A blended pixel between two levels, or a colour that
    // comes back, would add one too many and make the lists differ.
    for (int x = 0; x < image.width(); ++x)
        if (seen.empty() || seen.back() != at(image, x, 100))
            seen.push_back(at(image, x, 100));
    std::vector<QRgb> stated;
    // The middle of a level is asked for: level 0 at 1, level 19 at 39.
    for (int level = 0; level < 20; ++level)
        stated.push_back(scale->colorFor((level + 0.5) * 2.0, 0, 40).rgb());
    EXPECT_EQ(seen, stated);
}

TEST(ChartRender, TablesBoxesAndShadowAreDrawn)
{
    charttest::FixedTextMeasure measure;
    XYChart chart(300, 120, BackgroundColor, Transparent, 0);
    chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
    MLTable* table = chart.addTable(0, 0, TopLeft, 2, 2);
    table->setText(0, 0, QStringLiteral("Setting"));
    table->getRowStyle(0)->setBackground(0xEEEEEE, LineColor, 0);
    // The row height read further down is known only once the table has been laid out.
    table->layout();
    // The box has no text, so its size must be set by hand. It then covers columns 200 to 250 and
    // rows 0 to 20, around the sample at (220, 10).
    TextBox* band = chart.addText(200, 0, QString(), QString(), 8, TextColor, TopLeft, 0, false);
    band->setWidth(50);
    band->setHeight(20);
    band->setBackground(0x112233, Transparent, 0);
    const QImage image = chart.makeChartPicture();
    EXPECT_EQ(at(image, 2, 2), qRgb(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(at(image, 2, table->getRowHeight(0) + 2), qRgb(255, 255, 255));
    EXPECT_EQ(at(image, 220, 10), qRgb(0x11, 0x22, 0x33));
    // Column 298 is already beyond the chart's body. In the top row nothing is there, while near
    // the bottom corner the shadow shows, partly or fully opaque and darker than white.
    EXPECT_EQ(qAlpha(at(image, 298, 0)), 0) << "the shadow is offset downwards";
    EXPECT_GT(qAlpha(at(image, 297, 117)), 0);
    EXPECT_LT(qRed(at(image, 297, 117)), 255);
}

TEST(ChartRender, EveryCallIsLoggedWithItsValues)
{
    XYChart chart(404, 400, BackgroundColor, Transparent, 0);
    chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
    PlotArea* plot = chart.setPlotArea(36, 16, 327, 367, Transparent, Transparent, Transparent, Transparent, Transparent);
    plot->setBackground(QStringLiteral("CIE_Chart_light.png"), QImage(), Center);
    chart.yAxis()->setDateScale(0, 0.9, 0, 0);
    Layer* layer = chart.addLineLayer({0.33, 0.6}, 0x00FF00, QString(), 0);
    layer->setLineWidth(2);
    layer->setXData({0.64, 0.3});
    chart.addBarLayer2(0, 0)->addExtraField({QStringLiteral("Test Not Performed"), QString()});
    // The order counts as much as the text. Named colours and alignments appear as their raw
    // numbers, the image passed for the background is left out, and layers are numbered in the
    // order they were added, so the bar layer is layer(1).
    const QStringList expected = {
        "chart.new(404, 400, 0xFFFF0000, 0xFF000000, 0)",
        "chart.setDropShadow(0xAAAAAA, 5, 0x7FFFFFFF, 5)",
        "chart.setPlotArea(36, 16, 327, 367, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000)",
        "plotArea.setBackground(\"CIE_Chart_light.png\", 5)",
        "yAxis.setDateScale(0, 0.9, 0, 0)",
        "chart.addLineLayer([0.33,0.6], 0x00FF00, \"\", 0)",
        "layer(0).setLineWidth(2)",
        "layer(0).setXData([0.64,0.3])",
        "chart.addBarLayer2(0, 0)",
        "layer(1).addExtraField([\"Test Not Performed\",\"\"])",
    };
    EXPECT_EQ(chart.calls(), expected);
}

TEST(CieDiagram, ChromaticitiesMeetThePictureEdges)
{
    charttest::EnsureGuiApplication();
    for (int scale : {1, 2, 3}) {
        const QImage image = CieChartBackground(scale);
        EXPECT_EQ(image.size(), QSize(327 * scale, 367 * scale));
    }
    EXPECT_EQ(CieChartBackgroundName(1), QStringLiteral("CIE_Chart_light.png"));
    EXPECT_EQ(CieChartBackgroundName(2), QStringLiteral("CIE_Chart_light@2x.png"));
    EXPECT_EQ(CieChartBackgroundName(3), QStringLiteral("CIE_Chart_light@3x.png"));

    // A 800 x 900 picture of the same area has one pixel per 0.001.
    const QImage image = DrawCieDiagram(QSize(800, 900), {}, 0);
    // Row 0 is y = 0.9 and y grows upwards, hence the subtraction: (0.2, 0.7) is column 200, row
    // 200. Points need x below 0.8 and y above 0, or the pixel is outside the picture.
    auto pixelOf = [&](double x, double y) { return image.pixel(static_cast<int>(x * 1000), static_cast<int>((0.9 - y) * 1000)); };
    EXPECT_EQ(qAlpha(pixelOf(0.7, 0.8)), 0) << "outside the locus";
    EXPECT_EQ(qAlpha(pixelOf(0.05, 0.05)), 0);
    const QRgb white = pixelOf(0.3127, 0.329);
    EXPECT_GT(qRed(white), 220);
    EXPECT_GT(qGreen(white), 220);
    EXPECT_GT(qBlue(white), 220);
    // For the saturated points only the order of the channels is checked, so the exact shading may
    // change without breaking the test.
    const QRgb green = pixelOf(0.2, 0.7);
    EXPECT_GT(qGreen(green), qRed(green));
    EXPECT_GT(qGreen(green), qBlue(green));
    const QRgb red = pixelOf(0.65, 0.32);
    EXPECT_GT(qRed(red), qGreen(red));
    const QRgb blue = pixelOf(0.16, 0.05);
    EXPECT_GT(qBlue(blue), qRed(blue));
    // The locus itself: 520 nm lies near (0.0743, 0.8338), just inside the top.
    EXPECT_TRUE(InsideSpectralLocus(0.08, 0.8));
    // The locus peaks near y = 0.834, so 0.86 is outside whatever x is.
    EXPECT_FALSE(InsideSpectralLocus(0.06, 0.86));
}
