// Start-up in its 37 steps, the quit, the single instance.
#include "UtilityFixture.h"

#include "platform/sync/NamedMutex.h"
#include "platform/world/World.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/ui/RuntimeException.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace utilitytest {
namespace {

// Records every call start-up makes into the other subsystems, in one list with
// the start-up's own step numbers.
class RecordingSubsystems final : public utility::UtilitySubsystems {
public:
    // One class serves as every timer the recorder hands out, since the monitor interface can also
    // be returned as a plain subsystem timer. No real clock stands behind it: Start notes the
    // interval and nothing ever fires.
    struct Timer final : utility::DisplayConfigurationMonitor {
        Timer(RecordingSubsystems& owner, QString name) : owner(owner), name(std::move(name)) {}
        void Start(std::int64_t ms) override
        {
            owner.calls << name + ".Start " + QString::number(ms);
            running = true;
        }
        // Stopping leaves no entry in the list, so the expected sequences below say nothing about
        // stops.
        void Stop() override { running = false; }
        bool IsRunning() const override { return running; }
        bool MonitorMonitorsEvent() override
        {
            owner.calls << name + ".Check";
            return true;
        }
        // Start and MonitorMonitorsEvent write through this reference, so the recorder must be
        // alive whenever they are called.
        RecordingSubsystems& owner;
        QString name;
        bool running = false;
    };
    // An empty object that fits both interfaces, so one type can stand for the host callbacks, the
    // workspace observer and the application delegate.
    struct Object final : utility::SubsystemObject, utility::HostCallbacks {};

    // Start-up asks this twice, in step 2 for the status it saves and in step 33 before it loads
    // the curves. The answer is read from the flag at each call, so a test can change it in
    // between.
    bool MerloIsRunning(UtilityApp&) override
    {
        calls << "MerloIsRunning";
        return merloRunning;
    }
    void SaveMerloStatus(UtilityApp&, bool running) override
    {
        calls << QString("SaveMerloStatus ") + (running ? "True" : "False");
    }
    bool TarselIsRunning(UtilityApp&) override
    {
        calls << "TarselIsRunning";
        return tarselRunning;
    }
    void SetMainAppName(UtilityApp&) override { calls << "SetMainAppName"; }
    std::unique_ptr<utility::HostCallbacks> CreateHostCallbacks(UtilityApp&) override
    {
        calls << "Hq_Access";
        return std::make_unique<Object>();
    }
    // A null argument gets an entry of its own, so that setting the object and clearing it can be
    // told apart in the list.
    void HqA_SetObject(utility::HostCallbacks* o) override { calls << (o ? "HqA_SetObject" : "HqA_SetObject(nil)"); }
    void HqA_SetObject_Probex(utility::HostCallbacks* o) override
    {
        calls << (o ? "HqA_SetObject_Probex" : "HqA_SetObject_Probex(nil)");
    }
    std::unique_ptr<utility::SubsystemTimer> CreateCommandTimer(UtilityApp&) override { return Make("CommandTimer"); }
    std::unique_ptr<utility::DisplayConfigurationMonitor> CreateMonitorMonitors(UtilityApp&) override
    {
        return Make("MonitorMonitors");
    }
    std::unique_ptr<utility::SubsystemTimer> CreateLUTLoadTimer(UtilityApp&) override { return Make("LUTLoadTimer"); }
    std::unique_ptr<utility::SubsystemTimer> CreateRecalReminderTimer(UtilityApp&) override
    {
        return Make("RecalReminderTimer");
    }
    std::unique_ptr<utility::SubsystemTimer> CreateCertificationTimer(UtilityApp&) override
    {
        return Make("CertificationTimer");
    }
    std::unique_ptr<utility::SubsystemTimer> CreateAmbientLightTimer(UtilityApp&) override
    {
        return Make("AmbientLightTimer");
    }
    // This timer is started where it is made, so its Start entry comes from here. For the other
    // timers the factory only makes them, and an entry for Start means that start-up itself called
    // it.
    std::unique_ptr<utility::SubsystemTimer> CreateWhatsNewTimer(UtilityApp&) override
    {
        auto t = Make("WhatsNewTimer");
        t->Start(15000);
        return t;
    }
    // With the flag set, the quit is asked for from inside a step, as a real subsystem might do
    // it, and start-up has to notice it once this call returns.
    void DoWhatsNewCheck(UtilityApp& app) override
    {
        calls << "DoWhatsNewCheck";
        if (quitInWhatsNewCheck)
            app.DoQuit(QString());
    }
    // False means that no status item could be made, which start-up answers with a message and
    // exit code 1.
    bool DoBuildQuelloCMenu(UtilityApp&) override
    {
        calls << "DoBuildQuelloCMenu";
        return statusItemAvailable;
    }
    std::unique_ptr<utility::SubsystemObject> CreateWorkspaceObserver(UtilityApp&) override
    {
        calls << "NSWorkSpaceNotifications";
        return std::make_unique<Object>();
    }
    std::unique_ptr<utility::SubsystemObject> CreateApplicationDelegate(UtilityApp&) override
    {
        calls << "MyNSApplicationDelegateMBS";
        return std::make_unique<Object>();
    }
    void DoNotificationWelcome(UtilityApp&, bool flag) override
    {
        calls << QString("DoNotificationWelcome ") + (flag ? "True" : "False");
    }
    void DoLaunchTovrel(UtilityApp&) override { calls << "DoLaunchTovrel"; }
    void MyLoadAllLUTs(UtilityApp&, bool startup) override
    {
        calls << QString("MyLoadAllLUTs ") + (startup ? "True" : "False");
    }

