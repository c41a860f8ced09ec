#include "tests/analysis/sections/SectionsHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace sectiontest;

namespace {

std::vector<XYZColor> greyCells(const std::vector<double>& luminances)
{
    std::vector<XYZColor> cells;
    for (double y : luminances)
        cells.push_back({0.950166 * y, y, 1.087654 * y});
    return cells;
}

// Luminances that fall short of 200 by the given percentages.
std::vector<XYZColor> shortfalls(const std::vector<double>& percents)
{
    std::vector<double> y;
    for (double p : percents)
        y.push_back(200 * (1 - p / 100));
    return greyCells(y);
}

} // namespace

TEST(UniformityTables, LuminanceTableMarksTheFirstBrightestCell)
{
    Harness h;
    charts::XYChart chart(600, 400);
    charts::MLTable* table = chart.addTable(0, 0, charts::TopLeft, 3, 10);
    std::vector<double> values(9, 0.0);
    SectionBuilders::TableLuminanceUniformity(*table, greyCells({180, 190, 150, 160, 200, 200, 0.5, 170, 100}), values);
    const std::vector<QStringList> rows = tableRows(*table);
    EXPECT_EQ(rows[0], (QStringList{"Quadrant", "Luminance (cd/m2)", "Difference To Maximum"}));
    EXPECT_EQ(rows[5], (QStringList{"5 (maximum)", "200.0", "0%"}));
    EXPECT_EQ(rows[6], (QStringList{"6", "200.0", "0%"})) << "the lower index wins a tie";
    EXPECT_EQ(rows[7], (QStringList{"7", ".5", "100%"}));
    EXPECT_EQ(rows[1], (QStringList{"1", "180.0", "10%"}));
    EXPECT_DOUBLE_EQ(values[2], 25.0);
    EXPECT_TRUE(chart.calls().contains(QStringLiteral("table.cell(0,5).setAlignment(4)")));
}

TEST(UniformityTables, ColourTableMeasuresFromTheCellClosestToD65)
{
    Harness h;
    charts::XYChart chart(600, 400);
    charts::MLTable* table = chart.addTable(0, 0, charts::TopLeft, 3, 4);
    std::vector<double> values(3, 0.0);
    // The middle cell is the D65 white itself; the others lean red and blue.
    const std::vector<XYZColor> cells = {{110, 100, 90}, {95.0166, 100, 108.7654}, {85, 100, 130}};
    SectionBuilders::TableColorUniformity(*table, cells, values);
    const std::vector<QStringList> rows = tableRows(*table);
    EXPECT_EQ(rows[2][0], QStringLiteral("2 (Closest To D65)"));
    EXPECT_EQ(rows[2][1], QStringLiteral("100.00,    .00,    .00"));
    EXPECT_EQ(rows[2][2], QStringLiteral("0.0"));
    EXPECT_EQ(values[1], 0.0);
    EXPECT_GT(values[0], 5.0);
    EXPECT_EQ(rows[1][2], QString::number(values[0], 'f', 1));

    // Every cell far from the white: the second cell is the reference.
    charts::MLTable* far = chart.addTable(0, 0, charts::TopLeft, 3, 3);
    std::vector<double> farValues(2, 0.0);
    SectionBuilders::TableColorUniformity(*far, {{60, 30, 1}, {10, 30, 80}}, farValues);
    EXPECT_EQ(far->textAt(0, 2), QStringLiteral("2 (Closest To D65)"));
}

TEST(UniformityTables, WideningStopsAtTheChartOrAfter65Passes)
{
    charttest::FixedTextMeasure measure;
    struct Case {
        int chartWidth;
        QStringList texts; // one per column
        int expectedWidth;
        int widthCalls;
    };
    // Columns of 6 px a character plus 6 px of margins.
    const Case cases[] = {
        {60, {"abcdefg", "abc"}, 72, 0},            // already as wide: nothing changes
        {400, {"a", "b", "c"}, 3 * 12 + 3 * 65, 195}, // 300 px short: 65 pixels a column, still short
        {39, {"a", "b"}, 39, 15},                   // reached at the first column of the eighth pass
    };
    for (const Case& c : cases) {
        charts::XYChart chart(c.chartWidth, 100);
        charts::MLTable* table = chart.addTable(0, 0, charts::TopLeft, c.texts.size(), 1);
        table->getStyle()->setMargin(3, 3, 0, 0);
        for (int i = 0; i < c.texts.size(); ++i)
            table->setText(i, 0, c.texts[i]);
        table->layout();
        const int before = chart.calls().size();
        SectionBuilders::AdjustColumnWidths(chart, *table);
        EXPECT_EQ(table->getWidth(), c.expectedWidth) << c.chartWidth;
        EXPECT_EQ(callsStartingWith(chart.calls().mid(before), QStringLiteral("table.colStyle")).size(), c.widthCalls);
    }
}

