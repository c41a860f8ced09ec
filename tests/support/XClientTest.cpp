// The tests' X client clicks as a hand does: a click ends once the server has taken
// its release. A window manager that grabs every press in a window (openbox, to
// focus and raise it) holds the pointer's events until it has passed the press on;
// the release waits behind it, while a motion sent meanwhile moves the pointer at
// once. When the manager was slow to pass the press on (a busy machine), the next
// step's motion came first, the release landed at the next control, and the click
// was lost. Here the manager is stopped and let go once it has held a press for a
// second, in place of a manager that busy; skips where Xvfb or openbox is missing.
#include "tests/support/DesktopWindowManager.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/XClient.h"

#include "platform/clock/Clock.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <X11/Xlib.h>

#include <signal.h>

namespace {

struct Press {
    int type = 0;
    QPoint at;
};

// A window of the test's own on the display that records its presses and releases.
class ClickedWindow {
public:
    ClickedWindow(const std::string& display, QRect place) : mDisplay(XOpenDisplay(display.c_str()))
    {
        if (mDisplay == nullptr)
            return;
        XSetWindowAttributes attributes{};
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        mWindow = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), place.x(), place.y(), unsigned(place.width()),
                                unsigned(place.height()), 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask,
                                &attributes);
        XMapWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
    }
    ~ClickedWindow()
    {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }
    ClickedWindow(const ClickedWindow&) = delete;
    ClickedWindow& operator=(const ClickedWindow&) = delete;

    unsigned long id() const { return mWindow; }
    // Where the pointer is in the window, if it is over the window itself.
    std::optional<QPoint> pointer() const
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int state = 0;
        if (!XQueryPointer(mDisplay, mWindow, &root, &child, &rootX, &rootY, &x, &y, &state))
            return std::nullopt;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(mDisplay, mWindow, &a) || x < 0 || y < 0 || x >= a.width || y >= a.height)
            return std::nullopt;
        return QPoint(x, y);
    }
    // Whether the window is viewable and stands where it stood a fifth of a second
    // before (the manager has placed its frame), within limitMs.
    bool settled(int limitMs) const
    {
        qclock::Clock& clock = qclock::Clock::instance();
        const std::int64_t deadline = clock.microseconds() + std::int64_t(limitMs) * 1000;
        std::optional<QPoint> last;
        while (clock.microseconds() < deadline) {
            XWindowAttributes a{};
            Window child = 0;
            int x = 0, y = 0;
            if (XGetWindowAttributes(mDisplay, mWindow, &a) && a.map_state == IsViewable &&
                XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child)) {
                if (last && *last == QPoint(x, y))
                    return true;
                last = QPoint(x, y);
            } else {
                last.reset();
            }
            clock.sleepMs(200);
        }
        return false;
    }
    // The next press or release (or ReparentNotify, the manager's frame) within limitMs.
    std::optional<Press> next(int limitMs)
    {
        qclock::Clock& clock = qclock::Clock::instance();
        const std::int64_t deadline = clock.microseconds() + std::int64_t(limitMs) * 1000;
        while (clock.microseconds() < deadline) {
            while (XPending(mDisplay) > 0) {
                XEvent e;
                XNextEvent(mDisplay, &e);
                if (e.type == ButtonPress || e.type == ButtonRelease)
                    return Press{e.type, QPoint(e.xbutton.x, e.xbutton.y)};
                if (e.type == ReparentNotify)
                    return Press{ReparentNotify, {}};
            }
            clock.sleepMs(10);
        }
        return std::nullopt;
    }

private:
    Display* mDisplay = nullptr;
    Window mWindow = 0;
};

// Whether the pointer's first button is down, as the server has it.
bool ButtonDown(const std::string& display)
{
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &state);
    XCloseDisplay(d);
    return (state & Button1Mask) != 0;
}

} // namespace

TEST(TestsXClient, AClickAManagerHoldsTheReleaseOfEndsWhereItBegan)
{
    if (!testsupport::PrivateXServer::installed() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    testsupport::PrivateXServer server("800x600x24", {}, 30000);
    ASSERT_FALSE(server.display().empty()) << server.failure();
    const QString display = QString::fromStdString(server.display());
    // Shown before the manager starts, which takes in the windows it finds.
    ClickedWindow window(server.display(), QRect(100, 100, 400, 300));
    ASSERT_NE(window.id(), 0u);
    testsupport::DesktopWindowManager manager(display, QStringLiteral("openbox"), 60000);
    ASSERT_EQ(manager.failure(), "");
    const std::optional<Press> framed = window.next(30000);
    ASSERT_TRUE(framed && framed->type == ReparentNotify) << "the manager frames the window within 30 s";
    std::shared_ptr<testsupport::XClient> client = testsupport::XClient::kept(display);
    const QPoint inside(100, 80);
    const QPoint next(300, 220);
    // The click's place once the manager has framed, mapped and placed the window:
    // the manager is stopped first, so that it moves nothing under the pointer.
    ASSERT_TRUE(window.settled(30000)) << "the manager maps and places the window within 30 s";
    ASSERT_EQ(::kill(pid_t(manager.pid()), SIGSTOP), 0);
    struct GoesOnAtTheEnd {
        pid_t pid;
        ~GoesOnAtTheEnd() { ::kill(pid, SIGCONT); }
    } goesOn{pid_t(manager.pid())};
    ASSERT_TRUE(client->moveInto(window.id(), inside));
    const std::optional<QPoint> at = window.pointer();
    ASSERT_TRUE(at && *at == inside) << "the pointer stands in the window where the click goes";
    std::atomic<bool> resumed{false};
    std::thread resume([&] {
        qclock::Clock& clock = qclock::Clock::instance();
        const std::int64_t deadline = clock.microseconds() + 30'000'000;
        while (!ButtonDown(server.display()) && clock.microseconds() < deadline)
            clock.sleepMs(10);
        clock.sleepMs(1000);
        ::kill(pid_t(manager.pid()), SIGCONT);
        resumed = true;
    });
    const bool clicked = client->click(1);
    const bool moved = client->moveInto(window.id(), next);
    resume.join();
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(clicked) << "the click ended once the manager let go of it";
    EXPECT_TRUE(moved);

    const std::optional<Press> press = window.next(30000);
    const std::optional<Press> release = window.next(30000);
    ASSERT_TRUE(press && press->type == ButtonPress) << "the window had the press";
    ASSERT_TRUE(release && release->type == ButtonRelease) << "the window had the release";
    EXPECT_EQ(press->at, inside);
    EXPECT_EQ(release->at, inside) << "the release came at " << release->at.x() << ", " << release->at.y()
                                   << ", where the next step had moved the pointer";
}
