#include "utility/statusmenu/Companion.h"

#include "platform/clock/Clock.h"
#include "shared/settings/Preferences.h"
#include "utility/statusmenu/OneClick.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class CompanionSettings : public Preferences {
public:
    CompanionSettings() : Preferences("Veltrano", "CompanionTest", "Preferences", DeferLoad{}) { Load(); }
};

enum class OnTerm { End, Ignore };

// Starts program with one argument; the child is this user's own process. An
// ignored SIGTERM stays ignored across exec, as in a program that ignores it itself.
pid_t Start(const QString& program, OnTerm onTerm = OnTerm::End)
{
    const QByteArray path = QFile::encodeName(program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (onTerm == OnTerm::Ignore)
            ::signal(SIGTERM, SIG_IGN);
        ::execl(path.constData(), path.constData(), "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Waits until the child has ended; answers its wait status, none when it still
// runs after timeoutMs.
std::optional<int> WaitForEnd(pid_t child, int timeoutMs)
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(timeoutMs) * 1000;
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return status;
        if (clock.microseconds() >= deadline)
            return std::nullopt;
        clock.sleepMs(20);
    }
}

// Waits until the child runs the program (its exec is done).
bool WaitForExec(pid_t child, const QString& program, int timeoutMs)
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + std::int64_t(timeoutMs) * 1000;
    while (statusmenu::FindOwnProcessOf(program) != child) {
        if (clock.microseconds() >= deadline)
            return false;
        clock.sleepMs(20);
    }
    return true;
}

class Companion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        savedXdg = qgetenv("XDG_CONFIG_HOME");
        // The folder must exist: without it the settings fall back to the folder of
        // the test program, which every test process running beside this one shares.
        ASSERT_TRUE(QDir().mkpath(folder.path() + "/config"));
        qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
        settings = std::make_unique<CompanionSettings>();
        savedLauncher = statusmenu::programLauncher();
        statusmenu::programLauncher() = [this](const QString& program, const QStringList& arguments) {
            launches << program + " " + arguments.join(' ');
            return true;
        };
        // The companion: a copy of sleep under a path with a blank and a quote.
        companion = folder.path() + "/Com panion's/Tovrel";
        QDir().mkpath(folder.path() + "/Com panion's");
        ASSERT_TRUE(QFile::copy("/bin/sleep", companion));
    }
    void TearDown() override
    {
        for (const pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        statusmenu::programLauncher() = savedLauncher;
        settings.reset();
        qputenv("XDG_CONFIG_HOME", savedXdg);
    }

    QTemporaryDir folder;
    QByteArray savedXdg;
    std::unique_ptr<CompanionSettings> settings;
    statusmenu::ProgramLauncher savedLauncher;
    QStringList launches;
    QString companion;
    std::vector<pid_t> children;
};

} // namespace

TEST_F(Companion, NothingHappensWithoutAConfiguredProgram)
{
    EXPECT_FALSE(statusmenu::DoLaunchCompanion(*settings));
    settings->SetValue(statusmenu::kCompanionProgramKey, QStringLiteral("relative/Tovrel"), true);
    EXPECT_FALSE(statusmenu::DoLaunchCompanion(*settings));
    EXPECT_TRUE(launches.isEmpty());
}

// Only this user's process of that very executable is ended, with SIGTERM; a
// process of another file is left alone whatever its name. The new copy is
// started only once the old one has ended, and one that ignores SIGTERM is killed.
TEST_F(Companion, RunningCopyIsEndedAndTheCompanionStartedWithItsArgument)
{
    struct Case {
        OnTerm onTerm;
        int endingSignal;
    };
    for (const Case& c : {Case{OnTerm::End, SIGTERM}, Case{OnTerm::Ignore, SIGKILL}}) {
        SCOPED_TRACE(c.onTerm == OnTerm::End ? "a copy that ends on SIGTERM" : "a copy that ignores SIGTERM");
        launches.clear();
        const pid_t other = Start("/bin/sleep");
        const pid_t running = Start(companion, c.onTerm);
        children = {other, running};
        settings->SetValue(statusmenu::kCompanionProgramKey, companion, true);
        ASSERT_TRUE(WaitForExec(running, companion, 60000)) << "the child ran no companion within 60 s";

        EXPECT_TRUE(statusmenu::DoLaunchCompanion(*settings));
        // Already ended when the new copy is started: only the zombie is left to collect.
        EXPECT_NE(statusmenu::FindOwnProcessOf(companion), running);
        const std::optional<int> status = WaitForEnd(running, 60000);
        ASSERT_TRUE(status.has_value()) << "the running copy did not end within 60 s";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.endingSignal) << "wait status " << *status;
        children = {other};
        int otherStatus = 0;
        EXPECT_EQ(::waitpid(other, &otherStatus, WNOHANG), 0); // still running
        EXPECT_EQ(launches, QStringList{companion + " productLine=Quello"});
        ::kill(other, SIGKILL);
        ::waitpid(other, &otherStatus, 0);
        children.clear();
    }
}
