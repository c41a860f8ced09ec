// The status item on a real status area: a private X server (Xvfb) with a system
// tray (trayer), the QuelloUtility program on it, and a click on its icon through
// the X server's test extension. The icon must be embedded in the tray and the
// click must open its menu; its Quit entry must end the program only when the user
// confirms. Skips, saying why, where one of the tools is missing.
//
// Every step waits for the state the next one needs, as the X server reports it:
// the tray owns its selection before the program starts (without it the program
// would take the headless status item), and the icon is clicked only once the
// tray has reparented and mapped it and its place has settled (the tray grows
// and moves as the icon arrives).

#include "tests/support/BuildPaths.h"
#include "tests/support/ProgramSanitizers.h"
#include "tests/support/XClient.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"

#include "platform/clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace {

const QString kProgram = QString::fromUtf8(QUELLO_UTILITY_EXE);
const std::string kProgramClass = "QuelloUtility";

// Calls found every 100 ms until it answers something or timeoutMs have passed;
// answers its last answer.
template <typename F>
auto WaitFor(F found, int timeoutMs) -> decltype(found())
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(timeoutMs) * 1000;
    for (;;) {
        if (auto result = found(); result || clock.microseconds() >= deadline)
            return result;
        clock.sleepMs(100);
    }
}

// Ends a helper process at the end of the test, however it ends.
struct Child {
    QProcess process;
    ~Child()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

// The program's icon as the tray holds it: small, reparented away from the root
// window and viewable.
std::optional<testsupport::XWindowState> EmbeddedIcon(const testsupport::XWindowView& view)
{
    return testsupport::TrayIconOf(view, kProgramClass);
}

// A viewable window of the program large enough to be its menu.
std::optional<testsupport::XWindowState> ShownMenu(const testsupport::XWindowView& view)
{
    for (const testsupport::XWindowState& w : view.windowsOfClass(kProgramClass))
        if (w.width > 100 && w.height > 100 && w.viewable)
            return w;
    return std::nullopt;
}

std::string ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::string Describe(const std::vector<testsupport::XWindowState>& windows)
{
    std::ostringstream out;
    for (const testsupport::XWindowState& w : windows)
        out << "\n  0x" << std::hex << w.id << std::dec << " " << w.width << "x" << w.height << "+" << w.x << "+"
            << w.y << (w.viewable ? " viewable" : " not viewable") << (w.childOfRoot ? ", on the root" : ", embedded");
    return out.str();
}

// The utility on a private X server with a tray, its icon embedded at a steady place.
// The tray owns its selection before the program starts; the icon is looked for
// only once the tray has reparented and mapped it.
class TrayedUtility {
public:
    TrayedUtility() : server("1024x768x24", {"-nolisten", "tcp"}, 60000), view(server.display()) {}

