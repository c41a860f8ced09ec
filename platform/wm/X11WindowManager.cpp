// The window manager's work read from the X server, over a connection of the
// program's own: window ids are the server's, so the toolkit's windows can be
// looked at from here without going through the toolkit.

#include "platform/wm/WindowManager.h"

#include "platform/display/XConnection.h"
#include "platform/timer/TimerService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qwm {

namespace {

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// The connection, opened on first use where the toolkit draws on an X server and
// closed with the application; only the main thread uses it. A window that went
// away while it was looked at fails that request only.
qdisplay::XConnection* gConnection = nullptr;
bool gTried = false;
// The toolkit's stand-in for the root window (wholeProgramParent), made on first
// use and gone with the application.
QWindow* gRootStandIn = nullptr;
// The manager (its selection's owner) that left a frame request unanswered.
std::uint64_t gSilentManager = 0;

Display* Connection()
{
    if (!OnMainThread())
        return nullptr;
    if (gTried)
        return gConnection != nullptr && !gConnection->lost() ? static_cast<Display*>(gConnection->display()) : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    gTried = true;
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
        delete gRootStandIn;
        gRootStandIn = nullptr;
        delete gConnection;
        gConnection = nullptr;
        gTried = false;
        gSilentManager = 0;
    });
    auto connection = std::make_unique<qdisplay::XConnection>();
    if (!connection->open())
        return nullptr;
    gConnection = connection.release();
    return static_cast<Display*>(gConnection->display());
}

Atom Intern(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// A property of 32-bit items (CARDINAL, ATOM, WINDOW); empty when absent.
std::vector<unsigned long> LongProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && actualType == type) {
        const auto* items = reinterpret_cast<const unsigned long*>(data); // Xlib hands 32-bit items as longs
        values.assign(items, items + count);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

std::optional<QMargins> ExtentsNow(Display* display, Window window)
{
    const std::vector<unsigned long> e =
        LongProperty(display, window, Intern(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (e.size() < 4)
        return std::nullopt;
    return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])); // left, right, top, bottom on the wire
}

void SendToRoot(Display* display, Window window, const char* type, const std::vector<long>& data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, type);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

// The monitors' rectangles on the root window, in device pixels: RandR's
// monitors, as the toolkit lists its screens; empty where the server has none.
std::vector<QRect> Monitors(Display* display)
{
    std::vector<QRect> rects;
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
        for (int i = 0; i < count; ++i)
            rects.emplace_back(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        XRRFreeMonitors(monitors);
    }
    return rects;
}

// The screen a rectangle lies on, in the unit geometryOf gives: the one holding its
// centre, else the one sharing most of it, else the primary screen.
template <class Geometry>
QScreen* ScreenOf(const QRect& rect, Geometry geometryOf)
{
    if (QGuiApplication::instance() == nullptr)
        return nullptr;
    QScreen* best = nullptr;
    std::int64_t shared = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = geometryOf(*screen);
        if (g.contains(rect.center()))
            return screen;
        const QRect common = g.intersected(rect);
        if (std::int64_t(common.width()) * common.height() > shared) {
            shared = std::int64_t(common.width()) * common.height();
            best = screen;
        }
    }
    return best != nullptr ? best : QGuiApplication::primaryScreen();
}

// The toolkit's own rounding: offsets from the screen's corner and sizes are
// scaled, each rounded to the nearest pixel.
QRect Scaled(const QRect& rect, QPoint origin, double factor)
{
    return QRect(origin + QPoint(qRound((rect.x() - origin.x()) * factor), qRound((rect.y() - origin.y()) * factor)),
                 QSize(qRound(rect.width() * factor), qRound(rect.height() * factor)));
}

// The child of the root window that holds the window: the window itself without a
// manager, else the frame the manager put it into.
Window RootChildOf(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    for (Window w = window; w != None;) {
        Window r = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &r, &parent, &children, &count))
            return None;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return None;
}

// A window's WM_CLASS, instance and class joined; empty without one.
std::string ClassOf(Display* display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    std::string both = std::string(hint.res_name != nullptr ? hint.res_name : "") + '\n' +
                       (hint.res_class != nullptr ? hint.res_class : "");
    if (hint.res_name != nullptr)
        XFree(hint.res_name);
    if (hint.res_class != nullptr)
        XFree(hint.res_class);
    return both;
}

