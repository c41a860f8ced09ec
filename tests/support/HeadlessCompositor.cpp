/*
 * Starts weston or mutter as a child process in a private runtime folder and waits until an X
 * client can connect to its Xwayland. The constructor works in a fixed order: environment, session
 * bus for mutter, compositor, display name out of the log, X cookie, first connection. A step that
 * fails writes mFailure and ends the constructor, so a caller checks failure() before it uses
 * display() or xauthority(). For mutter it also changes XAUTHORITY in the test's own process,
 * which the destructor undoes.
 */
#include "tests/support/HeadlessCompositor.h"

#include "tests/support/PrivateXServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace testsupport {

namespace {

// A file that cannot be opened reads as empty text, so a log that does not exist yet just gives no
// match and the polling goes on.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

QString HeadlessCompositor::missingTool(Kind kind)
{
    const std::vector<const char*> tools = kind == Kind::Weston ? std::vector<const char*>{"weston", "Xwayland"}
                                                                : std::vector<const char*>{"mutter", "Xwayland", "dbus-daemon"};
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}

HeadlessCompositor::HeadlessCompositor(Kind kind, const QString& systemBus, int monitors)
{
    mRuntime = QString::fromStdString(makeTempFolder(kind == Kind::Weston ? "quello-weston" : "quello-mutter"));
    // XDG_RUNTIME_DIR has to be open to its owner alone, which is mode 0700.
    QFile::setPermissions(mRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), mRuntime);
    if (!systemBus.isEmpty())
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
    QString program;
    QStringList arguments;
    QRegularExpression listening;
    if (kind == Kind::Weston) {
        program = QStringLiteral("weston");
        arguments = QStringList{QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--xwayland"),
                     QStringLiteral("--socket=wayland-quello"), QStringLiteral("--width=1280"),
                     QStringLiteral("--height=800"), QStringLiteral("--log=") + logPath()};
        // Group 1 keeps the colon: from "xserver listening on display :1" it takes ":1", the form
        // that display() hands out.
        listening.setPattern(QStringLiteral("xserver listening on display (:\\d+)"));
    } else {
        // mutter asks the session bus for names of its own and gives up without one.
        mSessionBus.process.start(QStringLiteral("dbus-daemon"),
                                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                   QStringLiteral("--address=unix:path=") + mRuntime + QStringLiteral("/session-bus")});
        // waitForReadyRead also drives the process's input while the constructor blocks; the bus
        // prints its address as one line, which is read below.
        if (!mSessionBus.process.waitForStarted(30000) ||
            !WaitUntil([&] { return mSessionBus.process.canReadLine() || mSessionBus.process.waitForReadyRead(100); },
                       30000)) {
            mFailure = "the session bus for mutter did not start";
            return;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(mSessionBus.process.readLine()).trimmed());
        program = QStringLiteral("mutter");
        arguments = QStringList{QStringLiteral("--wayland"), QStringLiteral("--headless"),
                                QStringLiteral("--wayland-display=wayland-quello")};
        for (int m = 0; m < monitors; ++m)
            arguments << QStringLiteral("--virtual-monitor") << (m == 0 ? QStringLiteral("1920x1080") : QStringLiteral("1280x1024"));
        listening.setPattern(QStringLiteral("Using public X11 display (:\\d+)"));
        mCompositor.process.setStandardOutputFile(logPath());
    }
    mCompositor.process.setProcessEnvironment(env);
    mCompositor.process.setProcessChannelMode(QProcess::MergedChannels);
    // weston writes its log itself through --log, so its output goes to a separate file; for
    // mutter the merged output is the log, and the pattern is searched there.
    if (kind == Kind::Weston)
        mCompositor.process.setStandardOutputFile(mRuntime + QStringLiteral("/output.txt"));
    mCompositor.process.start(program, arguments);
    if (!mCompositor.process.waitForStarted(30000)) {
        mFailure = program.toStdString() + " did not start";
        return;
    }
    const bool named = WaitUntil(
        [&] {
            const auto match = listening.match(log());
            if (match.hasMatch())
                mDisplay = match.captured(1);
            // A compositor that has ended also stops the wait, so a crash does not cost the full
            // minute; if it named no display, mDisplay is still empty and the check below reports
            // it.
            return match.hasMatch() || mCompositor.process.state() != QProcess::Running;
        },
        60000);
    if (!named || mDisplay.isEmpty()) {
        mFailure = program.toStdString() + " named no Xwayland display within 60 s; its log:\n" + log().toStdString();
        return;
    }
    // mutter lets only clients with its cookie on its Xwayland: the file is in the
    // runtime folder, and the test's own X clients use it too.
    if (kind == Kind::Mutter) {
        WaitUntil(
            [&] {
                // The file name starts with a dot, so entryList finds it only with QDir::Hidden.
                const QStringList found = QDir(mRuntime).entryList({QStringLiteral(".mutter-Xwaylandauth.*")},
                                                                   QDir::Files | QDir::Hidden);
                if (!found.isEmpty())
                    mXauthority = mRuntime + QLatin1Char('/') + found.first();
                return !found.isEmpty();
            },
            30000);
        if (mXauthority.isEmpty()) {
            mFailure = "mutter left no Xwayland cookie in " + mRuntime.toStdString() + "; its log:\n" + log().toStdString();
            return;
        }
        // The former value is kept before the variable is overwritten, and the cookie must be in
        // place before the connection attempt below, since that one is made from this process.
        mFormerXauthority = qEnvironmentVariable("XAUTHORITY");
        mSetXauthority = true;
        qputenv("XAUTHORITY", mXauthority.toLocal8Bit());
    }
    // Xwayland may start at the first X client; the display counts once it answers.
    if (!WaitUntil([&] { return XWindowView(mDisplay.toStdString()).connected(); }, 60000))
        mFailure = "Xwayland on " + mDisplay.toStdString() + " did not answer within 60 s; the compositor's log:\n" +
                   log().toStdString();
}

HeadlessCompositor::~HeadlessCompositor()
{
    // Where the constructor did not get as far as the cookie, as with weston, the environment was
    // not touched and stays as it is.
    if (!mSetXauthority)
        return;
    if (mFormerXauthority.isEmpty())
        qunsetenv("XAUTHORITY");
    else
        qputenv("XAUTHORITY", mFormerXauthority.toLocal8Bit());
}

QString HeadlessCompositor::log() const
{
    return ReadText(logPath());
}

} // namespace testsupport
