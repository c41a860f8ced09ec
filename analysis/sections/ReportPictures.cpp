/*
 * Draws small raster pictures with QPainter instead of loading them. Logos and markers are asked
 * for by name and kept in a table after their first drawing, while a rating star is drawn anew for
 * each request. The stars can also be encoded as JPEG files in a folder, where files that already
 * exist are left as they are.
 */
#include "analysis/sections/ReportPictures.h"

#include "platform/folders/Folders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace ReportPictures {

namespace {

// The logo: a ring of the three primaries beside a bar of grey steps.
QImage drawLogo(bool inverted)
{
    QImage image(300, 90, QImage::Format_ARGB32_Premultiplied);
    const QColor ground = inverted ? QColor(0x20, 0x20, 0x20) : QColor(255, 255, 255);
    const QColor ink = inverted ? QColor(255, 255, 255) : QColor(0, 0, 0);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primaries[] = {QColor(0xE0, 0x20, 0x20), QColor(0x20, 0xB0, 0x40), QColor(0x20, 0x50, 0xE0)};
    for (int k = 0; k < 3; ++k) {
        // The discs sit at 90, 210 and 330 degrees, 14 pixels from the middle. The sine is
        // subtracted because image rows grow downwards: the first centre is (45, 31), the second
        // about (32.9, 52). With radius 20 they reach 34 pixels out, inside the ring of radius 38.
        const double angle = (90 + 120 * k) * M_PI / 180;
        p.setBrush(primaries[k]);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(45 + 14 * std::cos(angle), 45 - 14 * std::sin(angle)), 20, 20);
    }
    p.setPen(QPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(45, 45), 38, 38);
    for (int step = 0; step < 8; ++step) {
        // The levels run 0, 32 and so on to 224, or 255 down to 31 when inverted. Eight steps of
        // 24 pixels give the 192 pixels that the outline below encloses.
        const int level = inverted ? 255 - step * 32 : step * 32;
        p.fillRect(QRectF(100 + step * 24, 30, 24, 30), QColor(level, level, level));
    }
    p.setPen(QPen(ink, 2));
    p.drawRect(QRectF(100, 30, 192, 30));
    return image;
}

QImage drawMarker(const QColor& colour)
{
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The white pen covers radii 4.5 to 6.5 and the black one, drawn after it, 6 to 7. That leaves
    // a white band between colour and black edge, and the marker just fills its 14 pixels.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(colour);
    p.drawEllipse(QPointF(7, 7), 5.5, 5.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(7, 7), 6.5, 6.5);
    return image;
}

// Builds a five-pointed star from ten corners 36 degrees apart, even ones on the outer radius and
// odd ones on the inner. The first corner points straight up: centre (12, 12.5) with an outer
// radius of 11 starts at (12, 1.5).
QPainterPath star(QPointF centre, double outer, double inner)
{
    QPainterPath path;
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? outer : inner;
        const double angle = (90 + 36 * k) * M_PI / 180;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() - r * std::sin(angle));
        k == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

// Names are compared exactly, including case. An unknown name returns before the insert, so the
// table holds only pictures that were really drawn.
QImage Picture(const QString& name)
{
    static QHash<QString, QImage> kept;
    if (const auto found = kept.constFind(name); found != kept.constEnd())
        return *found;
    QImage image;
    if (name == QLatin1String("VTLogoBlackOnWhiteRGB"))
        image = drawLogo(false);
    else if (name == QLatin1String("VTLogo_Inverted"))
        image = drawLogo(true);
    else if (name == QLatin1String("Red_Primary"))
        image = drawMarker(QColor(0xE0, 0x20, 0x20));
    else if (name == QLatin1String("Green_Primary"))
        image = drawMarker(QColor(0x20, 0xB0, 0x40));
    else if (name == QLatin1String("Blue_Primary"))
        image = drawMarker(QColor(0x20, 0x50, 0xE0));
    else
        return QImage();
    kept.insert(name, image);
    return image;
}

QImage RatingIcon(bool half)
{
    // The icon is opaque on white because it is also written as JPEG, which has no transparency.
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = star(QPointF(12, 12.5), 11, 4.5);
    p.setPen(QPen(QColor(0xB0, 0x80, 0x00), 1));
    p.setBrush(half ? Qt::white : QColor(0xF5, 0xB8, 0x00));
    p.drawPath(shape);
    // The whole star was drawn with a white fill first. Painting it again in gold, clipped to the
    // left 12 of 24 pixels, fills exactly the half left of its centre and keeps the outline all
    // round.
    if (half) {
        p.setClipRect(QRectF(0, 0, 12, 24));
        p.setBrush(QColor(0xF5, 0xB8, 0x00));
        p.drawPath(shape);
    }
    return image;
}

bool WriteRatingIcons(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    bool ok = true;
    for (const bool half : {false, true}) {
        const QString path = folder + (half ? QStringLiteral("/QuelloRHalf.jpg") : QStringLiteral("/QuelloRWhole.jpg"));
        // An existing file is not compared or rewritten, so a change to the drawing does not reach
        // a folder that already has the icons.
        if (QFileInfo::exists(path))
            continue;
        // Encoded whole first, then put in place by the checked writer: a full
        // disk leaves no half picture behind.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        std::string why;
        if (!buffer.open(QIODevice::WriteOnly) || !RatingIcon(half).save(&buffer, "JPG", 95)) {
            why = "cannot encode " + path.toStdString();
        } else if (qfolders::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                                 std::string_view(bytes.constData(), std::size_t(bytes.size())), 0644,
                                                 &why)) {
            continue;
        }
        // Reached by both kinds of failure, with the reason set above or by the writer. The loop
        // goes on, so one failed icon does not stop the other from being written.
        std::fprintf(stderr, "%s\n", why.c_str());
        ok = false;
    }
    return ok;
}

} // namespace ReportPictures
