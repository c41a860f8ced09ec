/*
 * Paints both programs' icons from vector shapes, with no picture file read. The two drawing
 * helpers scale a fixed grid to the size asked for, programIconImage picks one and paints it on a
 * clear image, and programIcon gathers such images at the listed sizes into one QIcon.
 */
#include "shared/ui/ProgramIcon.h"

#include "shared/ui/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qui {

namespace {

// The sensor as the windows show it (GetQuelloIcon): a dark ring with a lens, in
// a square of side `side` at `origin`.
void drawSensor(QPainter& painter, QPointF origin, double side)
{
    // A grid of 72 units: at side 144 a unit is 2 pixels, the ring 120 across and the lens 48,
    // both centred 72 from the origin.
    const double unit = side / 72.0;
    painter.setPen(QPen(rgb(0x303030), 3 * unit));
    painter.setBrush(rgb(0x5A5A5A));
    painter.drawEllipse(QRectF(origin.x() + 6 * unit, origin.y() + 6 * unit, 60 * unit, 60 * unit));
    painter.setBrush(rgb(0x9FC7E8));
    painter.drawEllipse(QRectF(origin.x() + 24 * unit, origin.y() + 24 * unit, 24 * unit, 24 * unit));
}

// The display analysis: a display whose screen runs through the primaries, the
// sensor hanging on it.
void drawTarsel(QPainter& painter, double size)
{
    const double u = size / 64.0;
    const QRectF body(4 * u, 8 * u, 56 * u, 38 * u);
    painter.setPen(QPen(rgb(0x303030), 2 * u));
    painter.setBrush(rgb(0x4A4A4A));
    painter.drawRoundedRect(body, 3 * u, 3 * u);
    QLinearGradient spectrum(body.left(), 0, body.right(), 0);
    spectrum.setColorAt(0.0, QColor(230, 40, 40));
    spectrum.setColorAt(0.35, QColor(60, 200, 60));
    spectrum.setColorAt(0.7, QColor(40, 90, 230));
    spectrum.setColorAt(1.0, QColor(245, 245, 245));
    painter.setPen(Qt::NoPen);
    painter.setBrush(spectrum);
    painter.drawRect(body.adjusted(4 * u, 4 * u, -4 * u, -4 * u));
    painter.setBrush(rgb(0x4A4A4A));
    painter.drawRect(QRectF(28 * u, 46 * u, 8 * u, 8 * u));
    painter.drawRoundedRect(QRectF(18 * u, 54 * u, 28 * u, 5 * u), 2 * u, 2 * u);
    // Drawn last, so that it covers the screen's upper right: at size 64 it takes x 30 to 60 and y
    // 6 to 36.
    drawSensor(painter, QPointF(30 * u, 6 * u), 30 * u);
}

} // namespace

QString programIconName(Program program)
{
    return program == Program::Tarsel ? QStringLiteral("QuelloTarsel") : QStringLiteral("QuelloUtility");
}

QImage programIconImage(Program program, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the shapes leave the corners unpainted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (program == Program::Tarsel)
        drawTarsel(painter, size);
    else
        drawSensor(painter, QPointF(0, 0), size);
    painter.end();
    return image;
}

QIcon programIcon(Program program)
{
    QIcon icon;
    // Drawn afresh at each size rather than scaled from one picture; QPixmap needs the GUI
    // application object to exist.
    for (const int size : kProgramIconSizes)
        icon.addPixmap(QPixmap::fromImage(programIconImage(program, size)));
    return icon;
}

} // namespace qui
