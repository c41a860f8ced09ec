// How the suite's programs end on a real desktop: an X server of their own (Xvfb with
// RandR), colord on a private system bus, a system tray and a fresh private home.
// The utility runs with the display's profile published (the root window's
// _ICC_PROFILE and colord's default), so that every connection and service it holds
// is there to be closed when it ends. Each end, by the tray menu's Quit, by SIGTERM
// (what a logout sends) or SIGINT, is status 0 within 5 s and says nothing of the
// allocator or the sanitizers; an X server that goes away ends both programs at
// once with status 1. Skips, saying why, where a tool or colord cannot run here.

#include "tests/support/BuildPaths.h"
#include "tests/support/XClient.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/PrivateColord.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/XSession.h"
#include "tests/utility/profiles/FixtureProfiles.h"
#include "tests/utility/program/RootProperty.h"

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

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

namespace {

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);
const QString kTarsel = QString::fromUtf8(QUELLO_TARSEL_EXE);
// What a logout or a lost server leaves a program to end in.
constexpr int kEndMs = 5000;

using Child = testsupport::ChildProcess;
using testsupport::WaitUntil;

// What the allocator, the sanitizers or Xlib say when a program ends badly.
std::string DamageIn(const QString& output)
{
    for (const char* said : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "double free", "corrupted",
                             "free(): ", "malloc(): ", "Segmentation fault", "QThread: Destroyed"})
        if (output.contains(QLatin1String(said)))
            return said;
    return {};
}

// Whether a write to a peer that has gone would end the process by SIGPIPE, from
// the signals /proc says it ignores.
bool EndsAtABrokenPipe(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigIgn:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGPIPE - 1))) == 0;
    return true;
}

class ProgramEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = testsupport::MissingToolOrProgram({"Xvfb", "trayer"}, {kUtility, kTarsel});
            !why.empty())
            GTEST_SKIP() << why << "; a real desktop cannot be tried here";
        if (const QString why = testsupport::PrivateColord::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString() << "; colord cannot run on a private bus here";
        if (!testsupport::PrivateSystemBus::installed())
            GTEST_SKIP() << "dbus-daemon is not installed; no system bus can be run here";

        root = testsupport::EnterRealWorld("quello-program-end");
        server = testsupport::StartRandRServer("1920x1080x24");
        ASSERT_FALSE(server->display().empty()) << server->failure();
        view = std::make_unique<testsupport::XWindowView>(server->display());
        ASSERT_TRUE(view->connected());

        ASSERT_TRUE(testsupport::WriteUtilityLogFlag(root));

        env = testsupport::RealWorldEnvironment(QString::fromStdString(server->display()), root);

        bus = std::make_unique<testsupport::PrivateSystemBus>(30000);
        const QString busFailure = bus->serveLogindTo(env);
        ASSERT_TRUE(busFailure.isEmpty()) << busFailure.toStdString();
        colord = std::make_unique<testsupport::PrivateColord>(bus->address(), 60000);
        ASSERT_TRUE(colord->failure().isEmpty()) << colord->failure().toStdString();

        ASSERT_TRUE(testsupport::StartXEmbedTray(tray.process, env, *view));

        // The display's profile, chosen as the browser's Set As leaves it.
        profile = root.toStdString() + "/data/icc/Desk.icc";
        fixtures::ProfileSpec spec;
        spec.description = "Desk";
        qdisplay::GammaTable curves = qdisplay::GammaTable::identity();
        for (std::size_t i = 0; i < curves.size(); ++i)
            curves.red[i] = std::uint16_t(std::lround(std::pow(double(i) / 255.0, 1.4) * 65535.0));
        spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(curves)}};
        fixtures::writeProfile(profile, spec);
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        ASSERT_TRUE(displays) << "no RandR on the private X server";
        const auto active = displays->activeDisplays();
        ASSERT_FALSE(active.empty()) << "the X server shows no display";
        qprofile::ProfileServices profiles(*displays, root.toStdString() + "/config/quello/display-profiles.json");
        ASSERT_EQ(profiles.setDisplayProfile(active.front().uuid, profile), qprofile::kProfileSuccess);
        QFile file(QString::fromStdString(profile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        profileBytes = file.readAll().toStdString();
    }

    void Start(Child& child, const QString& program)
    {
        child.process.setProcessEnvironment(env);
        child.process.setWorkingDirectory(root);
        child.process.setProcessChannelMode(QProcess::MergedChannels);
        child.process.start(program, QStringList());
        ASSERT_TRUE(child.process.waitForStarted(10000)) << program.toStdString() << " did not start";
    }

    // Starts the utility and waits until the display's profile is published in the
    // root window and in colord, and its icon sits in the tray.
    void StartPublishing(Child& utility)
    {
        Start(utility, kUtility);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitUntil([&] { return ReadRootProperty(server->display(), "_ICC_PROFILE") == profileBytes; },
                              90000))
            << "the utility published no _ICC_PROFILE within 90 s; its output:\n" << Output(utility);
        ASSERT_TRUE(WaitUntil([&] { return !colord->defaultProfileOf(QStringLiteral("screen")).isEmpty(); }, 60000))
            << "colord holds no default profile for the display within 60 s; the utility's output:\n"
            << Output(utility) << "\ncolord's log:\n" << colord->log().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return Icon().has_value(); }, 90000))
            << "no icon of the utility in the tray within 90 s; its output:\n" << Output(utility);
    }

    // The utility's icon, once the tray has embedded it.
    std::optional<testsupport::XWindowState> Icon() const { return testsupport::TrayIconOf(*view, "QuelloUtility"); }

    // A viewable window of the program of this size, or larger than a menu's least.
    std::optional<testsupport::XWindowState> Shown(const char* program, const std::function<bool(int, int)>& size) const
    {
        for (const testsupport::XWindowState& w : view->windowsOfClass(program))
            if (w.viewable && size(w.width, w.height))
                return w;
        return std::nullopt;
    }

    bool Xdotool(const QStringList& arguments) const
    {
        return testsupport::Xdotool(env.value(QStringLiteral("DISPLAY")), arguments).has_value();
    }

    bool Click(int x, int y) const
    {
        return Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                        QStringLiteral("1")});
    }

    // The tray menu's last entry, Quit, chosen with the keyboard, and the alert
    // that asks answered with OK: what the user does to end the utility. The menu
    // can close with nothing chosen when the keys come before it took the
    // keyboard: the user opens it again, at most three times.
    ::testing::AssertionResult QuitFromTheMenu(Child& utility)
    {
        const auto isAlert = [](int w, int h) { return w == 600 && h == 300; };
        const auto isMenu = [](int w, int h) { return w > 100 && h > 100 && !(w == 600 && h == 300); };
        std::optional<testsupport::XWindowState> alert;
        for (int attempt = 0; attempt < 3 && !alert; ++attempt) {
            const auto icon = Icon();
            if (!icon)
                return ::testing::AssertionFailure() << "the icon left the tray";
            Click(icon->x + icon->width / 2, icon->y + icon->height / 2);
            if (!WaitUntil([&] { return Shown("QuelloUtility", isMenu).has_value(); }, 20000))
                continue;
            Xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
            WaitUntil([&] { return (alert = Shown("QuelloUtility", isAlert)).has_value(); }, 20000);
        }
        if (!alert)
            return ::testing::AssertionFailure() << "Quit showed no alert in three tries; the utility's output:\n"
                                                 << Output(utility);
        if (!Click(alert->x + 492 + 44, alert->y + 266 + 10))
            return ::testing::AssertionFailure() << "xdotool could not click the alert's OK";
        return ::testing::AssertionSuccess();
    }

    // The program ended within kEndMs of the end asked for, with this status and
    // nothing said of a damaged heap.
    ::testing::AssertionResult EndedCleanly(Child& child, int status)
    {
        if (!child.process.waitForFinished(kEndMs))
            return ::testing::AssertionFailure() << "still running " << kEndMs / 1000 << " s after its end was asked "
                                                 << "for; its output:\n" << Output(child);
        const QString output = QString::fromLocal8Bit(child.process.readAll());
        if (child.process.exitStatus() != QProcess::NormalExit)
            return ::testing::AssertionFailure() << "ended by a signal; its output:\n" << output.toStdString();
        if (child.process.exitCode() != status)
            return ::testing::AssertionFailure() << "ended with status " << child.process.exitCode() << ", not "
                                                 << status << "; its output:\n" << output.toStdString();
        if (const std::string said = DamageIn(output); !said.empty())
            return ::testing::AssertionFailure() << "said \"" << said << "\" as it ended; its output:\n"
                                                 << output.toStdString();
        return ::testing::AssertionSuccess();
    }

    std::string Output(Child& child)
    {
        return QString::fromLocal8Bit(child.process.readAll()).toStdString();
    }

    QString UtilityLog() const
    {
        QFile log(root + QStringLiteral("/config/Veltrano/QuelloUtility/QuelloUtility.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QString root;
    QProcessEnvironment env;
    std::string profile;
    std::string profileBytes;
    // Declared first among the processes: the X server ends after everything on it.
    std::unique_ptr<testsupport::PrivateXServer> server;
    std::unique_ptr<testsupport::XWindowView> view;
    std::unique_ptr<testsupport::PrivateSystemBus> bus;
    std::unique_ptr<testsupport::PrivateColord> colord;
    Child tray;
};

} // namespace

// One start after another in the same home, each ended its own way: the utility
// ends normally every time, and the next start publishes again.
TEST_F(ProgramEnd, TheUtilityEndsCleanlyAtQuitSigtermAndSigint)
{
    struct End {
        const char* name;
        int signal; // 0: the tray menu's Quit > OK
    };
    for (const End& end : {End{"SIGTERM", SIGTERM}, End{"SIGTERM", SIGTERM}, End{"SIGTERM", SIGTERM},
                           End{"SIGINT", SIGINT}, End{"Quit", 0}}) {
        SCOPED_TRACE(end.name);
        const int endsBefore = int(UtilityLog().count(QStringLiteral("------- Ending session normally, ")));
        Child utility;
        StartPublishing(utility);
        ASSERT_FALSE(HasFatalFailure());
        if (end.signal != 0)
            ::kill(pid_t(utility.process.processId()), end.signal);
        else
            ASSERT_TRUE(QuitFromTheMenu(utility));
        EXPECT_TRUE(EndedCleanly(utility, 0));
        EXPECT_EQ(UtilityLog().count(QStringLiteral("------- Ending session normally, ")), endsBefore + 1)
            << UtilityLog().toStdString();
    }
}

TEST_F(ProgramEnd, TheAnalysisProgramEndsCleanlyAtSigterm)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        Child tarsel;
        Start(tarsel, kTarsel);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitUntil([&] { return Shown("QuelloTarsel", [](int w, int h) { return w > 400 && h > 300; }).has_value(); },
                              90000))
            << "no window of the analysis program within 90 s; its output:\n" << Output(tarsel);
        ::kill(pid_t(tarsel.process.processId()), SIGTERM);
        EXPECT_TRUE(EndedCleanly(tarsel, 0));
    }
}

// The X server goes away under both programs (the session ended without a word):
// neither waits for a server that will not come back, and neither crashes on the
// way out.
TEST_F(ProgramEnd, AnXServerThatGoesAwayEndsBothProgramsAtOnce)
{
    Child utility, tarsel;
    StartPublishing(utility);
    ASSERT_FALSE(HasFatalFailure());
    Start(tarsel, kTarsel);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return Shown("QuelloTarsel", [](int w, int h) { return w > 400 && h > 300; }).has_value(); },
                          90000))
        << "no window of the analysis program within 90 s; its output:\n" << Output(tarsel);
    // Which of the program's writes meets the gone server first is down to timing;
    // none may end it before its end is done.
    EXPECT_FALSE(EndsAtABrokenPipe(utility.process.processId())) << "the utility";
    EXPECT_FALSE(EndsAtABrokenPipe(tarsel.process.processId())) << "the analysis program";

    view.reset();
    server.reset();
    EXPECT_TRUE(EndedCleanly(utility, 1)) << "the utility";
    EXPECT_TRUE(EndedCleanly(tarsel, 1)) << "the analysis program";
}
