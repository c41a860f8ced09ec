/*
 * Runs a window manager on a test's X display, puts windows in front of it and reads back from the
 * server what the manager did with them. The manager is either a real program, which counts as up
 * once it owns the WM_S0 selection and has then named itself on the root window, or a small one on
 * a thread of this process. The Xfce panel comes after xfwm4 has started, as it uses the session
 * bus made for it. Windows belong to the X connection that created them, so they last as long as
 * the object holding it. X errors are ignored for the whole process, so the queries go by return
 * values and answer empty, zero or nothing when a window or display is gone.
 */
#include "tests/support/DesktopWindowManager.h"

#include "tests/support/PrivateWorld.h"
#include "tests/support/XClient.h"

#include "platform/clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Xlib's default handler ends the process on an error, and a window of another client can vanish
// between being listed and being asked about. Xlib ignores the value returned here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Null where the display cannot be opened, which the callers check. The handler belongs to the
// process, not to the connection, so it stays in force for connections opened later too.
Display* Open(const QString& display)
{
    XSetErrorHandler(IgnoreXError);
    return XOpenDisplay(display.toLocal8Bit().constData());
}

// The items of a format 32 property of exactly this type. A property that is absent, of another
// type or on a vanished window gives an empty list, so callers check the size before they index.
std::vector<unsigned long> LongProperty(Display* d, Window window, const char* name, Atom type)
{
    // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, hence the cast to
    // unsigned long below. The length asked for counts 32-bit units, so at most 4096 items are
    // read.
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    // Xlib can allocate a buffer even for a property with no items, so the free does not depend on
    // whether values were taken.
    if (data != nullptr)
        XFree(data);
    return values;
}

// Waits through the suite's clock until found() is true or the limit passes.
template <typename F>
bool WaitUntil(F found, int limitMs)
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(limitMs) * 1000;
    for (;;) {
        // Asked before the deadline is looked at, so a limit of 0 still gets one try and a
        // condition that comes true during the last sleep still counts.
        if (found())
            return true;
        if (clock.microseconds() >= deadline)
            return false;
        clock.sleepMs(50);
    }
}

// The processes whose environment names this home: the settings daemon the bus started
// for xfwm4, which outlives the bus and writes its settings into the home as it ends.
std::vector<pid_t> ProcessesWithHome(const QString& home)
{
    // Compared with whole entries, not prefixes: HOME=/tmp/a does not match a process whose home
    // is /tmp/ab.
    const QByteArray wanted = "HOME=" + home.toLocal8Bit();
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        // Entries such as "self" or "sys" are no numbers and are passed over. The test's own
        // process is left out because the destructor sends SIGTERM to what is found here.
        const pid_t pid = pid_t(entry.toLong(&number));
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/") + entry + QStringLiteral("/environ"));
        // Another user's process, or one that ended since the folder was listed, cannot be read
        // and is passed over.
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& variable : environ.readAll().split('\0'))
            if (variable == wanted) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

} // namespace

// Does not throw when the manager fails to start: the reason is left in mFailure. The variables
// are "NAME=value" strings and must be stored before start(), which builds the environment from
// them.
DesktopWindowManager::DesktopWindowManager(const QString& display, const QString& kind, int limitMs,
                                           const QStringList& variables)
    : mDisplay(display), mKind(kind), mVariables(variables)
{
    mHome = QString::fromStdString(makeTempFolder("quello-wm-home"));
    start(false, limitMs);
}

// Ends the programs first and the bus after them, since xfwm4 and the panel use it while they run.
// A program that ignores terminate() for 10 s is killed.
DesktopWindowManager::~DesktopWindowManager()
{
    // Holds the managers that were replaced and the panel as well as the current manager; those
    // that have already ended are only deleted.
    for (QProcess* p : mProcesses) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        delete p;
    }
    // The settings daemon the bus started goes with the bus.
    if (mBus != nullptr) {
        mBus->terminate();
        if (!mBus->waitForFinished(10000)) {
            mBus->kill();
            mBus->waitForFinished(5000);
        }
        delete mBus;
        // Its settings daemon is asked to end, and waited for, so that it writes nothing
        // into the home once the home is removed.
        for (pid_t pid : ProcessesWithHome(mHome))
            ::kill(pid, SIGTERM);
        // The list is read from /proc again on each try. After 10 s the wait is given up without a
        // report.
        WaitUntil([&] { return ProcessesWithHome(mHome).empty(); }, 10000);
    }
}

