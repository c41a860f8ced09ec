#pragma once
// What the patch, target and guidance windows share: one implicit instance per
// window class, the theme colours and pictures, the title, the placement on the
// measured display, and calls that a worker thread makes on the main thread.

#include "platform/display/DisplayServices.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class QKeyEvent;
class QWidget;

namespace guidance {

// One window per class, made (and opened) on first use; Close ends it and the
// next use makes a new one. T provides a default constructor and Open().
template <class T>
class Implicit {
public:
    static T& Instance()
    {
        if (sInstance != nullptr)
            return *sInstance;
        // Open may close the new window again; it stays valid until the event
        // loop turns.
        T* made = new T();
        sInstance = made;
        made->Open();
        return *made;
    }
    static T* Existing() { return sInstance; }
    // Closing a window that is not open does nothing. The object goes at the next
    // turn of the event loop, so a handler of the window may close it.
    static void CloseInstance();

protected:
    ~Implicit()
    {
        if (sInstance == static_cast<T*>(this))
            sInstance = nullptr;
    }

private:
    static inline T* sInstance = nullptr;
};

// Hides the window and deletes it at the next turn of the event loop.
void DiscardWindow(QWidget* window);

template <class T>
void Implicit<T>::CloseInstance()
{
    if (T* window = std::exchange(sInstance, nullptr))
        DiscardWindow(window);
}

// The patch and target windows' frame: no title bar, black, 600 x 400 until
// placed, 64 x 64 to 32000 x 32000.
void MakeFullScreenBlack(QWidget& window, const char* name);

// Theme colours of the guidance windows.
QColor CustomBackColor(); // &hE7E7E7
QColor CustomTextColor(); // &h000000

// The sensor picture of every guidance window and the sensor outline the target
// window centres on the display.
const QPixmap& QuelloIcon();
const QPixmap& QuelloOutline();

// Program name, a blank and the version.
QString GuidanceTitle();

// The id of the display under test (globals.gGamma); std::logic_error without one.
std::uint32_t MeasuredDisplayId();

// The display a window of the display under test goes to: that display when the
// display services list it, else the main display (0).
std::uint32_t PlacementDisplayId(std::uint32_t displayId);

// Places a window on the display under test: mode 2 one eighth into the free
// space, mode 4 over the whole display. A display id the display services do not
// list places the window on the main display. Answers the window's rectangle in
// the display services' coordinates; the Qt geometry is the same rectangle,
// except on a desktop whose screens do not show the virtual world's displays,
// where it goes to the screen that matches the display best: a window over the
// whole display fills that screen, any other keeps its size at the scaled place.
qdisplay::Rect PlaceOnMeasuredDisplay(QWidget& window, int mode);
// Where a rectangle of the display services' coordinates lies on the X server, in
// its device pixels (the unit of the services' rectangles on a real desktop).
QRect DeviceRect(const qdisplay::Rect& rect);
// The Qt geometry, in logical pixels, for a rectangle of the display services'
// coordinates.
QRect DesktopRect(const qdisplay::Rect& rect);

// The inverse of DeviceRect: the display services' rectangle shown by a rectangle
// of the X server's device pixels (a window over a whole screen stands for the
// whole display it shows), on the display of the meant rectangle where that one is
// shown there.
qdisplay::Rect ServicesRect(const QRect& device, const qdisplay::Rect& meant);

// Where a window really lies, in the display services' coordinates: as the X
// server has it (a window manager may have moved or resized it), else, where the
// windows are not X windows, the toolkit's geometry. meant: where it was placed.
qdisplay::Rect ShownRect(const QWidget& window, const qdisplay::Rect& meant);

// Shows a window that is measured (the patch, the target) over the whole display
// placed stands for, above any panel: the full-screen state on that display's
// screen, set before the window is mapped, as players and presentation programs
// do. Then waits, through the timer service and at most kSettleMs, until the X
// server has the window there, asking once more half-way. Answers whether it lies
// where it must; always true where the windows are not X windows.
inline constexpr int kSettleMs = 10000;
bool ShowOverWholeDisplay(QWidget& window, const qdisplay::Rect& placed);
// Whether a shown window of ShowOverWholeDisplay still lies where it must.
bool LiesOverWholeDisplay(const QWidget& window, const qdisplay::Rect& placed);
// What the user is told when a measured window cannot lie where it must.
QString MisplacedWindowText(const qdisplay::Rect& shown, const qdisplay::Rect& placed);

// The key as the framework's one-character text ("\r", "\x03", "\x1b", ...); empty
// for keys that carry no character.
QString KeyText(const QKeyEvent& event);

// Runs the call on the main thread and returns when it has run. On the main thread
// it runs at once; on a test's worker it waits, and a killed worker stops waiting:
// a call not yet begun then never runs, one under way is waited for.
void OnMainThread(const std::function<void()>& call);

// The virtual world of the display services, null on a real desktop.
qdisplay::VirtualWorld* VirtualWorldOrNull();

} // namespace guidance
