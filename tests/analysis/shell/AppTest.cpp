/*
 * Tests App's quitting, timed pauses, page setup and folder deletion, along with a few smaller
 * services, without running the full start-up. App keeps its state in static members and hooks, so
 * the tests set what they need by hand and clear the hooks that capture their local variables.
 * Time runs on a fake clock. The deletion tests work on real files in a temporary folder and pin
 * one with a file-system flag to provoke an error.
 */
#include "ShellFixture.h"

#include "platform/clock/Clock.h"
#include "platform/sync/NamedMutex.h"
#include "platform/timer/TimerService.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/ui/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QPageLayout>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using AppTest = ShellTest;

TEST_F(AppTest, DoQuitLeavesTheSingleInstanceMutexExactlyOnce)
{
    // The mutex is taken by hand, giving DoQuit the state that a successful start-up leaves.
    App::fMutex = std::make_unique<qsync::NamedMutex>("QuelloCTarsel");
    ASSERT_TRUE(App::fMutex->tryLock());
    App::fMutexEntered = true;
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel"));
    int uploadsCancelled = 0;
    App::cleanUpUploads = [&] { ++uploadsCancelled; };

    EXPECT_TRUE(App::_FileQuit_Action());
    EXPECT_FALSE(App::fMutex);
    // The flag stays true after the mutex object is gone, so it tells that the mutex was once
    // entered and not that it is still held.
    EXPECT_TRUE(App::fMutexEntered);
    EXPECT_TRUE(App::fQuitting);
    EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel")) << "a new copy can start";

    // The main window's Close calls DoQuit again while the program ends.
    App::DoQuit();
    EXPECT_EQ(quits, (std::vector<int>{0, 0}));
    // The clean-up of uploads and the quit request run on both calls; only the release of the
    // mutex happens once.
    EXPECT_EQ(uploadsCancelled, 2);
    // The hook refers to a local counter and must not outlive this test.
    App::cleanUpUploads = nullptr;
}

TEST_F(AppTest, UtilityRunningProbesTheSensorLockWithoutKeepingIt)
{
    EXPECT_FALSE(App::UtilityRunning());
    qsync::NamedMutex utility("QuelloCBusy");
    ASSERT_TRUE(utility.tryLock()) << "the probe left the lock free";
    EXPECT_TRUE(App::UtilityRunning());
    utility.unlock();
    EXPECT_FALSE(App::UtilityRunning());
}

TEST_F(AppTest, AllowEventsForPausesThroughTheTimerServiceButNeverInPaint)
{
    // Pauses move the fake clock instead of waiting, so the elapsed times are exact.
    qclock::FakeClock clock;
    qtimer::VirtualTimerService timers(clock);
    qtimer::ScopedTimerService use(timers);
    const std::int64_t start = timers.nowMs();
    App::AllowEventsFor(5);
    // The argument counts sixtieths of a second: 5 * 1000 / 60 = 83.3, cut to 83 ms. The 60 that
    // follow add a full 1000 ms, which makes 1083.
    EXPECT_EQ(timers.nowMs() - start, 83);
    App::AllowEventsFor(60);
    EXPECT_EQ(timers.nowMs() - start, 1083);

    // A window that pauses in its paint handler does not advance the clock.
    class Painter : public qui::Window {
    public:
        Painter() : Window("wndPaintPause", qui::WindowKind::Document) { setContentSize(10, 10); }

    protected:
        void Event_Paint(QPainter&) override { App::AllowEventsFor(5); }
    } window;
    // grab renders the window and so runs Event_Paint with its pause. The unchanged time shows
    // that the call returned without waiting.
    window.grab();
    EXPECT_EQ(timers.nowMs() - start, 1083);
}

TEST_F(AppTest, ArchitectureNoteAndResourcesFolder)
{
    QString title = "Display Analysis";
    App::AddArchitecureToTitle(title);
#if defined(__aarch64__)
    EXPECT_EQ(title, "Display Analysis Debug: ARM 64-bit native");
#else
    EXPECT_EQ(title, "Display Analysis Debug: Intel 64-bit native");
#endif
    const auto resources = App::resourcesFolder();
    ASSERT_TRUE(resources.has_value());
    const QString expected =
        QDir(QCoreApplication::applicationDirPath() + "/..").absoluteFilePath("share/quello");
    // Both paths are cleaned because one may still hold a ".." step: for a program in /opt/x/bin,
    // /opt/x/bin/../share/quello and /opt/x/share/quello must count as equal.
    EXPECT_EQ(QDir::cleanPath(*resources), QDir::cleanPath(expected));
}

TEST_F(AppTest, CloseEventReleasesTheGlobalObjects)
{
    // The global gets an object first, so that finding it empty after the close proves a release.
    globals::gQCU_Prefs = std::make_shared<QCU_Prefs>(App::kCompanyName(), "QuelloUtility", "Preferences.xml");
    App::Event_Close();
    EXPECT_FALSE(globals::gQCU_Prefs);
    EXPECT_FALSE(globals::gGammaTracker);
}