    // Notes the creation before any Start can be noted. It returns the concrete type, which
    // converts to whichever timer interface the caller has to return.
    std::unique_ptr<Timer> Make(const QString& name)
    {
        calls << name;
        return std::make_unique<Timer>(*this, name);
    }

    // Step numbers and subsystem calls share this one list, so their order relative to each other
    // can be checked.
    QStringList calls;
    bool merloRunning = false;
    bool tarselRunning = false;
    bool statusItemAvailable = true;
    // The flags are read at the moment of the call, so they have to be set before the step that
    // asks for them.
    bool quitInWhatsNewCheck = false;
};

class StartupTest : public UtilityFixture {
protected:
    // The base class goes first because it makes the application that the next two lines
    // configure. A test that makes a new application has to attach the recorder again, and the
    // step hook too if it wants the numbers.
    void SetUp() override
    {
        UtilityFixture::SetUp();
        app->fSubsystems = &subsystems;
        app->hooks.step = [this](int n) { subsystems.calls << QString::number(n); };
    }
    RecordingSubsystems subsystems;
};

TEST_F(StartupTest, TheThirtySevenStepsInOrder)
{
    app->Event_Open();
    // Each number stands before the calls its step makes. Step 20, for example, makes the monitor,
    // checks once and only then starts it at 20000 ms. The command timer and the LUT timer are
    // made but not started, and the curves load in step 33 because neither of the other two
    // programs is running.
    const QStringList expected = {
        "1", "2", "MerloIsRunning", "SaveMerloStatus False", "3", "4", "5", "6", "7", "8", "9", "10", "11",
        "12", "Hq_Access", "HqA_SetObject", "HqA_SetObject_Probex", "13", "14", "CommandTimer", "15", "16", "17",
        "18", "SetMainAppName", "19", "20", "MonitorMonitors", "MonitorMonitors.Check", "MonitorMonitors.Start 20000",
        "21", "LUTLoadTimer", "22", "RecalReminderTimer", "RecalReminderTimer.Start 40000", "CertificationTimer",
        "CertificationTimer.Start 50000", "AmbientLightTimer", "AmbientLightTimer.Start 60000", "23", "24",
        "DoWhatsNewCheck", "25", "26", "DoBuildQuelloCMenu", "27", "28", "29", "30", "31", "NSWorkSpaceNotifications",
        "32", "MyNSApplicationDelegateMBS", "33", "MerloIsRunning", "TarselIsRunning", "MyLoadAllLUTs True", "34",
        "DoNotificationWelcome False", "35", "WhatsNewTimer", "WhatsNewTimer.Start 15000", "36", "37",
        "DoLaunchTovrel"};
    EXPECT_EQ(subsystems.calls, expected);
    // The calls on the process go to a recorder of their own, so they do not appear in the list
    // above.
    EXPECT_EQ(process.calls, std::vector<QString>{"hide"}) << "the process is hidden in step 25";
    EXPECT_TRUE(quits.empty());
}

TEST_F(StartupTest, PropertiesAfterStartUp)
{
    app->Event_Open();
    EXPECT_EQ(app->fMenuIconCode, -1);
    EXPECT_EQ(app->fCurrentAmbientAverageVal, -1);
    EXPECT_EQ(app->fFirstOneClickCommand, 2500);
    EXPECT_EQ(app->fLastOneClickCommand, 2500);
    EXPECT_EQ(app->fFirstOneClickRecalCommand, 2600);
    EXPECT_EQ(app->fLastOneClickRecalCommand, 2600);
    EXPECT_EQ(app->fMyModuleNumber, 1);
    EXPECT_EQ(app->fSortColumn, 0);
    EXPECT_EQ(app->fSortDirection, 1);
    EXPECT_EQ(app->fProfileListWidths, "72%,28%");
    EXPECT_EQ(app->fAppName, "QuelloUtility");
    EXPECT_FALSE(app->fIsOpening);
    EXPECT_TRUE(app->fMutexEntered);
    // isNull and not isEmpty: a QString that was never assigned is null, while one set to "" would
    // fail here.
    EXPECT_TRUE(app->fExportFolder.isNull());
    // The program's own folder, which holds the suite's other programs and the Support folder.
    EXPECT_EQ(app->fAppFolder, "/opt/quello/bin");
    EXPECT_EQ(app->fSupportFolder, "/opt/quello/bin/Support");
    EXPECT_EQ(app->fWorkingSpacesFolder, "/opt/quello/bin/Support/Resources/Defs");
    EXPECT_EQ(app->fExactSensor, 0);
    EXPECT_EQ(app->f3DLutRes, 1);
    EXPECT_EQ(app->f3DLutColorSpace, 2);
    ASSERT_NE(Globals::gSemaphore, nullptr);
    // A count of 1 means that start-up has left the semaphore free for the first command.
    EXPECT_EQ(Globals::gSemaphore->Count(), 1);
    ASSERT_NE(Globals::gPrefs, nullptr);
}

TEST_F(StartupTest, SensorModelFromTheSetting)
{
    // The text is read as a number and cut to a whole one, so "3.9" gives 3. Only 0 to 3 are
    // accepted; a number outside that range, an empty text or a word gives -1.
    const struct {
        const char* setting;
        std::int64_t model;
    } cases[] = {{"2", 2}, {"0", 0}, {"3.9", 3}, {"", -1}, {"4", -1}, {"-1", -1}, {"seven", -1}, {"7", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(UtilityApp::ExactSensorFromSetting(c.setting), c.model) << c.setting;
}

TEST_F(StartupTest, ASecondCopyShowsTheRunningTextAndQuitsWithZero)
{
    // Logging is switched on so that the missing log at the end means something: without the flag
    // no log would be expected in any case.
    WriteFlags("log\n");
    qsync::NamedMutex first("QuelloCUtility");
    // The test itself plays the first copy. The lock keeps out a second holder even within one
    // process, so no other program has to be launched.
    ASSERT_TRUE(first.tryLock());
    app->Event_Open();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "There is already a copy of QuelloUtility running on your system.  Please do not launch a "
                           "second copy.");
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_EQ(app->RequestedExitCode(), 0);
    // The last entry is the number of step 4, so the check for another copy ends start-up before
    // any later step is announced.
    EXPECT_EQ(subsystems.calls.last(), "4") << "nothing else of start-up runs";
    EXPECT_TRUE(first.isHeld()) << "the first copy's mutex is untouched";
    // The application is destroyed before the check, so that a log written on the way out would be
    // found as well.
    app.reset();
    EXPECT_FALSE(QFileInfo::exists(SettingsFolder() + "/QuelloUtility.log")) << "the second copy writes no log";
}

TEST_F(StartupTest, ACopyStartsAfterTheFirstWasKilled)
{
    // The other copy's lock is taken here and handed to a child that only waits:
    // after fork the child of this many-threaded process may call nothing that
    // allocates or locks. The lock stays with the child's copy of the descriptor.
    const std::string locks = qworld::stateDir() + "/locks";
    qworld::ensurePrivateFolder(locks);
    // The file has to be the one that NamedMutex uses for this name, or the check below would not
    // see the lock. O_CLOEXEC acts only on exec, so the forked child keeps the descriptor.
    const int fd = ::open((locks + "/QuelloCUtility.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes the call fail instead of waiting if someone else holds the lock.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // pause() returns after a handled signal, hence the loop: the child must not run on into
        // the rest of the test.
        for (;;)
            pause();
    }
    ::close(fd);
    // The parent's descriptor is closed by now, but the lock belongs to the open file description,
    // which the child still shares. So it counts as held by someone else.
    ASSERT_TRUE(qsync::NamedMutex::isLockedElsewhere("QuelloCUtility"));
    // Killed without warning, the other copy leaves its name free.
    kill(child, SIGKILL);
    // kill() only sends the signal. Waiting for the child makes sure that its descriptors are
    // closed and the lock is gone before start-up tries to take it, and it leaves no zombie
    // behind.
    waitpid(child, nullptr, 0);
    app->Event_Open();
    EXPECT_TRUE(app->fMutexEntered);
    EXPECT_TRUE(quits.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(StartupTest, LogOfAStartAndAFileQuitLineByLine)
{
    WriteFlags("log\n");
    app->Event_Open();
    ASSERT_EQ(messages.size(), 1u);
    // The flags file switches the log on, and start-up names the flag in a box.
    EXPECT_EQ(messages[0], "LogFile ");
    EXPECT_TRUE(app->_FileQuit_Action() == false);
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(app->fQuitting);
    EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere("QuelloCUtility")) << "the quit leaves the mutex";
    // The test's quit only records the code, so no event loop ends and the closing event has to be
    // called by hand. It lets go of the settings store.
    app->Event_Close();
    EXPECT_EQ(Globals::gPrefs, nullptr);
    // Destroyed before the log is read, so that whatever is written up to the very end is
    // included.
    app.reset();

    // The clock stands at 2 January 2026, 03:00 UTC; the tests run in the C locale.
    const QStringList expected = {
        "",
        "[03:00:00] ------- Starting session, 2 Jan 2026, 03:00:00 -------",
        "[03:00:00] ------- Linux version, build 3.5, created 2 Jan 2026, 03:04:00, modified 2 Jan 2026, 03:04:00 -------",
        "",
        "[03:00:00] >>>> Starting application Open",
        "2 Jan 2026 03:00:00 - Application Launch",
        "[03:00:00] <<<< Finished application Open",
        "",
        "2 Jan 2026 03:00:00 - Application Exit",
        "",
        "[03:00:00] ------- Ending session normally, 2 Jan 2026, 03:00:00 -------",
        "",
        "",
    };
    // The whole file is compared, blank lines too. The empty first entry is a line break at the
    // start of the file, and the two empty ones at the end mean that it closes with two line
    // breaks.
    EXPECT_EQ(ReadLog().split('\n'), expected);
}

TEST_F(StartupTest, NoStatusAreaEndsTheProgramWithAFailure)
{
    subsystems.statusItemAvailable = false;
    app->Event_Open();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cocoa not loaded.");
    // Exit code 1 marks a failed start, unlike the 0 of a second copy.
    EXPECT_EQ(quits, std::vector<int>{1});
    EXPECT_EQ(subsystems.calls.last(), "DoBuildQuelloCMenu") << "the steps after 26 do not run";
}

TEST_F(StartupTest, AQuitAskedForDuringStartUpEndsItThere)
{
    const struct {
        const char* what;
        // Run after the new application is made, because the first row sets a hook on it. The
        // lambdas capture the test and not the application, so they reach whichever one is
        // current.
        std::function<void()> arrange;
        const char* lastCall;
        std::vector<int> quits;
    } cases[] = {
        {"a fatal report while the log starts",
         [this] {
             WriteFlags("log\n");
             // The flag is shared because the hook runs long after this lambda has returned.
             auto failed = std::make_shared<bool>(false);
             app->hooks.logFault = [failed] {
                 // exchange returns the old value: false at the first write, which throws, and
                 // true from then on. Later writes to the log succeed, so exactly one fault is
                 // reported.
                 if (!std::exchange(*failed, true))
                     throw qui::IOException("disk gone");
             };
         },
         "7", {1}},
        {"a subsystem's quit", [this] { subsystems.quitInWhatsNewCheck = true; }, "DoWhatsNewCheck", {0}},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh application, since the one before it has already been asked to
        // quit. The recorder and the step hook from SetUp are attached to it again.
        NewApp();
        app->fSubsystems = &subsystems;
        app->hooks.step = [this](int n) { subsystems.calls << QString::number(n); };
        subsystems.calls.clear();
        c.arrange();
        app->Event_Open();
        EXPECT_EQ(subsystems.calls.last(), c.lastCall) << c.what << ": no later step runs";
        EXPECT_EQ(quits, c.quits) << c.what;
        // This is the last call of a complete start-up, so its absence confirms that the start was
        // cut short.
        EXPECT_FALSE(subsystems.calls.contains("DoLaunchTovrel")) << c.what;
    }
}

// A box shown on the way out of start-up (a second copy's word, no status area, a
// fatal report) comes before the quit request reaches the framework: that request
// ends every event loop at once, the box's own included, and a box shown after it
// would flash and go unread.
TEST_F(StartupTest, ABoxOnTheWayOutIsShownBeforeTheQuitRequest)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        QString box;
        int exitCode;
    } cases[] = {
        {"a second copy", [] {}, "There is already a copy of QuelloUtility running", 0},
        {"no status area", [this] { subsystems.statusItemAvailable = false; }, "Cocoa not loaded.", 1},
        {"a fatal report while the log starts",
         [this] {
             WriteFlags("log\n");
             auto failed = std::make_shared<bool>(false);
             app->hooks.logFault = [failed] {
                 if (!std::exchange(*failed, true))
                     throw qui::IOException("disk gone");
             };
         },
         "disk gone", 1},
    };
    for (const auto& c : cases) {
        NewApp();
        app->fSubsystems = &subsystems;
        // Only the row with the second copy fills this. It is declared inside the loop, so the
        // name is free again before the next row starts.
        std::optional<qsync::NamedMutex> first;
        if (c.box.startsWith("There is already")) {
            first.emplace("QuelloCUtility");
            ASSERT_TRUE(first->tryLock());
        }
        c.arrange();
        QStringList events;
        // The quit hook and the box handler write into the same list, since only a common list
        // shows which of the two came first.
        app->hooks.quit = [&events](int code) { events << "quit " + QString::number(code); };
        qui::ScopedMsgBoxHandler boxes([&events](const QString& text, int, const QString&) {
            events << "box " + text;
            return int(qui::kMsgOK);
        });
        app->Event_Open();
        // The box of the way out, then the one quit request, last.
        ASSERT_GE(events.size(), 2) << c.what << ": " << events.join(" | ").toStdString();
        // Counted from the end, because other boxes may come earlier. The size check above keeps
        // the index from going below zero.
        const QString& box = events[events.size() - 2];
        EXPECT_TRUE(box.startsWith("box ") && box.contains(c.box)) << c.what << ": " << events.join(" | ").toStdString();
        EXPECT_EQ(events.back(), "quit " + QString::number(c.exitCode)) << c.what;
        // The request must be made once only, even if several places on the way out ask for the
        // end.
        EXPECT_EQ(events.filter(QRegularExpression("^quit")).size(), 1) << c.what;
        EXPECT_EQ(app->RequestedExitCode(), c.exitCode) << c.what;
    }
}

TEST_F(StartupTest, CurveReloadWaitsWhileAnotherProgramMeasures)
{
    // With one of the two programs running, step 33 puts the curve load off and asks again at
    // every retry interval. The test lets one program take over from the other, so each of them
    // has to hold the load back on its own.
    subsystems.merloRunning = true;
    app->Event_Open();
    EXPECT_FALSE(subsystems.calls.contains("MyLoadAllLUTs True"));
    timers.advance(UtilityApp::kDeferredCurveLoadRetryMs);
    EXPECT_FALSE(subsystems.calls.contains("MyLoadAllLUTs True"));
    subsystems.merloRunning = false;
    subsystems.tarselRunning = true;
    timers.advance(UtilityApp::kDeferredCurveLoadRetryMs);
    EXPECT_FALSE(subsystems.calls.contains("MyLoadAllLUTs True"));
    // Now neither program runs, so the next retry loads the curves. The ten further intervals show
    // that the retries stop after that.
    subsystems.tarselRunning = false;
    timers.advance(UtilityApp::kDeferredCurveLoadRetryMs);
    EXPECT_EQ(subsystems.calls.count("MyLoadAllLUTs True"), 1);
    timers.advance(10 * UtilityApp::kDeferredCurveLoadRetryMs);
    EXPECT_EQ(subsystems.calls.count("MyLoadAllLUTs True"), 1) << "it runs once";
    // The first answer, taken in step 2, was true and was saved as such.
    EXPECT_TRUE(subsystems.calls.contains("SaveMerloStatus True"));
}

TEST_F(StartupTest, ControlKeyAtStartBeepsOnce)
{
    // Set before Event_Open, because the key is looked at during start-up.
    controlKey = true;
    app->Event_Open();
    EXPECT_EQ(std::count(sounds.calls.begin(), sounds.calls.end(),
                         utility::RecordingSounds::Call{utility::RecordingSounds::Call::Beep, QString()}),
              1);
}

// Nothing that waits for the user holds back the curve load: the boxes start-up
// has to show (the flags file's summary, the settings store's word about a file it
// cannot write) come once its steps are done, after the curves, in their order.
TEST_F(StartupTest, BoxesThatOnlyInformComeAfterTheCurveLoad)
{
    WriteFlags("log\n");
    subsystems.calls.clear();
    app->hooks.step = [this](int n) { subsystems.calls << QString::number(n); };
    // Holds the length of the call list at the moment each box opens. A length greater than the
    // index of the curve load puts the box after it, and a length equal to the final size means
    // that no step or call followed the box.
    std::vector<qsizetype> shownAfter;
    qui::ScopedMsgBoxHandler boxes([&](const QString& text, int, const QString&) {
        messages.push_back(text);
        shownAfter.push_back(subsystems.calls.size());
        return int(qui::kMsgOK);
    });
    app->Event_Open();
    ASSERT_EQ(messages, std::vector<QString>{"LogFile "});
    const qsizetype loaded = subsystems.calls.indexOf("MyLoadAllLUTs True");
    ASSERT_GE(loaded, 0) << subsystems.calls.join(' ').toStdString();
    EXPECT_GT(shownAfter.at(0), loaded) << "the box came before the curves: " << subsystems.calls.join(' ').toStdString();
    EXPECT_EQ(shownAfter.at(0), subsystems.calls.size()) << "the box came before the last step";
    EXPECT_TRUE(quits.empty());
}

// A run under another account (root, with the user's folders) left the lock folder
// behind: the lock is taken in the runtime folder, and a second copy is still kept
// out. Where no folder can be had at all, the user is told which and why, and
// start-up goes on to the curves.
TEST_F(StartupTest, ALockFolderOfAnotherAccountStillKeepsOneCopyAndNoFolderIsSaid)
{
    // Only root may give a folder to another account, so the test is skipped for other users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another account can only be made as root";
    const std::string locks = qworld::stateDir() + "/locks";
    qworld::ensurePrivateFolder(locks);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime);
    const std::string runtimeLocks = std::string(runtime) + "/quello-locks";
    qworld::ensurePrivateFolder(runtimeLocks);
    // The owner only has to differ from the account the test runs under; the folder itself exists
    // and could otherwise be used.
    ASSERT_EQ(::chown(locks.c_str(), 65534, 65534), 0);
    // Gives the folders back in its destructor, so this happens even when a failed ASSERT leaves
    // the test early. Otherwise later tests would find lock folders that belong to someone else.
    struct Restore {
        std::vector<std::string> folders;
        ~Restore()
        {
            for (const std::string& folder : folders)
                (void)::chown(folder.c_str(), ::getuid(), ::getgid());
        }
    } restore{{locks, runtimeLocks}};
    // Each of the three rounds starts with a fresh application and an empty call list. The step
    // hook is not set again, so the list then holds subsystem calls only.
    const auto again = [this] {
        NewApp();
        subsystems.calls.clear();
        app->fSubsystems = &subsystems;
    };
    {
        // First round: another holder has the lock in the runtime folder, and the application must
        // look there too and find it. The block ends the holder's life, so the name is free for
        // the second round.
        qsync::NamedMutex first("QuelloCUtility");
        ASSERT_EQ(first.tryEnter(), qsync::NamedMutex::Entry::Entered);
        app->Event_Open();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "There is already a copy of QuelloUtility running on your system.  Please do not launch "
                               "a second copy.");
        EXPECT_EQ(quits, std::vector<int>{0});
    }
    again();
    app->Event_Open();
    // Second round: with the name free, the application takes the lock without a message, and the
    // path below shows that it lies in the runtime folder.
    EXPECT_TRUE(app->fMutexEntered);
    EXPECT_TRUE(quits.empty());
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("QuelloCUtility"));
    EXPECT_EQ(qsync::NamedMutex::lockPath("QuelloCUtility"), runtimeLocks + "/QuelloCUtility.lock");
    again();

    // Third round: now neither folder can be used. The lock is not entered, but that is no reason
    // to quit: one box names both folders, and the curves are still loaded.
    ASSERT_EQ(::chown(runtimeLocks.c_str(), 65534, 65534), 0);
    app->Event_Open();
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(app->fMutexEntered);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QString::fromStdString("QuelloUtility cannot tell whether another copy of it runs: " + locks +
                                                  " belongs to another user; nor " + runtimeLocks +
                                                  " belongs to another user. It runs on, and a second copy is not "
                                                  "kept out meanwhile."));
    EXPECT_TRUE(subsystems.calls.contains("MyLoadAllLUTs True")) << subsystems.calls.join(' ').toStdString();
}

} // namespace
} // namespace utilitytest