// Starts a second manager of the same kind with --replace, in the same home and on the same bus.
// The first one's process stays in mProcesses until the destructor.
bool DesktopWindowManager::replace(int limitMs)
{
    return start(true, limitMs);
}

// True once the manager owns the screen and has named itself; otherwise mFailure tells which step
// failed. The two waits have limitMs each, so a call can take twice that, besides the time to
// start the bus and the process.
bool DesktopWindowManager::start(bool replacing, int limitMs)
{
    mFailure.clear();
    QStringList args;
    if (mKind == QLatin1String("metacity"))
        args << QStringLiteral("--sm-disable");
    else if (mKind == QLatin1String("openbox"))
        args << QStringLiteral("--sm-disable");
    else if (mKind == QLatin1String("xfwm4"))
        args << QStringLiteral("--compositor=off");
    else if (mKind == QLatin1String("mutter"))
        args << QStringLiteral("--x11") << QStringLiteral("--sm-disable");
    // Asks the new manager to take the selection from the present owner; without it a manager
    // normally refuses a screen that is already managed.
    if (replacing)
        args << QStringLiteral("--replace");
    ManagedDesktop desktop(mDisplay);
    // Read before the new process starts, 0 when no manager runs. When replacing, the old manager
    // still owns WM_S0 for a while, and only an owner different from this one shows that the new
    // manager took over.
    const std::uint64_t before = desktop.manager();
    auto* process = new QProcess();
    // Listed before anything can fail, so that the destructor also deletes a process whose start
    // was given up on one of the early returns below.
    mProcesses.push_back(process);
    // Settings from memory; xfwm4 reads its own from its settings daemon, on a
    // session bus of its own that ends with the test. The others get no bus.
    if (mKind == QLatin1String("xfwm4")) {
        // Made once and kept: a later replace() and the panel use the same bus and so the same
        // settings daemon.
        if (mBus == nullptr) {
            mBus = new QProcess();
            // The settings daemon the bus starts reads the manager's home.
            mBus->setProcessEnvironment(environment());
            // With --nofork the daemon stays the child that QProcess started, so the destructor
            // can end it. It prints its address on standard output, which is how the address gets
            // here.
            mBus->start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
            QByteArray address;
            // The address may arrive in pieces, so reading goes on to the end of the line. If the
            // daemon does not start, or nothing comes for 10 s, the loop stops.
            if (mBus->waitForStarted(10000))
                while (!address.contains('\n') && mBus->waitForReadyRead(10000))
                    address += mBus->readAllStandardOutput();
            mBusAddress = QString::fromLocal8Bit(address).trimmed();
        }
        if (mBusAddress.isEmpty()) {
            mFailure = "no session bus for xfwm4's settings";
            return false;
        }
    }
    // Built after the bus is up, because environment() takes the bus address from mBusAddress.
    QProcessEnvironment env = environment();
    if (mKind == QLatin1String("mutter")) {
        // GNOME's own setting, which mutter alone does not have: a modal dialog is
        // attached to its parent and centred on it. Read from a settings file in
        // the manager's home, which mutter reads without a settings daemon.
        const QString folder = mHome + QStringLiteral("/config/glib-2.0/settings");
        QDir().mkpath(folder);
        QFile keyfile(folder + QStringLiteral("/keyfile"));
        // QFile buffers what it is given, so write() alone can succeed on a full disk; flush()
        // brings such an error out here, before mutter is started.
        if (!keyfile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            keyfile.write("[org/gnome/mutter]\nattach-modal-dialogs=true\n") < 0 || !keyfile.flush()) {
            mFailure = "could not write mutter's settings file " + keyfile.fileName().toStdString();
            return false;
        }
        // Replaces the "memory" backend that environment() sets, which would not read the file.
        // The keyfile backend looks below XDG_CONFIG_HOME, which is the config folder in the
        // manager's home.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    }
    // kwin frames and places windows the same with or without its compositor; the
    // compositor would only draw the screen again through software OpenGL.
    if (mKind == QLatin1String("kwin_x11"))
        env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
    process->setProcessEnvironment(env);
    // The manager's error messages appear in the test's own output; its standard output is thrown
    // away.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(mKind, args);
    if (!process->waitForStarted(10000)) {
        mFailure = mKind.toStdString() + " did not start";
        return false;
    }
    const bool took = WaitUntil(
        [&] {
            // A manager that quits at once never meets this condition, even if some other client
            // takes the selection, so the wait runs to its limit and fails.
            const std::uint64_t owner = desktop.manager();
            return process->state() == QProcess::Running && owner != 0 && owner != before;
        },
        limitMs);
    if (!took) {
        mFailure = "waited " + std::to_string(limitMs / 1000) + " s for " + mKind.toStdString() +
                   " to take the screen (own WM_S0)";
        return false;
    }
    // The manager names itself once it has set up: then it manages the windows.
    const bool named = WaitUntil(
        [&] {
            // Each try opens and closes a connection of its own; a display that cannot be opened
            // counts as not yet, not as a failure.
            auto* d = static_cast<Display*>(XOpenDisplay(mDisplay.toLocal8Bit().constData()));
            if (d == nullptr)
                return false;
            const std::vector<unsigned long> check =
                LongProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            XCloseDisplay(d);
            return !check.empty() && check.front() != 0;
        },
        limitMs);
    if (!named)
        mFailure = "waited " + std::to_string(limitMs / 1000) + " s for " + mKind.toStdString() +
                   " to set _NET_SUPPORTING_WM_CHECK";
    return named;
}

// Starts from the test's own environment and points home, settings, cache, data and runtime
// folders into mHome, so that the user's desktop settings neither affect the manager nor get
// changed by it.
QProcessEnvironment DesktopWindowManager::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), mDisplay);
    env.insert(QStringLiteral("HOME"), mHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), mHome + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), mHome + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), mHome + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), mHome);
    // Without a bus of its own, the program gets a socket path in the home in place of the
    // inherited address, so it does not reach the bus of the user's session.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               mBusAddress.isEmpty() ? QStringLiteral("unix:path=") + mHome + QStringLiteral("/no-bus") : mBusAddress);
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // Left in, it would let the programs register with the session manager of the desktop the test
    // was started from.
    env.remove(QStringLiteral("SESSION_MANAGER"));
    // Applied last, so a test can override anything set above. The value is all that follows the
    // first equals sign: "A=b=c" sets A to "b=c".
    for (const QString& variable : mVariables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    return env;
}

