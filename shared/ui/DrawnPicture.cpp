/*
 * Paints pictures through a callback into pixmaps sized for the current density, and keeps a
 * finished one until that density changes.
 */
#include "shared/ui/DrawnPicture.h"

#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <utility>

namespace qui {

qreal pictureDensity()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
}

QPixmap drawnPicture(QSize size, const std::function<void(QPainter&)>& draw, const QColor& fill)
{
    const qreal density = pictureDensity();
    // Rounded up so that a fractional density cuts nothing off: 25 logical pixels at 1.5 give 38
    // device pixels, not 37.
    QPixmap picture(int(std::ceil(size.width() * density)), int(std::ceil(size.height() * density)));
    // Set before the painter opens, so that draw works in logical coordinates.
    picture.setDevicePixelRatio(density);
    picture.fill(fill);
    QPainter painter(&picture);
    draw(painter);
    return picture;
}

KeptPicture::KeptPicture(QSize size, std::function<void(QPainter&)> draw, QColor fill)
    : mSize(size), mDraw(std::move(draw)), mFill(fill)
{
}

const QPixmap& KeptPicture::get()
{
    if (mPicture.isNull() || mPicture.devicePixelRatio() != pictureDensity())
        mPicture = drawnPicture(mSize, mDraw, mFill);
    return mPicture;
}

} // namespace qui
