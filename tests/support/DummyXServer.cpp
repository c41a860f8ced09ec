/*
 * Runs a private Xorg on the dummy video driver for the lifetime of an object and changes its
 * outputs on request. The constructor writes a configuration into a temporary folder, spawns the
 * server and reads the display number it chose from a pipe, leaving either mDisplay or mFailure
 * set. Later calls reach the server through mDisplay by two routes: modes and switching go through
 * the xrandr tool, while EDID and gamma go through WithOutput, which opens a short Xlib connection
 * for each call. The gamma calls work only while the output has a CRTC, such as turnOn gives it.
 */
#include "tests/support/DummyXServer.h"
#include "tests/support/ToolRun.h"

#include "platform/clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <csignal>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// missing() looks at this exact path, so a driver installed elsewhere counts as not installed.
constexpr const char* kDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// Plenty of video memory and a large virtual screen, so that several outputs fit
// side by side.
constexpr const char* kConfig = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 6144 2048
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
)";

// Xlib's default handler ends the process on a protocol error; with this one the failed request is
// dropped and the test goes on.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Calls use(x, output, info) for the named output; false when it is not there.
bool WithOutput(const std::string& display, const std::string& name,
                const std::function<void(Display*, XRRScreenResources*, RROutput, XRROutputInfo*)>& use)
{
    // The handler is process-wide and stays installed after this returns, so it also covers the
    // process's other Xlib connections.
    XSetErrorHandler(IgnoreXError);
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    bool found = false;
    // The Current variant reads what the server already knows without probing the outputs again.
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
    for (int i = 0; res && i < res->noutput && !found; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(x, res, res->outputs[i]);
        if (info && name == std::string(info->name, std::size_t(info->nameLen))) {
            // x, res and info are valid only during this call, so use() must copy whatever it
            // wants to keep.
            use(x, res, res->outputs[i], info);
            found = true;
        }
        if (info)
            XRRFreeOutputInfo(info);
    }
    if (res)
        XRRFreeScreenResources(res);
    // Waits until the server has handled the requests use() made, so a change is in place when the
    // caller goes on.
    XSync(x, False);
    XCloseDisplay(x);
    return found;
}

} // namespace

std::string DummyXServer::missing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xorg")).isEmpty())
        return "Xorg is not installed";
    if (!QFile::exists(QString::fromLatin1(kDriver)))
        return std::string("the dummy video driver is not installed (") + kDriver + ")";
    if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        return "xrandr is not installed";
    if (::geteuid() != 0)
        return "Xorg with a configuration of the test's own runs as root only";
    return {};
}

DummyXServer::DummyXServer(int timeoutMs)
{
    if (const std::string why = missing(); !why.empty()) {
        mFailure = why;
        return;
    }
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quello-dummy-x-XXXXXX"));
    // The folder must outlive this local object, since Xorg keeps its log there; the destructor
    // removes it through mFolder.
    folder.setAutoRemove(false);
    mFolder = folder.path().toStdString();
    QDir().mkpath(folder.path() + QStringLiteral("/conf.d"));
    QFile config(folder.path() + QStringLiteral("/xorg.conf"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0) {
        mFailure = "cannot write " + config.fileName().toStdString();
        return;
    }
    config.close();

    int fds[2];
    if (::pipe(fds) != 0) {
        mFailure = "no pipe for Xorg's display number";
        return;
    }
    // -noreset: a tool that looked at the server and left would otherwise reset it.
    std::vector<std::string> words = {"Xorg",           "-displayfd", std::to_string(fds[1]),
                                      "-config",        mFolder + "/xorg.conf",
                                      "-configdir",     mFolder + "/conf.d",
                                      "-logfile",       mFolder + "/Xorg.log",
                                      "-noreset",       "+extension", "RANDR", "-nolisten", "tcp"};
    // These pointers lead into the strings of words, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the write end, which it inherits under the number given to -displayfd.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Xorg's own chatter goes to its log file.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&mPid, "Xorg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        // Keeps the destructor from signalling or waiting for a process that was never started.
        mPid = -1;
        ::close(fds[0]);
        mFailure = "Xorg could not be started";
        return;
    }
    qclock::Clock& clock = qclock::Clock::instance();
    // Widened before multiplying, as an int product would overflow from 2147484 ms on.
    const std::int64_t deadline = clock.microseconds() + std::int64_t(timeoutMs) * 1000;
    std::string number;
    bool ended = false;
    // Ends at the newline after the number, at end of file or at the deadline. End of file can
    // show that Xorg died only because the parent has closed its own write end.
    while (number.find('\n') == std::string::npos && !ended && clock.microseconds() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked regularly; a timeout and an
        // interrupted poll are both simply tried again.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[16];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            ended = true;
        else
            number.append(buf, std::size_t(n));
    }
    ::close(fds[0]);
    // Xorg ends the number with a newline: "7\n" becomes "7", and the display ":7".
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (!number.empty())
        mDisplay = ":" + number;
    else
        mFailure = (ended ? std::string("Xorg ended without naming a display")
                          : "Xorg named no display within " + std::to_string(timeoutMs / 1000) + " s") +
                   "; its log is " + mFolder + "/Xorg.log";
}