// Needs a start with kind xfwm4 that got its bus. True once xfwm4's work area leaves room at both
// the top and the bottom of the screen; otherwise mFailure gives the reason.
bool DesktopWindowManager::startXfcePanels(int limitMs)
{
    mFailure.clear();
    if (mKind != QLatin1String("xfwm4") || mBusAddress.isEmpty()) {
        mFailure = "the Xfce panel runs beside xfwm4 and its settings bus";
        return false;
    }
    // The panel's settings as its settings daemon reads them from the user's
    // folder; plug-ins that run inside the panel, so nothing else is started.
    const QString folder = mHome + QStringLiteral("/config/xfce4/xfconf/xfce-perchannel-xml");
    QDir().mkpath(folder);
    QFile settings(folder + QStringLiteral("/xfce4-panel.xml"));
    const QByteArray layout = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <value type="int" value="2"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
    <property name="panel-2" type="empty">
      <property name="autohide-behavior" type="uint" value="0"/>
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="40"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="48"/>
      <property name="plugin-ids" type="array"><value type="int" value="2"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator"><property name="expand" type="bool" value="true"/></property>
    <property name="plugin-2" type="string" value="separator"><property name="expand" type="bool" value="true"/></property>
  </property>
</channel>
)";
    // A short write counts as a failure too: part of an XML file would not give the panels the
    // test relies on.
    if (!settings.open(QIODevice::WriteOnly) || settings.write(layout) != layout.size() || !settings.flush()) {
        mFailure = "cannot write the panel's settings in " + folder.toStdString();
        return false;
    }
    settings.close();
    auto* panel = new QProcess();
    mProcesses.push_back(panel);
    panel->setProcessEnvironment(environment());
    panel->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel->setStandardOutputFile(QProcess::nullDevice());
    panel->start(QStringLiteral("xfce4-panel"), QStringList());
    if (!panel->waitForStarted(10000)) {
        mFailure = "xfce4-panel did not start";
        return false;
    }
    std::vector<unsigned long> area;
    const bool reserved = WaitUntil(
        [&] {
            auto* d = static_cast<Display*>(XOpenDisplay(mDisplay.toLocal8Bit().constData()));
            if (d == nullptr)
                return false;
            const int height = DisplayHeight(d, DefaultScreen(d));
            // Four numbers for each virtual desktop: x, y, width and height. Only the first
            // desktop's are looked at.
            area = LongProperty(d, DefaultRootWindow(d), "_NET_WORKAREA", XA_CARDINAL);
            XCloseDisplay(d);
            // On a screen 1080 high with strips of 26 and 48, the area is y 26 and height 1006: 26
            // is above 0, and 26 + 1006 = 1032 is below 1080. With only the top strip reserved the
            // sum would be 1080, and the wait goes on.
            return panel->state() == QProcess::Running && area.size() >= 4 && area[1] > 0 &&
                   long(area[1] + area[3]) < height;
        },
        limitMs);
    if (!reserved)
        mFailure = "waited " + std::to_string(limitMs / 1000) +
                   " s for xfwm4's work area to leave the panel's top strip and the dock's bottom strip free";
    return reserved;
}

