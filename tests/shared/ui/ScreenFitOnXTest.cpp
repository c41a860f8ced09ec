// The screen guard on a real X server (Xvfb, 1024 x 768, no window manager), with
// the test's own application on the xcb platform: real windows, placed by the
// program or by another client, and their places read back from the server.
// The guard brings a window the program puts partly off the screen back onto it;
// it leaves alone menus and tool tips (they place themselves), the tray icon (the
// status area holds it) and a window moved by the window system, as when the user
// drags it. Skips, saying why, where Xvfb (or, for its case, xdotool or trayer) is
// missing.
//
// Requests on one connection are carried out in order: once the server shows a
// later window of the program fitted, an earlier request the guard would have
// made for the window under test has been carried out too, so "stays put" is read
// after that mark, never after a fixed time.
#include "shared/ui/ScreenFit.h"

#include "platform/clock/Clock.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ProgramSanitizers.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/XClient.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <stdlib.h>

namespace {

using testsupport::XWindowState;

constexpr int kWaitMs = 20000;
const QRect kScreen(0, 0, 1024, 768);
// WM_CLASS of the test's windows: the application's name.
const std::string kClass = "quello-tests";

// Calls found, letting the application handle its events between calls, until
// it answers something or ms have passed; answers its last answer.
template <typename F>
auto WaitFor(F found, int ms) -> decltype(found())
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(ms) * 1000;
    for (;;) {
        testsupport::WindowDriver::processEvents();
        if (auto result = found(); result || clock.microseconds() >= deadline)
            return result;
        clock.sleepMs(20);
    }
}

// Set in the process that runs a case's body.
const char* const kCaseProcess = "QUELLO_SCREEN_FIT_CASE";

class ScreenFitOnX : public ::testing::Test {
protected:
    // Each case's body runs in a process of its own, this program started again for
    // that case alone, with the sanitizer options the suite gives the programs it
    // starts on X: the X keyboard library's reads trip the strict string checks of
    // the test run, and the X platform's own allocations are not ours to free.
    // Answers true in the process that is to run the body.
    bool runsHere()
    {
        if (std::getenv(kCaseProcess))
            return true;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess body;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCaseProcess), QStringLiteral("1"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
        body.setProcessEnvironment(env);
        body.setProcessChannelMode(QProcess::MergedChannels);
        body.start(QStringLiteral("/proc/self/exe"),
                   {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                               QString::fromLatin1(info->name()))});
        const bool ended = body.waitForFinished(240000);
        if (!ended) {
            body.kill();
            body.waitForFinished(10000);
        }
        const std::string output = QString::fromLocal8Bit(body.readAll()).toStdString();
        EXPECT_TRUE(ended) << "the case's process did not end within 240 s:\n" << output;
        EXPECT_EQ(body.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(body.exitCode(), 0) << output;
        if (output.find("[  SKIPPED ]") != std::string::npos)
            skippedThere = output;
        return false;
    }

    void SetUp() override
    {
        if (!runsHere()) {
            if (!skippedThere.empty())
                GTEST_SKIP() << "skipped in its own process:\n" << skippedThere;
            return;
        }
        if (!testsupport::PrivateXServer::installed())
            GTEST_SKIP() << "Xvfb is not installed; the guard cannot be tried on a real X server here";
        if (QCoreApplication::instance())
            GTEST_SKIP() << "the test process's application already runs on another platform; run this case alone";
        server = std::make_unique<testsupport::PrivateXServer>("1024x768x24", std::vector<std::string>{"-nolisten", "tcp"},
                                                               60000);
        ASSERT_FALSE(server->display().empty()) << server->failure();
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        testsupport::ensureApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        qui::installScreenFit(QCoreApplication::instance());
        view = std::make_unique<testsupport::XWindowView>(server->display());
        ASSERT_TRUE(view->connected()) << "no connection to " << server->display();
        ASSERT_TRUE(showMark());
    }

    // The window as the server has it, once it is viewable: the program's window of
    // its size (each case's windows differ in size; the native id Qt reports for a
    // tool tip need not be that of the window it maps).
    std::optional<XWindowState> shown(const QWidget& window) const
    {
        for (const XWindowState& w : view->windowsOfClass(kClass))
            if (w.width == window.width() && w.height == window.height() && w.viewable)
                return w;
        return std::nullopt;
    }

    // Waits until the server shows the window at the place; fails saying where it is.
    ::testing::AssertionResult shownAt(const QWidget& window, QPoint place, const char* what) const
    {
        const auto at = WaitFor(
            [&]() -> std::optional<XWindowState> {
                const auto w = shown(window);
                return w && QPoint(w->x, w->y) == place ? w : std::nullopt;
            },
            kWaitMs);
        if (at)
            return ::testing::AssertionSuccess();
        const auto w = shown(window);
        auto failure = ::testing::AssertionFailure() << what << " is not shown at " << place.x() << ", " << place.y()
                                                     << " within " << kWaitMs / 1000 << " s; ";
        if (!w)
            return failure << "it is not shown";
        return failure << "it is at " << w->x << ", " << w->y;
    }

