// The QuelloUtility program as a whole, started as its own process in a private
// virtual world: its start-up runs every step with the real subsystems installed,
// the display monitor finds both virtual displays and the start-up curve reload
// runs; the log file shows it all.

#include "tests/support/PrivateWorld.h"
#include "tests/utility/program/DisplayRecord.h"

#include "platform/display/DisplayServices.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(QUELLO_UTILITY_EXE);

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

using utilitytest::DisplayRecord;

// Starts the program offscreen in the private world at root. Message boxes are
// written to root/messages.txt and answered at once instead of waiting for a user.
void StartOffscreen(QProcess& program, const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    // The leaks of Qt's offscreen platform that every test program is told to
    // ignore; the program's own leaks still fail it.
    const QString suppressions = root + QStringLiteral("/leaks.supp");
    WriteFile(suppressions, "leak:libfontconfig\nleak:libQt5Core\nleak:libQt5Gui\nleak:libQt5Widgets\n"
                            "leak:libQt5DBus\nleak:libqoffscreen\nleak:libX11\nleak:libdbus\nleak:libglib\n");
    const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) + QStringLiteral("suppressions=") + suppressions);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(root);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, QStringList());
}

// Start-up ends with the curve reload's closing separator after "Finished".
bool StartupDone(const QString& log)
{
    const int finished = log.indexOf(QStringLiteral("<<<< Finished application Open"));
    return finished >= 0 && log.mid(finished).count(QRegularExpression(QStringLiteral(" - \\n"))) >= 2;
}

// Ends the program with SIGTERM (its own quit path); true when it ended in time.
bool Terminate(QProcess& program)
{
    program.terminate();
    if (program.waitForFinished(20000))
        return true;
    program.kill();
    program.waitForFinished(10000);
    return false;
}

} // namespace

TEST(QuelloUtilityRun, StartsUpWithItsSubsystemsAndReloadsTheCurvesOfBothDisplays)
{
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    const QString root = QString::fromStdString(testsupport::enterPrivateWorld("quello-utility-run"));
    const QString config = root + QStringLiteral("/config");
    const QString settings = config + QStringLiteral("/Veltrano/QuelloUtility");
    // The flags file turns the log on.
    WriteFile(settings + QStringLiteral("/QuelloUtility.config"), "log\n");
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    ASSERT_EQ(displays.size(), 2u);
    // The suite's analysis program sits beside the utility in the build's bin/, so the
    // display database is the one that program writes, in its folder "Quello".
    for (std::size_t i = 0; i < displays.size(); ++i)
        WriteFile(config + QStringLiteral("/Veltrano/Quello/DisplayInformation/") +
                      QString::fromStdString(displays[i].uuid) +
                      QStringLiteral(".xml"),
                  DisplayRecord(displays[i].uuid, QStringLiteral("Desk %1").arg(i + 1)));

    QProcess program;
    StartOffscreen(program, root);
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString logPath = settings + QStringLiteral("/QuelloUtility.log");
    QDeadlineTimer deadline(60000);
    while (!StartupDone(ReadAll(logPath)) && !deadline.hasExpired() && program.state() == QProcess::Running)
        program.waitForFinished(200);
    const bool stillRunning = program.state() == QProcess::Running;
    const bool quit = Terminate(program);
    const QString log = ReadAll(logPath);
    const QString output = QString::fromLocal8Bit(program.readAll());
    ASSERT_TRUE(stillRunning) << "the program ended during start-up:\n"
                              << output.toStdString() << "\nlog:\n" << log.toStdString();

    const QStringList expected = {
        QStringLiteral(">>>> Starting application Open"),
        QStringLiteral(" - Application Launch\n"),
        QStringLiteral(" - Monitor Appeared-- "),
        QStringLiteral("<<<< Finished application Open"),
        QStringLiteral(" - QuelloUtility startup: Desk 1 from profile\n"),
        QStringLiteral(" - QuelloUtility startup: Desk 2 from profile\n"),
    };
    int from = 0;
    for (const QString& line : expected) {
        const int at = log.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing in order: " << line.toStdString() << "\nlog:\n" << log.toStdString();
        if (at >= 0)
            from = at;
    }
    EXPECT_EQ(log.count(QStringLiteral(" - Monitor Appeared-- ")), 2) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("video card.")), 2) << "one reload result per display\n" << log.toStdString();

    ASSERT_TRUE(quit) << "no quit within 20 s of SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("------- Ending session normally, "))) << log.toStdString();
}