// A dock window along the top edge that asks the manager to keep its height free. Type and struts
// are set before the window is mapped, since a manager reads them when it takes the window on.
// Without a display nothing is created.
PanelStrip::PanelStrip(const QString& display, int screenWidth, int height)
{
    Display* d = Open(display);
    mDisplay = d;
    if (d == nullptr)
        return;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x404040;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(screenWidth), unsigned(height), 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the start and end of each strip.
    const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, screenWidth - 1, 0, 0};
    // Only the top strip is reserved, along the whole width: on a screen 1920 wide it runs from 0
    // to 1919, as the end is inclusive. Xlib takes format 32 data as C longs, so the array must
    // not be made of 32-bit integers.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    // The older form of the hint, for managers that do not read the partial one: the first four
    // numbers of the same array.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    XStoreName(d, w, "test panel");
    XMapWindow(d, w);
    // Returns once the server has handled the requests; the manager may still be at work on the
    // window.
    XSync(d, False);
    mWindow = w;
}

// Closing the connection destroys the window, and the reserved strip goes with it.
PanelStrip::~PanelStrip()
{
    if (mDisplay != nullptr)
        XCloseDisplay(static_cast<Display*>(mDisplay));
}

// A plain window of another client for the user to click. It keeps its own connection, on which
// click() later reads the button press.
ClickedWindow::ClickedWindow(const QString& display, const QRect& place) : mDisplayName(display)
{
    Display* d = Open(display);
    mDisplay = d;
    if (d == nullptr)
        return;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), place.x(), place.y(), unsigned(place.width()),
                                         unsigned(place.height()), 0, 0, 0x6080a0);
    XSelectInput(d, w, ButtonPressMask | StructureNotifyMask);
    XSizeHints hints{};
    // Marks place and size as the user's choice, which managers generally respect over their own
    // placement.
    hints.flags = USPosition | USSize;
    hints.x = place.x();
    hints.y = place.y();
    hints.width = place.width();
    hints.height = place.height();
    XSetWMNormalHints(d, w, &hints);
    XStoreName(d, w, "the user's other window");
    XMapWindow(d, w);
    XSync(d, False);
    mWindow = w;
}

ClickedWindow::~ClickedWindow()
{
    if (mDisplay != nullptr)
        XCloseDisplay(static_cast<Display*>(mDisplay));
}