    // The mark: a plain window of the program, shown on the screen before the
    // windows under test and then put partly off by the program itself, which the
    // guard fits onto the screen. Its being shown fitted is the mark after which
    // the guard has done whatever it did to the windows handled before.
    ::testing::AssertionResult showMark()
    {
        mark = std::make_unique<QWidget>();
        mark->resize(300, 200);
        mark->move(0, 400);
        mark->show();
        return shownAt(*mark, QPoint(0, 400), "the plain window");
    }
    ::testing::AssertionResult markAfter()
    {
        mark->move(900, 700);
        return shownAt(*mark, QPoint(kScreen.width() - 300, kScreen.height() - 200), "the plain window put partly off");
    }

    // Another client of the server, as a process of its own.
    void onServer(QProcess& client) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server->display()));
        client.setProcessEnvironment(env);
    }

    std::unique_ptr<testsupport::PrivateXServer> server;
    std::unique_ptr<testsupport::XWindowView> view;
    std::unique_ptr<QWidget> mark;
    std::string skippedThere;
};

// A menu and a tool tip shown where they were put, partly off the screen, stay
// there; a plain window put at the same kind of place is fitted (the mark).
TEST_F(ScreenFitOnX, MenusAndToolTipsStayWhereTheyWerePut)
{
    if (!std::getenv(kCaseProcess))
        return; // run in its own process by SetUp
    QMenu menu;
    menu.addAction(QStringLiteral("Explain Status..."));
    menu.addAction(QStringLiteral("Quit"));
    menu.move(980, 740);
    menu.show();
    QLabel tip(QStringLiteral("The sensor is ready to measure"), nullptr, Qt::ToolTip);
    tip.move(990, 750);
    tip.show();
    ASSERT_TRUE(shownAt(menu, QPoint(980, 740), "the menu"));
    ASSERT_TRUE(shownAt(tip, QPoint(990, 750), "the tool tip"));

    ASSERT_TRUE(markAfter());
    EXPECT_TRUE(shownAt(menu, QPoint(980, 740), "the menu after the mark"));
    EXPECT_TRUE(shownAt(tip, QPoint(990, 750), "the tool tip after the mark"));
}

// Another client moving the window (the window system, as when the user drags it)
// puts it partly off the screen: it stays there. The same place set by the
// program is fitted.
TEST_F(ScreenFitOnX, AWindowMovedByTheWindowSystemStaysWhereItWasMoved)
{
    if (!std::getenv(kCaseProcess))
        return; // run in its own process by SetUp
    QWidget window;
    window.resize(320, 240);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(shownAt(window, QPoint(100, 100), "the window"));

    // The tests' own X client is another client of the server.
    testsupport::XClient other(QString::fromStdString(server->display()));
    ASSERT_TRUE(other.connected()) << "no second connection to " << server->display();
    ASSERT_TRUE(other.moveWindow(window.winId(), QPoint(900, 650))) << "the move could not be sent";
    // The program has seen the move once its window says it is there.
    ASSERT_TRUE(WaitFor([&] { return window.pos() == QPoint(900, 650); }, kWaitMs))
        << "the program did not see the move within " << kWaitMs / 1000 << " s; it has the window at "
        << window.pos().x() << ", " << window.pos().y();
    ASSERT_TRUE(markAfter());
    EXPECT_TRUE(shownAt(window, QPoint(900, 650), "the moved window after the mark"));

    // The program itself putting it partly off: fitted.
    window.move(950, 700);
    EXPECT_TRUE(shownAt(window, QPoint(kScreen.width() - 320, kScreen.height() - 240), "the window put by the program"));
}

// The tray icon is taken into the status area's panel (trayer, at the top right)
// and stays there, embedded and shown, while the guard looks at the program's windows.
TEST_F(ScreenFitOnX, TheTrayIconStaysInTheStatusArea)
{
    if (!std::getenv(kCaseProcess))
        return; // run in its own process by SetUp
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not installed; there is no status area here";
    QProcess tray;
    onServer(tray);
    tray.setProcessChannelMode(QProcess::ForwardedChannels);
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"),
                                          QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted(30000)) << "trayer did not start within 30 s";
    const auto endTray = qScopeGuard([&] {
        tray.terminate();
        if (!tray.waitForFinished(10000)) {
            tray.kill();
            tray.waitForFinished(10000);
        }
    });
    ASSERT_TRUE(WaitFor([&] { return view->selectionOwned("_NET_SYSTEM_TRAY_S0"); }, 60000))
        << "trayer took no tray selection within 60 s";
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kWaitMs))
        << "the program sees no status area within " << kWaitMs / 1000 << " s";

    QPixmap picture(22, 22);
    picture.fill(Qt::darkGreen);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.show();
    // Embedded: reparented away from the root, shown, in the panel's band at the top.
    const auto embedded = [&]() -> std::optional<XWindowState> {
        for (const XWindowState& w : view->windowsOfClass(kClass))
            if (!w.childOfRoot && w.viewable && w.width <= 64 && w.height <= 64 && w.y >= 0 && w.y + w.height <= 24 &&
                w.x >= kScreen.width() / 2 && w.x + w.width <= kScreen.width())
                return w;
        return std::nullopt;
    };
    const auto inTray = WaitFor(embedded, 60000);
    ASSERT_TRUE(inTray) << "the icon was not embedded in the panel within 60 s";
    ASSERT_TRUE(markAfter());
    const auto after = embedded();
    ASSERT_TRUE(after) << "the icon left the panel";
    EXPECT_EQ(after->id, inTray->id);
}

} // namespace
