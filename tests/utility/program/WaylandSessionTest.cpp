// The programs in a Wayland session. On a Wayland desktop the programs reach the
// screen through Xwayland, the compositor's X server, whose gamma ramp never
// reaches the screen: the compositor owns the display's curves. Tried with weston
// (headless, with Xwayland): the utility never says the curves were loaded, says
// why not and where the profile has to go instead, in its start-up output, its
// log and Explain Status; the desktop has no status area, and a second start brings
// the running copy's menu. A session without any X server gets one line and a
// failure status from both programs. Skips, saying why, where a tool is missing.

#include "tests/support/BuildPaths.h"
#include "tests/support/ProgramSanitizers.h"
#include "tests/support/XClient.h"
#include "tests/support/HeadlessCompositor.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/XSession.h"
#include "tests/utility/program/DisplayRecord.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace {

using testsupport::WaitUntil;

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);
const QString kTarsel = QString::fromUtf8(QUELLO_TARSEL_EXE);
constexpr int kStartMs = 120000;

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Gives the Xwayland output a profile with calibration curves, as Set As leaves
// it, and a display record that marks it as calibrated: the utility reloads its
// curves at the start.
::testing::AssertionResult ProfileTheDisplay(const QString& root, const QString& display)
{
    std::unique_ptr<qdisplay::DisplayServices> displays = qdisplay::DisplayServices::createRandR(display.toStdString());
    if (!displays)
        return ::testing::AssertionFailure() << "no RandR on Xwayland " << display.toStdString();
    const std::vector<qdisplay::DisplayInfo> active = displays->activeDisplays();
    if (active.empty())
        return ::testing::AssertionFailure() << "Xwayland shows no display";
    qdisplay::GammaTable curves = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < curves.size(); ++i)
        curves.blue[i] = std::uint16_t(std::lround(double(i) / 255.0 * 0.8 * 65535.0));
    fixtures::ProfileSpec spec;
    spec.description = "Wayland Desk";
    spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(curves)}};
    const std::string profile = fixtures::writeProfile(root.toStdString() + "/data/icc/WaylandDesk.icc", spec);
    qprofile::ProfileServices profiles(*displays, root.toStdString() + "/config/quello/display-profiles.json");
    if (profiles.setDisplayProfile(active.front().uuid, profile) != 0)
        return ::testing::AssertionFailure() << "the display's profile could not be set";
    const QString records = root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation");
    QDir().mkpath(records);
    QFile record(records + QLatin1Char('/') + QString::fromStdString(active.front().uuid) + QStringLiteral(".xml"));
    if (!record.open(QIODevice::WriteOnly))
        return ::testing::AssertionFailure() << "cannot write " << record.fileName().toStdString();
    record.write(utilitytest::DisplayRecord(active.front().uuid, QStringLiteral("Desk")));
    return ::testing::AssertionSuccess();
}

const QString kWhyNot = QStringLiteral("The calibration curves of the profile were NOT put on the screen: on this "
                                       "Wayland desktop the compositor owns the display's curves");

} // namespace

