// The gamut section: the CIE xy diagram with the measured and the ticked
// reference triangles, the coverage of the eight reference spaces and the gamut
// rating (sRGB coverage / 20).
#include "analysis/sections/SectionBuilders.h"

#include "analysis/charts/CieDiagram.h"
#include "analysis/colormath/ColorSpaces.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <QPainter>

#include <cmath>

using namespace charts;

namespace {

// One reference space, tying together its check box, its computed coverage, the corners and colour
// of its triangle, and its label. FillGamut walks the table once, so the row order is also the
// order of the names in the summary line.
struct Reference {
    // Also the index into percentTexts, where the label is kept.
    GamutReference which;
    // Index into the coverage array of FillGamut, valid from 1 to 8.
    std::int64_t coverageIndex;
    Color color; // the name label's colour
    Types::xyColor red, green, blue;
    // Gives the label text, in which FillGamut replaces "{P}" by the percentage.
    QString (*text)(const QString&);
};

// In drawing order.
const Reference kReferences[] = {
    {GamutReference::sRGB, ColorSpaces::kSRGB, 0x00FF00, {0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06},
     &Tarsel_Strings1::IDS_PercentSRGB},
    {GamutReference::AdobeRGB, ColorSpaces::kAdobeRGB, 0xAA55FF, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06},
     &Tarsel_Strings1::IDS_PercentAdobeRGB},
    {GamutReference::DCIP3, ColorSpaces::kP3, 0x2B94E6, {0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06},
     &Tarsel_Strings1::IDS_PercentDCIP3},
    {GamutReference::NTSC, ColorSpaces::kNTSC, 0xFF8040, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08},
     &Tarsel_Strings1::IDS_PercentNTSC},
    {GamutReference::Rec2020, ColorSpaces::kRec2020, 0xFF2F92, {0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046},
     &Tarsel_Strings1::IDS_PercentRec2020},
    {GamutReference::ACESAP1, ColorSpaces::kACESAP1, 0x0433FF, {0.713, 0.293}, {0.165, 0.83}, {0.128, 0.044},
     &Tarsel_Strings1::IDS_PercentACESAP1},
    {GamutReference::ACESAP0, ColorSpaces::kACESAP0, 0x941751, {0.7347, 0.2653}, {0.1, 1.0}, {0.0001, -0.077},
     &Tarsel_Strings1::IDS_PercentACESAP0},
    {GamutReference::Davinci, ColorSpaces::kDavinci, 0x945200, {0.8, 0.313}, {0.1682, 0.9877}, {0.079, -0.1155},
     &Tarsel_Strings1::IDS_PercentDavinci},
};

// The chart is drawn at `scale` times its size in points: so are its lines.
void addTriangle(XYChart& chart, Types::xyColor r, Types::xyColor g, Types::xyColor b, Color color, int scale)
{
    // Each edge is a line layer of two points, so the triangle closes without repeating a corner.
    // The layer takes the y values first; the x values are set separately.
    const std::pair<Types::xyColor, Types::xyColor> edges[] = {{r, g}, {r, b}, {g, b}};
    for (const auto& [from, to] : edges) {
        Layer* layer = chart.addLineLayer({from.y, to.y}, color, QString(), 0);
        layer->setLineWidth(2 * scale);
        layer->setXData({from.x, to.x});
    }
}

// Whole steps only, from 1 to 3: a factor of 1.5 stays at 1, 1.75 and 2.5 give 2, and anything
// from 3 up gives 3.
int scaleFor(double factor)
{
    if (factor >= 3.0)
        return 3;
    return factor >= 1.75 ? 2 : 1;
}

