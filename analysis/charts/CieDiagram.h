#pragma once
// CIE 1931 xy chromaticity pictures drawn from the spectral locus: the colours
// inside the locus, the locus itself and a light grid. The report draws its
// measured and reference triangles over them.

#include <QImage>
#include <QRectF>
#include <QSize>

namespace charts {

// The chromaticity range a picture covers: x from left to right, y from bottom
// to top, each meeting the picture's edges exactly.
struct CieArea {
    double xMin = 0.0;
    double xMax = 0.8;
    double yMin = 0.0;
    double yMax = 0.9;
};

// A diagram of the given pixel size over the area. gridStep 0 draws no grid.
QImage DrawCieDiagram(QSize size, CieArea area = {}, double gridStep = 0.1);

// The gamut section's background at scale 1, 2 or 3: 327 x 367 pixels times the
// scale, x 0 to 0.8 and y 0 to 0.9 ("CIE_Chart_light.png", "@2x", "@3x").
QImage CieChartBackground(int scale);
QString CieChartBackgroundName(int scale);

// The sRGB colour shown for a chromaticity: its colour at full brightness,
// lightened; invalid for points outside the spectral locus.
QColor CieColor(double x, double y);
bool InsideSpectralLocus(double x, double y);

} // namespace charts
