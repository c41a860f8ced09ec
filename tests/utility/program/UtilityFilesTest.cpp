// The utility's own files lie in a folder the user can write, so their names may
// stand for a FIFO or a link to a device. The real program, started as its own
// process, must come up as quickly and in as little memory as with plain files,
// and end on SIGTERM. Every wait has a limit; a program that hangs is killed.

#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateWorld.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kProgram = QString::fromUtf8(QUELLO_UTILITY_EXE);
// Printed on stderr when start-up makes the status item, after the flags file and
// the log were opened.
const QByteArray kStatusItemMade = "No status area on this desktop";

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(1 << 20)) : QString();
}

// The peak resident size of a running process, in kB; -1 when unknown.
long PeakMemoryKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

enum class Kind { Regular, Fifo, DeviceLink };

struct Case {
    const char* name;
    Kind flags;
    Kind log; // only with logging on, that is with a regular flags file
};

struct ProgramRun {
    bool cameUp = false;
    long peakKb = -1;
    bool ended = false;
    int exitCode = -1;
    QString output;
    QString messages;
};

void Make(const QString& path, Kind kind, const QByteArray& content)
{
    switch (kind) {
    case Kind::Regular: {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(content);
        break;
    }
    case Kind::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
        break;
    case Kind::DeviceLink:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)) << path.toStdString();
        break;
    }
}

ProgramRun StartAndEnd(const Case& c)
{
    ProgramRun run;
    const QString root = QString::fromStdString(testsupport::enterPrivateWorld("quello-utility-files"));
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    QDir().mkpath(settings);
    Make(settings + QStringLiteral("/QuelloUtility.config"), c.flags, "log\n");
    if (c.flags == Kind::Regular && c.log != Kind::Regular)
        Make(settings + QStringLiteral("/QuelloUtility.log"), c.log, {});

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    const QString suppressions = root + QStringLiteral("/leaks.supp");
    {
        QFile f(suppressions);
        if (f.open(QIODevice::WriteOnly))
            f.write("leak:libfontconfig\nleak:libQt5Core\nleak:libQt5Gui\nleak:libQt5Widgets\n"
                    "leak:libQt5DBus\nleak:libqoffscreen\nleak:libX11\nleak:libdbus\nleak:libglib\n");
    }
    const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) + QStringLiteral("suppressions=") + suppressions);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(root);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, QStringList());
    if (!program.waitForStarted(10000))
        return run;

    QByteArray output;
    QDeadlineTimer deadline(60000);
    while (!output.contains(kStatusItemMade) && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        output += program.readAll();
    }
    run.cameUp = output.contains(kStatusItemMade);
    run.peakKb = PeakMemoryKb(program.processId());
    program.terminate();
    run.ended = program.waitForFinished(20000);
    if (!run.ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.output = QString::fromLocal8Bit(output + program.readAll());
    run.messages = ReadAll(root + QStringLiteral("/messages.txt"));
    return run;
}

} // namespace

TEST(QuelloUtilityFiles, AFifoOrADeviceLinkAsFlagsFileOrLogLeavesStartUpQuickAndMemoryFlat)
{
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    const Case plain{"plain flags file and log", Kind::Regular, Kind::Regular};
    const ProgramRun baseline = StartAndEnd(plain);
    ASSERT_TRUE(baseline.cameUp) << "the program did not come up with plain files within 60 s:\n"
                                 << baseline.output.toStdString();
    ASSERT_GT(baseline.peakKb, 0);

    const Case cases[] = {
        {"FIFO as flags file", Kind::Fifo, Kind::Regular},
        {"link to /dev/zero as flags file", Kind::DeviceLink, Kind::Regular},
        {"FIFO as log", Kind::Regular, Kind::Fifo},
        {"link to /dev/zero as log", Kind::Regular, Kind::DeviceLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = StartAndEnd(c);
        EXPECT_TRUE(run.cameUp) << "start-up did not reach the status item within 60 s:\n" << run.output.toStdString();
        // The flat memory of a start-up that read nothing endless: within 64 MB of the plain one.
        EXPECT_LE(run.peakKb, baseline.peakKb + 64 * 1024) << "peak " << run.peakKb << " kB against "
                                                           << baseline.peakKb << " kB with plain files";
        EXPECT_TRUE(run.ended) << "no end within 20 s of SIGTERM";
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        if (c.log != Kind::Regular) {
            EXPECT_TRUE(run.messages.contains(QStringLiteral("can't write to log file"))) << run.messages.toStdString();
        }
    }
}
