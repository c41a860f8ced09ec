#pragma once
// The grey-ramp chart of the tone response section read from its pixels: whether
// each measured point and its symbol lie whole inside the plot, clear of the plot's
// edges and of the axis lines. Used on the picture the section makes and on the
// picture a printed PDF holds; with the grey steps of a display whose greys change
// colour, so that the ramp's ends are its lowest and highest points.

#include "analysis/colormath/XYZColor.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace grayramp {

// The chart's size and its plot area, in the chart picture's pixels.
inline constexpr QSize kChart{540, 270};
inline constexpr QRect kPlot{55, 20, 465, 200};
// Each axis line is 3 pixels wide, centred on the plot's left and bottom edge.
inline constexpr int kAxisHalf = 2;

// Dark enough to be the data's ink (black line and symbols), not the grey grid.
inline bool Dark(const QImage& picture, int x, int y)
{
    return qGray(picture.pixel(x, y)) < 96;
}

// The first data ink on the frame of what the plot shows (its top and right
// edge, and the rows and columns beside the axis lines): a point there was cut
// by the plot's edge or drawn on an axis. Empty when there is none. picture is
// the chart at its own size.
inline QString CutPoint(const QImage& chart)
{
    if (chart.size() != kChart)
        return QStringLiteral("a chart of %1x%2 pixels").arg(chart.width()).arg(chart.height());
    const QImage picture = chart.convertToFormat(QImage::Format_RGB32);
    const int left = kPlot.left() + kAxisHalf;
    const int right = kPlot.left() + kPlot.width() - 1;
    const int top = kPlot.top();
    const int bottom = kPlot.top() + kPlot.height() - kAxisHalf - 1;
    for (int x = left; x <= right; ++x) {
        if (Dark(picture, x, top))
            return QStringLiteral("ink on the plot's top edge at x %1").arg(x);
        if (Dark(picture, x, bottom))
            return QStringLiteral("ink on the x axis at x %1").arg(x);
    }
    for (int y = top; y <= bottom; ++y) {
        if (Dark(picture, right, y))
            return QStringLiteral("ink on the plot's right edge at y %1").arg(y);
        if (Dark(picture, left, y))
            return QStringLiteral("ink on the y axis at y %1").arg(y);
    }
    return QString();
}

// The grey steps of a display (black at 0.2 cd/m², gamma 2.2 to white at 100)
// whose steps change colour from the 12.5 % step (chromaticity from) to white
// (to), in equal steps of x and y.
inline std::vector<XYZColor> TintedSteps(QPointF from, QPointF to, int n = 9)
{
    std::vector<XYZColor> steps;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        const double Y = 0.2 + 100 * std::pow(t, 2.2);
        const double s = std::max(0.0, (i - 1.0) / (n - 2));
        const double x = from.x() + (to.x() - from.x()) * s;
        const double y = from.y() + (to.y() - from.y()) * s;
        steps.push_back({x / y * Y, Y, (1 - x - y) / y * Y});
    }
    return steps;
}

} // namespace grayramp
