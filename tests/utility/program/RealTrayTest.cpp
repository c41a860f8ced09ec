// The status item on a real status area: a private X server (Xvfb) with a system
// tray (trayer), the QuelloUtility program on it, and a click on its icon with
// xdotool. The icon must be embedded in the tray and the click must open its
// menu. Skips, saying why, where one of the tools is missing.
//
// Every step waits for the state the next one needs, as the X server reports it:
// the tray owns its selection before the program starts (without it the program
// would take the headless status item), and the icon is clicked only once the
// tray has reparented and mapped it and its place has settled (the tray grows
// and moves as the icon arrives).

#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"

#include "platform/clock/Clock.h"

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

const QString kProgram = QStringLiteral(QUELLO_UTILITY_EXE);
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
    for (const testsupport::XWindowState& w : view.windowsOfClass(kProgramClass))
        if (w.width > 8 && w.width <= 64 && w.height > 8 && w.height <= 64 && w.viewable && !w.childOfRoot)
            return w;
    return std::nullopt;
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

} // namespace

TEST(QuelloUtilityRealTray, TheIconSitsInTheTrayAndAClickOpensItsMenu)
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed; the real tray cannot be tried here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    testsupport::PrivateXServer server("1024x768x24", {"-nolisten", "tcp"}, 60000);
    ASSERT_FALSE(server.display().empty()) << server.failure();
    const QString display = QString::fromStdString(server.display());
    testsupport::XWindowView view(server.display());
    ASSERT_TRUE(view.connected()) << "no connection to the private X server " << server.display();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    Child tray;
    tray.process.setProcessEnvironment(env);
    // Output goes to files: a pipe nobody reads while the test waits could fill and stop the writer.
    const QString logs = QString::fromStdString(testsupport::makeTempFolder("quello-tray-logs"));
    tray.process.setProcessChannelMode(QProcess::MergedChannels);
    tray.process.setStandardOutputFile(logs + QStringLiteral("/trayer.txt"));
    tray.process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                  QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                  QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.process.waitForStarted(30000)) << "trayer did not start within 30 s";
    ASSERT_TRUE(WaitFor([&] { return view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, 60000))
        << "trayer took no tray selection (_NET_SYSTEM_TRAY_S0) within 60 s; its output:\n"
        << ReadFile(logs + QStringLiteral("/trayer.txt"));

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
    program.process.setStandardOutputFile(logs + QStringLiteral("/program.txt"));
    const auto programOutput = [&] { return ReadFile(logs + QStringLiteral("/program.txt")); };
    program.process.start(kProgram, QStringList());
    ASSERT_TRUE(program.process.waitForStarted(30000)) << "the program did not start within 30 s";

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
    ASSERT_EQ(program.process.state(), QProcess::Running)
        << "the program ended before its icon was in the tray; its output:\n"
        << programOutput();
    ASSERT_TRUE(settled && icon) << "within 120 s the tray embedded and showed no icon of the program at a steady "
                                    "place; the program's windows:"
                                 << Describe(view.windowsOfClass(kProgramClass)) << "\nprogram output:\n"
                                 << programOutput();
    ASSERT_FALSE(ShownMenu(view).has_value()) << "a window of the program is open before the click";

    // A click the X server delivers before the tray has finished moving the icon
    // lands elsewhere; a few clicks, each at the icon's place of the moment.
    constexpr int kClicks = 3;
    constexpr int kMenuWaitMs = 20000;
    std::optional<testsupport::XWindowState> menu;
    std::string clicks;
    for (int attempt = 0; attempt < kClicks && !menu; ++attempt) {
        const auto target = EmbeddedIcon(view);
        ASSERT_TRUE(target.has_value()) << "the icon left the tray; the program's windows:"
                                        << Describe(view.windowsOfClass(kProgramClass));
        const int x = target->x + target->width / 2, y = target->y + target->height / 2;
        clicks += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        QProcess click;
        click.setProcessEnvironment(env);
        click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                                QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(click.waitForFinished(30000)) << "xdotool did not finish its click within 30 s";
        ASSERT_EQ(click.exitCode(), 0) << "xdotool failed: " << QString::fromLocal8Bit(click.readAll()).toStdString();
        menu = WaitFor([&] { return ShownMenu(view); }, kMenuWaitMs);
    }
    ASSERT_TRUE(menu.has_value()) << "no menu within " << kMenuWaitMs / 1000 << " s of each of " << kClicks
                                  << " clicks on the icon at" << clicks << "; the program's windows:"
                                  << Describe(view.windowsOfClass(kProgramClass)) << "\nprogram output:\n"
                                  << programOutput();
    // A menu on the screen, not a window beside it.
    EXPECT_GE(menu->x, 0);
    EXPECT_LE(menu->x + menu->width, 1024);
    EXPECT_LE(menu->y + menu->height, 768);
}