namespace {

// Reads the window's events until one of that type comes; its event, or none
// within limitMs.
std::optional<XEvent> NextEventOf(Display* d, Window w, int type, int limitMs)
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(limitMs) * 1000;
    for (;;) {
        // Emptied before poll(), which sees only the socket: an event Xlib has already read into
        // its queue would not wake it. Events of other types or windows are dropped on the way.
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == type && e.xany.window == w)
                return e;
        }
        if (clock.microseconds() >= deadline)
            return std::nullopt;
        // Sleeps until the server sends something, but at most 50 ms, so that the deadline is
        // looked at again.
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        (void)::poll(&fd, 1, 50);
    }
}

} // namespace

// False at once without a window. A mapped window whose parent is not mapped counts as unviewable,
// so this waits for both.
bool ClickedWindow::shown(int limitMs)
{
    auto* d = static_cast<Display*>(mDisplay);
    if (d == nullptr || mWindow == 0)
        return false;
    // Viewable: the manager's frame round it mapped too.
    return WaitUntil(
        [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(d, mWindow, &attributes) && attributes.map_state == IsViewable;
        },
        limitMs);
}

// Presses the button through a second client, so the press travels through the server and the
// manager as a user's does. Answers the server's timestamp of the press, or nothing when the
// pointer could not be moved or the press did not arrive within limitMs.
std::optional<unsigned long> ClickedWindow::click(int limitMs)
{
    auto* d = static_cast<Display*>(mDisplay);
    if (d == nullptr || mWindow == 0)
        return std::nullopt;
    const std::shared_ptr<XClient> pointer = XClient::on(mDisplayName);
    // Brought up as the user brings a window up (a pager's activation), where a
    // manager runs: a manager may have put it under another window as it mapped it.
    (void)pointer->activate(mWindow, limitMs);
    // Read after the activation, as the manager may have given the window another size. The
    // pointer goes to the middle: 200, 150 in a window of 400 by 300.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, mWindow, &attributes) ||
        !pointer->moveInto(mWindow, QPoint(attributes.width / 2, attributes.height / 2)) || !pointer->click(1))
        return std::nullopt;
    const std::optional<XEvent> press = NextEventOf(d, mWindow, ButtonPress, limitMs);
    if (!press)
        return std::nullopt;
    return press->xbutton.time;
}

namespace {

// Only announces a title bar in the window's property; no frame is drawn. A height of 30 is read
// back by ManagedDesktop::frame() as a top margin of 30 and zeros elsewhere.
void SetTitleBar(Display* d, Window w, int height)
{
    const long extents[4] = {0, 0, height, 0}; // left, right, top, bottom
    XChangeProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
}

} // namespace

