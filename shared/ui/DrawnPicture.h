#pragma once
// The programs' own pictures (the sensor icon, title panels, button faces) are drawn
// in code rather than shipped as files. Each is drawn at the density of the densest
// screen: its size stays in Qt's logical pixels and it has as many pixels as that
// screen shows, so that it stays sharp where the desktop scales by 1.5 or 2 and is
// not the 1x picture enlarged.
#include <QColor>
#include <QPixmap>
#include <QSize>

#include <functional>

class QPainter;

namespace qui {

// The device pixels per logical pixel the pictures are drawn at now.
qreal pictureDensity();

// A picture of that logical size, filled with fill, then drawn by draw in logical
// coordinates.
QPixmap drawnPicture(QSize size, const std::function<void(QPainter&)>& draw, const QColor& fill = Qt::transparent);

// A picture kept once it is drawn, drawn again only when the screens' density
// changed.
class KeptPicture {
public:
    KeptPicture(QSize size, std::function<void(QPainter&)> draw, QColor fill = Qt::transparent);
    const QPixmap& get();

private:
    QSize mSize;
    std::function<void(QPainter&)> mDraw;
    QColor mFill;
    QPixmap mPicture;
};

} // namespace qui
