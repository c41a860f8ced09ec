// The status item on a real status area: an X server (Xvfb) with a system tray
// (trayer), the QuelloUtility program on it, and a click on its icon with
// xdotool. The icon must be embedded in the tray and the click must open its
// menu; its Quit entry must end the program only when the user confirms. Skips,
// saying why, where one of the tools is missing.

#include "tests/support/PrivateWorld.h"

#include <QDeadlineTimer>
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

#include <optional>

namespace {

const QString kProgram = QStringLiteral(QUELLO_UTILITY_EXE);

// A window of the program in `xwininfo -root -tree`: its size and place on the screen.
struct ShownWindow {
    int width = 0, height = 0, x = 0, y = 0;
};

QString RunTool(const QString& tool, const QStringList& args, const QString& display)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(tool, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.exitCode() == 0 ? QString::fromLocal8Bit(p.readAllStandardOutput()) : QString();
}

// Every window named "QuelloUtility" with its absolute position.
std::vector<ShownWindow> ProgramWindows(const QString& display)
{
    std::vector<ShownWindow> windows;
    static const QRegularExpression line(
        QStringLiteral("\"QuelloUtility\": \\(\"QuelloUtility\" \"QuelloUtility\"\\)\\s+(\\d+)x(\\d+)\\S*\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    const QString tree = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, display);
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        windows.push_back({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()});
    }
    return windows;
}

template <typename F>
auto WaitFor(F found, int ms) -> decltype(found())
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        if (auto result = found(); result || deadline.hasExpired())
            return result;
        QProcess().waitForFinished(100); // a short pause without a busy loop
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
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Starts an X server on a display number it picks itself (-displayfd), so that
// tests running at the same time (in this tree or another) never share one.
// Answers ":<number>", or "" when none came up within 20 s.
QString StartXServer(QProcess& server)
{
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    if (!server.waitForStarted(5000))
        return {};
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!out.contains('\n') && !deadline.hasExpired() && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        out += server.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    return ok && out.contains('\n') ? QStringLiteral(":%1").arg(number) : QString();
}

// Clicks the icon until found() answers a menu. A click that reaches a program
// still busy starting up (on a loaded machine) may open nothing: it is repeated
// after every 5 s without a menu, until limitMs.
template <typename F>
auto ClickIconUntil(const QString& display, const ShownWindow& icon, F found, int limitMs) -> decltype(found())
{
    QDeadlineTimer deadline(limitMs);
    for (;;) {
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(icon.x + icon.width / 2),
                 QString::number(icon.y + icon.height / 2), QStringLiteral("click"), QStringLiteral("1")},
                display);
        if (auto result = WaitFor(found, 5000); result || deadline.hasExpired())
            return result;
    }
}

} // namespace

TEST(QuelloUtilityRealTray, TheIconSitsInTheTrayAndAClickOpensItsMenu)
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed; the real tray cannot be tried here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    Child server;
    const QString display = StartXServer(server.process);
    ASSERT_FALSE(display.isEmpty()) << "no X server came up";
    ASSERT_TRUE(WaitFor([&] { return !RunTool(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, display).isEmpty(); },
                        10000))
        << "the X server did not come up";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    Child tray;
    tray.process.setProcessEnvironment(env);
    tray.process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                  QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                  QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.process.waitForStarted(5000));

    const QString root = QString::fromStdString(testsupport::enterPrivateWorld("quello-utility-tray"));
    QProcessEnvironment programEnv = QProcessEnvironment::systemEnvironment();
    programEnv.insert(QStringLiteral("DISPLAY"), display);
    programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    programEnv.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    // The X11 platform's own allocations are not the program's to free.
    programEnv.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    Child program;
    program.process.setProcessEnvironment(programEnv);
    program.process.setWorkingDirectory(root);
    program.process.setProcessChannelMode(QProcess::MergedChannels);
    program.process.start(kProgram, QStringList());
    ASSERT_TRUE(program.process.waitForStarted(10000));

    // The tray embeds the icon: a 22 x 22 window of the program in the tray's panel.
    const auto icon = WaitFor(
        [&]() -> std::optional<ShownWindow> {
            for (const ShownWindow& w : ProgramWindows(display))
                if (w.width <= 32 && w.height <= 32 && w.width > 8)
                    return w;
            return std::nullopt;
        },
        60000);
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray; program output:\n"
                                  << QString::fromLocal8Bit(program.process.readAll()).toStdString();

    const auto bigWindows = [&] {
        int n = 0;
        for (const ShownWindow& w : ProgramWindows(display))
            n += w.width > 100 && w.height > 100;
        return n;
    };
    ASSERT_EQ(bigWindows(), 0) << "a window of the program is open before the click";
    const auto menu = ClickIconUntil(
        display, *icon,
        [&]() -> std::optional<ShownWindow> {
            for (const ShownWindow& w : ProgramWindows(display))
                if (w.width > 100 && w.height > 100)
                    return w;
            return std::nullopt;
        },
        30000);
    ASSERT_TRUE(menu.has_value()) << "the click opened no menu";
    // A menu, not a window: taller than wide entries would need, on the screen.
    EXPECT_GT(menu->height, 100);
    EXPECT_LE(menu->x + menu->width, 1024);
}

