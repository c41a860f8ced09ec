// The QuelloUtility program as a whole, started as its own process in a private
// virtual world: its start-up runs every step with the real subsystems installed,
// the display monitor finds both virtual displays and the start-up curve reload
// runs; the log file shows it all.

#include "tests/support/PrivateWorld.h"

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

// A display-database record that marks the display as one to calibrate.
QByteArray Record(const std::string& uuid, const QString& userName)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DisplayInformation DisplayName=\"x\">"
                     "<Record DateTime=\"now\">";
    const std::vector<std::pair<const char*, QByteArray>> keys = {
        {"UUID", QByteArray::fromStdString(uuid)}, {"DisplayNameUser", userName.toUtf8()},
        {"DisplayType", "1"}, {"DisplayTechnology", "2"}, {"BacklightTechnology", "2"}, {"UseThisDisplay", "1"},
        {"CertifyThisDisplay", "0"}, {"HasBrightness", "0"}, {"HasContrast", "1"}, {"HasBacklight", "0"},
        {"HasKelvinPresets", "1"}, {"HasKelvinSlider", "0"}, {"HasRGBSliders", "1"},
    };
    for (const auto& [key, value] : keys)
        xml += QByteArray("<") + key + ">" + value + "</" + key + ">";
    return xml + "</Record></DisplayInformation>";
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
                  Record(displays[i].uuid, QStringLiteral("Desk %1").arg(i + 1)));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Message boxes are written here and answered at once instead of waiting for a user.
    env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    // The leaks of Qt's offscreen platform that every test program is told to
    // ignore; the program's own leaks still fail it.
    const QString suppressions = root + QStringLiteral("/leaks.supp");
    WriteFile(suppressions, "leak:libfontconfig\nleak:libQt5Core\nleak:libQt5Gui\nleak:libQt5Widgets\n"
                            "leak:libQt5DBus\nleak:libqoffscreen\nleak:libX11\nleak:libdbus\nleak:libglib\n");
    const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) + QStringLiteral("suppressions=") + suppressions);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(root);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));

    // Start-up ends with the curve reload's closing separator after "Finished".
    const QString logPath = settings + QStringLiteral("/QuelloUtility.log");
    auto startupDone = [&] {
        const QString log = ReadAll(logPath);
        const int finished = log.indexOf(QStringLiteral("<<<< Finished application Open"));
        return finished >= 0 && log.mid(finished).count(QRegularExpression(QStringLiteral(" - \\n"))) >= 2;
    };
    QDeadlineTimer deadline(60000);
    while (!startupDone() && !deadline.hasExpired() && program.state() == QProcess::Running)
        program.waitForFinished(200);
    const bool stillRunning = program.state() == QProcess::Running;
    // SIGTERM takes the program's own quit path.
    program.terminate();
    const bool quit = program.waitForFinished(20000);
    if (!quit) {
        program.kill();
        program.waitForFinished(10000);
    }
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
