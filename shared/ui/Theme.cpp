/*
 * Supplies shared colours and an icon, and works out where a window goes on the main screen.
 * Placement starts from mainScreenRect, which asks an installed source or else the platform;
 * centredPosition turns that rectangle into a corner and moveContentTo applies it. The source is
 * one unlocked static shared by the whole program.
 */
#include "shared/ui/Theme.h"

#include "platform/display/DisplayServices.h"
#include "platform/wm/WindowManager.h"
#include "shared/ui/DrawnPicture.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace qui {

QColor GetCustomBackColor() { return rgb(0xE7E7E7); }
QColor GetCustomLighterRectColor() { return rgb(0xD6D6D6); }
QColor GetCustomLighterUIBackColor() { return rgb(0xD0D0D0); }
QColor GetCustomRectColor() { return rgb(0xC6C6C6); }
QColor GetCustomTextColor() { return rgb(0x000000); }

namespace {

ScreenRectSource& screenSource()
{
    static ScreenRectSource source;
    return source;
}

std::optional<QRect> platformMainScreen()
{
    if (const auto main = qdisplay::DisplayServices::instance().mainDisplay())
        return displayRectOnDesktop(QRect(main->bounds.x, main->bounds.y, main->bounds.width, main->bounds.height));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    return std::nullopt;
}

} // namespace

QRect displayRectOnDesktop(const QRect& display)
{
    // An exact match in device pixels finds the screen that shows this display, and Qt's own
    // logical geometry then needs no conversion.
    if (QGuiApplication::instance() != nullptr)
        for (const QScreen* screen : QGuiApplication::screens())
            if (qwm::deviceGeometry(*screen) == display)
                return screen->geometry();
    return qdisplay::DisplayServices::instance().isVirtual() ? display : qwm::toLogicalPixels(display);
}

QRect mainScreenRect()
{
    if (screenSource()) {
        // An installed source has the last word: when it answers nothing the result is a null
        // rectangle, not the platform's screen.
        if (const auto rect = screenSource()())
            return *rect;
        return {};
    }
    return platformMainScreen().value_or(QRect());
}

ScreenRectSource setMainScreenSource(ScreenRectSource source)
{
    // The old source is moved out before the new one goes in, so a caller can hand it back later
    // to restore it.
    ScreenRectSource previous = std::move(screenSource());
    screenSource() = std::move(source);
    return previous;
}

// On a 1920 x 1080 screen at (0, 0), a 401 x 301 window with factor 0.25 gets left 1519 * 0.5 =
// 759.5, cut to 759, and top 779 * 0.25 = 194.75, cut to 194.
QPoint centredPosition(const QRect& screen, const QSize& size, double factor)
{
    const double top = screen.top() + (double(screen.height()) - double(size.height())) * factor;
    const double left = screen.left() + (double(screen.width()) - double(size.width())) * 0.5;
    return QPoint(int(std::trunc(left)), int(std::trunc(top)));
}

void moveContentTo(QWidget* window, const QPoint& topLeft)
{
    // setGeometry places the area inside the window frame, whereas move() would place the frame's
    // corner.
    window->setGeometry(QRect(topLeft, window->size()));
}

void DoCenterOnMainScreen(QWidget* window, bool upperHalf)
{
    const QRect screen = mainScreenRect();
    moveContentTo(window, centredPosition(screen, window->size(), upperHalf ? 0.5 : 0.25));
}

void DoBeep()
{
    QApplication::beep();
}

QPixmap GetQuelloIcon()
{
    // The picture of the sensor: a ring with a lens, drawn so that the programs
    // carry no binary resource for it.
    static KeptPicture icon(QSize(72, 72), [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(rgb(0x303030), 3));
        painter.setBrush(rgb(0x5A5A5A));
        painter.drawEllipse(QRectF(6, 6, 60, 60));
        // Only the brush changes, so the lens keeps the 3 wide outline; both circles are centred
        // on (36, 36).
        painter.setBrush(rgb(0x9FC7E8));
        painter.drawEllipse(QRectF(24, 24, 24, 24));
    });
    return icon.get();
}

} // namespace qui
