// A second start of the utility while a copy runs, on a private X server read by
// a screen reader. With a status area the second copy puts its "already a copy"
// box on the screen and ends only once the user has answered it. Without one the
// running copy's icon and menu are nowhere to be seen, and the second start brings
// that menu onto the screen instead, whose Quit ends the running copy.

#include "tests/utility/program/TrayedDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace utilitytest;
using testsupport::WaitUntil;

namespace {

const QString kAlreadyRunning = QStringLiteral("There is already a copy of QuelloUtility running on your system.");

// Starts the second copy in the first one's home (the same runtime folder, so the
// same one-copy lock), its output in a file of its own.
bool StartSecond(testsupport::ChildProcess& second, const testsupport::FreshHome& home,
                 const QProcessEnvironment& env)
{
    second.process.setProcessEnvironment(env);
    second.process.setWorkingDirectory(home.root);
    second.process.setProcessChannelMode(QProcess::MergedChannels);
    second.process.setStandardOutputFile(home.root + QStringLiteral("/second.txt"));
    second.process.start(kProgram, QStringList());
    return second.process.waitForStarted(kStartMs);
}

// Connections to the running copy's door that never say a word (a stray program,
// a probe): open while the object lives.
struct SilentCallers {
    SilentCallers(const QString& door, int count)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = door.toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), std::min(std::size_t(path.size()), sizeof address.sun_path - 1));
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                fds.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
    }
    ~SilentCallers()
    {
        for (const int fd : fds)
            ::close(fd);
    }
    std::vector<int> fds;
};

// The windows of a process the X server shows (xdotool matches _NET_WM_PID).
QStringList ShownWindowsOf(const testsupport::XSession& x, qint64 pid)
{
    return x.Tool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The fixture's desktop without its status area (trayer is never started), the
// running copy started in a fresh home; prepare edits the home first.
void StartWithoutStatusArea(TrayedDefaults& run, const char* prefix,
                            const std::function<void(testsupport::FreshHome&)>& prepare = {})
{
    ASSERT_TRUE(run.x.started()) << "the X server did not come up";
    run.reader = std::make_unique<testsupport::ScreenReader>(run.x.display());
    ASSERT_TRUE(run.reader->failure().isEmpty()) << run.reader->failure().toStdString();
    run.fresh = testsupport::MakeFreshHome(prefix, run.reader->environment(run.x.environment()));
    if (prepare)
        prepare(run.fresh);
    ASSERT_TRUE(testsupport::StartIn(run.program, kProgram, run.fresh, kStartMs));
}

// The running copy's door for a second start, which it opens once its menu exists.
QString Door(const TrayedDefaults& run) { return run.fresh.root + QStringLiteral("/run/quello/QuelloUtility.socket"); }

bool DoorOpens(TrayedDefaults& run)
{
    return WaitUntil([&] { return QFileInfo(Door(run)).exists() || run.program.process.state() != QProcess::Running; },
                     kStartMs) &&
           run.program.process.state() == QProcess::Running;
}

} // namespace

TEST(UtilitySecondStart, WithAStatusAreaTheAlreadyRunningBoxIsOnTheScreenUntilTheUserAnswers)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    TrayedDefaults run;
    ASSERT_TRUE(run.start("utility-second-copy"));

    // The second copy shows its boxes for real: no message log answers them.
    QProcessEnvironment env = run.fresh.env;
    env.remove(QStringLiteral("QUELLO_MESSAGE_LOG"));
    testsupport::ChildProcess second;
    ASSERT_TRUE(StartSecond(second, run.fresh, env)) << "the second copy did not start";
    const auto [said, texts] =
        run.reader->waitForText([](const QString& text) { return text.startsWith(kAlreadyRunning); }, kStartMs);
    ASSERT_TRUE(said) << "no window said that a copy runs; shown: " << texts.join(QStringLiteral(" | ")).toStdString()
                      << "\nthe second copy's output:\n" << ReadAll(run.fresh.root + "/second.txt").toStdString();

    // The box is on the screen as the X server has it, and waits for the user.
    const QStringList shown = ShownWindowsOf(run.x, second.process.processId());
    ASSERT_EQ(shown.size(), 1) << "the second copy's shown windows: " << shown.join(' ').toStdString()
                               << "; it ended: " << (second.process.state() == QProcess::NotRunning);
    ASSERT_EQ(second.process.state(), QProcess::Running) << "the second copy ended before the user answered its box";

    // OK, from the keyboard, ends the second copy, and only it.
    run.x.Tool({"windowfocus", "--sync", shown.front()});
    run.x.Tool({"key", "Return"});
    ASSERT_TRUE(second.process.waitForFinished(30000)) << "OK did not end the second copy within 30 s";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0) << ReadAll(run.fresh.root + "/second.txt").toStdString();
    EXPECT_EQ(run.program.process.state(), QProcess::Running) << "the running copy ended";
}