TEST(WaylandSession, TheUtilityNeverCallsTheCurvesLoadedSaysWhyNotAndASecondStartBringsItsMenu)
{
    using testsupport::HeadlessCompositor;
    for (const QString& missing : {HeadlessCompositor::missingTool(HeadlessCompositor::Kind::Weston),
                                   testsupport::ScreenReader::missingTool()})
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed; a Wayland session cannot be tried here";
    if (!QFileInfo(kUtility).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kUtility.toStdString();

    HeadlessCompositor weston(HeadlessCompositor::Kind::Weston);
    ASSERT_TRUE(weston.failure().empty()) << weston.failure();
    const QString root = QString::fromStdString(testsupport::enterPrivateWorld("quello-wayland-session"));
    ASSERT_TRUE(ProfileTheDisplay(root, weston.display()));
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    QDir().mkpath(settings);
    {
        QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
        ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
        flags.write("log\n");
    }

    testsupport::ScreenReader reader(weston.display());
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    QProcessEnvironment env = reader.environment(QProcessEnvironment::systemEnvironment());
    env.remove(QStringLiteral("QUELLO_VIRTUAL_WORLD"));
    env.remove(QStringLiteral("QUELLO_PROFILE_FOLDERS"));
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("DISPLAY"), weston.display());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), weston.waylandSocket());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
    // No colour daemon answers in this session.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));

    testsupport::ChildProcess utility;
    utility.process.setProcessEnvironment(env);
    utility.process.setWorkingDirectory(root);
    utility.process.setProcessChannelMode(QProcess::MergedChannels);
    utility.process.setStandardOutputFile(root + QStringLiteral("/output.txt"));
    utility.process.start(kUtility, QStringList());
    ASSERT_TRUE(utility.process.waitForStarted(30000)) << "the utility did not start";
    const auto output = [&] { return ReadText(root + QStringLiteral("/output.txt")); };

    // At start-up, on the utility's output.
    ASSERT_TRUE(WaitUntil([&] { return output().contains(kWhyNot) || utility.process.state() != QProcess::Running; },
                          kStartMs) &&
                output().contains(kWhyNot))
        << "the utility did not say why the curves cannot reach the screen; its output:\n" << output().toStdString();
    // weston applies no display profile, and no colour service answers here: the
    // utility promises nothing of the desktop.
    EXPECT_TRUE(WaitUntil([&] { return output().contains(QStringLiteral("No colour service (colord) answers on this "
                                                                        "desktop, so nothing here puts the profile")); },
                          30000))
        << output().toStdString();
    EXPECT_FALSE(output().contains(QStringLiteral("the desktop applies"))) << output().toStdString();
    // In the log: the reload's line says why not, and none says loaded.
    const QString logPath = settings + QStringLiteral("/QuelloUtility.log");
    EXPECT_TRUE(WaitUntil([&] { return ReadText(logPath).contains(kWhyNot); }, 30000)) << ReadText(logPath).toStdString();
    for (const QString& text : {ReadText(logPath), output(), ReadText(root + QStringLiteral("/messages.txt"))})
        EXPECT_FALSE(text.contains(QStringLiteral("SUCCESSFULLY LOADED"))) << text.toStdString();

    // weston offers no status area: a second start brings the running copy's menu.
    const QString door = root + QStringLiteral("/run/quello/QuelloUtility.socket");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(door); }, kStartMs)) << "no door at " << door.toStdString();
    testsupport::ChildProcess second;
    second.process.setProcessEnvironment(env);
    second.process.setWorkingDirectory(root);
    second.process.start(kUtility, QStringList());
    ASSERT_TRUE(second.process.waitForStarted(30000)) << "the second start did not start";
    const auto items = WaitUntil([&] { return reader.menuShown(); }, kStartMs);
    ASSERT_TRUE(items.has_value()) << "no menu came up within " << kStartMs / 1000 << " s of the second start";
    EXPECT_TRUE(second.process.waitForFinished(30000)) << "the second start did not end within 30 s";
    EXPECT_EQ(second.process.exitCode(), 0);

    // Explain Status says it too.
    const auto [onExplain, heard] =
        reader.keyUntilFocused(QStringLiteral("Down"), QStringLiteral("Explain Status..."), int(items->size()) + 1);
    ASSERT_TRUE(onExplain) << "no Explain Status... in the menu; heard: " << heard.join(QStringLiteral(" | ")).toStdString();
    reader.key(QStringLiteral("Return"));
    const auto [said, texts] = reader.waitForText([](const QString& text) { return text.contains(kWhyNot); }, 60000);
    EXPECT_TRUE(said) << "Explain Status did not say why; shown: " << texts.join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("SUCCESSFULLY LOADED"))) << text.toStdString();
}

// The programs' windows on an X server: the viewable windows of the process there.
QStringList XWindowsOf(const QString& display, const QProcess& program)
{
    QStringList ids;
    for (unsigned long id : testsupport::XClient::on(display)->search(QString(), program.processId()))
        ids << QString::number(id);
    return ids;
}

