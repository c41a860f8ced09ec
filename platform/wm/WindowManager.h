#pragma once
// The desktop's window manager as the X server shows its work: where a top-level
// window of the program really lies (the manager may have moved or resized it, to
// keep a panel's strip free), the frame it drew round it, which window it keeps a
// dialog above, and which manager is in charge now (a new one may replace it while
// the program runs). Read from the server itself over a connection of its own, by
// the ICCCM and EWMH conventions every manager on X11 follows; nothing is asked of
// the toolkit, which only knows what it asked for.
//
// Everything here answers "nothing known" where the program's windows are not X
// windows (the offscreen platform of the tests, Wayland) or the server does not
// answer, and never blocks longer than the limit it is given.

#include <QMargins>
#include <QRect>

class QScreen;
class QWindow;

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qwm {

// A top-level window as the X server has it.
struct ServerPlace {
    QRect content;      // the window's own area on the root window
    QMargins frame;     // the manager's frame round it (_NET_FRAME_EXTENTS); none without one
    bool frameTold = false; // the manager has set _NET_FRAME_EXTENTS (a frame of nothing included)
    bool viewable = false;
    bool fullScreen = false; // _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN
    QRect frameRect() const { return content.marginsAdded(frame); }
};

// Qt speaks logical pixels, the X server device pixels: on a screen scaled to
// 150 % or 200 % a window of 1920 x 1080 logical pixels is 2880 x 1620 or
// 3840 x 2160 on the server. These convert a rectangle as the toolkit converts a
// window's geometry on the screen the rectangle lies on (its top-left corner is
// the same in both units, sizes and offsets from it scale and round), so that what
// the server answers is compared with what the program wants in one unit. Where
// the toolkit knows no screen (or does not scale), both answer the rectangle.
QRect toDevicePixels(const QRect& logical);
QRect toLogicalPixels(const QRect& device);
// The screen's area in device pixels: as the X server has its monitor (the
// monitor whose corner is the screen's), else the logical size scaled.
QRect deviceGeometry(const QScreen& screen);

// True where the program's windows are X windows and the server answers.
bool available();

// Where the window lies now; none where unavailable or the window is gone.
std::optional<ServerPlace> placeOf(std::uint64_t window);

// The frame the manager draws round the window. A window not yet shown has none
// yet: the manager is asked for it (_NET_REQUEST_FRAME_EXTENTS) and waited for up
// to limitMs through the timer service. None without a manager, or where it does
// not answer in time. A manager that left the request unanswered once (kwin does
// not take it) is not asked again: its frame is known only once it has drawn it.
std::optional<QMargins> frameExtents(std::uint64_t window, int limitMs);

// The parent that stands for the whole program: a dialog transient for it
// (WM_TRANSIENT_FOR the root window, the ICCCM's transient for the window group)
// is kept above every window of the program, in the highest layer among them, a
// full-screen window's included, and is attached to none of them: a manager that
// attaches a modal dialog to its parent (mutter as GNOME sets it) centres it on
// that parent whatever place it asks for, over a full-screen parent the middle of
// the display. Set as the toolkit window's transient parent before it is mapped.
// Null where the windows are not X windows.
QWindow* wholeProgramParent();

// Makes the shown window a transient of the whole program (as above) again and
// asks for it on top, for a manager that took it in before it was told.
void keepAboveProgram(std::uint64_t window);

// A window of the program that the X server shows above another one of its windows.
struct CoveringWindow {
    std::uint64_t id = 0;   // the program's own window (inside the manager's frame)
    QRect frame;            // what it covers on the root window, frame and border included
    std::string title;      // its WM_NAME, empty without one
};

// The topmost window of the program, or of another copy of it (a client of the same
// WM_CLASS: the box a second start raises), that is viewable, stacked above the
// window (in the server's stacking order of the root window's children, the managers'
// frames included) and overlaps the area (device pixels on the root window). None
// where nothing of the program lies there, where the window is not shown and where
// unavailable.
std::optional<CoveringWindow> programWindowOver(std::uint64_t window, const QRect& area);

// What the manager may offer to do with the window (the Motif hints' functions,
// which managers from kwin to openbox follow): it may always be moved; closed,
// minimised or maximised only where said. The decorations the toolkit asked for
// stay. A window with no functions given gets every button its manager's defaults
// grant (kwin: minimise and maximise on a fixed-size dialog).
void offerFunctions(std::uint64_t window, bool close, bool minimise, bool maximise);

// The client that owns the manager selection of the default screen (WM_S0): a new
// manager takes it over, so a changed answer means a new manager. 0 without one.
std::uint64_t managerOwner();

// Hears the manager selection of the default screen change hands (XFixes' owner
// notifications, on a connection of its own read by the event loop) while it lives.
class ManagerWatch {
public:
    virtual ~ManagerWatch();
};

// Calls changed with the selection's new owner (0: none, the manager went) at each
// change, on the main thread. Null where unavailable (no X windows, no XFixes).
std::unique_ptr<ManagerWatch> watchManager(std::function<void(std::uint64_t owner)> changed);

// The client window (as the manager lists its clients) that has the keyboard focus
// now; 0 where nobody has it: the server's input focus is on no window, on the
// root window (as a manager that went away leaves it) or on a window of the
// manager's own holding no client (one that focuses its own window when it has no
// client to focus). Without a list of clients (a manager that keeps none), any
// window other than the root counts as somebody's, and answers itself. 0 also
// where unavailable.
std::uint64_t focusedClient();

// Asks the manager to make the window active and give it the keyboard
// (_NET_ACTIVE_WINDOW, as an application's own request); without a manager the
// input focus is set directly.
void activate(std::uint64_t window);

} // namespace qwm