    static std::string missingTool()
    {
        for (const char* tool : {"Xvfb", "trayer"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return tool;
        return {};
    }

    // Starts trayer and then the program in the private world at root; answers
    // success once the icon sits in the tray.
    ::testing::AssertionResult start(const QString& root)
    {
        if (server.display().empty())
            return ::testing::AssertionFailure() << server.failure();
        if (!view.connected())
            return ::testing::AssertionFailure() << "no connection to the private X server " << server.display();
        display = QString::fromStdString(server.display());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // Output goes to files: a pipe nobody reads while the test waits could fill and stop the writer.
        logs = QString::fromStdString(testsupport::makeTempFolder("quello-tray-logs"));
        tray.process.setProcessEnvironment(env);
        tray.process.setProcessChannelMode(QProcess::MergedChannels);
        tray.process.setStandardOutputFile(logs + QStringLiteral("/trayer.txt"));
        tray.process.start(QStringLiteral("trayer"),
                           {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                            QStringLiteral("--height"), QStringLiteral("24")});
        if (!tray.process.waitForStarted(30000))
            return ::testing::AssertionFailure() << "trayer did not start within 30 s";
        if (!WaitFor([&] { return view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, 60000))
            return ::testing::AssertionFailure()
                   << "trayer took no tray selection (_NET_SYSTEM_TRAY_S0) within 60 s; its output:\n"
                   << ReadFile(logs + QStringLiteral("/trayer.txt"));

        QProcessEnvironment programEnv = QProcessEnvironment::systemEnvironment();
        programEnv.insert(QStringLiteral("DISPLAY"), display);
        programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        programEnv.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
        // The X11 platform's own allocations are not the program's to free.
        programEnv.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
        program.process.setProcessEnvironment(programEnv);
        program.process.setWorkingDirectory(root);
        program.process.setProcessChannelMode(QProcess::MergedChannels);
        program.process.setStandardOutputFile(logs + QStringLiteral("/program.txt"));
        program.process.start(kProgram, QStringList());
        if (!program.process.waitForStarted(30000))
            return ::testing::AssertionFailure() << "the program did not start within 30 s";

        // Embedded and mapped, at the same place in two looks a moment apart.
        std::optional<testsupport::XWindowState> icon;
        const bool settled = WaitFor(
            [&] {
                if (program.process.state() != QProcess::Running)
                    return true; // ended: said below
                const auto now = EmbeddedIcon(view);
                const bool same = now && icon && now->x == icon->x && now->y == icon->y && now->width == icon->width;
                icon = now;
                return same;
            },
            120000);
        if (program.process.state() != QProcess::Running)
            return ::testing::AssertionFailure() << "the program ended before its icon was in the tray; its output:\n"
                                                 << programOutput();
        if (!settled || !icon)
            return ::testing::AssertionFailure()
                   << "within 120 s the tray embedded and showed no icon of the program at a steady place; the "
                      "program's windows:"
                   << Describe(view.windowsOfClass(kProgramClass)) << "\nprogram output:\n"
                   << programOutput();
        return ::testing::AssertionSuccess();
    }

    // Clicks the icon until shown() answers a window: a click the X server delivers
    // before the tray has finished moving the icon lands elsewhere, so a few clicks,
    // each at the icon's place of the moment. Failure says what was clicked and seen.
    template <typename F>
    ::testing::AssertionResult clickIconUntil(F shown, std::optional<testsupport::XWindowState>& result)
    {
        constexpr int kClicks = 3;
        constexpr int kWaitMs = 20000;
        std::string clicks;
        for (int attempt = 0; attempt < kClicks; ++attempt) {
            const auto target = EmbeddedIcon(view);
            if (!target)
                return ::testing::AssertionFailure() << "the icon left the tray; the program's windows:"
                                                     << Describe(view.windowsOfClass(kProgramClass));
            const int x = target->x + target->width / 2, y = target->y + target->height / 2;
            clicks += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            if (auto failed = click(x, y); !failed)
                return failed;
            if ((result = WaitFor(shown, kWaitMs)))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no menu within " << kWaitMs / 1000 << " s of each of " << kClicks
                                             << " clicks on the icon at" << clicks << "; the program's windows:"
                                             << Describe(view.windowsOfClass(kProgramClass)) << "\nprogram output:\n"
                                             << programOutput();
    }

    ::testing::AssertionResult xdotool(const QStringList& arguments)
    {
        QString error;
        if (!testsupport::Xdotool(env.value(QStringLiteral("DISPLAY")), arguments, &error))
            return ::testing::AssertionFailure() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString()
                                                 << " failed: " << error.toStdString();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult click(int x, int y)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                        QStringLiteral("1")});
    }

    std::string programOutput() const { return ReadFile(logs + QStringLiteral("/program.txt")); }

    testsupport::PrivateXServer server;
    testsupport::XWindowView view;
    QString display;
    QProcessEnvironment env;
    QString logs;
    Child tray;
    Child program; // declared last: ended first
};

} // namespace

TEST(QuelloUtilityRealTray, TheIconSitsInTheTrayAndAClickOpensItsMenu)
{
    if (const std::string tool = TrayedUtility::missingTool(); !tool.empty())
        GTEST_SKIP() << tool << " is not installed; the real tray cannot be tried here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    TrayedUtility run;
    ASSERT_TRUE(run.start(QString::fromStdString(testsupport::enterPrivateWorld("quello-utility-tray"))));
    ASSERT_FALSE(ShownMenu(run.view).has_value()) << "a window of the program is open before the click";

    std::optional<testsupport::XWindowState> menu;
    ASSERT_TRUE(run.clickIconUntil([&] { return ShownMenu(run.view); }, menu));
    // A menu on the screen, not a window beside it.
    EXPECT_GE(menu->x, 0);
    EXPECT_LE(menu->x + menu->width, 1024);
    EXPECT_LE(menu->y + menu->height, 768);
}

namespace {

// The Quit alert: the program's 600 x 300 window, while it is shown.
std::optional<testsupport::XWindowState> ShownAlert(const testsupport::XWindowView& view)
{
    for (const testsupport::XWindowState& w : view.windowsOfClass(kProgramClass))
        if (w.width == 600 && w.height == 300 && w.viewable)
            return w;
    return std::nullopt;
}

} // namespace

// Tray menu > Quit asks first. Cancel keeps the utility, and so does the alert's
// own dismissal after the "DismissDialogs" default of 30 s; OK ends it the normal
// way. The program starts from the defaults (only the flags file turns its log on).
TEST(QuelloUtilityRealTray, QuitFromTheTrayMenuEndsTheUtilityOnlyOnOK)
{
    if (const std::string tool = TrayedUtility::missingTool(); !tool.empty())
        GTEST_SKIP() << tool << " is not installed; the real tray cannot be tried here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    // One virtual display as large as the X screen, so that the windows the
    // program centres on its main display lie on the screen the clicks reach.
    const std::string worldFolder = testsupport::makeTempFolder("quello-utility-quit-world");
    {
        QFile world(QString::fromStdString(worldFolder + "/world.json"));
        ASSERT_TRUE(world.open(QIODevice::WriteOnly));
        world.write(R"({ "displays": [
            { "output": "VIRT-1", "bounds": [0, 0, 1024, 768],
              "red": [0.64, 0.33], "green": [0.30, 0.60], "blue": [0.15, 0.06], "gamma": 2.2,
              "presets": [ {"name": "Standard", "white": [0.3127, 0.3290], "whiteLuminance": 180, "blackLuminance": 0.18} ],
              "edid": {"vendor": "QLO", "product": 1, "serial": 1, "name": "Main", "widthMm": 600, "heightMm": 340} } ] })");
    }
    const QString root =
        QString::fromStdString(testsupport::enterPrivateWorld("quello-utility-quit", worldFolder + "/world.json"));
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    QDir().mkpath(settings);
    {
        QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
        ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
        flags.write("log\n");
    }
    TrayedUtility run;
    ASSERT_TRUE(run.start(root));