TEST(UtilitySecondStart, WithoutAStatusAreaItBringsTheRunningCopysMenuWhoseQuitEndsIt)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the screen cannot be read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    TrayedDefaults run;
    ASSERT_NO_FATAL_FAILURE(StartWithoutStatusArea(run, "utility-second-start"));
    const QString door = Door(run);
    ASSERT_TRUE(DoorOpens(run))
        << "the running copy opened no door at " << door.toStdString() << " within " << kStartMs / 1000
        << " s; its output:\n" << run.output();
    ASSERT_TRUE(run.reader->menuShown() == std::nullopt) << "a menu was up before the second start";

    // Callers that say nothing hold the door open meanwhile: more of them than the
    // second start's limit has seconds, were each heard in turn for its second.
    const SilentCallers silent(door, 6);
    ASSERT_EQ(silent.fds.size(), 6u) << "the door took no six connections";
    testsupport::ChildProcess second;
    ASSERT_TRUE(StartSecond(second, run.fresh, run.fresh.env)) << "the second copy did not start";
    const auto items = WaitUntil([&] { return run.reader->menuShown(); }, kStartMs);
    ASSERT_TRUE(items.has_value()) << "no menu came up within " << kStartMs / 1000
                                   << " s of the second start; its output:\n"
                                   << ReadAll(run.fresh.root + "/second.txt").toStdString();
    ASSERT_TRUE(items->size() > 2 && items->back() == (Item{QStringLiteral("Quit"), QStringLiteral("menu item"), true}))
        << Describe(*items);
    // The second start ends by itself with success, and says where the menu is, in no box.
    ASSERT_TRUE(second.process.waitForFinished(30000)) << "the second copy did not end within 30 s";
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(ReadAll(run.fresh.root + "/second.txt").contains(QStringLiteral("its menu is shown at the pointer")))
        << ReadAll(run.fresh.root + "/second.txt").toStdString();
    EXPECT_FALSE(ReadAll(run.fresh.messages()).contains(kAlreadyRunning)) << ReadAll(run.fresh.messages()).toStdString();

    // Quit from that menu asks first; OK ends the running copy the normal way.
    ASSERT_TRUE(run.focusItem(QStringLiteral("Quit"), *items));
    run.x.Tool({"key", "Return"});
    const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 60000);
    ASSERT_TRUE(alert.has_value()) << "no alert within 60 s of Quit; output:\n" << run.output();
    run.x.Click(*alert, 492 + 44, 266 + 10);
    ASSERT_TRUE(run.program.process.waitForFinished(30000)) << "OK did not end the running copy within 30 s\n"
                                                             << run.output();
    EXPECT_EQ(run.program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.process.exitCode(), 0) << run.output();
    EXPECT_FALSE(QFileInfo::exists(door)) << "the door stays after the quit";
}

// With the log flag the running copy says so in a box at its start; the box is a
// notice it goes on past, open or not, and it holds neither the start-up nor the
// menu: a second start brings the whole menu, every command offered.
TEST(UtilitySecondStart, TheLogFlagsBoxLeftOpenHoldsNeitherTheStartNorTheMenu)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the screen cannot be read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    TrayedDefaults run;
    ASSERT_NO_FATAL_FAILURE(StartWithoutStatusArea(run, "utility-log-flag", [](testsupport::FreshHome& home) {
        // The boxes are shown for real, and nobody answers them.
        home.env.remove(QStringLiteral("QUELLO_MESSAGE_LOG"));
        const QString settings = home.root + QStringLiteral("/config/Veltrano/QuelloUtility");
        QDir().mkpath(settings);
        QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
        ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
        flags.write("log\n");
    }));

    const auto [said, texts] =
        run.reader->waitForText([](const QString& text) { return text.startsWith(QStringLiteral("LogFile")); }, kStartMs);
    ASSERT_TRUE(said) << "no box said the flags; shown: " << texts.join(QStringLiteral(" | ")).toStdString()
                      << "\noutput:\n" << run.output();
    ASSERT_TRUE(DoorOpens(run))
        << "with the flags' box open, the running copy opened no door within " << kStartMs / 1000
        << " s; its output:\n" << run.output();

    testsupport::ChildProcess second;
    ASSERT_TRUE(StartSecond(second, run.fresh, run.fresh.env)) << "the second copy did not start";
    const auto items = WaitUntil([&] { return run.reader->menuShown(); }, kStartMs);
    ASSERT_TRUE(items.has_value()) << "no menu came up within " << kStartMs / 1000 << " s of the second start";
    for (const char* label : {"Explain Status...", "Preferences...", "Profile Management...", "Quit"}) {
        const auto entry = std::find_if(items->begin(), items->end(),
                                        [&](const Item& item) { return item.text == QLatin1String(label); });
        ASSERT_NE(entry, items->end()) << "no \"" << label << "\":" << Describe(*items);
        EXPECT_TRUE(entry->enabled) << label << " is not offered with the flags' box open:" << utilitytest::Describe(*items);
    }
    ASSERT_TRUE(second.process.waitForFinished(30000)) << "the second copy did not end within 30 s";
    EXPECT_EQ(second.process.exitCode(), 0);

    run.x.Tool({"key", "Escape"});
    run.program.process.terminate();
    ASSERT_TRUE(run.program.process.waitForFinished(30000)) << "the running copy did not end within 30 s of SIGTERM";
    EXPECT_EQ(run.program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.process.exitCode(), 0) << run.output();
}
