#include "utility/statusmenu/Companion.h"

#include "platform/wake/WakeWatcher.h"
#include "shared/settings/Preferences.h"
#include "utility/app/UtilityApp.h"
#include "utility/statusmenu/OneClick.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class CompanionSettings : public Preferences {
public:
    CompanionSettings() : Preferences("Veltrano", "CompanionTest", "Preferences", DeferLoad{}) { Load(); }
};

// Starts program with one argument; the child is this user's own process.
pid_t Start(const QString& program)
{
    const QByteArray path = QFile::encodeName(program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(path.constData(), path.constData(), "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

class Companion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        savedXdg = qgetenv("XDG_CONFIG_HOME");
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

class FakeTimer : public utility::SubsystemTimer {
public:
    std::vector<std::int64_t> starts;
    bool running = false;
    void Start(std::int64_t periodMs) override
    {
        starts.push_back(periodMs);
        running = true;
    }
    void Stop() override { running = false; }
    bool IsRunning() const override { return running; }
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
// process of another file is left alone whatever its name.
TEST_F(Companion, RunningCopyIsEndedAndTheCompanionStartedWithItsArgument)
{
    const pid_t other = Start("/bin/sleep");
    const pid_t running = Start(companion);
    children = {other, running};
    settings->SetValue(statusmenu::kCompanionProgramKey, companion, true);
    // The child runs the companion once its exec is done.
    for (int i = 0; i < 1000 && statusmenu::FindOwnProcessOf(companion) != running; ++i)
        ::sched_yield();
    ASSERT_EQ(statusmenu::FindOwnProcessOf(companion), running);

    EXPECT_TRUE(statusmenu::DoLaunchCompanion(*settings));
    int status = 0;
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    children = {other};
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0); // still running
    EXPECT_EQ(launches, QStringList{companion + " productLine=Quello"});
}

TEST_F(Companion, WakeStartsAnIdleCurveReloadTenSecondsLater)
{
    UtilityApp app;
    auto timer = std::make_unique<FakeTimer>();
    FakeTimer* reload = timer.get();
    app.fTimerLUTLoad = std::move(timer);
    qwake::WakeWatcher watcher([&] { statusmenu::OnSystemWake(app); }, false);
    watcher.deliverWake();
    EXPECT_EQ(reload->starts, std::vector<std::int64_t>{10000});
    EXPECT_TRUE(app.fWakingFromSleep);

    // A reload already pending keeps its time and the flag its value.
    app.fWakingFromSleep = false;
    watcher.deliverWake();
    EXPECT_EQ(reload->starts.size(), 1u);
    EXPECT_FALSE(app.fWakingFromSleep);
}