namespace {

// A world file of panels "Panel <letter>" on their outputs, side by side, in the
// order given.
QByteArray PanelWorld(const std::vector<std::pair<const char*, const char*>>& panels)
{
    QByteArray text = R"({"displays": [)";
    int left = 0;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const auto& [output, letter] = panels[i];
        text += QString(R"(%1{"output": "%2", "bounds": [%3, 0, 1920, 1080],
            "edid": {"vendor": "QLO", "product": %4, "serial": 1, "name": "Panel %5"},
            "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06], "gamma": 2.2,
            "presets": [{"name": "Standard", "white": [0.3127, 0.329], "whiteLuminance": 160,
                         "blackLuminance": 0.16}]})")
                    .arg(i ? "," : "")
                    .arg(QString::fromLatin1(output))
                    .arg(left)
                    .arg(int(letter[0]))
                    .arg(QString::fromLatin1(letter))
                    .toUtf8();
        left += 1920;
    }
    return text + "]}";
}

// Replaces the world file at once, with a newer time than the one it replaces, so
// that the running program sees the new arrangement at its next look.
void ReplaceWorldFile(const std::string& path, const QByteArray& text, int version)
{
    const std::string written = path + ".new";
    WriteFile(QString::fromStdString(written), text);
    std::filesystem::rename(written, path);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(version));
}

} // namespace

// Displays A and B become C and A (B unplugged, C plugged in ahead of A): the
// status log names C as appeared and B as gone; A, whose shown name now ends
// with another place in the list, is neither.
TEST(QuelloUtilityRun, ANewOrderOfTheDisplaysLogsWhatAppearedAndWhatDisappeared)
{
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    const std::string worldFolder = testsupport::makeTempFolder("quello-utility-reorder-world");
    const std::string world = worldFolder + "/world.json";
    ReplaceWorldFile(world, PanelWorld({{"DP-1", "A"}, {"DP-2", "B"}}), 0);
    const QString root = QString::fromStdString(testsupport::enterPrivateWorld("quello-utility-reorder", world));
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    WriteFile(settings + QStringLiteral("/QuelloUtility.config"), "log\n");
    const QString logPath = settings + QStringLiteral("/QuelloUtility.log");

    QProcess program;
    StartOffscreen(program, root);
    ASSERT_TRUE(program.waitForStarted(10000));
    QDeadlineTimer startup(60000);
    while (!StartupDone(ReadAll(logPath)) && !startup.hasExpired() && program.state() == QProcess::Running)
        program.waitForFinished(200);
    ASSERT_TRUE(StartupDone(ReadAll(logPath))) << "no start-up within 60 s; log:\n" << ReadAll(logPath).toStdString();

    ReplaceWorldFile(world, PanelWorld({{"HDMI-1", "C"}, {"DP-1", "A"}}), 1);
    // The display monitor looks 20 s after start-up and then once a minute.
    // The change's heading line and the two lines after it, whole.
    const auto changeLogged = [&] {
        const QString log = ReadAll(logPath);
        const int changed = log.indexOf(QStringLiteral(" - Monitor Configuration Changed"));
        return changed >= 0 && log.mid(changed).count(QLatin1Char('\n')) >= 3;
    };
    QDeadlineTimer check(150000);
    while (!changeLogged() && !check.hasExpired() && program.state() == QProcess::Running)
        program.waitForFinished(200);
    const bool quit = Terminate(program);
    const QString log = ReadAll(logPath);
    ASSERT_TRUE(changeLogged()) << "no display change logged within 150 s of the world-file edit; log:\n"
                                << log.toStdString();
    const QString after = log.mid(log.indexOf(QStringLiteral(" - Monitor Configuration Changed")));
    EXPECT_TRUE(after.contains(QStringLiteral(" - Monitor Appeared-- Panel C-1 ( 0, 0, 1920, 1080) ")))
        << log.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral(" - Monitor Disappeared-- Panel B-2 ( 0, 1920, 1920, 1080) ")))
        << log.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("Panel A-"))) << "A is still there\n" << log.toStdString();
    EXPECT_TRUE(quit) << "no quit within 20 s of SIGTERM";
}
