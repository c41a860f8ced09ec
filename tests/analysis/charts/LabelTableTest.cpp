/*
 * Checks the label tables of a chart: how layout turns texts, margins and fixed sizes into column
 * widths and row heights, how inserted rows shift cells and styles, and which style wins in a
 * cell. Cells are addressed column first, then row. Texts and styles are set first and layout()
 * turns them into sizes; the fixed text measure makes those sizes exact numbers. Changes to a
 * table also land in the call log of the chart that made it.
 */
#include "analysis/charts/XYChart.h"

#include "tests/analysis/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

using namespace charts;

TEST(LabelTable, LayoutMeasuresCellsAndHonoursFixedSizes)
{
    charttest::FixedTextMeasure measure;
    XYChart chart(600, 400);
    MLTable* table = chart.addTable(0, 0, TopLeft, 2, 3);
    EXPECT_EQ(table->getWidth(), 0) << "nothing is measured before the first layout";
    // The margins add 12 + 12 to each width and 2 + 2 to each height, so a row of one line is 14 +
    // 4 = 18 high and three rows are 54.
    table->getStyle()->setMargin(12, 12, 2, 2);
    table->setText(0, 0, QStringLiteral("Quadrant"));       // 48 + 24
    table->setText(1, 2, QStringLiteral("Luminance (cd/m2)")); // 102 + 24
    table->layout();
    EXPECT_EQ(table->getColWidth(0), 72);
    EXPECT_EQ(table->getColWidth(1), 126);
    EXPECT_EQ(table->getRowHeight(1), 18) << "an empty row is a line of its font high";
    EXPECT_EQ(table->getHeight(), 54);

    // A fixed column width counts at once; a fixed row height after the next layout.
    table->getColStyle(0)->setWidth(90);
    // 90 + 126, without another layout.
    EXPECT_EQ(table->getWidth(), 216);
    table->getRowStyle(2)->setHeight(40);
    table->layout();
    // 18 + 18 + 40: the fixed height replaces the measured one of the last row.
    EXPECT_EQ(table->getHeight(), 76);
    EXPECT_EQ(table->getCell(1, 2)->getHeight(), 40);
    EXPECT_EQ(table->getCell(0, 0)->getWidth(), 90);
}

TEST(LabelTable, InsertedRowsMoveCellsAndTheirStyles)
{
    charttest::FixedTextMeasure measure;
    XYChart chart(600, 400);
    chart.xAxis()->setLabels({QStringLiteral("Red"), QStringLiteral("Green")});
    MLTable* table = chart.xAxis()->makeLabelTable();
    // Set on row 1, "Green", before the insertion at 0 pushes that row down to 2.
    table->getRowStyle(1)->setBackground(0xEEEEEE, LineColor, 0);
    table->appendRow();
    table->appendCol();
    table->insertRow(0);
    ASSERT_EQ(table->getRowCount(), 4);
    ASSERT_EQ(table->getColCount(), 2);
    EXPECT_EQ(table->textAt(0, 0), QString());
    EXPECT_EQ(table->textAt(0, 1), QStringLiteral("Red"));
    EXPECT_EQ(table->textAt(0, 2), QStringLiteral("Green"));
    EXPECT_EQ(table->styleAt(1, 2).background, 0xEEEEEE) << "the row style moved with its row";
    EXPECT_FALSE(table->styleAt(1, 1).background.has_value());
    EXPECT_EQ(table->insertedRowsBefore(), 1);
    table->setText(1, 3, QStringLiteral("x"));
    EXPECT_EQ(chart.calls().last(), QStringLiteral("xAxis.labelTable.cell(1,3).setText(\"x\")"));
    // Valid columns are now 0 and 1, valid rows 0 to 3.
    EXPECT_THROW(table->setText(2, 0, QStringLiteral("outside")), std::out_of_range);
    EXPECT_THROW(table->getRowStyle(4), std::out_of_range);
}

TEST(LabelTable, CellStylesStackCellOverRowOverColumnOverTable)
{
    XYChart chart(100, 100);
    MLTable* table = chart.addTable(0, 0, TopLeft, 2, 2);
    table->getStyle()->setFontSize(10);
    table->getStyle()->setAlignment(Center);
    table->getColStyle(1)->setAlignment(Left);
    table->getColStyle(1)->setFontSize(12);
    table->getRowStyle(1)->setFontSize(14);
    // Each property is resolved on its own: cell (1, 1) takes its alignment from the cell but its
    // font size, 14, from the row.
    table->getCell(1, 1)->setAlignment(Right);
    EXPECT_EQ(table->styleAt(0, 0).alignment, Center);
    EXPECT_EQ(table->styleAt(1, 0).alignment, Left);
    EXPECT_EQ(table->styleAt(1, 0).fontSize, 12.0);
    EXPECT_EQ(table->styleAt(1, 1).fontSize, 14.0);
    EXPECT_EQ(table->styleAt(1, 1).alignment, Right);
}

TEST(LabelTable, TextsStayPlainAndAreLoggedVerbatim)
{
    XYChart chart(100, 100);
    MLTable* table = chart.addTable(0, 0, TopLeft, 1, 1);
    // Markup, quotes and braces must come back unchanged from the cell; only the log escapes the
    // quotes.
    const QString name = QStringLiteral("<*font=Arial*>Movie \"HDR\" {field0}");
    table->setText(0, 0, name);
    EXPECT_EQ(table->textAt(0, 0), name);
    EXPECT_EQ(chart.calls().last(),
              QStringLiteral("table.cell(0,0).setText(\"<*font=Arial*>Movie \\\"HDR\\\" {field0}\")"));
}
