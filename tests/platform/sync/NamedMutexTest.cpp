#include "platform/sync/NamedMutex.h"

#include "platform/world/World.h"
#include "tests/platform/world/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qsync::NamedMutex;

namespace {

// Every test gets its own runtime folder, so lock files never meet those of
// real programs or of other tests.
class NamedMutexTest : public ::testing::Test {
protected:
    qtest::TempFolder folder;
    const std::string dir_ = folder.path();
    qtest::ScopedVariable runtime{"XDG_RUNTIME_DIR", dir_.c_str()};
};

TEST_F(NamedMutexTest, SecondObjectInTheSameProcessIsRefused)
{
    NamedMutex a("QuelloCTarsel");
    NamedMutex b("QuelloCTarsel");
    EXPECT_FALSE(a.isLockedElsewhere());
    ASSERT_TRUE(a.tryLock());
    EXPECT_FALSE(b.tryLock());
    EXPECT_TRUE(b.isLockedElsewhere());
    EXPECT_FALSE(a.isLockedElsewhere());
    EXPECT_TRUE(NamedMutex::isLockedElsewhere("QuelloCTarsel"));
    EXPECT_FALSE(NamedMutex::isLockedElsewhere("QuelloCBusy")); // names are independent

    // Entering twice needs leaving twice.
    ASSERT_TRUE(a.tryLock());
    a.unlock();
    EXPECT_FALSE(b.tryLock());
    a.unlock();
    EXPECT_TRUE(b.tryLock());
    EXPECT_FALSE(a.tryLock());
    {
        NamedMutex scoped("QuelloCBusy");
        ASSERT_TRUE(scoped.tryLock());
    } // destroying the holder frees the name
    EXPECT_FALSE(NamedMutex::isLockedElsewhere("QuelloCBusy"));

    struct stat st {};
    ASSERT_EQ(::stat((qworld::stateDir() + "/locks").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedMutexTest, LockOfADeadProcessIsFreed)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        NamedMutex held("QuelloC");
        const char ok = held.tryLock() ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause(); // holds the lock until killed
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 'y');

    NamedMutex mine("QuelloC");
    EXPECT_FALSE(mine.tryLock());
    EXPECT_TRUE(mine.isLockedElsewhere());

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(mine.tryLock());
}

TEST_F(NamedMutexTest, RefusesUnsafeNamesAndPlantedLinks)
{
    for (const char* bad : {"", ".", "..", "a/b", "../QuelloC", "Quello C"})
        EXPECT_THROW(NamedMutex{bad}, std::invalid_argument) << '"' << bad << '"';

    // A link at the lock file's name must not be followed to its target.
    const std::string target = dir_ + "/target";
    std::ofstream(target) << "keep";
    const std::string locks = qworld::stateDir() + "/locks";
    ::mkdir(locks.c_str(), 0700);
    ASSERT_EQ(::symlink(target.c_str(), (locks + "/QuelloCUtility.lock").c_str()), 0);
    NamedMutex m("QuelloCUtility");
    EXPECT_FALSE(m.tryLock());
    EXPECT_FALSE(NamedMutex::isLockedElsewhere("QuelloCUtility"));
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

} // namespace

namespace {

// A lock folder that a run under another account left (root's, as `sudo -E` keeps
// the user's folders): the lock cannot be had, and that is told apart from a lock
// that a running copy holds, with the folder and the reason.
TEST_F(NamedMutexTest, ALockThatCannotBeHadIsNotACopyThatHoldsIt)
{
    NamedMutex holder("QuelloCUtility");
    NamedMutex second("QuelloCUtility");
    ASSERT_EQ(holder.tryEnter(), NamedMutex::Entry::Entered);
    std::string why;
    EXPECT_EQ(second.tryEnter(&why), NamedMutex::Entry::HeldElsewhere);
    holder.unlock();

    const std::string locks = qworld::stateDir() + "/locks";
    ASSERT_EQ(::chown(locks.c_str(), 65534, 65534) == 0 || ::chmod(locks.c_str(), 0500) == 0, true);
    NamedMutex mine("QuelloCTarsel");
    EXPECT_EQ(mine.tryEnter(&why), NamedMutex::Entry::Unavailable);
    EXPECT_NE(why.find(locks), std::string::npos) << why;
    EXPECT_FALSE(mine.isHeld());
    EXPECT_FALSE(NamedMutex::isLockedElsewhere("QuelloCTarsel"));
    ::chown(locks.c_str(), ::getuid(), ::getgid());
    ::chmod(locks.c_str(), 0700);
}

} // namespace