    // Opens the menu with a click on the icon and chooses its last entry, Quit, with
    // the keyboard; answers the alert that shows. On a busy machine the keys can
    // come before the menu has taken the keyboard, and the menu then closes with
    // nothing chosen: the user opens it again, at most three times in all.
    const auto chooseQuit = [&](std::optional<testsupport::XWindowState>& alert) -> ::testing::AssertionResult {
        const auto shownMenu = [&]() -> std::optional<testsupport::XWindowState> {
            for (const testsupport::XWindowState& w : run.view.windowsOfClass(kProgramClass))
                if (w.width > 100 && w.height > 100 && w.viewable && !(w.width == 600 && w.height == 300))
                    return w;
            return std::nullopt;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<testsupport::XWindowState> menu;
            if (auto opened = run.clickIconUntil(shownMenu, menu); !opened)
                return opened;
            if (auto keyed = run.xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}); !keyed)
                return keyed;
            // The alert, or the menu gone with no alert: then the keys chose nothing.
            WaitFor([&] { return ShownAlert(run.view).has_value() || !shownMenu().has_value(); }, 20000);
            if ((alert = WaitFor([&] { return ShownAlert(run.view); }, 20000)))
                return ::testing::AssertionSuccess();
            if (shownMenu())
                break;
        }
        return ::testing::AssertionFailure() << "Quit showed no alert in three tries; the program's windows:"
                                             << Describe(run.view.windowsOfClass(kProgramClass));
    };
    const auto alertGone = [&](int ms) { return WaitFor([&] { return !ShownAlert(run.view).has_value(); }, ms); };
    const auto onScreen = [](const testsupport::XWindowState& w) {
        return w.x >= 0 && w.y >= 0 && w.x + w.width <= 1024 && w.y + w.height <= 768;
    };

    // Cancel: the alert goes well before its own dismissal would, the utility stays.
    std::optional<testsupport::XWindowState> alert;
    ASSERT_TRUE(chooseQuit(alert));
    ASSERT_TRUE(onScreen(*alert)) << "the alert lies off the screen at " << alert->x << ", " << alert->y;
    ASSERT_TRUE(run.click(alert->x + 392 + 44, alert->y + 266 + 10));
    ASSERT_TRUE(alertGone(15000)) << "Cancel did not close the alert within 15 s";
    ASSERT_EQ(run.program.process.state(), QProcess::Running) << "Cancel ended the utility\n" << run.programOutput();

    // No answer: the alert dismisses itself after 30 s, and the utility stays.
    ASSERT_TRUE(chooseQuit(alert));
    ASSERT_TRUE(alertGone(90000)) << "the alert did not dismiss itself within 90 s";
    ASSERT_EQ(run.program.process.state(), QProcess::Running) << "the dismissal ended the utility\n"
                                                              << run.programOutput();

    // OK: the utility ends normally.
    ASSERT_TRUE(chooseQuit(alert));
    ASSERT_TRUE(run.click(alert->x + 492 + 44, alert->y + 266 + 10));
    ASSERT_TRUE(run.program.process.waitForFinished(30000)) << "OK did not end the utility within 30 s\n"
                                                            << run.programOutput();
    EXPECT_EQ(run.program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.process.exitCode(), 0) << run.programOutput();
    QFile logFile(settings + QStringLiteral("/QuelloUtility.log"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << "the utility wrote no log";
    const QString log = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("------- Ending session normally, "))) << log.toStdString();
}
