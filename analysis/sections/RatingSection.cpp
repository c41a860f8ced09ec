// The display rating section: the seven category ratings and the overall
// rating, rounded to half steps, as rows of icons beside a table.
#include "analysis/sections/SectionBuilders.h"

#include "analysis/charts/NumberFormat.h"
#include "analysis/sections/ReportNumbers.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace charts;
using ReportNumbers::RoundToHalf;

namespace {

// -1 marks a missing rating; a value that is not finite is never shown or
// averaged either.
bool rated(double value)
{
    return value != -1 && std::isfinite(value);
}

} // namespace

// Works out the overall rating from the categories, then draws one row per rating in three layers:
// whole icons, half icons, and invisible bars that carry the notes. The other sections must have
// stored their ratings before this runs, because it only reads what is in the state.
void SectionBuilders::FillMonitorRating()
{
    // A reference, so the overall rating written below goes into the report state.
    auto& ratings = mContent.state.mMonitorRating;
    // The last slot holds the overall rating; its index is also the number of categories.
    const int last = static_cast<int>(ratings.size()) - 1;
    // In the order of the rating slots: row k is labelled by entry k and shows ratings[k].
    const QStringList rowLabels = {Tarsel_Strings1::kGamut(),
                                   Tarsel_Strings1::IDS_ToneResponse(),
                                   Tarsel_Strings1::IDS_WhitePoint(),
                                   Tarsel_Strings1::kContrast(),
                                   Tarsel_Strings1::IDS_LuminanceUniformity(),
                                   Tarsel_Strings1::IDS_ColorUniformity(),
                                   Tarsel_Strings1::IDS_ColorAccuracy(),
                                   Tarsel_Strings1::IDS_OverallRating()};

    double sum = 0;
    int count = 0;
    // One unrated category is enough to end the loop, and count then stays below last, so no
    // average over a part of the categories is stored.
    for (int k = 0; k < last; ++k) {
        if (!rated(ratings[k]))
            break;
        // Sums the rounded values, so that the overall rating agrees with the figures shown: 4.2
        // and 3.3 count as 4.0 and 3.5.
        sum += RoundToHalf(ratings[k]);
        ++count;
    }
    if (count == last)
        ratings[last] = sum / count;

    QString wholeIcon, halfIcon;
    // Without an icon folder both names stay empty and the layers below keep their square symbols.
    if (const QString folder = mEnvironment.ratingIconFolder(); !folder.isEmpty() && QFileInfo(folder).isDir()) {
        wholeIcon = QDir(folder).filePath(QStringLiteral("QuelloRWhole.jpg"));
        halfIcon = QDir(folder).filePath(QStringLiteral("QuelloRHalf.jpg"));
    }

    mContent.BeginSectionPart();
    appendText(ReportSection::MonitorRating, Tarsel_Strings1::IDS_MonitorRating());

    const QString font = globals::DefaultLangFont();
    XYChart chart(600, 900, BackgroundColor, Transparent, 0);
    chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
    chart.setFontTable(0, font);
    chart.swapXY(true);
    chart.xAxis()->setLabels(rowLabels);
    chart.xAxis()->setReverse(true);
    chart.setYAxisOnRight(true);

    // One point per icon: x is the row, y the place in it. A rating of 3.5 gives whole icons at 1,
    // 2 and 3 here and a half icon at 4 in the second layer.
    std::vector<double> x, y;
    for (int k = 0; k <= last; ++k) {
        if (!rated(ratings[k]))
            continue;
        const double shown = std::floor(RoundToHalf(ratings[k]));
        for (int b = 1; b <= shown; ++b) {
            x.push_back(k);
            y.push_back(b);
        }
    }
    Layer* whole = chart.addScatterLayer(x, y, QString(), SquareSymbol, 5, DefaultColor, DefaultColor);
    if (!wholeIcon.isEmpty())
        whole->getDataSet(0)->setDataSymbol(wholeIcon);
    x.clear();
    y.clear();
    for (int k = 0; k <= last; ++k) {
        if (!rated(ratings[k]))
            continue;
        const double shown = RoundToHalf(ratings[k]);
        // After rounding the fraction is either 0 or 0.5, so this picks exactly the ratings with a
        // half step.
        if (shown - std::floor(shown) >= 0.5) {
            x.push_back(k);
            y.push_back(std::floor(shown) + 1);
        }
    }
    Layer* half = chart.addScatterLayer(x, y, QString(), SquareSymbol, 5, DefaultColor, DefaultColor);
    if (!halfIcon.isEmpty())
        half->getDataSet(0)->setDataSymbol(halfIcon);
    // The scale runs to 6, one step past the highest rating, so that the fifth icon has room; both
    // ends are unlabelled.
    chart.yAxis()->setDateScale(0, 6, QStringList{QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                  QStringLiteral("4"), QStringLiteral("5"), QString()});

    MLTable* table = chart.xAxis()->makeLabelTable();
    table->getStyle()->setMargin(12, 12, 2, 2);
    table->getStyle()->setFontSize(10, 0);
    table->appendCol();
    table->appendCol();
    // Done before the header is inserted, so that the height of 40 applies to the rating rows and
    // not to the header.
    for (int r = 0; r < table->getRowCount(); ++r)
        table->getRowStyle(r)->setHeight(40);
    table->insertRow(0);
    TextBox* header = table->getRowStyle(0);
    header->setFontStyle(font, 0);
    header->setBackground(0xEEEEEE, LineColor, 0);
    table->setText(0, 0, Tarsel_Strings1::IDS_Category());
    table->setText(1, 0, Tarsel_Strings1::IDS_Rating());
    table->getColStyle(0)->setFontStyle(font, 0);
    table->getColStyle(0)->setAlignment(Left);
    table->getColStyle(1)->setAlignment(Center);

    // An unrated row shows a dash in the rating column and a note at its bar.
    QStringList notes;
    // Every row adds one note, an empty one if rated, because the notes are matched to the bars by
    // position.
    for (int k = 0; k <= last; ++k) {
        if (rated(ratings[k])) {
            table->setText(1, k + 1, FormatNumber(RoundToHalf(ratings[k]), QStringLiteral("0.0")));
            notes << QString();
        } else {
            table->setText(1, k + 1, QStringLiteral("\u2014"));
            notes << (k == last ? Tarsel_Strings1::IDS_AvailableAfter() : Tarsel_Strings1::IDS_TestNotPerformed());
        }
    }
    Layer* bars = chart.addBarLayer2(0, 0);
    // One bar of length zero per row: nothing to see, but an anchor for the note, which the label
    // format takes from the extra field.
    bars->addDataSet(std::vector<double>(static_cast<std::size_t>(last) + 1, 0.0), 0x000000, QString());
    bars->addExtraField(notes);
    bars->setAggregateLabelFormat(QStringLiteral("{field0}"));
    bars->setAggregateLabelStyle(font, 8, TextColor, 0);
    bars->setDataLabelStyle(QString(), 8, TextColor, 0)->setAlignment(Left);

    // The table must be laid out before its sizes mean anything; they set the chart height here.
    chart.layout();
    table->layout();
    const int w = chart.getWidth();
    const int th = table->getHeight();
    const int ch = table->getCell(0, 0)->getHeight();
    chart.setSize(w, ch + th + 1);
    // Measured again after the resize, and the plot area is placed by these newer values.
    const int w2 = chart.getWidth();
    const int tw = table->getWidth();
    const int th2 = table->getHeight();
    const int ch2 = table->getCell(0, 0)->getHeight();
    PlotArea* plot = chart.setPlotArea(tw, ch2, w2 - tw, th2, Transparent, DefaultColor, DefaultColor, 0xC0C0C0, Transparent);
    // Continues the header's grey background across the icon area, behind everything else.
    TextBox* band = chart.addText(plot->getLeftX(), 0, QString(), QString(), 8, TextColor, TopLeft, 0, false);
    band->setHeight(ch + 1);
    band->setWidth(plot->getWidth());
    band->setBackground(0xEEEEEE, LineColor, 0);
    band->setZOrder(-1);

    QImage image = chart.makeChartPicture();
    observe(QStringLiteral("rating"), chart);
    appendPicture(ReportSection::MonitorRating, image);
}
