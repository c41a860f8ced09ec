// The program on a desktop without a D-Bus session bus: it goes without one
// (no notifications, one line on the terminal) and never starts a bus daemon of
// its own, which would outlive it and write ~/.dbus.
#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::WaitUntil;

const QString kProgram = QString::fromUtf8(QUELLO_TARSEL_EXE);
constexpr int kStartMs = 120000;

QString ReadOutput(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The ids of running bus daemons and launchers whose environment holds this home.
std::vector<int> BusProcessesOf(const QString& home)
{
    std::vector<int> found;
    const QByteArray homeEntry = "HOME=" + home.toLocal8Bit();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int id = pid.toInt(&number);
        if (!number)
            continue;
        QFile comm("/proc/" + pid + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name != "dbus-daemon" && name != "dbus-launch")
            continue;
        QFile environ("/proc/" + pid + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(homeEntry))
            found.push_back(id);
    }
    return found;
}

} // namespace

TEST(TarselWithoutSessionBus, StartsNoBusDaemonAndSaysItOnce)
{
    if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the program cannot be shown here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    testsupport::XSession x(1920, 1200);
    ASSERT_TRUE(x.started()) << "the X server " << x.display().toStdString() << " did not come up";
    testsupport::FreshHome fresh = testsupport::MakeFreshHome("tarsel-nobus", x.environment());
    // A desktop session without a bus: no address, and no bus socket in the runtime folder.
    fresh.env.remove("DBUS_SESSION_BUS_ADDRESS");
    const QString& home = fresh.root;
    testsupport::ChildProcess program;
    ASSERT_TRUE(testsupport::StartIn(program, kProgram, fresh, kStartMs));
    const QString outputFile = fresh.output();
    const auto main = WaitUntil([&] { return x.ShownWindow("virtual world"); }, kStartMs);
    ASSERT_TRUE(main.has_value()) << "no main window within " << kStartMs / 1000 << " s; output:\n"
                                  << ReadOutput(outputFile).toStdString();
    program.process.terminate();
    const bool ended = program.process.waitForFinished(30000);
    if (!ended) {
        program.process.kill();
        program.process.waitForFinished(10000);
    }
    EXPECT_TRUE(ended) << "no end within 30 s of SIGTERM";
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0) << "at SIGTERM";
    const QByteArray output = ReadOutput(outputFile).toLocal8Bit();

    const std::vector<int> daemons = BusProcessesOf(home);
    for (const int id : daemons)
        ::kill(id, SIGTERM); // started by the program under test; not to be left behind
    EXPECT_TRUE(daemons.empty()) << daemons.size() << " bus processes were started for the program's home";
    EXPECT_FALSE(QFileInfo::exists(home + "/.dbus")) << "~/.dbus was written";
    EXPECT_EQ(output.count("no D-Bus session bus"), 1) << output.toStdString();
}
