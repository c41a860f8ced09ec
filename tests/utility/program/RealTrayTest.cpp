// The status item on a real status area: an X server (Xvfb) with a system tray
// (trayer), the QuelloUtility program on it, and a click on its icon with
// xdotool. The icon must be embedded in the tray and the click must open its
// menu. Skips, saying why, where one of the three tools is missing.

#include "tests/support/PrivateWorld.h"

#include <QDeadlineTimer>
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

} // namespace

TEST(QuelloUtilityRealTray, TheIconSitsInTheTrayAndAClickOpensItsMenu)
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed; the real tray cannot be tried here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    // A display number nobody uses.
    int number = 140;
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) && number < 200)
        ++number;
    const QString display = QStringLiteral(":%1").arg(number);
    Child server;
    server.process.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp")});
    ASSERT_TRUE(server.process.waitForStarted(5000));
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
    RunTool(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon->x + icon->width / 2), QString::number(icon->y + icon->height / 2),
         QStringLiteral("click"), QStringLiteral("1")},
        display);
    const auto menu = WaitFor(
        [&]() -> std::optional<ShownWindow> {
            for (const ShownWindow& w : ProgramWindows(display))
                if (w.width > 100 && w.height > 100)
                    return w;
            return std::nullopt;
        },
        20000);
    ASSERT_TRUE(menu.has_value()) << "the click opened no menu";
    // A menu, not a window: taller than wide entries would need, on the screen.
    EXPECT_GT(menu->height, 100);
    EXPECT_LE(menu->x + menu->width, 1024);
}