// Starts the manager's thread and returns once that thread has said whether it got the screen. The
// thread has an X connection of its own and does all the managing. If the wake pipe cannot be
// made, no thread is started.
StripKeepingManager::StripKeepingManager(const QString& display, int strip, TitleBars titleBars)
    : mDisplay(display), mStrip(strip), mTitleBars(titleBars)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    mWakeRead = pipe[0];
    mWakeWrite = pipe[1];
    std::mutex started;
    std::unique_lock lock(started);
    bool ready = false;
    std::condition_variable cv;
    mThread = std::thread([&, this] {
        Display* d = Open(mDisplay);
        Window owner = 0;
        int screenHeight = 0;
        if (d != nullptr) {
            screenHeight = DisplayHeight(d, DefaultScreen(d));
            // From here on the server sends requests to map or configure the root's children to
            // this connection in place of carrying them out, so a window appears only when the
            // loop below maps it.
            XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask | SubstructureNotifyMask);
            // Never mapped: it exists to own the WM_S0 selection, which tells other clients that a
            // manager runs.
            owner = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
            XSetSelectionOwner(d, XInternAtom(d, "WM_S0", False), owner, CurrentTime);
            XSync(d, False);
        }
        {
            std::lock_guard g(started);
            ready = true;
            mRunning = d != nullptr && XGetSelectionOwner(d, XInternAtom(d, "WM_S0", False)) == owner;
        }
        cv.notify_one();
        if (d == nullptr)
            return;
        for (;;) {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                // The held window's request is counted and not answered, so the window stays
                // unmapped.
                if (e.type == MapRequest && e.xmaprequest.window == mHeldWindow) {
                    ++mHeldBack;
                } else if (e.type == MapRequest) {
                    // Written before the window is mapped, so that the client finds the extents
                    // there when it learns that it is shown.
                    if (mTitleBars.drawn > 0)
                        SetTitleBar(d, e.xmaprequest.window, mTitleBars.drawn);
                    XMapWindow(d, e.xmaprequest.window);
                } else if (e.type == ClientMessage &&
                           e.xclient.message_type == XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False)) {
                    // A client may ask for the extents before it maps its window. The answer has a
                    // height of its own, so it can differ from the one written at mapping, as an
                    // estimate can.
                    SetTitleBar(d, e.xclient.window, mTitleBars.answered);
                } else if (e.type == ConfigureRequest) {
                    const XConfigureRequestEvent& r = e.xconfigurerequest;
                    XWindowAttributes now{};
                    XGetWindowAttributes(d, r.window, &now);
                    // Only the fields flagged in value_mask were asked for; the others keep the
                    // window's present values.
                    int x = (r.value_mask & CWX) ? r.x : now.x;
                    int y = (r.value_mask & CWY) ? r.y : now.y;
                    int width = (r.value_mask & CWWidth) ? r.width : now.width;
                    int height = (r.value_mask & CWHeight) ? r.height : now.height;
                    // Moves the top edge below the strip and leaves the bottom edge where it was
                    // asked. With a strip of 30, y 10 and height 200 become y 30 and height 180,
                    // both ending at 210.
                    if (y < mStrip) {
                        height -= mStrip - y;
                        y = mStrip;
                    }
                    // Ends the window at the screen's bottom edge: y 1000 and height 200 on a
                    // screen 1080 high give 80. At least 1 stays, as X refuses a height of 0.
                    height = std::max(1, std::min(height, screenHeight - y));
                    XWindowChanges changes{};
                    changes.x = x;
                    changes.y = y;
                    changes.width = width;
                    changes.height = height;
                    changes.sibling = r.above;
                    changes.stack_mode = r.detail;
                    // Place and size are always sent, as they may have been changed above; sibling
                    // and stacking order only where the client asked for them.
                    XConfigureWindow(d, r.window,
                                     (r.value_mask & (CWSibling | CWStackMode)) | CWX | CWY | CWWidth | CWHeight,
                                     &changes);
                }
            }
            XFlush(d);
            // Waits without a limit for either the server or the destructor's byte, so an idle
            // manager uses no processor time.
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {mWakeRead, POLLIN, 0}};
            // A signal interrupts poll() without an event; the loop then simply goes round again.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0)
                break;
        }
        // Gives the screen up: the owner window goes with the connection, and with it the
        // selection and the redirection of requests.
        XCloseDisplay(d);
    });
    // The condition covers a wake-up without cause and a thread that reported before the wait
    // began.
    cv.wait(lock, [&] { return ready; });
}

// Wakes the thread, waits for it to end and closes the pipe last, as the thread polls its read end
// until then.
StripKeepingManager::~StripKeepingManager()
{
    if (mWakeWrite >= 0) {
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write(mWakeWrite, &wake, 1);
    }
    if (mThread.joinable())
        mThread.join();
    for (int fd : {mWakeRead, mWakeWrite})
        if (fd >= 0)
            ::close(fd);
}

ManagedDesktop::ManagedDesktop(const QString& display) : mDisplay(Open(display)) {}

ManagedDesktop::~ManagedDesktop()
{
    if (mDisplay != nullptr)
        XCloseDisplay(static_cast<Display*>(mDisplay));
}