// A Wayland session that offers Xwayland: both programs run on it (the toolkit's
// X11 platform), also where the toolkit would pick its Wayland platform, which is
// installed: in a session that says it is Wayland, and where the user chose it.
// Their windows are read back from Xwayland.
TEST(WaylandSession, WhereXwaylandRunsBothProgramsShowTheirWindowsThroughIt)
{
    using testsupport::HeadlessCompositor;
    if (const QString missing = HeadlessCompositor::missingTool(HeadlessCompositor::Kind::Weston); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; a Wayland session cannot be tried here";
    for (const QString& program : {kUtility, kTarsel})
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << "the program is not built: " << program.toStdString();

    HeadlessCompositor weston(HeadlessCompositor::Kind::Weston);
    ASSERT_TRUE(weston.failure().empty()) << weston.failure();
    const struct {
        const char* what;
        QStringList set; // NAME=value
    } cases[] = {
        {"nothing chosen", {}},
        {"the Wayland platform chosen", {"QT_QPA_PLATFORM=wayland"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        base.remove(QStringLiteral("QT_QPA_PLATFORM"));
        base.insert(QStringLiteral("DISPLAY"), weston.display());
        base.insert(QStringLiteral("WAYLAND_DISPLAY"), weston.waylandSocket());
        base.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        for (const QString& assignment : c.set)
            base.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));

        {
            testsupport::FreshHome home = testsupport::MakeFreshHome("quello-wayland-tarsel", base);
            testsupport::ChildProcess tarsel;
            ASSERT_TRUE(testsupport::StartIn(tarsel, kTarsel, home, 30000)) << "QuelloTarsel did not start";
            const auto windows = WaitUntil(
                [&] {
                    const QStringList shown = XWindowsOf(weston.display(), tarsel.process);
                    return shown.isEmpty() ? std::nullopt : std::optional<QStringList>(shown);
                },
                kStartMs);
            ASSERT_TRUE(windows) << "QuelloTarsel showed no window on Xwayland within " << kStartMs / 1000
                                 << " s; its output:\n" << ReadText(home.output()).toStdString();
            // Still running on it, until the test ends it (weston's Xwayland drops
            // every client at a pointer event faked through XTest on its headless seat,
            // so the test does not click Quit): the test's SIGTERM takes the
            // program's own quit path, which ends it with status 0.
            EXPECT_EQ(tarsel.process.state(), QProcess::Running) << ReadText(home.output()).toStdString();
            tarsel.process.terminate();
            ASSERT_TRUE(tarsel.process.waitForFinished(60000)) << "QuelloTarsel did not end within 60 s of SIGTERM";
            EXPECT_EQ(tarsel.process.exitStatus(), QProcess::NormalExit) << "at the test's SIGTERM";
            EXPECT_EQ(tarsel.process.exitCode(), 0) << "at the test's SIGTERM";
        }

        // weston offers no status area: a second start brings the utility's menu.
        testsupport::FreshHome home = testsupport::MakeFreshHome("quello-wayland-utility", base);
        testsupport::ChildProcess utility;
        ASSERT_TRUE(testsupport::StartIn(utility, kUtility, home, 30000)) << "the utility did not start";
        const QString door = home.root + QStringLiteral("/run/quello/QuelloUtility.socket");
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(door); }, kStartMs)) << "no door at " << door.toStdString();
        testsupport::ChildProcess second;
        ASSERT_TRUE(testsupport::StartIn(second, kUtility, home, 30000)) << "the second start did not start";
        ASSERT_TRUE(second.process.waitForFinished(60000)) << "the second start did not end within 60 s";
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_TRUE(WaitUntil([&] { return !XWindowsOf(weston.display(), utility.process).isEmpty(); }, kStartMs))
            << "the utility's menu did not come up on Xwayland within " << kStartMs / 1000 << " s; its output:\n"
            << ReadText(home.output()).toStdString();
        utility.process.terminate();
        ASSERT_TRUE(utility.process.waitForFinished(60000)) << "the utility did not end within 60 s of SIGTERM";
        EXPECT_EQ(utility.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(utility.process.exitCode(), 0);
    }
}

// Without an X server (a Wayland session without Xwayland, or no session at all)
// both programs say in one line that they need one, and end with a failure status
// instead of the toolkit's abort.
TEST(WaylandSession, WithoutAnXServerBothProgramsSayInOneLineThatTheyNeedOne)
{
    for (const QString& program : {kUtility, kTarsel})
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << "the program is not built: " << program.toStdString();
    const QString root = QString::fromStdString(testsupport::makeTempFolder("quello-no-x"));
    const struct {
        const char* what;
        QStringList set;   // NAME=value
        const char* reason; // in the line
    } cases[] = {
        {"a Wayland session without Xwayland", {"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"},
         "WAYLAND_DISPLAY is set, DISPLAY is not"},
        {"a Wayland session whose toolkit platform is Wayland", {"WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"},
         "WAYLAND_DISPLAY is set, DISPLAY is not"},
        {"no session at all", {}, "DISPLAY is not set"},
        {"an X server that is gone", {"DISPLAY=:4093"}, "the X server :4093 (DISPLAY) cannot be opened"},
    };
    for (const auto& c : cases) {
        for (const QString& program : {kUtility, kTarsel}) {
            const std::string name = QFileInfo(program).fileName().toStdString();
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            QProcessEnvironment env;
            env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
            env.insert(QStringLiteral("HOME"), root);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
            env.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
            for (const QString& assignment : c.set)
                env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
            QProcess run;
            run.setProcessEnvironment(env);
            run.start(program, QStringList());
            ASSERT_TRUE(run.waitForFinished(60000)) << "did not end within 60 s";
            const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
            const QString err = QString::fromLocal8Bit(run.readAllStandardError());
            EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << err.toStdString();
            EXPECT_EQ(run.exitCode(), 1) << err.toStdString();
            const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 1) << err.toStdString();
            EXPECT_TRUE(lines[0].startsWith(QString::fromStdString(name) +
                                            QStringLiteral(" needs an X server (Xwayland on a Wayland desktop)")))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QLatin1String(c.reason))) << lines[0].toStdString();
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
    }
}
