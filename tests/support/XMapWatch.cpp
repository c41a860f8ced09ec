/*
 * Follows the children of an X root window from a background thread and answers for them on the
 * test's thread. The constructor measures the screen on a short-lived connection, then starts the
 * thread, which selects events on its own connection and sleeps in poll between them. Results
 * reach offScreen(), maps() and firstMap() through members guarded by mMutex. The destructor wakes
 * the thread through a pipe and joins it. ReadScreenPixels stands apart and opens a connection for
 * each call.
 */
#include "tests/support/XMapWatch.h"

#include <algorithm>
#include <cerrno>
#include <sstream>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>


namespace testsupport {

std::string XMappedWindow::describe() const
{
    std::ostringstream out;
    out << "window 0x" << std::hex << id << std::dec << ' ' << width << 'x' << height << '+' << x << '+' << y;
    return out.str();
}

XMapWatch::XMapWatch(const std::string& display) : mDisplayName(display)
{
    int pipe[2];
    // The pipe lets the destructor end a poll that has no time limit. When it cannot be made, both
    // descriptors stay -1, no thread starts and connected() stays false.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    mWakeRead = pipe[0];
    mWakeWrite = pipe[1];
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr)
        return;
    mScreenWidth = DisplayWidth(d, DefaultScreen(d));
    mScreenHeight = DisplayHeight(d, DefaultScreen(d));
    XCloseDisplay(d);
    mConnected = true;
    // The thread opens its own connection and selects the events before the
    // constructor returns, so that no map after it is missed.
    std::mutex started;
    // Held until cv.wait releases it, so the thread cannot set ready before this side is waiting.
    std::unique_lock lock(started);
    bool ready = false;
    std::condition_variable cv;
    mThread = std::thread([&, this] {
        Display* own = XOpenDisplay(mDisplayName.c_str());
        if (own != nullptr) {
            // Selected on the root, this mask reports its direct children only, not windows deeper
            // down.
            XSelectInput(own, DefaultRootWindow(own), SubstructureNotifyMask);
            // Returns once the server has handled the selection; without it the request could
            // still lie in Xlib's buffer when the constructor returns.
            XSync(own, False);
        }
        {
            std::lock_guard g(started);
            ready = true;
            mConnected = own != nullptr;
        }
        cv.notify_one();
        if (own == nullptr)
            return;
        // MapNotify carries no geometry, so the last one reported is kept here for the moment a
        // window is mapped.
        std::map<unsigned long, XMappedWindow> known; // geometry of every top-level window
        std::map<unsigned long, bool> mapped;
        // The first place of a mapped window the user can see (a manager maps
        // its frame at 1 x 1 and sizes it after).
        auto seen = [&](const XMappedWindow& w) {
            if (w.width <= 1 || w.height <= 1)
                return;
            std::lock_guard g(mMutex);
            // emplace leaves an entry that is already there, so later moves and maps do not
            // replace the first place.
            mFirstMaps.emplace(w.id, w);
        };
        auto check = [&](const XMappedWindow& w) {
            if (w.width <= 1 || w.height <= 1)
                return;
            // A window ending exactly on the edge is inside: on a screen 1920 wide, a width of 800
            // passes at x 1120 and is recorded at x 1121.
            if (w.x >= 0 && w.y >= 0 && w.x + w.width <= mScreenWidth && w.y + w.height <= mScreenHeight)
                return;
            std::lock_guard g(mMutex);
            mOffScreen.push_back(w);
        };
        for (;;) {
            // Xlib may already hold events it has read from the socket, and poll would not wake
            // for those, so the queue is emptied before each sleep.
            while (XPending(own) > 0) {
                XEvent e;
                XNextEvent(own, &e);
                switch (e.type) {
                case CreateNotify: {
                    const XCreateWindowEvent& c = e.xcreatewindow;
                    // X gives the size without the border: 100 wide with a border of 2 covers 104.
                    known[c.window] = {c.window, c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width};
                    break;
                }
                case ConfigureNotify: {
                    const XConfigureEvent& c = e.xconfigure;
                    known[c.window] = {c.window, c.x, c.y, c.width + 2 * c.border_width, c.height + 2 * c.border_width};
                    if (mapped[c.window]) {
                        check(known[c.window]);
                        seen(known[c.window]);
                    }
                    break;
                }
                case MapNotify: {
                    const Window w = e.xmap.window;
                    mapped[w] = true;
                    {
                        std::lock_guard g(mMutex);
                        ++mMaps;
                    }
                    if (known.count(w) != 0)
                        seen(known[w]);
                    if (known.count(w) != 0)
                        check(known[w]);
                    break;
                }
                case UnmapNotify:
                    mapped[e.xunmap.window] = false;
                    break;
                case DestroyNotify: {
                    // The server may give this id to a new window later, which must start with no
                    // geometry or first place.
                    known.erase(e.xdestroywindow.window);
                    mapped.erase(e.xdestroywindow.window);
                    std::lock_guard g(mMutex);
                    mFirstMaps.erase(e.xdestroywindow.window);
                    break;
                }
                default:
                    break;
                }
            }
            pollfd fds[2] = {{ConnectionNumber(own), POLLIN, 0}, {mWakeRead, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents != 0)
                break;
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
                break;
        }
        XCloseDisplay(own);
    });
    cv.wait(lock, [&] { return ready; });
}

XMapWatch::~XMapWatch()
{
    if (mWakeWrite >= 0) {
        const char stop = 1;
        (void)!::write(mWakeWrite, &stop, 1);
    }
    // Joined before the pipe is closed, since the thread polls mWakeRead until it ends. There is
    // no thread when the constructor returned early.
    if (mThread.joinable())
        mThread.join();
    if (mWakeRead >= 0)
        ::close(mWakeRead);
    if (mWakeWrite >= 0)
        ::close(mWakeWrite);
}

std::vector<XMappedWindow> XMapWatch::offScreen() const
{
    std::lock_guard g(mMutex);
    return mOffScreen;
}

int XMapWatch::maps() const
{
    std::lock_guard g(mMutex);
    return mMaps;
}

std::optional<XMappedWindow> XMapWatch::firstMap(unsigned long id) const
{
    std::lock_guard g(mMutex);
    const auto found = mFirstMaps.find(id);
    if (found == mFirstMaps.end())
        return std::nullopt;
    return found->second;
}

XScreenPixels ReadScreenPixels(const std::string& display, int x, int y, int width, int height)
{
    XScreenPixels pixels;
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr)
        return pixels;
    const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    // XGetImage fails with BadMatch for a rectangle that leaves the screen, so it is cut first: x
    // -10 with width 50 becomes left 0 and right 40.
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(sw, x + width), bottom = std::min(sh, y + height);
    if (right > left && bottom > top) {
        if (XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, unsigned(right - left), unsigned(bottom - top),
                                      AllPlanes, ZPixmap)) {
            // Holds the cut rectangle, not the one asked for, so at() still takes screen
            // coordinates.
            pixels = {left, top, right - left, bottom - top, {}};
            pixels.rgb.reserve(std::size_t(pixels.width) * std::size_t(pixels.height));
            for (int py = 0; py < pixels.height; ++py)
                for (int px = 0; px < pixels.width; ++px)
                    pixels.rgb.push_back(std::uint32_t(XGetPixel(image, px, py)) & 0xFFFFFFu);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return pixels;
}

} // namespace testsupport