// The manager's own list of its client windows, bottom first. Empty when no manager publishes one.
std::vector<std::uint64_t> ManagedDesktop::stacking() const
{
    auto* d = static_cast<Display*>(mDisplay);
    std::vector<std::uint64_t> list;
    if (d == nullptr)
        return list;
    for (unsigned long w : LongProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        list.push_back(w);
    return list;
}

// The root's direct children as the server stacks them, bottom first. It includes unmapped windows
// and those no manager handles, and under a manager that frames windows it holds the frames, so
// its numbers need not match those of stacking().
std::vector<std::uint64_t> ManagedDesktop::serverStacking() const
{
    auto* d = static_cast<Display*>(mDisplay);
    std::vector<std::uint64_t> list;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (d == nullptr || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return list;
    for (unsigned int i = 0; i < count; ++i)
        list.push_back(children[i]);
    if (children != nullptr)
        XFree(children);
    return list;
}

// 0 when the window names no parent, and also when it is gone.
std::uint64_t ManagedDesktop::transientFor(std::uint64_t window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    Window parent = 0;
    if (d == nullptr || !XGetTransientForHint(d, Window(window), &parent))
        return 0;
    return parent;
}

// The client area without its frame, in screen coordinates. The corner is translated because a
// framed window's own x and y count from its frame: at 1, 30 in a frame at 100, 100 it lies at
// 101, 130.
std::optional<QRect> ManagedDesktop::content(std::uint64_t window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (d == nullptr || !XGetWindowAttributes(d, Window(window), &attributes) ||
        !XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

QMargins ManagedDesktop::frame(std::uint64_t window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    if (d == nullptr)
        return {};
    const std::vector<unsigned long> e = LongProperty(d, Window(window), "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (e.size() < 4)
        return {};
    // The property's order is left, right, top, bottom, while QMargins takes left, top, right,
    // bottom: 1, 2, 30, 4 becomes QMargins(1, 30, 2, 4).
    return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
}

QStringList ManagedDesktop::allowedActions(std::uint64_t window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    QStringList names;
    if (d == nullptr)
        return names;
    for (unsigned long atom : LongProperty(d, Window(window), "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        // An atom the server does not know has no name and is left out. The name is Xlib's memory,
        // so it is copied and then freed.
        if (char* name = XGetAtomName(d, Atom(atom))) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    return names;
}

// Answers only when the window gives both a least and a greatest size; equal ones mean a window of
// fixed size.
std::optional<std::pair<QSize, QSize>> ManagedDesktop::sizeLimits(std::uint64_t window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    XSizeHints hints{};
    long supplied = 0;
    if (d == nullptr || !XGetWMNormalHints(d, Window(window), &hints, &supplied) ||
        (hints.flags & (PMinSize | PMaxSize)) != (PMinSize | PMaxSize))
        return std::nullopt;
    return std::make_pair(QSize(hints.min_width, hints.min_height), QSize(hints.max_width, hints.max_height));
}

// The size in the window's hints, whether marked as the user's or the program's choice. It is what
// was asked for, and may differ from the size content() reports.
std::optional<QSize> ManagedDesktop::askedSize(std::uint64_t window) const
{
    auto* d = static_cast<Display*>(mDisplay);
    XSizeHints hints{};
    long supplied = 0;
    if (d == nullptr || !XGetWMNormalHints(d, Window(window), &hints, &supplied) ||
        (hints.flags & (USSize | PSize)) == 0)
        return std::nullopt;
    return QSize(hints.width, hints.height);
}

std::uint64_t ManagedDesktop::focus() const
{
    auto* d = static_cast<Display*>(mDisplay);
    if (d == nullptr)
        return 0;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(d, &focused, &revert);
    // These two are not windows: no focus at all, and focus that follows the pointer.
    if (focused == None || focused == PointerRoot)
        return 0;
    // The manager may give the focus to its frame; the client inside is the one meant.
    const std::vector<std::uint64_t> clients = [&] {
        std::vector<std::uint64_t> all;
        for (unsigned long w : LongProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW))
            all.push_back(w);
        return all;
    }();
    // Climbs from the focused window through its parents, so focus on a child inside a client is
    // answered as that client. When no client is met before the root, the focused window itself is
    // the answer.
    for (Window w = focused; w != 0;) {
        for (std::uint64_t c : clients)
            if (c == w)
                return c;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            break;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            break;
        w = parent;
    }
    return focused;
}

// The window that owns the manager selection of screen 0, or 0 when none does.
// DesktopWindowManager::start() compares two such answers to see a manager take over.
std::uint64_t ManagedDesktop::manager() const
{
    auto* d = static_cast<Display*>(mDisplay);
    if (d == nullptr)
        return 0;
    return XGetSelectionOwner(d, XInternAtom(d, "WM_S0", False));
}

} // namespace testsupport