TEST(UniformitySection, MapGridRepeatsTheEdgeCells)
{
    std::vector<double> x, y, z;
    SectionBuilders::BuildUniformityData({0, 1, 2, 3, 4, 5, 6, 7, 8}, x, y, z);
    EXPECT_EQ(x, (std::vector<double>{0, 0.5, 1.5, 2.5, 3}));
    EXPECT_EQ(y, x);
    EXPECT_EQ(z, (std::vector<double>{0, 0, 1, 2, 2, 0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 8, 8, 6, 6, 7, 8, 8}));
    SectionBuilders::BuildUniformityData1({0, 1, 2, 3, 4, 5, 6, 7, 8}, x, y, z);
    EXPECT_EQ(x, (std::vector<double>{0.5, 1.5, 2.5, 0.5, 1.5, 2.5, 0.5, 1.5, 2.5}));
    EXPECT_EQ(y, (std::vector<double>{0.5, 0.5, 0.5, 1.5, 1.5, 1.5, 2.5, 2.5, 2.5}));
    EXPECT_EQ(z, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(UniformitySection, LuminanceBlockChartsLabelsAndRating)
{
    Harness h;
    h.environment.picture = [](const QString& name) {
        QImage logo(300, 90, QImage::Format_RGB32);
        logo.fill(name == QLatin1String("VTLogoBlackOnWhiteRGB") ? Qt::red : Qt::blue);
        return logo;
    };
    h.builders().FillUniformity(QStringLiteral("Uniformity for Brightness 100%"), shortfalls({0, 5, 10, 5, 0, 5, 10, 5, 0}),
                                false);
    EXPECT_EQ(h.section(ReportSection::Uniformity),
              (QStringList{"Luminance Uniformity for Brightness 100%", "<picture 600x181>", "<picture 640x440>"}));
    EXPECT_NEAR(h.rating(4), 5 - (40.0 / 9) / 4, 1e-9);
    EXPECT_EQ(h.rating(5), -1.0) << "the colour pass is not touched";

    const RecordedChart& map = h.chart(QStringLiteral("uniformityMap"));
    EXPECT_TRUE(map.calls.contains(QStringLiteral("plotArea.setGridColor(0x000000, 0x000000, -1, -1)")));
    EXPECT_TRUE(map.calls.contains(QStringLiteral("yAxis.setLinearScale(3, 0, -1, 0)")));
    EXPECT_TRUE(map.calls.contains(QStringLiteral("plotArea.moveGridBefore(layer(0))")));
    EXPECT_TRUE(map.calls.contains(
        QStringLiteral("layer(1).addExtraField([\"0%\",\"5%\",\"10%\",\"5%\",\"0%\",\"5%\",\"10%\",\"5%\",\"0%\"])")));
    EXPECT_TRUE(map.calls.contains(QStringLiteral("layer(0).setColorAxis(20, 370, 7, 600, 2)")));
    EXPECT_TRUE(map.calls.contains(QStringLiteral("layer(0).colorAxis.setColorGradient(true, [0xFFFFFF,0x7F7F7F], -1, -1)")));
    EXPECT_TRUE(map.calls.contains(QStringLiteral("layer(1).dataLabelStyle.setAlignment(2)")));

}

// The map as drawn, with the logos the builder is given (none: a null picture).
QImage DrawnMap(const std::vector<XYZColor>& cells, bool colour, const std::function<QImage(const QString&)>& logos)
{
    Harness h;
    h.environment.picture = logos;
    h.builders().FillUniformity(QStringLiteral("Uniformity for Brightness 100%"), cells, colour);
    const auto& paragraphs = h.content.section(ReportSection::Uniformity).paragraphs();
    if (paragraphs.size() < 3 || paragraphs[2].items.empty())
        return {};
    return std::get<richtext::PictureItem>(paragraphs[2].items[0]).image.convertToFormat(QImage::Format_RGB32);
}

TEST(UniformitySection, TheLogoCoversNoValueOfTheMap)
{
    // Where the logo lands is read from the pixels: the map drawn with the logo
    // against the same map without it. Everything the map draws without the logo
    // (the shaded cells, their values, the grid, the colour scale with its labels
    // and title, the frame) is its data; the logo may touch none of it, nor come
    // within two pixels of it.
    struct Case {
        const char* what;
        bool colour;
        std::vector<XYZColor> cells;
    };
    const Case cases[] = {
        {"luminance, the bottom-right cell darkest", false, shortfalls({0, 5, 10, 5, 0, 5, 10, 5, 24})},
        {"luminance, wide values everywhere", false, shortfalls({0, 18, 18, 18, 18, 18, 18, 18, 18})},
        {"colour", true, {{95, 100, 108}, {97, 100, 100}, {90, 100, 110}, {95, 100, 108}, {100, 100, 90},
                          {95, 100, 108}, {85, 100, 115}, {95, 100, 108}, {105, 100, 85}}},
    };
    const auto solid = [](const QString& name) {
        QImage logo(300, 90, QImage::Format_RGB32);
        logo.fill(name == QLatin1String("VTLogoBlackOnWhiteRGB") ? Qt::red : Qt::blue);
        return logo;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage with = DrawnMap(c.cells, c.colour, solid);
        const QImage without = DrawnMap(c.cells, c.colour, [](const QString&) { return QImage(); });
        ASSERT_FALSE(with.isNull());
        ASSERT_EQ(with.size(), without.size());
        const QRgb white = qRgb(255, 255, 255);
        QRect logo;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    logo |= QRect(x, y, 1, 1);
        ASSERT_FALSE(logo.isEmpty()) << "the logo is drawn";
        EXPECT_GE(logo.width() * logo.height(), 90 * 27) << "the logo is drawn whole";
        const QRect near = logo.adjusted(-2, -2, 2, 2).intersected(without.rect());
        int covered = 0;
        QPoint first;
        for (int y = near.top(); y <= near.bottom(); ++y)
            for (int x = near.left(); x <= near.right(); ++x)
                if (without.pixel(x, y) != white && covered++ == 0)
                    first = QPoint(x, y);
        EXPECT_EQ(covered, 0) << "the logo at " << logo.x() << "," << logo.y() << " " << logo.width() << "x"
                              << logo.height() << " covers the map's drawing, first at " << first.x() << ","
                              << first.y();
    }
}

TEST(UniformitySection, RatingsOfBothPasses)
{
    struct Case {
        bool colour;
        std::vector<XYZColor> cells;
        double rating;
    };
    const Case cases[] = {
        {false, greyCells(std::vector<double>(9, 120)), 5.0},
        {true, greyCells(std::vector<double>(9, 120)), 5.0},
        {false, shortfalls({25, 25, 25, 25, 25, 25, 25, 25, 25}), 5.0}, // all equal: no shortfall
        {false, shortfalls({0, 30, 30, 30, 30, 30, 30, 30, 30}), 0.0},
        {false, greyCells(std::vector<double>(9, 0)), -1.0}, // a brightest area of 0
    };
    for (const Case& c : cases) {
        Harness h;
        h.builders().FillUniformity(QStringLiteral("L"), c.cells, c.colour);
        EXPECT_NEAR(h.rating(c.colour ? 5 : 4), c.rating, 1e-9);
    }
    Harness even;
    even.builders().FillUniformity(QStringLiteral("L"), greyCells(std::vector<double>(9, 120)), true);
    EXPECT_TRUE(even.chart(QStringLiteral("uniformityMap"))
                    .calls.contains(QStringLiteral(
                        "layer(1).addExtraField([\"0.0\",\"0.0\",\"0.0\",\"0.0\",\"0.0\",\"0.0\",\"0.0\",\"0.0\",\"0.0\"])")));
}

TEST(UniformitySection, FewerThanNineCellsGetANote)
{
    Harness h;
    globals::gbFirstPage = true;
    h.builders().FillUniformity(QStringLiteral("Uniformity for Brightness 50%"), greyCells({100, 90}), true);
    EXPECT_EQ(h.section(ReportSection::Uniformity),
              (QStringList{"Color Uniformity for Brightness 50%", "Too few measured areas to evaluate the uniformity."}));
    EXPECT_EQ(h.combined().first(), QStringLiteral("<page break>"));
    EXPECT_EQ(h.rating(5), -1.0);
    EXPECT_TRUE(h.charts.empty());
}