namespace {

// The visible windows of the program: xdotool lists only mapped ones, so an
// answered alert (hidden, not destroyed) no longer counts.
std::vector<ShownWindow> VisibleProgramWindows(const QString& display)
{
    std::vector<ShownWindow> windows;
    const QStringList ids = RunTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                     QStringLiteral("QuelloUtility")},
                                    display)
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell = RunTool(QStringLiteral("xdotool"),
                                      {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id.trimmed()},
                                      display);
        ShownWindow w;
        for (const QString& line : shell.split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                w.x = value.toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                w.y = value.toInt();
            else if (line.startsWith(QLatin1String("WIDTH=")))
                w.width = value.toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                w.height = value.toInt();
        }
        if (w.width > 0)
            windows.push_back(w);
    }
    return windows;
}

// The alert: the program's 600 x 300 window.
std::optional<ShownWindow> ShownAlert(const QString& display)
{
    for (const ShownWindow& w : VisibleProgramWindows(display))
        if (w.width == 600 && w.height == 300)
            return w;
    return std::nullopt;
}

} // namespace

// Tray menu > Quit asks first. Cancel keeps the utility, and so does the alert's
// own dismissal after the "DismissDialogs" default of 30 s; OK ends it the normal
// way. The program starts from the defaults (only the flags file turns its log on).
TEST(QuelloUtilityRealTray, QuitFromTheTrayMenuEndsTheUtilityOnlyOnOK)
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed; the real tray cannot be tried here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    Child server;
    const QString display = StartXServer(server.process);
    ASSERT_FALSE(display.isEmpty()) << "no X server came up";
    ASSERT_TRUE(WaitFor([&] { return !RunTool(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, display).isEmpty(); },
                        10000))
        << "the X server did not come up";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    Child tray;
    tray.process.setProcessEnvironment(env);
    tray.process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                  QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                  QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.process.waitForStarted(5000));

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
    QProcessEnvironment programEnv = QProcessEnvironment::systemEnvironment();
    programEnv.insert(QStringLiteral("DISPLAY"), display);
    programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    programEnv.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    programEnv.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    Child program;
    program.process.setProcessEnvironment(programEnv);
    program.process.setWorkingDirectory(root);
    program.process.setProcessChannelMode(QProcess::MergedChannels);
    program.process.start(kProgram, QStringList());
    ASSERT_TRUE(program.process.waitForStarted(10000));

    const auto icon = WaitFor(
        [&]() -> std::optional<ShownWindow> {
            for (const ShownWindow& w : ProgramWindows(display))
                if (w.width <= 32 && w.height <= 32 && w.width > 8)
                    return w;
            return std::nullopt;
        },
        60000);
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray; program output:\n"
                                  << QString::fromLocal8Bit(program.process.readAll()).toStdString();

    const auto click = [&](int x, int y) {
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                 QStringLiteral("1")},
                display);
    };
    // Opens the menu with a click on the icon and chooses its last entry, Quit, with
    // the keyboard; answers the alert that shows.
    const auto chooseQuit = [&]() -> std::optional<ShownWindow> {
        const auto menu = ClickIconUntil(
            display, *icon,
            [&]() -> std::optional<ShownWindow> {
                for (const ShownWindow& w : VisibleProgramWindows(display))
                    if (w.width > 100 && w.height > 100 && w.width != 600)
                        return w;
                return std::nullopt;
            },
            30000);
        if (!menu)
            return std::nullopt;
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")},
                display);
        return WaitFor([&] { return ShownAlert(display); }, 20000);
    };
    const auto alertGone = [&](int ms) { return WaitFor([&] { return !ShownAlert(display).has_value(); }, ms); };
    const auto onScreen = [&](const ShownWindow& w) { return w.x >= 0 && w.y >= 0 && w.x + w.width <= 1024 && w.y + w.height <= 768; };
    const auto output = [&] { return QString::fromLocal8Bit(program.process.readAll()).toStdString(); };

    // Cancel: the alert goes well before its own dismissal would, the utility stays.
    auto alert = chooseQuit();
    ASSERT_TRUE(alert.has_value()) << "Quit showed no alert\n" << output();
    ASSERT_TRUE(onScreen(*alert)) << "the alert lies off the screen at " << alert->x << ", " << alert->y;
    click(alert->x + 392 + 44, alert->y + 266 + 10);
    ASSERT_TRUE(alertGone(15000)) << "Cancel did not close the alert";
    ASSERT_EQ(program.process.state(), QProcess::Running) << "Cancel ended the utility\n" << output();

    // No answer: the alert dismisses itself after 30 s, and the utility stays.
    alert = chooseQuit();
    ASSERT_TRUE(alert.has_value()) << "the second Quit showed no alert\n" << output();
    ASSERT_TRUE(alertGone(90000)) << "the alert did not dismiss itself within 90 s";
    ASSERT_EQ(program.process.state(), QProcess::Running) << "the dismissal ended the utility\n" << output();

    // OK: the utility ends normally.
    alert = chooseQuit();
    ASSERT_TRUE(alert.has_value()) << "the third Quit showed no alert\n" << output();
    click(alert->x + 492 + 44, alert->y + 266 + 10);
    ASSERT_TRUE(program.process.waitForFinished(30000)) << "OK did not end the utility within 30 s\n" << output();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0) << output();
    QFile logFile(settings + QStringLiteral("/QuelloUtility.log"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("------- Ending session normally, "))) << log.toStdString();
}