DummyXServer::~DummyXServer()
{
    // The check matters beyond skipping work: kill with a pid of -1 would signal every process it
    // may reach.
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        // A server that does not end within 10 s of SIGTERM is killed.
        qclock::Clock& clock = qclock::Clock::instance();
        const std::int64_t deadline = clock.microseconds() + 10'000'000;
        int status = 0;
        // waitpid gives 0 while the server still runs; any other result ends the loop, with an
        // ended server reaped so that no zombie stays.
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (clock.microseconds() >= deadline) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                break;
            }
            clock.sleepMs(20);
        }
    }
    // Done after the server has ended, as it writes its log here. The log that failure() names
    // goes too, so it must be read while the object lives.
    if (!mFolder.empty())
        QDir(QString::fromStdString(mFolder)).removeRecursively();
}

bool DummyXServer::xrandr(const std::vector<std::string>& arguments, std::string* output) const
{
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    const testsupport::ToolResult ran = testsupport::RunToolIn(
        QStringLiteral("xrandr"), args,
        testsupport::ToolEnvironment({QStringLiteral("DISPLAY=") + QString::fromStdString(mDisplay)}), 10000,
        testsupport::ToolErrors::WithOutput);
    // On this path *output is left as the caller had it.
    if (!ran.ended)
        return false;
    // Filled before the exit code is looked at, so a caller can report what a failed run printed.
    if (output)
        *output = ran.out.toStdString();
    return ran.exitCode == 0;
}

bool DummyXServer::turnOn(const std::string& output, int width, int height, const std::string& rightOf,
                          bool plainRamp)
{
    // A mode of the test's own name, made once per server (a second --newmode of the
    // name fails, and is not needed).
    const std::string mode = "quello-" + std::to_string(width) + "x" + std::to_string(height);
    std::string listing;
    xrandr({"--verbose"}, &listing);
    if (listing.find(mode) == std::string::npos) {
        // 60 Hz timings are of no matter to the dummy driver; these are CVT's shape.
        const double clock = double(width + 160) * double(height + 30) * 60.0 / 1e6;
        // For 1920x1080 the clock is 2080 * 1110 * 60 / 1e6 = 138.528 MHz, with horizontal timings
        // 1920 1968 2000 2080 and vertical ones 1080 1083 1088 1110.
        if (!xrandr({"--newmode", mode, std::to_string(clock), std::to_string(width), std::to_string(width + 48),
                     std::to_string(width + 80), std::to_string(width + 160), std::to_string(height),
                     std::to_string(height + 3), std::to_string(height + 8), std::to_string(height + 30), "+hsync",
                     "-vsync"}))
            return false;
    }
    (void)xrandr({"--addmode", output, mode}); // fails harmlessly when the output has it already
    std::vector<std::string> args = {"--output", output, "--mode", mode};
    // Without a neighbour no position is passed to xrandr.
    if (!rightOf.empty()) {
        args.push_back("--right-of");
        args.push_back(rightOf);
    }
    if (plainRamp) {
        args.push_back("--gamma");
        args.push_back("1:1:1");
    }
    // The driver calls an output with a mode connected once the outputs are polled;
    // a plain query polls them, as a desktop's display settings do.
    return xrandr(args) && xrandr({"--query"});
}

bool DummyXServer::turnOff(const std::string& output)
{
    return xrandr({"--output", output, "--off"});
}

bool DummyXServer::setEdid(const std::string& output, const std::vector<std::uint8_t>& edid)
{
    // True means that the output was found; a request the server refuses is not reported, because
    // X errors are ignored.
    return WithOutput(mDisplay, output, [&](Display* x, XRRScreenResources*, RROutput id, XRROutputInfo*) {
        const Atom atom = XInternAtom(x, "EDID", False);
        if (edid.empty())
            XRRDeleteOutputProperty(x, id, atom);
        else
            XRRChangeOutputProperty(x, id, atom, XA_INTEGER, 8, PropModeReplace, edid.data(), int(edid.size()));
    });
}

std::optional<OutputRamp> DummyXServer::ramp(const std::string& output) const
{
    OutputRamp ramp;
    WithOutput(mDisplay, output, [&](Display* x, XRRScreenResources*, RROutput, XRROutputInfo* info) {
        if (!info->crtc)
            return;
        XRRCrtcGamma* gamma = XRRGetCrtcGamma(x, info->crtc);
        if (!gamma)
            return;
        ramp.red.assign(gamma->red, gamma->red + gamma->size);
        ramp.green.assign(gamma->green, gamma->green + gamma->size);
        ramp.blue.assign(gamma->blue, gamma->blue + gamma->size);
        XRRFreeGamma(gamma);
    });
    // An unknown output, one without a CRTC and a failed gamma query all leave the ramp empty and
    // so end here.
    if (ramp.size() < 2)
        return std::nullopt;
    return ramp;
}

bool DummyXServer::clearRamp(const std::string& output)
{
    bool cleared = false;
    WithOutput(mDisplay, output, [&](Display* x, XRRScreenResources*, RROutput, XRROutputInfo* info) {
        if (!info->crtc)
            return;
        const int size = XRRGetCrtcGammaSize(x, info->crtc);
        // A ramp needs two entries at least, as the formula below divides by size - 1.
        XRRCrtcGamma* gamma = size > 1 ? XRRAllocGamma(size) : nullptr;
        if (!gamma)
            return;
        // Spreads 0 to 65535 evenly, rounded to nearest. With 256 entries, entry 1 is (65535 +
        // 127) / 255 = 257 and entry 255 is 65535.
        for (int i = 0; i < size; ++i)
            gamma->red[i] = gamma->green[i] = gamma->blue[i] =
                std::uint16_t((std::int64_t(i) * 65535 + (size - 1) / 2) / (size - 1));
        XRRSetCrtcGamma(x, info->crtc, gamma);
        XRRFreeGamma(gamma);
        cleared = true;
    });
    return cleared;
}

} // namespace testsupport
