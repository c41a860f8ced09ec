// The utility on a real desktop (Xvfb with RandR, an XEmbed tray, a fresh home)
// whose session bus stalls, as at login or under a hung panel: a bus whose daemon
// hangs after the AUTH step, after Hello or at the question for the notification
// service, and a bus at work where a program holds the status area's watcher
// (org.kde.StatusNotifierWatcher) and never answers. None holds the curves: the
// ramp, read back from the X server, holds the profile's curves within 5 s more
// than with no session bus at all; the icon docks in the tray with a menu that
// opens; and the utility ends at SIGTERM with status 0 within 5 s. Skips, saying
// why, where a tool is missing.

#include "tests/support/BuildPaths.h"
#include "tests/support/XClient.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/HangingBus.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/XSession.h"
#include "tests/utility/profiles/FixtureProfiles.h"
#include "tests/utility/program/CrtcGamma.h"
#include "tests/utility/program/DisplayRecord.h"

#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);

using Child = testsupport::ChildProcess;
using testsupport::WaitUntil;

class StalledSessionBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = testsupport::MissingToolOrProgram(
                {"Xvfb", "trayer", "dbus-daemon", "dbus-send", "dbus-test-tool"}, {kUtility});
            !why.empty())
            GTEST_SKIP() << why << "; a stalled session bus cannot be tried here";

        root = testsupport::EnterRealWorld("quello-stalled-bus");
        server = testsupport::StartRandRServer("1280x1024x24");
        ASSERT_FALSE(server->display().empty()) << server->failure();
        view = std::make_unique<testsupport::XWindowView>(server->display());
        ASSERT_TRUE(view->connected());

        env = testsupport::RealWorldEnvironment(QString::fromStdString(server->display()), root);

        // The tray runs on no session bus of the test's: it is the XEmbed one.
        QProcessEnvironment trayEnv = env;
        trayEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root +
                                                                       QStringLiteral("/no-bus-here"));
        ASSERT_TRUE(testsupport::StartXEmbedTray(tray.process, trayEnv, *view));

        // A recorded display with a profile: the utility loads its curves at start-up.
        const std::string profile = root.toStdString() + "/data/icc/Desk.icc";
        curves = qdisplay::GammaTable::identity();
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const double x = double(i) / 255.0;
            curves.red[i] = std::uint16_t(std::lround(std::pow(x, 1.5) * 0.9 * 65535.0));
            curves.blue[i] = std::uint16_t(std::lround(x * 0.8 * 65535.0));
        }
        fixtures::ProfileSpec spec;
        spec.description = "Desk";
        spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(curves)}};
        fixtures::writeProfile(profile, spec);
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        ASSERT_TRUE(displays) << "no RandR on the private X server";
        const auto active = displays->activeDisplays();
        ASSERT_FALSE(active.empty());
        qprofile::ProfileServices profiles(*displays, root.toStdString() + "/config/quello/display-profiles.json");
        ASSERT_EQ(profiles.setDisplayProfile(active.front().uuid, profile), qprofile::kProfileSuccess);
        const QString records = root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation");
        QDir().mkpath(records);
        QFile record(records + QLatin1Char('/') + QString::fromStdString(active.front().uuid) + QStringLiteral(".xml"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(utilitytest::DisplayRecord(active.front().uuid, QStringLiteral("Desk")));
    }

    // Starts the utility on the bus and answers how long the curves took to reach
    // the ramp; -1 (and a failure) when they did not within limitMs.
    std::int64_t TimeToCurves(Child& utility, const QString& busAddress, std::int64_t limitMs)
    {
        SetIdentityRamp(server->display());
        QProcessEnvironment own = env;
        own.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        utility.process.setProcessEnvironment(own);
        utility.process.setWorkingDirectory(root);
        utility.process.setProcessChannelMode(QProcess::MergedChannels);
        qclock::Clock& clock = qclock::Clock::instance();
        const std::int64_t started = clock.microseconds();
        startedUs = started;
        utility.process.start(kUtility, QStringList());
        if (!utility.process.waitForStarted(10000)) {
            ADD_FAILURE() << "the utility did not start";
            return -1;
        }
        int difference = -1;
        const bool loaded = WaitUntil(
            [&] {
                const auto ramp = ReadRamp(server->display());
                difference = ramp ? LargestDifference(*ramp, curves) : -1;
                return difference >= 0 && difference <= 2;
            },
            int(limitMs));
        if (!loaded) {
            ADD_FAILURE() << "within " << limitMs << " ms of the start on the session bus " << busAddress.toStdString()
                          << " the ramp is " << difference << " steps off the curves; the utility's output:\n"
                          << Output(utility);
            return -1;
        }
        return (clock.microseconds() - started) / 1000;
    }

    // How long the curves take on this machine, now, from a start with no session bus.
    std::int64_t WithoutBus()
    {
        Child utility;
        return TimeToCurves(utility, QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus-here"), 90000);
    }

    // The icon docked in the tray, and a click on it opens the menu.
    ::testing::AssertionResult MenuOpensFromTheTray(Child& utility)
    {
        const auto icon = [&] { return testsupport::TrayIconOf(*view, "QuelloUtility"); };
        const auto menu = [&] {
            for (const testsupport::XWindowState& w : view->windowsOfClass("QuelloUtility"))
                if (w.width > 100 && w.height > 100 && w.viewable)
                    return true;
            return false;
        };
        if (!WaitUntil([&] { return icon().has_value(); }, 60000))
            return ::testing::AssertionFailure() << "no icon docked in the tray within 60 s; the utility's output:\n"
                                                 << Output(utility);
        // A click the tray takes while it still moves the icon lands elsewhere.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto at = icon();
            if (!at)
                return ::testing::AssertionFailure() << "the icon left the tray";
            const std::shared_ptr<testsupport::XClient> x = testsupport::XClient::on(env.value(QStringLiteral("DISPLAY")));
            if (x->moveTo(QPoint(at->x + at->width / 2, at->y + at->height / 2)))
                x->click(1);
            if (WaitUntil(menu, 20000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "three clicks on the icon opened no menu; the utility's output:\n"
                                             << Output(utility);
    }

    // The utility ends at SIGTERM within 5 s, with status 0: its quit path runs on
    // the GUI thread, which nothing holds.
    ::testing::AssertionResult EndsCleanly(Child& utility)
    {
        utility.process.terminate();
        if (!utility.process.waitForFinished(5000))
            return ::testing::AssertionFailure() << "the utility did not end within 5 s of SIGTERM; its output:\n"
                                                 << Output(utility);
        if (utility.process.exitStatus() != QProcess::NormalExit || utility.process.exitCode() != 0)
            return ::testing::AssertionFailure() << "at SIGTERM the utility ended with status "
                                                 << utility.process.exitCode() << "; its output:\n" << Output(utility);
        return ::testing::AssertionSuccess();
    }

    // How long ago, on the suite's clock, the last utility was started.
    std::int64_t MsSinceStart() const { return (qclock::Clock::instance().microseconds() - startedUs) / 1000; }

    std::string Output(Child& child)
    {
        // Nothing runs an event loop here that would take in what the pipe holds.
        while (child.process.state() == QProcess::Running && child.process.waitForReadyRead(50))
            output += QString::fromLocal8Bit(child.process.readAll());
        output += QString::fromLocal8Bit(child.process.readAll());
        return output.toStdString();
    }

    QString root;
    QProcessEnvironment env;
    qdisplay::GammaTable curves;
    QString output;
    std::int64_t startedUs = 0;
    std::unique_ptr<testsupport::PrivateXServer> server;
    std::unique_ptr<testsupport::XWindowView> view;
    Child tray;
};

} // namespace

// A session bus whose daemon hangs at one step or another, as at login or under a
// load: neither the curves, the menu nor the end waits on it. Where it hangs:
//   - after it said OK to AUTH: libdbus would wait 25 s for the answer to Hello, in
//     the toolkit's tray icon and in the menu's calls; the bus counts as none;
//   - after it answered Hello: a client's first call after Hello (the toolkit's
//     connection makes one and waits 25 s for it) would hold whoever connects,
//     the welcome notification's question at start-up included, and the end, which
//     waits for that question; the bus counts as none;
//   - at the question for the desktop's notification service, which the welcome
//     notification asks: asked on the GUI thread, it would hold the tray's menu
//     (and the end) for libdbus's 25 s; it is asked beside it, with a limit.
struct HangCase {
    const char* name;
    testsupport::HangingBus::HangsAt at;
    const char* says; // on the utility's output; "" where nothing is said
    bool asksForTheService;
};

class SessionBusThatHangs : public StalledSessionBus, public ::testing::WithParamInterface<HangCase> {};

TEST_P(SessionBusThatHangs, HoldsNeitherTheCurvesNorTheMenuNorTheEnd)
{
    const HangCase& c = GetParam();
    const std::int64_t withoutBusMs = WithoutBus();
    ASSERT_GE(withoutBusMs, 0);
    const testsupport::HangingBus bus(root.toStdString() + "/hanging-bus", c.at);
    ASSERT_TRUE(bus.listening()) << "cannot make the bus socket";
    Child utility;
    const std::int64_t ms =
        TimeToCurves(utility, QStringLiteral("unix:path=") + root + QStringLiteral("/hanging-bus"), withoutBusMs + 5000);
    ASSERT_GE(ms, 0) << "without a session bus the curves took " << withoutBusMs << " ms";
    if (c.asksForTheService) {
        ASSERT_TRUE(WaitUntil([&] { return bus.ownerQuestions() > 0; }, 30000))
            << "the utility never asked the bus for the notification service within 30 s; its output:\n"
            << Output(utility);
    }
    EXPECT_TRUE(MenuOpensFromTheTray(utility));
    const std::int64_t menuMs = MsSinceStart();
    EXPECT_LT(menuMs, withoutBusMs + 15000) << "the menu came up " << menuMs << " ms after the start; the curves of a "
                                            << "start without a bus took " << withoutBusMs << " ms";
    if (*c.says) {
        EXPECT_TRUE(WaitUntil([&] { return QString::fromStdString(Output(utility)).contains(c.says); }, 10000))
            << Output(utility);
    }
    EXPECT_TRUE(EndsCleanly(utility));
}

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, SessionBusThatHangs,
    ::testing::Values(HangCase{"AfterAuth", testsupport::HangingBus::HangsAt::Auth, "did not answer within", false},
                      HangCase{"AfterHello", testsupport::HangingBus::HangsAt::Hello, "did not answer within", false},
                      HangCase{"AtTheNotificationService", testsupport::HangingBus::HangsAt::NotificationOwner, "",
                               true}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

// A bus at work, where a program holds the status area's watcher and never reads a
// word (a hung panel): the toolkit would wait on it for its tray icon.
TEST_F(StalledSessionBus, AWatcherThatNeverAnswersHoldsNeitherTheCurvesNorTheIcon)
{
    const std::int64_t withoutBusMs = WithoutBus();
    ASSERT_GE(withoutBusMs, 0);

    const QString address = QStringLiteral("unix:path=") + root + QStringLiteral("/session-bus");
    Child daemon;
    daemon.process.setProcessEnvironment(env);
    daemon.process.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
    ASSERT_TRUE(daemon.process.waitForStarted(10000)) << "dbus-daemon did not start";
    QProcessEnvironment onBus = env;
    onBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    const auto busAnswers = [&](const QStringList& call) {
        QProcess send;
        send.setProcessEnvironment(onBus);
        send.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                            QStringLiteral("--reply-timeout=2000"),
                                                            QStringLiteral("--dest=org.freedesktop.DBus"),
                                                            QStringLiteral("/org/freedesktop/DBus")} +
                                                    call);
        return send.waitForFinished(10000) && send.exitCode() == 0 ? QString::fromUtf8(send.readAll()) : QString();
    };
    ASSERT_TRUE(WaitUntil([&] { return !busAnswers({QStringLiteral("org.freedesktop.DBus.GetId")}).isEmpty(); }, 30000))
        << "the session bus did not answer within 30 s";
    Child hung;
    hung.process.setProcessEnvironment(onBus);
    hung.process.start(QStringLiteral("dbus-test-tool"), {QStringLiteral("black-hole"), QStringLiteral("--session"),
                                                          QStringLiteral("--name=org.kde.StatusNotifierWatcher"),
                                                          QStringLiteral("--no-read")});
    ASSERT_TRUE(hung.process.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return busAnswers({QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                               QStringLiteral("string:org.kde.StatusNotifierWatcher")})
                .contains(QStringLiteral("boolean true"));
        },
        30000))
        << "nobody took org.kde.StatusNotifierWatcher within 30 s";

    Child utility;
    const std::int64_t ms = TimeToCurves(utility, address, withoutBusMs + 5000);
    ASSERT_GE(ms, 0) << "without a session bus the curves took " << withoutBusMs << " ms";
    EXPECT_TRUE(MenuOpensFromTheTray(utility));
    EXPECT_TRUE(EndsCleanly(utility));
}