// The client of that WM_CLASS within a child of the root window: the child itself,
// or a window at most three levels below it (the managers' frames hold their client
// one to three levels down). None when the child holds no such client.
Window ClientOfClass(Display* display, Window top, const std::string& wanted, int depth = 3)
{
    if (ClassOf(display, top) == wanted)
        return top;
    if (depth == 0)
        return None;
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &r, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = ClientOfClass(display, children[i], wanted, depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}

std::string ManagerSelection(Display* display)
{
    return "WM_S" + std::to_string(DefaultScreen(display));
}

// Its own connection keeps these events away from the requests of the functions
// here, which read their answers on the other one.
class X11ManagerWatch final : public ManagerWatch {
public:
    X11ManagerWatch(std::unique_ptr<qdisplay::XConnection> connection, int eventBase,
                    std::function<void(std::uint64_t)> changed)
        : mConnection(std::move(connection)), mDisplay(static_cast<Display*>(mConnection->display())),
          mEventBase(eventBase), mChanged(std::move(changed)), mNotifier(mConnection->socket(), QSocketNotifier::Read)
    {
        XFixesSelectSelectionInput(mDisplay, DefaultRootWindow(mDisplay),
                                   XInternAtom(mDisplay, ManagerSelection(mDisplay).c_str(), False),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(mDisplay);
        QObject::connect(&mNotifier, &QSocketNotifier::activated, [this] { ReadEvents(); });
    }
    ~X11ManagerWatch() override { mNotifier.setEnabled(false); }

private:
    // One report per batch: the last owner the batch names.
    void ReadEvents()
    {
        bool changed = false;
        std::uint64_t owner = 0;
        while (!mConnection->lost() && XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type != mEventBase + XFixesSelectionNotify)
                continue;
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            changed = true;
            owner = notify.subtype == XFixesSetSelectionOwnerNotify ? notify.owner : 0;
        }
        // A server that went away leaves the socket readable for good.
        if (mConnection->lost())
            mNotifier.setEnabled(false);
        if (changed && mChanged)
            mChanged(owner);
    }

    const std::unique_ptr<qdisplay::XConnection> mConnection;
    Display* const mDisplay;
    const int mEventBase;
    std::function<void(std::uint64_t)> mChanged;
    QSocketNotifier mNotifier;
};

} // namespace

QRect deviceGeometry(const QScreen& screen)
{
    const QRect logical = screen.geometry();
    const double factor = screen.devicePixelRatio();
    if (Display* display = Connection()) {
        // The server's monitor with the screen's corner: the toolkit keeps a
        // screen's corner where the server has it and scales only its size.
        for (const QRect& monitor : Monitors(display))
            if (monitor.topLeft() == logical.topLeft())
                return monitor;
    }
    return Scaled(logical, logical.topLeft(), factor);
}

QRect toDevicePixels(const QRect& logical)
{
    const QScreen* screen = ScreenOf(logical, [](const QScreen& s) { return s.geometry(); });
    if (screen == nullptr || screen->devicePixelRatio() == 1.0)
        return logical;
    return Scaled(logical, screen->geometry().topLeft(), screen->devicePixelRatio());
}

QRect toLogicalPixels(const QRect& device)
{
    const QScreen* screen = ScreenOf(device, [](const QScreen& s) { return deviceGeometry(s); });
    if (screen == nullptr || screen->devicePixelRatio() == 1.0)
        return device;
    return Scaled(device, screen->geometry().topLeft(), 1.0 / screen->devicePixelRatio());
}

ManagerWatch::~ManagerWatch() = default;

std::unique_ptr<ManagerWatch> watchManager(std::function<void(std::uint64_t owner)> changed)
{
    if (Connection() == nullptr)
        return nullptr;
    auto connection = std::make_unique<qdisplay::XConnection>();
    if (!connection->open())
        return nullptr;
    Display* display = static_cast<Display*>(connection->display());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase) || !XFixesQueryVersion(display, &major, &minor) ||
        major < 1)
        return nullptr;
    return std::make_unique<X11ManagerWatch>(std::move(connection), eventBase, std::move(changed));
}

bool available()
{
    return Connection() != nullptr;
}

std::optional<ServerPlace> placeOf(std::uint64_t window)
{
    Display* display = Connection();
    if (display == nullptr || window == 0)
        return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, Window(window), &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, Window(window), attributes.root, 0, 0, &x, &y, &child))
        return std::nullopt;
    ServerPlace place;
    place.content = QRect(x, y, attributes.width, attributes.height);
    place.viewable = attributes.map_state == IsViewable;
    const std::optional<QMargins> frame = ExtentsNow(display, Window(window));
    place.frame = frame.value_or(QMargins());
    place.frameTold = frame.has_value();
    const Atom fullScreen = Intern(display, "_NET_WM_STATE_FULLSCREEN");
    for (unsigned long state : LongProperty(display, Window(window), Intern(display, "_NET_WM_STATE"), XA_ATOM))
        place.fullScreen = place.fullScreen || state == fullScreen;
    return place;
}

std::optional<QMargins> frameExtents(std::uint64_t window, int limitMs)
{
    Display* display = Connection();
    const std::uint64_t manager = managerOwner();
    if (display == nullptr || window == 0 || manager == 0)
        return std::nullopt;
    if (const auto known = ExtentsNow(display, Window(window)))
        return known;
    if (manager == gSilentManager)
        return std::nullopt;
    SendToRoot(display, Window(window), "_NET_REQUEST_FRAME_EXTENTS", {});
    qtimer::TimerService& timers = qtimer::TimerService::instance();
    const std::int64_t start = timers.nowMs();
    for (;;) {
        XSync(display, False);
        if (const auto answered = ExtentsNow(display, Window(window)))
            return answered;
        if (timers.nowMs() - start >= limitMs) {
            gSilentManager = manager;
            return std::nullopt;
        }
        timers.allowEventsFor(10);
    }
}

