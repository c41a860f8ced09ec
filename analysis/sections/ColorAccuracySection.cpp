// The colour accuracy section: a bar per patch filled with its measured colour,
// the patch table beside the bars with the statistics under it, and the colour
// accuracy rating from the average difference.
#include "analysis/sections/SectionBuilders.h"

#include "analysis/sections/ReportNumbers.h"
#include "analysis/sections/SectionNotes.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <cmath>

using namespace charts;
using ReportNumbers::getFString;
using ReportNumbers::getLabString;

// The rating is stored before the check for an empty list, so it depends on avgDeltaE alone. The
// three statistics are shown as passed in and are not recomputed from the rows. The chart is built
// in a fixed order: labels, label table, cell texts, layout, and only then the plot area, whose
// place depends on the measured table.
void SectionBuilders::FillColorAccuracy(const std::vector<QString>& names, const std::vector<Types::LabColor>& oLab,
                                        const std::vector<Types::LabColor>& mLab, const std::vector<double>& deltaE,
                                        double minDeltaE, double maxDeltaE, double avgDeltaE,
                                        const std::vector<std::int64_t>& mRGB)
{
    mContent.BeginSectionPart();
    appendText(ReportSection::CalibrationAccuracy, Tarsel_Strings1::kCalibrationAccuracy());
    // Patches are read up to the shortest list: a patch without all its values has
    // no row.
    const std::size_t n = std::min({names.size(), oLab.size(), mLab.size(), deltaE.size(), mRGB.size()});
    // Two units of average difference cost one point: 1.2 gives 4.4, 3 gives 3.5, and 10 or more
    // gives 0. A NaN average passes through std::min and is stored as -1, the mark for "not rated"
    // that FillMonitorRating tests.
    const double rating = 5 - std::min(avgDeltaE, 10.0) / 2;
    mContent.state.mMonitorRating[kRatingColorAccuracy] = std::isfinite(rating) ? rating : -1.0;
    if (n == 0) {
        appendText(ReportSection::CalibrationAccuracy, SectionNotes::NoColorPatches());
        return;
    }

    const QString font = globals::DefaultLangFont();
    QStringList labels;
    // Cut to n, so that bars, labels and colours have the same count.
    std::vector<double> bars(deltaE.begin(), deltaE.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<Color> colours;
    for (std::size_t i = 0; i < n; ++i) {
        labels << names[i];
        // Keeps the low 24 bits, the colour itself, and drops whatever stands above them.
        colours.push_back(mRGB[i] & 0xFFFFFF);
    }

    XYChart chart(600, 900, BackgroundColor, Transparent, 0);
    chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
    chart.setFontTable(0, font);
    chart.swapXY(true);
    chart.xAxis()->setLabels(labels);
    chart.setYAxisOnRight(true);
    // Reversed, so that the first patch is at the top and the bars run in the order of the table
    // rows.
    chart.xAxis()->setReverse(true);
    chart.addBarLayer(bars, colours, 0);
    // Nine labels for the steps 0 to 8; the two ends stay blank.
    chart.yAxis()->setDateScale(0, 8, QStringList{QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                  QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                                  QStringLiteral("7"), QString()});

    MLTable* table = chart.xAxis()->makeLabelTable();
    table->getStyle()->setMargin(2, 2, 2, 2);
    table->getStyle()->setFontSize(10, 0);
    // Three rows for the statistics under the patches, and three columns beside the patch names,
    // which the label table already holds in column 0.
    for (int k = 0; k < 3; ++k)
        table->appendRow();
    for (int k = 0; k < 3; ++k)
        table->appendCol();
    // Inserted after the other rows, this moves every patch down by one; all row numbers below
    // count the header as row 0.
    table->insertRow(0);
    TextBox* header = table->getRowStyle(0);
    header->setFontStyle(font, 0);
    header->setBackground(0xEEEEEE, LineColor, 0);
    const QString lab = Tarsel_Strings1::kPatchColorLab();
    table->setText(0, 0, Tarsel_Strings1::kPatchID());
    table->setText(1, 0, Tarsel_Strings1::kPatchName() + u' ' + lab);
    table->setText(2, 0, Tarsel_Strings1::kResult() + u' ' + lab);
    table->setText(3, 0, Tarsel_Strings1::kDeltaE());
    table->getColStyle(1)->setAlignment(Left);
    table->getColStyle(2)->setAlignment(Left);
    for (std::size_t i = 0; i < n; ++i) {
        const int row = static_cast<int>(i) + 1;
        if (i % 2 == 1)
            table->getRowStyle(row)->setBackground(0xEEEEEE, LineColor, 0);
        table->setText(1, row, getLabString(oLab[i]));
        table->setText(2, row, getLabString(mLab[i]));
        table->setText(3, row, getFString(deltaE[i]));
    }
    // Counted from the end, because the statistics follow the patches: with 24 patches there are
    // 28 rows, patches in 1 to 24, then minimum in 25, maximum in 26 and average in 27.
    const int r = table->getRowCount();
    for (int k = 1; k <= 3; ++k)
        table->getCell(2, r - k)->setFontStyle(font, 0);
    table->setText(2, r - 1, Tarsel_Strings1::kAverage());
    table->setText(2, r - 2, Tarsel_Strings1::kMax());
    table->setText(2, r - 3, Tarsel_Strings1::kMin());
    table->setText(3, r - 1, getFString(avgDeltaE));
    table->setText(3, r - 2, getFString(maxDeltaE));
    table->setText(3, r - 3, getFString(minDeltaE));

    // Widths and heights can be read only after the layout, and the final chart size and plot area
    // are derived from them.
    chart.layout();
    table->layout();
    const int h = table->getCell(0, 0)->getHeight();
    // Four cell heights: one for the header above the plot, which starts at h, and three below it,
    // as many as there are statistics rows.
    chart.setSize(chart.getWidth(), table->getHeight() + 1 + 4 * h);
    PlotArea* plot = chart.setPlotArea(table->getWidth(), h, chart.getWidth() - table->getWidth(), table->getHeight(),
                                       Transparent, DefaultColor, DefaultColor, 0xC0C0C0, Transparent);
    // A box without text that continues the header's grey background over the bars; the z-order of
    // -1 puts it behind the rest.
    TextBox* band = chart.addText(plot->getLeftX(), 0, QString(), QString(), 8, TextColor, TopLeft, 0, false);
    band->setHeight(h + 1);
    band->setWidth(plot->getWidth());
    band->setBackground(0xEEEEEE, LineColor, 0);
    band->setZOrder(-1);

    QImage image = chart.makeChartPicture();
    observe(QStringLiteral("accuracy"), chart);
    appendPicture(ReportSection::CalibrationAccuracy, image);
}
