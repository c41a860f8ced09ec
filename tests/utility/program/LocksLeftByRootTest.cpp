// The utility after one run as root with the user's folders (`sudo -E`): that run
// left every lock file of the suite in the user's own lock folder as root's, mode
// 0600, which the user cannot open. The user's program runs as an ordinary account
// runs it (file modes in force also when the tests run as root) from the defaults
// in a fresh private home: one copy runs and a second start is kept out, the room
// light is measured, Profile Management opens. What the windows say is read as a
// screen reader reads it, the windows as the X server lists them.

#include "tests/support/EndedProcess.h"
#include "tests/support/HostileFiles.h"
#include "tests/utility/program/TrayedDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace utilitytest;
using testsupport::WaitUntil;

namespace {

// A program of the user's, its output into a file; ended at the end of the test.
struct UsersProgram {
    testsupport::ModeBoundProcess process;
    ~UsersProgram()
    {
        testsupport::EndProcess(process);
    }
    bool start(const testsupport::FreshHome& home, const QString& output)
    {
        process.setProcessEnvironment(home.env);
        process.setWorkingDirectory(home.root);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(output);
        process.start(kProgram, QStringList());
        return process.waitForStarted(kStartMs);
    }
};

std::string Sizes(const testsupport::XSession& x)
{
    std::string text;
    for (const ShownWindow& w : ProgramWindows(x, [](const ShownWindow&) { return true; }))
        text += "\n  " + std::to_string(w.width) + " x " + std::to_string(w.height);
    return text;
}

const char* const kLeftLocks[] = {"QuelloCUtility", "ProfileManagement", "QuelloCBusy", "QuelloC", "QuelloCTarsel"};
const QSize kProfileBrowserSize(1000, 592);

} // namespace

TEST(UtilityAfterARunAsRoot, OneCopyRunsTheRoomLightIsMeasuredAndProfileManagementOpens)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another account can only be made as root";

    TrayedDefaults run;
    ASSERT_TRUE(run.x.started()) << "the X server " << run.x.display().toStdString() << " did not come up";
    run.reader = std::make_unique<testsupport::ScreenReader>(run.x.display());
    ASSERT_TRUE(run.reader->failure().isEmpty()) << run.reader->failure().toStdString();
    ASSERT_TRUE(run.startTray());
    run.fresh = testsupport::MakeFreshHome("utility-after-root", run.reader->environment(run.x.environment()));
    const std::string locks = run.fresh.root.toStdString() + "/run/quello/locks";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(locks)));
    ASSERT_EQ(::chmod((run.fresh.root.toStdString() + "/run/quello").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(locks.c_str(), 0700), 0);
    for (const char* name : kLeftLocks) {
        const std::string path = locks + "/" + name + ".lock";
        std::ofstream(path) << "";
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0) << path;
    }

    UsersProgram first;
    ASSERT_TRUE(first.start(run.fresh, run.fresh.output())) << "the utility did not start";
    ASSERT_TRUE(run.waitForIcon());

    // A second start is kept out by the first, as ever.
    UsersProgram second;
    const QString secondOutput = run.fresh.root + QStringLiteral("/second.txt");
    ASSERT_TRUE(second.start(run.fresh, secondOutput)) << "the second utility did not start";
    ASSERT_TRUE(second.process.waitForFinished(kStartMs))
        << "a second start still runs beside the first " << kStartMs / 1000 << " s later; its output:\n"
        << ReadAll(secondOutput).toStdString();
    EXPECT_EQ(second.process.exitCode(), 0) << ReadAll(secondOutput).toStdString();
    EXPECT_TRUE(ReadAll(run.fresh.messages()).contains(QStringLiteral("There is already a copy of QuelloUtility running")))
        << ReadAll(run.fresh.messages()).toStdString();
    ASSERT_EQ(first.process.state(), QProcess::Running) << run.output();

    // The room light is measured, not "the sensor was in the process of taking" one.
    auto items = run.openMenu();
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QStringLiteral("Take Room Light Measurement..."), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});
    const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 60000);
    ASSERT_TRUE(alert.has_value()) << "no alert within 60 s of Take Room Light Measurement; output:\n" << run.output();
    static const QRegularExpression reading(
        QStringLiteral("^Current Room Light Level: (Very Low|Moderately Low|Medium|High|Very High)$"));
    const auto [read, said] =
        run.reader->waitForText([](const QString& text) { return reading.match(text).hasMatch(); }, 30000);
    EXPECT_TRUE(read) << "the shown windows say: " << said.join(QStringLiteral(" | ")).toStdString();
    run.x.Click(*alert, 492 + 44, 266 + 10); // OK
    ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, kAlertSize); }, 30000))
        << "the alert did not close within 30 s of OK";

    // Profile Management opens.
    items = run.openMenuOffering(QStringLiteral("Profile Management..."));
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QStringLiteral("Profile Management..."), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});
    const bool opened = WaitUntil(
        [&] {
            return !ProgramWindows(run.x, [](const ShownWindow& w) {
                        return w.width == kProfileBrowserSize.width() && w.height == kProfileBrowserSize.height();
                    }).empty();
        },
        60000);
    EXPECT_TRUE(opened) << "Profile Management showed no window within 60 s; the shown windows say: "
                        << run.reader->waitForText([](const QString&) { return false; }, 1000)
                               .second.join(QStringLiteral(" | "))
                               .toStdString()
                        << "\nthe program's windows:" << Sizes(run.x) << "\noutput:\n" << run.output() << "\nmessages:\n"
                        << ReadAll(run.fresh.messages()).toStdString();

    // Every lock the programs took is the user's own now.
    for (const char* name : {"QuelloCUtility", "ProfileManagement", "QuelloCBusy"}) {
        const std::string path = locks + "/" + name + ".lock";
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, ::getuid()) << path;
    }
}