TEST_F(AppTest, PageSetupIsMadeOnceAndKeptThroughCancel)
{
    int dialogs = 0;
    bool accept = false;
    // The hook stands in for the dialog. It reads accept by reference, so changing the variable
    // later changes the answer of the same hook.
    App::pageSetupDialog = [&](QPageLayout&) {
        ++dialogs;
        return accept;
    };
    EXPECT_EQ(App::getPrinter(), nullptr);
    // The action answers true even though the dialog was cancelled.
    EXPECT_TRUE(App::_FilePageSetup_Action());
    EXPECT_EQ(dialogs, 1);
    QPageLayout* made = App::getPrinter();
    ASSERT_NE(made, nullptr) << "Cancel leaves the new page setup in place";
    EXPECT_TRUE(App::DoPageSetup(false)) << "an existing page setup needs no dialog";
    EXPECT_EQ(dialogs, 1);
    accept = true;
    EXPECT_TRUE(App::DoPageSetup(true));
    // An accepted dialog keeps the same object, so pointers taken from getPrinter earlier stay
    // valid.
    EXPECT_EQ(App::getPrinter(), made);

    // After the reset there is no page setup again, which the next case needs: with false, an
    // existing one would be accepted without a dialog.
    App::ResetForTests();
    accept = false;
    EXPECT_FALSE(App::DoPageSetup(false));
    EXPECT_EQ(App::getPrinter(), nullptr) << "a cancelled first setup without dialog request is dropped";
    App::pageSetupDialog = nullptr;
}

class DeleteEntireFolderTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        root = fs::path(testsupport::makeTempFolder("tarsel-delete"));
    }
    void TearDown() override
    {
        // A file with the immutable flag cannot be deleted, so the flags go before remove_all.
        // Paths that a test has already removed merely fail to open, and that result is ignored.
        for (const fs::path& p : immutable)
            setImmutable(p, false);
        fs::remove_all(root);
        ShellTest::TearDown();
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    // Answers false when the file cannot be opened, the file system does not know these flags or
    // the process lacks the right to change them. O_NONBLOCK keeps the open from waiting on
    // special files such as pipes.
    static bool setImmutable(const fs::path& p, bool on)
    {
        const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // If reading the flags failed, the write is skipped; otherwise the file's other flags
        // would be overwritten with zeros. After a good read only the immutable bit changes.
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    // A folder a/ with files 1 and 2, sub-folders b/ (file 3) and c/ (file 4).
    fs::path makeTree()
    {
        const fs::path a = root / "a";
        fs::create_directories(a / "b");
        fs::create_directories(a / "c");
        touch(a / "1");
        touch(a / "2");
        touch(a / "b" / "3");
        touch(a / "c" / "4");
        return a;
    }
    fs::path root;
    std::vector<fs::path> immutable;
};

TEST_F(DeleteEntireFolderTest, NothingToDeleteAnswersZero)
{
    // An empty name and a missing folder both count as success, whichever way errors are to be
    // handled.
    EXPECT_EQ(App::DeleteEntireFolder(QString(), false), 0);
    EXPECT_EQ(App::DeleteEntireFolder(QString::fromStdString((root / "missing").string()), true), 0);
    fs::create_directory(root / "empty");
    EXPECT_EQ(App::DeleteEntireFolder(QString::fromStdString((root / "empty").string()), false), 0);
    EXPECT_FALSE(fs::exists(root / "empty"));
}

TEST_F(DeleteEntireFolderTest, DeletesTheTreeButNeverFollowsASymbolicLink)
{
    const fs::path a = makeTree();
    const fs::path outside = root / "outside";
    fs::create_directory(outside);
    touch(outside / "keep");
    // The link sits inside the tree but leads to a folder beside it, so a walk that followed links
    // would delete the file "keep".
    fs::create_directory_symlink(outside, a / "b" / "link");
    EXPECT_EQ(App::DeleteEntireFolder(QString::fromStdString(a.string()), false), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(outside / "keep")) << "the link went, not what it points at";

    // A link standing in the folder's own place is removed itself.
    fs::create_directory_symlink(outside, root / "alias");
    EXPECT_EQ(App::DeleteEntireFolder(QString::fromStdString((root / "alias").string()), false), 0);
    EXPECT_FALSE(fs::is_symlink(root / "alias"));
    EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST_F(DeleteEntireFolderTest, AFileThatCannotGoStopsOrIsSkipped)
{
    for (bool continueOnErrors : {false, true}) {
        const fs::path a = makeTree();
        // Setting the flag needs a privilege and a file system that supports it, so the test is
        // skipped without them. TearDown then removes the unpinned tree.
        if (!setImmutable(a / "b" / "3", true))
            GTEST_SKIP() << "the file system cannot pin a file here";
        // Noted as soon as the file is pinned, so that TearDown can release it even if the test
        // ends early.
        immutable.push_back(a / "b" / "3");
        const std::int64_t code = App::DeleteEntireFolder(QString::fromStdString(a.string()), continueOnErrors);
        // The error comes back in both modes: going on after a failure does not hide it.
        EXPECT_EQ(code, EPERM) << continueOnErrors;
        EXPECT_TRUE(fs::exists(a)) << "the top folder stays";
        EXPECT_TRUE(fs::exists(a / "b" / "3"));
        EXPECT_FALSE(fs::exists(a / "1")) << "files go before the sub-folders";
        EXPECT_FALSE(fs::exists(a / "2"));
        // Without continue the walk stops in b; with it, c still goes.
        EXPECT_EQ(fs::exists(a / "c"), !continueOnErrors) << continueOnErrors;
        // The file is released and the tree removed, so that the second pass builds the same tree
        // afresh.
        setImmutable(a / "b" / "3", false);
        fs::remove_all(a);
    }
}

} // namespace
