#include "tests/support/DummyTwoOutputs.h"

#include "platform/clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

const char* const kDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// One framebuffer large enough for any two outputs the tests arrange.
const char* const kConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 6144 2560
  EndSubSection
EndSection
)";

// A mode of that size at 60 Hz with short blanking; the dummy outputs take any.
QStringList Modeline(const QString& name, QSize size)
{
    const int w = size.width(), h = size.height();
    const int htotal = w + 32, vtotal = h + 4;
    const double clockMHz = double(htotal) * vtotal * 60.0 / 1e6;
    return {name, QString::number(clockMHz, 'f', 2), QString::number(w), QString::number(w + 8), QString::number(w + 16),
            QString::number(htotal), QString::number(h), QString::number(h + 1), QString::number(h + 2),
            QString::number(vtotal)};
}

} // namespace

QString DummyTwoOutputs::missing()
{
    for (const char* tool : {"Xorg", "xrandr"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) + QStringLiteral(" is not installed");
    if (!QFileInfo::exists(QString::fromLatin1(kDriver)))
        return QStringLiteral("Xorg's dummy video driver (xserver-xorg-video-dummy) is not installed");
    return {};
}

DummyTwoOutputs::DummyTwoOutputs(QSize left, QSize right, int timeoutMs)
{
    if (const QString why = missing(); !why.isEmpty()) {
        mFailure = why;
        return;
    }
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quello-dummy-xorg-XXXXXX"));
    if (!folder.isValid()) {
        mFailure = QStringLiteral("no folder for the server's configuration");
        return;
    }
    folder.setAutoRemove(false);
    mFolder = folder.path();
    QFile config(mFolder + QStringLiteral("/xorg.conf"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0) {
        mFailure = QStringLiteral("the server's configuration could not be written");
        return;
    }
    config.close();

    int fds[2];
    if (::pipe(fds) != 0) {
        mFailure = QStringLiteral("no pipe for the server's display number");
        return;
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string configPath = config.fileName().toStdString();
    const std::string logPath = (mFolder + QStringLiteral("/Xorg.log")).toStdString();
    // -noreset: the server stays as it is when its last client leaves.
    std::vector<std::string> words = {"Xorg", "-displayfd", fd,         "-config", configPath,
                                      "-logfile", logPath, "-noreset", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The server's own chatter goes to its log, not into the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&mPid, "Xorg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        mPid = -1;
        ::close(fds[0]);
        mFailure = QStringLiteral("Xorg could not be started");
        return;
    }
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(timeoutMs) * 1000;
    std::string number;
    bool ended = false;
    while (number.find('\n') == std::string::npos && !ended && clock.microseconds() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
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
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        mFailure = ended ? QStringLiteral("Xorg ended without naming a display (its log: %1)").arg(QString::fromStdString(logPath))
                         : QStringLiteral("Xorg named no display within %1 s").arg(timeoutMs / 1000);
        return;
    }
    mDisplay = QStringLiteral(":") + QString::fromStdString(number);

    const bool arranged = xrandr(QStringList{"--newmode"} + Modeline(QStringLiteral("quello-left"), left)) &&
                          xrandr(QStringList{"--newmode"} + Modeline(QStringLiteral("quello-right"), right)) &&
                          xrandr({"--addmode", "DUMMY0", "quello-left"}) && xrandr({"--addmode", "DUMMY1", "quello-right"}) &&
                          xrandr({"--output", "DUMMY0", "--mode", "quello-left", "--pos", "0x0", "--primary", "--output",
                                  "DUMMY1", "--mode", "quello-right", "--right-of", "DUMMY0"});
    if (!arranged) {
        mDisplay.clear();
        return;
    }
    // The driver tells an output's connection only when the outputs are probed
    // (a full query of the screen's resources), and programs that ask for the
    // current resources alone would see the second output as unplugged: probed once
    // here, as a desktop's display settings do.
    if (!query().contains(QStringLiteral("DUMMY1 connected"))) {
        mFailure = QStringLiteral("DUMMY1 is not connected after it was given a mode");
        mDisplay.clear();
    }
}

QString DummyTwoOutputs::query()
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), mDisplay);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xrandr"), {QStringLiteral("--query")});
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

bool DummyTwoOutputs::xrandr(const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), mDisplay);
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xrandr"), arguments);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished(2000);
        mFailure = QStringLiteral("xrandr %1 did not end within 20 s").arg(arguments.join(QLatin1Char(' ')));
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        mFailure = QStringLiteral("xrandr %1 failed: %2")
                       .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(tool.readAll()));
        return false;
    }
    return true;
}

DummyTwoOutputs::~DummyTwoOutputs()
{
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        qclock::Clock& clock = qclock::Clock::instance();
        const std::int64_t deadline = clock.microseconds() + 10'000'000;
        int status = 0;
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (clock.microseconds() >= deadline) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                break;
            }
            clock.sleepMs(20);
        }
    }
    if (!mFolder.isEmpty())
        QDir(mFolder).removeRecursively();
}

} // namespace testsupport
