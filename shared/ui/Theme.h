#pragma once
// The theme colours that every window of both programs paints with, the
// placement of a window on the main screen, the system beep and the sensor icon.
// The colours are constants: they do not follow a light or dark appearance.

#include <QColor>
#include <QPixmap>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

namespace qui {

QColor GetCustomBackColor();          // &hE7E7E7: window backgrounds
QColor GetCustomLighterRectColor();   // &hD6D6D6: the copy-and-paste text field
QColor GetCustomLighterUIBackColor(); // &hD0D0D0: the report window
QColor GetCustomRectColor();          // &hC6C6C6: filled rectangles
QColor GetCustomTextColor();          // &h000000: label and field text

// The framework's colour literal &hRRGGBB.
inline QColor rgb(unsigned value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// A display's rectangle as the display services give it (the X server's device
// pixels) where the windows are placed, in Qt's logical pixels: on a screen scaled
// to 200 % a display of 3840 x 2160 is the screen's 1920 x 1080. A display shown
// on a screen of its own is that screen; a real one elsewhere is converted; a
// display of the virtual world shown on part of a screen keeps its rectangle.
QRect displayRectOnDesktop(const QRect& display);

// The main screen's full rectangle (menu bar and dock areas included): the main
// display of the platform display services, or Qt's primary screen when the
// services list none. Tests may install a source of their own.
QRect mainScreenRect();
using ScreenRectSource = std::function<std::optional<QRect>()>;
// Installs a source (empty restores the default); answers the previous one.
ScreenRectSource setMainScreenSource(ScreenRectSource source);

// The window's top-left corner that centres `size` horizontally on `screen`, its
// top at `factor` of the height left over: each coordinate computed in double and
// truncated toward zero. A window larger than the screen gets a negative offset.
QPoint centredPosition(const QRect& screen, const QSize& size, double factor);

// Moves the window on the main screen: top at half of the height left over with
// upperHalf true, at a quarter otherwise; centred horizontally. Its size stays.
void DoCenterOnMainScreen(QWidget* window, bool upperHalf);

// Moves a window so that its content area's top-left corner is at `topLeft`.
void moveContentTo(QWidget* window, const QPoint& topLeft);

// Plays the system alert sound once.
void DoBeep();

// The sensor picture used as the icon of dialogs and guidance windows, loaded on
// first use and kept for the program's lifetime.
QPixmap GetQuelloIcon();

} // namespace qui
