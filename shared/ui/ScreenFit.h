#pragma once
// Keeps every top-level window of the program wholly on a screen of the desktop.
// The windows are placed for the displays the suite knows (in the virtual world
// these need not be the desktop's screens: a 1920 x 1080 virtual display on a
// 1280 x 1024 X screen, or a second display beside the only screen), so a window
// can be placed partly or wholly where nobody sees it. The guard moves such a
// window onto the screen nearest to where it was placed, at show time and after
// every later move the program makes (a window the user drags stays where it is put),
// and when a screen is unplugged or turned off: then, for some seconds, every
// window is judged as the X server has it, in device pixels, until it lies wholly
// on a remaining screen at the size in points it had (the toolkit and the manager
// take it off the gone screen in their own time, the toolkit at first with that
// screen's density). A window dragged onto a screen of another density (from a
// 200 % monitor to a 100 % one) keeps its logical size.

#include <QList>
#include <QRect>
#include <QSize>

class QObject;

namespace qui {

// The frame a window takes so that it lies wholly on one of the screens: among the
// screens it fits on (at its smallest size), the one sharing the most area with the
// frame, else the one nearest to it; among all screens when it fits on none. The
// frame keeps its size when it fits; a larger one shrinks to the screen down to
// minimum (its smallest size) and then keeps its top-left corner on the screen.
// No screens: the frame as it is.
QRect fitOnScreens(const QRect& frame, const QList<QRect>& screens, const QSize& minimum);

// The same for a window's frame in Qt's logical pixels on the desktop's screens,
// judged in the X server's device pixels: on a screen scaled to 150 % a frame whose
// logical right edge is the screen's may end a device pixel past it, as the
// toolkit rounds its place and its size each on their own. Answers the logical
// frame whose device pixels lie on the screen.
QRect fitOnDesktop(const QRect& frame, const QSize& minimum);

// Installs the guard on the application once; it acts only on platforms that
// show windows on real screens (not offscreen or minimal, whose one made-up
// screen says nothing about where a window can be seen).
void installScreenFit(QObject* application);

} // namespace qui