// The chromaticity is a quotient by X + Y + Z, so a reading of all zeros has none.
bool hasChromaticity(const Types::xyColor& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

// Turns a chromaticity into pixels of the chart at 1x, for the markers painted onto the finished
// picture. kx is 327 / 0.8 and ky is 367 / 0.9, the plot size over the axis ranges in FillGamut,
// so these numbers must change together. Red at (0.64, 0.33) lands at about (300.6, 248.4).
Types::xyColor SectionBuilders::ScaleXY(Types::xyColor p)
{
    const double kx = 408.75;
    const double ky = 407.77777777777777;
    const double c = 0.09999999999999998;
    Types::xyColor result;
    result.x = kx * p.x + 39;
    // Pixels count downwards, so y is flipped; c is the part above the axis end of 0.9. That makes
    // y = 0.9 land on 16, the top of the plot, and y = 0 on 383, its bottom.
    result.y = ky * (1 - p.y) - ky * c + 16;
    return result;
}

// Stores the readings in the report state, computes the coverages, draws the triangles and then
// paints the primary markers onto the rendered picture. The picture stays in the state as
// FilledGamut, markers included. The rating comes last and does not depend on which references are
// ticked.
void SectionBuilders::FillGamut(XYZColor black, XYZColor red, XYZColor green, XYZColor blue, XYZColor white)
{
    ReportState& state = mContent.state;
    state.gammutblack = black;
    state.gammutred = red;
    state.gammutgreen = green;
    state.gammutblue = blue;
    state.gammutwhite = white;

    // Nine elements because the colour space indices start at 1; element 0 is not used. All eight
    // are computed even if unticked, since the rating needs the sRGB value in any case.
    double coverage[9] = {};
    for (std::int64_t i = 1; i <= 8; ++i)
        coverage[i] = static_cast<double>(ColorSpaces::PercentOfColorspace_xy(i, red, green, blue));

    mContent.BeginSectionPart();
    appendText(ReportSection::Gamut, Tarsel_Strings1::kGamutTest());

    const int s = scaleFor(mEnvironment.scaleFactor());
    XYChart chart(404 * s, 400 * s, BackgroundColor, Transparent, 0);
    PlotArea* plot = chart.setPlotArea(36 * s, 16 * s, 327 * s, 367 * s, Transparent, Transparent, Transparent,
                                       Transparent, Transparent);
    plot->setBackground(CieChartBackgroundName(s), CieChartBackground(s), Center);
    // The axes serve only to place the lines: no width, no ticks, and labels pushed far out of the
    // picture.
    for (Axis* axis : {chart.xAxis(), chart.yAxis()}) {
        axis->setLabelOffset(-1000);
        axis->setColors(0x979797, TextColor, DefaultColor, DefaultColor);
        axis->setWidth(0);
        axis->setTickWidth(0, DefaultColor);
    }
    // Fixed ranges, so that the triangles fit the background diagram and the positions that
    // ScaleXY computes.
    chart.yAxis()->setDateScale(0, 0.9, 0, 0);
    chart.xAxis()->setDateScale(0, 0.8, 0, 0);

    QString summary;
    bool hasEntry = false;
    for (const Reference& reference : kReferences) {
        QString& label = mContent.percentTexts[static_cast<int>(reference.which)];
        if (!mContent.references.isChecked(reference.which)) {
            // Clears the text of an earlier run, so that an unticked space keeps no old
            // percentage.
            label.clear();
            continue;
        }
        addTriangle(chart, reference.red, reference.green, reference.blue, reference.color, s);
        label = reference.text(QString());
        const int at = label.indexOf(QStringLiteral("{P}"));
        // The cast cuts off any fraction instead of rounding, so a coverage just short of 100 is
        // not shown as 100. A text without the placeholder stays as it is.
        if (at >= 0)
            label.replace(at, 3, QString::number(static_cast<std::int64_t>(coverage[reference.coverageIndex])));
        if (hasEntry)
            summary += QStringLiteral(", ");
        hasEntry = true;
        summary += label;
    }

    const Types::xyColor primaries[] = {mMath.XYZToxy(red), mMath.XYZToxy(green), mMath.XYZToxy(blue)};
    addTriangle(chart, primaries[0], primaries[1], primaries[2], 0xFF0000, s);

    state.FilledGamut = chart.makeChartPicture();
    observe(QStringLiteral("gamut"), chart);
    {
        // The block ends the painter before the picture is handed on below.
        QPainter painter(&state.FilledGamut);
        // The markers' pictures are drawn for the chart at 1x: they scale with it.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QString markers[] = {QStringLiteral("Red_Primary"), QStringLiteral("Green_Primary"),
                                   QStringLiteral("Blue_Primary")};
        for (int k = 0; k < 3; ++k) {
            // A primary without chromaticity (0;0;0) gets no marker.
            if (!hasChromaticity(primaries[k]))
                continue;
            const QImage marker = picture(markers[k]);
            if (marker.isNull())
                continue;
            const Types::xyColor p = ScaleXY(primaries[k]);
            // Moves from the marker's centre to its top left corner, still in 1x units; the
            // multiplication by s follows when it is drawn.
            double x = p.x - marker.width() / 2.0;
            double y = p.y - marker.height() / 2.0;
            // The green marker sits one unit further left and two further down than its computed
            // place.
            if (k == 1) {
                x -= 1;
                y += 2;
            }
            painter.drawImage(QRectF(x * s, y * s, marker.width() * s, marker.height() * s), marker);
        }
    }
    // Kept at the chart's resolution: on a window of that density the diagram
    // shows its detail, at the same size in points.
    appendPicture(ReportSection::Gamut, state.FilledGamut, s);
    appendText(ReportSection::Gamut, summary);

    // A primary without chromaticity gives no triangle to rate.
    const bool rated = hasChromaticity(primaries[0]) && hasChromaticity(primaries[1]) && hasChromaticity(primaries[2]);
    // Twenty percent of sRGB coverage make one point: 100 gives 5, 85 gives 4.25.
    state.mMonitorRating[kRatingGamut] = rated ? coverage[ColorSpaces::kSRGB] / 20.0 : -1.0;
}
