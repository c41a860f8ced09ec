// The program on a desktop without a D-Bus session bus: it goes without one
// (no notifications, one line on the terminal) and never starts a bus daemon of
// its own, which would outlive it and write ~/.dbus.
#include "tests/support/PrivateWorld.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::WaitUntil;

const QString kProgram = QStringLiteral(QUELLO_BINARY_DIR "/bin/QuelloTarsel");
constexpr int kStartMs = 120000;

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
    const QString home = QString::fromStdString(testsupport::makeTempFolder("tarsel-nobus"));
    for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
        ASSERT_TRUE(QDir().mkpath(home + sub));
    QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = x.environment();
    // A desktop session without a bus: no address, and no bus socket in the runtime folder.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("HOME", home);
    env.insert("QUELLO_VIRTUAL_WORLD", "default");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("QUELLO_PROFILE_FOLDERS", home + "/data/icc");
    env.insert("QUELLO_MESSAGE_LOG", home + "/messages.txt");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");

    testsupport::ChildProcess program;
    program.process.setProcessEnvironment(env);
    program.process.setWorkingDirectory(home);
    program.process.setProcessChannelMode(QProcess::MergedChannels);
    program.process.start(kProgram, QStringList());
    ASSERT_TRUE(program.process.waitForStarted(kStartMs));
    QByteArray output;
    const auto main = WaitUntil(
        [&] {
            output += program.process.readAll();
            return x.ShownWindow("virtual world");
        },
        kStartMs);
    ASSERT_TRUE(main.has_value()) << "no main window within " << kStartMs / 1000 << " s; output:\n"
                                  << output.toStdString();
    program.process.terminate();
    if (!program.process.waitForFinished(30000)) {
        program.process.kill();
        program.process.waitForFinished(10000);
    }
    output += program.process.readAll();

    const std::vector<int> daemons = BusProcessesOf(home);
    for (const int id : daemons)
        ::kill(id, SIGTERM); // started by the program under test; not to be left behind
    EXPECT_TRUE(daemons.empty()) << daemons.size() << " bus processes were started for the program's home";
    EXPECT_FALSE(QFileInfo::exists(home + "/.dbus")) << "~/.dbus was written";
    EXPECT_EQ(output.count("no D-Bus session bus"), 1) << output.toStdString();
}
