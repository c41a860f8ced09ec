#include "analysis/charts/CieDiagram.h"

#include "analysis/charts/CieLocus.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace charts {

namespace {

// The locus from 380 nm to 700 nm; beyond these the points hardly move and only
// add noise to the outline. The line of purples closes the polygon.
const QPolygonF& locusPolygon()
{
    static const QPolygonF polygon = [] {
        QPolygonF p;
        for (const LocusPoint& point : kSpectralLocus) {
            if (point.nm >= 380 && point.nm <= 700)
                p << QPointF(point.x, point.y);
        }
        return p;
    }();
    return polygon;
}

double encode(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

} // namespace

// The colour of a point known to lie inside the locus.
static QColor colourInside(double x, double y);

bool InsideSpectralLocus(double x, double y)
{
    return locusPolygon().containsPoint(QPointF(x, y), Qt::OddEvenFill);
}

QColor CieColor(double x, double y)
{
    if (!(y > 0) || !InsideSpectralLocus(x, y))
        return QColor();
    return colourInside(x, y);
}

static QColor colourInside(double x, double y)
{
    const double X = x / y;
    const double Z = (1.0 - x - y) / y;
    // XYZ (D65) to linear sRGB.
    double r = 3.2404542 * X - 1.5371385 - 0.4985314 * Z;
    double g = -0.9692660 * X + 1.8760108 + 0.0415560 * Z;
    double b = 0.0556434 * X - 0.2040259 + 1.0572252 * Z;
    // Out-of-gamut colours: desaturate towards grey until no channel is negative,
    // then bring the largest channel to full scale.
    const double lowest = std::min({r, g, b});
    if (lowest < 0) {
        r -= lowest;
        g -= lowest;
        b -= lowest;
    }
    const double highest = std::max({r, g, b});
    if (highest > 0) {
        r /= highest;
        g /= highest;
        b /= highest;
    }
    // The light chart: a fifth of white mixed in.
    const auto channel = [](double v) { return static_cast<int>(std::lround((0.8 * encode(v) + 0.2) * 255.0)); };
    return QColor(channel(r), channel(g), channel(b));
}

QImage DrawCieDiagram(QSize size, CieArea area, double gridStep)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size.isEmpty())
        return image;
    const double w = size.width();
    const double h = size.height();
    const auto toX = [&](double x) { return (x - area.xMin) / (area.xMax - area.xMin) * w; };
    const auto toY = [&](double y) { return (area.yMax - y) / (area.yMax - area.yMin) * h; };

    QPainterPath outline;
    const QPolygonF& locus = locusPolygon();
    outline.moveTo(toX(locus[0].x()), toY(locus[0].y()));
    for (const QPointF& p : locus)
        outline.lineTo(toX(p.x()), toY(p.y()));
    outline.closeSubpath();

    // The inside of the locus as a mask, then a colour for every pixel in it.
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.fillPath(outline, Qt::black);
    }
    for (int py = 0; py < size.height(); ++py) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        const uchar* inside = mask.constScanLine(py);
        const double y = area.yMax - (py + 0.5) / h * (area.yMax - area.yMin);
        for (int px = 0; px < size.width(); ++px) {
            if (inside[px] == 0 || !(y > 0))
                continue;
            const double x = area.xMin + (px + 0.5) / w * (area.xMax - area.xMin);
            line[px] = colourInside(x, y).rgb();
        }
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = std::max(1.0, w / 327.0);
    if (gridStep > 0) {
        painter.setPen(QPen(QColor(0, 0, 0, 40), unit));
        for (double x = std::ceil(area.xMin / gridStep) * gridStep; x <= area.xMax + 1e-9; x += gridStep)
            painter.drawLine(QPointF(toX(x), 0), QPointF(toX(x), h));
        for (double y = std::ceil(area.yMin / gridStep) * gridStep; y <= area.yMax + 1e-9; y += gridStep)
            painter.drawLine(QPointF(0, toY(y)), QPointF(w, toY(y)));
    }
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    return image;
}

QImage CieChartBackground(int scale)
{
    scale = std::clamp(scale, 1, 3);
    return DrawCieDiagram(QSize(327 * scale, 367 * scale));
}

QString CieChartBackgroundName(int scale)
{
    switch (scale) {
    case 2:
        return QStringLiteral("CIE_Chart_light@2x.png");
    case 3:
        return QStringLiteral("CIE_Chart_light@3x.png");
    default:
        return QStringLiteral("CIE_Chart_light.png");
    }
}

} // namespace charts
