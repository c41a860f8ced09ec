/*
 * Runs an Xvfb child process for as long as its owner lives, and finds and messages the windows of
 * an X display through Xlib. The constructor spawns the server, then waits on a pipe for the
 * display number the server chose; the destructor ends the process and reaps it. That display name
 * is what a window view connects to, over a connection of its own. The window ids found by walking
 * the tree are what the close and maximise requests take. Without a connection the view answers
 * false or an empty list.
 */
#include "tests/support/PrivateXServer.h"

#include "platform/clock/Clock.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <functional>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

bool PrivateXServer::installed()
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    std::string::size_type start = 0;
    for (;;) {
        const auto end = folders.find(':', start);
        // For "/usr/bin:/bin" the first pass finds the colon at 8 and tests "/usr/bin"; the next
        // starts at 9, finds no colon and takes the rest.
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry, as in "/a::/b", is skipped; it would otherwise test "/Xvfb" in the root
        // folder.
        if (!folder.empty() && ::access((folder + "/Xvfb").c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

PrivateXServer::PrivateXServer(const std::string& screen, const std::vector<std::string>& extraArguments,
                               int timeoutMs)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        mFailure = "no pipe for Xvfb's display number";
        return;
    }
    // The child inherits the write end under the same number, since pipe() sets no close-on-exec
    // flag, so the number can be passed as text.
    const std::string fd = std::to_string(fds[1]);
    // -noreset: without it the server resets each time its last client leaves (a
    // tool that looked at it), and a program connecting during that reset is refused.
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-noreset"};
    words.insert(words.end(), extraArguments.begin(), extraArguments.end());
    // These pointers reach into the strings of words, which must not change until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        // The pid is unspecified after a failed spawn; -1 keeps the destructor from signalling
        // some other process.
        mPid = -1;
        ::close(fds[0]);
        mFailure = "Xvfb could not be started";
        return;
    }
    // The server writes its display number once it accepts connections; the pipe
    // closes early when it ends instead.
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(timeoutMs) * 1000;
    std::string number;
    bool ended = false;
    while (number.find('\n') == std::string::npos && !ended && clock.microseconds() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waiting in slices of 100 ms brings the loop back to check the deadline; a timeout and an
        // interrupted poll both just try again.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[16];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // Zero means that no write end is open any more. That can only happen because the parent
        // closed its own copy after the spawn. A read error counts as the end too.
        if (n <= 0)
            ended = true;
        else
            number.append(buf, std::size_t(n));
    }
    ::close(fds[0]);
    // The server's "99\n" becomes "99" here and ":99" as the display name.
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (!number.empty())
        mDisplay = ":" + number;
    else
        mFailure = ended ? "Xvfb ended without naming a display"
                         : "Xvfb named no display within " + std::to_string(timeoutMs / 1000) + " s";
}

PrivateXServer::~PrivateXServer()
{
    // kill() with -1 or 0 would reach whole groups of processes, so only a real child gets past
    // this. A server that named no display still has its pid set and is ended here.
    if (mPid <= 0)
        return;
    ::kill(mPid, SIGTERM);
    // A server that does not end within 10 s of SIGTERM is killed.
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + 10'000'000;
    int status = 0;
    // waitpid answers 0 while the child runs; its pid once reaped, or -1 on an error, ends the
    // loop.
    while (::waitpid(mPid, &status, WNOHANG) == 0) {
        if (clock.microseconds() >= deadline) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
            return;
        }
        clock.sleepMs(20);
    }
}

namespace {

// Windows vanish and are reparented while the tree is walked; such errors only
// mean that the window is gone, and Xlib's default handler would end the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

XWindowView::XWindowView(const std::string& display)
{
    // The handler belongs to the whole process, not to this connection, and it stays in place
    // after the view is destroyed.
    XSetErrorHandler(IgnoreXError);
    mDisplay = XOpenDisplay(display.c_str());
}

XWindowView::~XWindowView()
{
    if (mDisplay)
        XCloseDisplay(static_cast<Display*>(mDisplay));
}

bool XWindowView::selectionOwned(const char* selection) const
{
    auto* d = static_cast<Display*>(mDisplay);
    if (!d)
        return false;
    // With False the atom is created when the server does not know it yet, so an unknown name
    // simply has no owner.
    return XGetSelectionOwner(d, XInternAtom(d, selection, False)) != 0;
}

std::vector<XWindowState> XWindowView::windowsOfClass(const std::string& className) const
{
    std::vector<XWindowState> found;
    auto* d = static_cast<Display*>(mDisplay);
    if (!d)
        return found;
    // A fresh look at the server, not what an earlier call saw.
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    std::function<void(Window)> walk = [&](Window parent) {
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window that vanished since its parent was listed fails here, and only its subtree is
        // left out.
        if (!XQueryTree(d, parent, &rootReturn, &parentReturn, &children, &count))
            return;
        const std::vector<Window> list(children, children + count);
        if (children)
            XFree(children);
        for (const Window w : list) {
            XClassHint hint{};
            if (XGetClassHint(d, w, &hint)) {
                const bool match = (hint.res_name && className == hint.res_name) ||
                                   (hint.res_class && className == hint.res_class);
                if (hint.res_name)
                    XFree(hint.res_name);
                if (hint.res_class)
                    XFree(hint.res_class);
                XWindowAttributes attributes{};
                int x = 0, y = 0;
                Window child = 0;
                // The attributes give a position relative to the parent, so the window's own
                // corner is translated instead: at (5, 20) inside a borderless frame at (100, 50)
                // it gives (105, 70).
                if (match && XGetWindowAttributes(d, w, &attributes) &&
                    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child))
                    found.push_back({static_cast<unsigned long>(w), x, y, attributes.width, attributes.height,
                                     attributes.map_state == IsViewable, parent == root});
            }
            // The walk goes on below every window, matching or not, because a window manager may
            // have put the program's window inside a frame of its own.
            walk(w);
        }
    };
    walk(root);
    return found;
}

namespace {

// A client message about window, sent to target: the window itself, or the root
// window, where the manager takes it (mask: the events it listens for there).
bool SendClientMessage(Display* d, Window target, Window window, const char* type, std::array<long, 4> data,
                       long mask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, type, False);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.xclient.data.l[i] = data[i];
    // A nonzero status says only that the event could be encoded and sent, not that anyone acted
    // on it.
    const Status sent = XSendEvent(d, target, False, mask, &event);
    XSync(d, False);
    return sent != 0;
}

} // namespace

bool XWindowView::requestClose(unsigned long window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    if (!d || window == 0)
        return false;
    const auto w = static_cast<Window>(window);
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    return SendClientMessage(d, w, w, "WM_PROTOCOLS",
                             {static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime, 0, 0},
                             NoEventMask);
}

bool XWindowView::requestMaximise(unsigned long window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    if (!d || window == 0)
        return false;
    const long add = 1, fromApplication = 1;
    return SendClientMessage(d, DefaultRootWindow(d), static_cast<Window>(window), "_NET_WM_STATE",
                             {add, static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                              static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), fromApplication},
                             SubstructureRedirectMask | SubstructureNotifyMask);
}

} // namespace testsupport
