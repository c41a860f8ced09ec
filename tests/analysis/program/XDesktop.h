#pragma once
// A desktop of its own for a test that drives a real program as a user would: an X
// server (Xvfb) with one screen of a chosen size and no window manager, the
// program's visible windows as the X server shows them, and mouse and keyboard
// input sent through the X server's test extension (the tests' own X client), so
// the program gets the same events as from a real mouse and keyboard.

#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testsupport {
class XClient;
}

namespace programtest {

// One mapped top-level window of the program.
struct XWindow {
    QString id;
    QString name;  // its title
    QRect frame;   // on the screen (no window manager: no frame around the content)
    bool utility = false; // a tool window (the progress window), not a prompt
};

// The first of the tools that is not installed, if any.
std::optional<QString> MissingTool(const QStringList& tools);

class XDesktop {
public:
    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Starts the server; answers why not on failure.
    std::optional<QString> start(QSize screen);
    // Uses a server another part of the test runs (one with two outputs, say),
    // whose root window has that size.
    void attach(const QString& display, QSize root)
    {
        mDisplay = display;
        mScreen = root;
        mClient.reset();
    }
    QString display() const { return mDisplay; }
    QRect screen() const { return QRect(QPoint(0, 0), mScreen); }

    // The visible top-level windows of a process, top of the stack last.
    std::vector<XWindow> windowsOf(qint64 pid) const;

    // A left click at a point of a window's content, and keys to the window under
    // the pointer (keysym names joined by "+": "Return", "ctrl+a"). Input to another
    // window than the last input's comes a double-click time after that at the
    // soonest, as a user's does: the program takes a click or key that follows the
    // input before its window was shown more closely for the second half of a double
    // click meant for the window before, and drops it.
    bool click(const XWindow& window, QPoint at) const;
    bool moveInto(const XWindow& window, QPoint at) const;
    // The pointer moved into the window, then up to 10 s for the keyboard's focus to be
    // in it, as a user looks for the cursor before typing: a window is mapped before it
    // takes the focus, and keys sent at once go to the window that still has it. Goes on
    // without the focus after 10 s (the keys then tell).
    bool focusInto(const XWindow& window, QPoint at) const;
    bool type(const QString& text) const;
    bool key(const QString& keys) const;
    // The window manager's close button: a WM_DELETE_WINDOW message to the window.
    bool requestClose(const XWindow& window) const;

    // Runs an X tool on this display; its output, or nothing when it failed. An
    // xdotool command line is carried out by the desktop's own X client.
    std::optional<QString> run(const QString& tool, const QStringList& args, int timeoutMs = 20000) const;
    // The desktop's X client, connected once and kept while the desktop lasts.
    const testsupport::XClient& client() const;

    // The least time between the last input to one window and the first to another.
    static constexpr int kNewWindowInputMs = 500;

private:
    // Waits out what is left of kNewWindowInputMs when the input goes to another
    // window than the last one's.
    void spaceFrom(unsigned long window) const;
    void inputTaken() const;

    QProcess mServer;
    mutable qint64 mLastInputUs = 0;
    mutable unsigned long mLastInputWindow = 0;
    mutable std::shared_ptr<testsupport::XClient> mClient;
    QString mDisplay;
    QSize mScreen;
};

// Waits, through the suite's clock, until found() answers a value or the limit
// has passed; answers the last value.
template <typename F>
auto WaitFor(F found, int limitMs) -> decltype(found());
// Pauses between two looks at the desktop.
void Pause(int ms);
bool PastLimit(qint64 startUs, int limitMs);
qint64 NowUs();

inline bool Found(bool value) { return value; }
template <typename T>
bool Found(const std::optional<T>& value)
{
    return value.has_value();
}
inline bool Found(const QStringList& value) { return !value.isEmpty(); }

template <typename F>
auto WaitFor(F found, int limitMs) -> decltype(found())
{
    const qint64 start = NowUs();
    for (;;) {
        auto result = found();
        if (Found(result) || PastLimit(start, limitMs))
            return result;
        Pause(50);
    }
}

} // namespace programtest