QWindow* wholeProgramParent()
{
    Display* display = Connection();
    if (display == nullptr)
        return nullptr;
    // The toolkit names a transient parent to the manager by its window id: a
    // foreign window standing for the root window gives the root's.
    if (gRootStandIn == nullptr)
        gRootStandIn = QWindow::fromWinId(WId(DefaultRootWindow(display)));
    return gRootStandIn;
}

void keepAboveProgram(std::uint64_t window)
{
    Display* display = Connection();
    if (display == nullptr || window == 0)
        return;
    XSetTransientForHint(display, Window(window), DefaultRootWindow(display));
    XRaiseWindow(display, Window(window));
    XFlush(display);
}

std::optional<CoveringWindow> programWindowOver(std::uint64_t window, const QRect& area)
{
    Display* display = Connection();
    if (display == nullptr || window == 0 || area.isEmpty())
        return std::nullopt;
    const std::string program = ClassOf(display, Window(window));
    const Window below = RootChildOf(display, Window(window));
    XWindowAttributes own{};
    // A window not shown has no place in the stack that anything could cover.
    if (program.empty() || below == None || !XGetWindowAttributes(display, below, &own) ||
        own.map_state != IsViewable)
        return std::nullopt;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return std::nullopt;
    // Bottom to top: only what lies above the window's own place in the stack.
    unsigned int from = count;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == below)
            from = i + 1;
    std::optional<CoveringWindow> found;
    for (unsigned int i = count; i > from && !found; --i) {
        const Window top = children[i - 1];
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, top, &a) || a.map_state != IsViewable || a.c_class != InputOutput)
            continue;
        const QRect covers(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
        if (!covers.intersects(area))
            continue;
        const Window client = ClientOfClass(display, top, program);
        if (client == None)
            continue;
        CoveringWindow covering;
        covering.id = client;
        covering.frame = covers;
        char* name = nullptr;
        if (XFetchName(display, client, &name) && name != nullptr) {
            covering.title = name;
            XFree(name);
        }
        found = covering;
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

void offerFunctions(std::uint64_t window, bool close, bool minimise, bool maximise)
{
    Display* display = Connection();
    if (display == nullptr || window == 0)
        return;
    // flags, functions, decorations, input mode, status
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kMove = 4, kMinimise = 8, kMaximise = 16, kClose = 32;
    const Atom hints = Intern(display, "_MOTIF_WM_HINTS");
    std::vector<unsigned long> value = LongProperty(display, Window(window), hints, hints);
    value.resize(5, 0);
    value[0] |= kFunctions;
    value[1] = kMove | (close ? kClose : 0) | (minimise ? kMinimise : 0) | (maximise ? kMaximise : 0);
    if ((value[0] & kDecorations) == 0)
        value[2] = 0;
    std::vector<long> data(value.begin(), value.end());
    XChangeProperty(display, Window(window), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XFlush(display);
}

std::uint64_t managerOwner()
{
    Display* display = Connection();
    if (display == nullptr)
        return 0;
    return XGetSelectionOwner(display, Intern(display, ManagerSelection(display).c_str()));
}

std::uint64_t focusedClient()
{
    Display* display = Connection();
    if (display == nullptr)
        return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    if (focus == None || focus == PointerRoot || focus == root)
        return 0;
    const std::vector<unsigned long> clients =
        LongProperty(display, root, Intern(display, "_NET_CLIENT_LIST"), XA_WINDOW);
    if (clients.empty())
        return focus;
    const auto isClient = [&](Window w) { return std::find(clients.begin(), clients.end(), w) != clients.end(); };
    // The focus on a client or inside one (a child window of the toolkit's) ...
    for (Window w = focus; w != 0 && w != root;) {
        if (isClient(w))
            return w;
        Window r = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &r, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            XFree(children);
        w = parent;
    }
    // ... or on the frame the manager drew round one.
    std::vector<Window> level{focus};
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            Window r = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, w, &r, &parent, &children, &count))
                continue;
            for (unsigned int k = 0; k < count; ++k) {
                if (isClient(children[k])) {
                    const Window client = children[k];
                    XFree(children);
                    return client;
                }
                next.push_back(children[k]);
            }
            if (children != nullptr)
                XFree(children);
        }
        level = std::move(next);
    }
    return 0;
}

void activate(std::uint64_t window)
{
    Display* display = Connection();
    if (display == nullptr || window == 0)
        return;
    if (managerOwner() == 0) {
        XSetInputFocus(display, Window(window), RevertToParent, CurrentTime);
        XFlush(display);
        return;
    }
    // Source 1: an application's own request, with no user time of its own.
    SendToRoot(display, Window(window), "_NET_ACTIVE_WINDOW", {1, CurrentTime, 0});
}

} // namespace qwm