// The same on the system bus, where the utility listens for the wake from sleep:
// it is asked off the GUI thread, with a limit, and found to be none.
TEST_F(StalledSessionBus, ASystemBusThatAnswersOnlyTheAuthStepHoldsNeitherTheCurvesNorTheMenu)
{
    const std::int64_t withoutBusMs = WithoutBus();
    ASSERT_GE(withoutBusMs, 0);
    const testsupport::HangingBus bus(root.toStdString() + "/auth-only-system-bus",
                                     testsupport::HangingBus::HangsAt::Auth);
    ASSERT_TRUE(bus.listening()) << "cannot make the bus socket";
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + root +
                                                              QStringLiteral("/auth-only-system-bus"));
    Child utility;
    const std::int64_t ms =
        TimeToCurves(utility, QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus-here"), withoutBusMs + 5000);
    ASSERT_GE(ms, 0) << "without a system bus the curves took " << withoutBusMs << " ms";
    EXPECT_TRUE(MenuOpensFromTheTray(utility));
    EXPECT_TRUE(WaitUntil(
        [&] { return QString::fromStdString(Output(utility)).contains("No system bus: the curves are not reloaded"); },
        10000))
        << Output(utility);
    EXPECT_TRUE(EndsCleanly(utility));
}

// A logout's SIGTERM while the start still waits for a session bus that took the
// AUTH step and answers nothing more (the wait lasts up to 2 s): the utility ends
// through its quit path, with status 0 and its log's last entry, not by the
// signal's default end (status 143, nothing written).
TEST_F(StalledSessionBus, ASigtermWhileTheStartWaitsForTheBusEndsThroughTheQuitPath)
{
    const testsupport::HangingBus bus(root.toStdString() + "/hanging-bus", testsupport::HangingBus::HangsAt::Auth);
    ASSERT_TRUE(bus.listening()) << "cannot make the bus socket";
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    ASSERT_TRUE(QDir().mkpath(settings));
    QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
    ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
    flags.write("log\n");
    flags.close();

    Child utility;
    QProcessEnvironment own = env;
    own.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root +
                                                               QStringLiteral("/hanging-bus"));
    utility.process.setProcessEnvironment(own);
    utility.process.setWorkingDirectory(root);
    utility.process.setProcessChannelMode(QProcess::MergedChannels);
    utility.process.start(kUtility, QStringList());
    ASSERT_TRUE(utility.process.waitForStarted(10000)) << "the utility did not start";
    ASSERT_TRUE(WaitUntil([&] { return bus.authAnswers() > 0; }, 30000))
        << "the utility never took the bus's AUTH step within 30 s; its output:\n" << Output(utility);
    utility.process.terminate();
    ASSERT_TRUE(utility.process.waitForFinished(90000))
        << "the utility did not end within 90 s of SIGTERM; its output:\n" << Output(utility);
    EXPECT_EQ(utility.process.exitStatus(), QProcess::NormalExit) << Output(utility);
    EXPECT_EQ(utility.process.exitCode(), 0) << Output(utility);
    QFile log(settings + QStringLiteral("/QuelloUtility.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the utility wrote no log; its output:\n" << Output(utility);
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral(" - Application Exit"))) << written.toStdString();
}
