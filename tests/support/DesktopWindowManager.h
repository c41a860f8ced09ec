#pragma once
// The window managers users run on X11 (metacity, openbox, xfwm4, kwin, mutter as GNOME
// runs it on X11, its modal dialogs attached to their parents), started on a
// test's own X server, with a panel that reserves a strip of the screen (a dock
// window with _NET_WM_STRUT_PARTIAL, as tint2 and xfce4-panel set it), and what
// the managers did, read from the server: the stacking order, the frames, the
// window with the keyboard focus. Every wait has a limit and says what it waited
// for; each manager runs in a fresh home of its own, with no session bus, and is
// ended with the object.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QMargins>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class DesktopWindowManager {
public:
    // The managers the tests run under, by their program names.
    static QStringList kinds()
    {
        return {QStringLiteral("metacity"), QStringLiteral("openbox"), QStringLiteral("xfwm4"), QStringLiteral("mutter"),
                QStringLiteral("kwin_x11")};
    }

    // Starts the manager on the display and waits (limitMs) until it has taken the
    // screen (it owns WM_S0 and names itself on the root window). variables
    // ("NAME=value") are the session's for the manager too, as a desktop exports
    // its scaling (QT_SCREEN_SCALE_FACTORS) to kwin.
    DesktopWindowManager(const QString& display, const QString& kind, int limitMs, const QStringList& variables = {});
    ~DesktopWindowManager();
    DesktopWindowManager(const DesktopWindowManager&) = delete;
    DesktopWindowManager& operator=(const DesktopWindowManager&) = delete;

    // Why it does not run; empty when it does.
    const std::string& failure() const { return mFailure; }
    // The process of the copy started last; 0 when none was started.
    qint64 pid() const { return mProcesses.empty() ? 0 : mProcesses.back()->processId(); }
    // Starts a new copy with --replace (as a user restarts the manager) and waits
    // until it owns the screen; false, with the reason in failure(), otherwise.
    bool replace(int limitMs);
    // Beside xfwm4, the Xfce panel as its first start lays it out: a panel along
    // the top (26 rows) and a dock in the middle of the bottom (48 rows, 40 % of
    // the width), neither hiding. Waits until the manager's work area leaves both
    // strips free; false, with the reason in failure(), otherwise.
    bool startXfcePanels(int limitMs);

private:
    bool start(bool replacing, int limitMs);
    QProcessEnvironment environment() const;

    QString mDisplay;
    QString mKind;
    QStringList mVariables;
    QString mHome;
    std::vector<QProcess*> mProcesses;
    QProcess* mBus = nullptr;
    QString mBusAddress;
    std::string mFailure;
};

// A panel along the top of the screen: a dock window that reserves its strip.
// Its window lives as long as the object.
class PanelStrip {
public:
    PanelStrip(const QString& display, int screenWidth, int height);
    ~PanelStrip();
    PanelStrip(const PanelStrip&) = delete;
    PanelStrip& operator=(const PanelStrip&) = delete;
    bool shown() const { return mWindow != 0; }

private:
    void* mDisplay = nullptr; // Display*, out of the header: Xlib's macros clash with Qt
    unsigned long mWindow = 0;
};

// A window of another program that the user has just clicked, as a panel's menu or
// the user's own application holds the keyboard when the user chooses an entry of
// the panel's menu: an ordinary window the manager frames, shown at a place of the
// screen; its window lives as long as the object.
class ClickedWindow {
public:
    ClickedWindow(const QString& display, const QRect& place);
    ~ClickedWindow();
    ClickedWindow(const ClickedWindow&) = delete;
    ClickedWindow& operator=(const ClickedWindow&) = delete;
    // Whether the server mapped it (waited for up to limitMs).
    bool shown(int limitMs);
    // A real click on it (the test extension's pointer and button), once it is the
    // active window where a manager runs, and the server time of the press once the
    // window has seen it; none within limitMs. A panel hands that time to the item
    // whose menu entry was clicked.
    std::optional<unsigned long> click(int limitMs);
    std::uint64_t id() const { return mWindow; }

private:
    QString mDisplayName;
    void* mDisplay = nullptr; // Display*, out of the header: Xlib's macros clash with Qt
    unsigned long mWindow = 0;
};

// A window manager of the test's own without the full-screen state, as older ones
// are: it maps every window and keeps each out of a strip along the top of the
// screen, whatever the window asks for. It owns WM_S0 while it runs.
// It may also tell of a title bar of its own above each window it maps
// (_NET_FRAME_EXTENTS, the window's own area left where the window asked), and
// answer a _NET_REQUEST_FRAME_EXTENTS beforehand with another height, as a
// manager does whose decoration is chosen only as it maps the window.
struct TitleBars {
    int answered = 0; // told beforehand
    int drawn = 0;    // told once the window is mapped
};

class StripKeepingManager {
public:
    StripKeepingManager(const QString& display, int strip, TitleBars titleBars = {});
    ~StripKeepingManager();
    StripKeepingManager(const StripKeepingManager&) = delete;
    StripKeepingManager& operator=(const StripKeepingManager&) = delete;
    bool running() const { return mRunning; }

    // From now on the manager maps that window no more: each map request of it is
    // held back (counted, never granted), as a manager keeps a window off the
    // screen that it shows on another workspace.
    void holdBackMapsOf(std::uint64_t window) { mHeldWindow = window; }
    // The map requests held back so far.
    int mapsHeldBack() const { return mHeldBack; }

private:
    QString mDisplay;
    int mStrip = 0;
    TitleBars mTitleBars;
    bool mRunning = false;
    std::atomic<std::uint64_t> mHeldWindow{0};
    std::atomic<int> mHeldBack{0};
    int mWakeRead = -1, mWakeWrite = -1;
    std::thread mThread;
};

// What the X server and the manager say of the top-level windows, over a
// connection of the test's own.
class ManagedDesktop {
public:
    explicit ManagedDesktop(const QString& display);
    ~ManagedDesktop();
    ManagedDesktop(const ManagedDesktop&) = delete;
    ManagedDesktop& operator=(const ManagedDesktop&) = delete;

    bool connected() const { return mDisplay != nullptr; }
    // The managed windows bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<std::uint64_t> stacking() const;
    // The root window's children bottom to top, as the server stacks them (under a
    // manager that puts no frame round the windows, the windows themselves).
    std::vector<std::uint64_t> serverStacking() const;
    // The window it is a transient of (WM_TRANSIENT_FOR); 0 for none.
    std::uint64_t transientFor(std::uint64_t window) const;
    // The window's own area on the root window; none when it is gone.
    std::optional<QRect> content(std::uint64_t window) const;
    // The manager's frame round it (_NET_FRAME_EXTENTS), zero where there is none.
    QMargins frame(std::uint64_t window) const;
    // What the manager offers to do with the window (_NET_WM_ALLOWED_ACTIONS), by
    // the actions' names; empty where it says nothing.
    QStringList allowedActions(std::uint64_t window) const;
    // The smallest and the largest size the window asks for (WM_NORMAL_HINTS);
    // none where it gives neither.
    std::optional<std::pair<QSize, QSize>> sizeLimits(std::uint64_t window) const;
    // The size the window asks the manager for (WM_NORMAL_HINTS' user-specified or
    // program-specified size, as xprop tells it); none where it names neither.
    std::optional<QSize> askedSize(std::uint64_t window) const;
    // The window with the keyboard focus, as the client window a manager framed.
    std::uint64_t focus() const;
    // The owner of WM_S0: the manager in charge.
    std::uint64_t manager() const;

private:
    void* mDisplay = nullptr;
};

} // namespace testsupport
