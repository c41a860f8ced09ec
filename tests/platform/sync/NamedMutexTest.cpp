#include "platform/sync/NamedMutex.h"

#include "platform/world/World.h"
#include "tests/platform/world/TestEnvironment.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>
#include <stdexcept>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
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

// Forks a process that runs body with file modes in force (as an ordinary account
// meets them, also when the tests run as root) and answers its exit status; body's
// answer is the status.
int InChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        testsupport::ObeyFileModes modes;
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Makes path a lock file that a run as another account left: its own, mode 0600.
void LeaveOthersLock(const std::string& path)
{
    std::ofstream(path) << "";
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0) << path;
}

class NamedMutexAfterAnotherAccount : public NamedMutexTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "files of another account can only be made as root";
        locks = qworld::stateDir() + "/locks";
        qworld::ensurePrivateFolder(locks);
    }
    std::string locks;
};

// A lock file left by a run as root, in the user's own lock folder, is replaced
// by one of the user's, and the one-copy rule holds with it: one object (one
// process) enters, every other is kept out until it leaves.
TEST_F(NamedMutexAfterAnotherAccount, ALockFileOfAnotherAccountIsReplacedAndTheRuleHolds)
{
    const std::string path = locks + "/QuelloCUtility.lock";
    LeaveOthersLock(path);
    EXPECT_EQ(InChild([&] {
                  NamedMutex first("QuelloCUtility"), second("QuelloCUtility");
                  std::string why;
                  if (first.tryEnter(&why) != NamedMutex::Entry::Entered)
                      return 1;
                  if (second.tryEnter(&why) != NamedMutex::Entry::HeldElsewhere)
                      return 2;
                  if (!NamedMutex::isLockedElsewhere("QuelloCUtility"))
                      return 3;
                  first.unlock();
                  return second.tryEnter(&why) == NamedMutex::Entry::Entered ? 0 : 4;
              }),
              0);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid()) << "the lock file is the user's now";
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The probes of the other programs replace it the same way and see nobody.
    LeaveOthersLock(locks + "/QuelloCTarsel.lock");
    EXPECT_EQ(InChild([] { return NamedMutex::isLockedElsewhere("QuelloCTarsel") ? 1 : 0; }), 0);
}

// Many copies start at once over a lock file of another account: exactly one
// enters, however their replacing of the file interleaves.
TEST_F(NamedMutexAfterAnotherAccount, CopiesStartingTogetherOverALeftLockLetOneIn)
{
    constexpr int kCopies = 8;
    for (int round = 0; round < 25; ++round) {
        LeaveOthersLock(locks + "/QuelloCUtility.lock");
        // go: one byte starts each copy; release: its end, once closed, ends them all.
        int go[2], release[2], answers[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(release), 0);
        ASSERT_EQ(::pipe(answers), 0);
        std::vector<pid_t> copies;
        for (int c = 0; c < kCopies; ++c) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                testsupport::ObeyFileModes modes;
                ::close(go[1]);
                ::close(release[1]);
                ::close(answers[0]);
                char start = 0;
                if (::read(go[0], &start, 1) != 1)
                    ::_exit(2);
                NamedMutex copy("QuelloCUtility");
                const char entered = copy.tryEnter() == NamedMutex::Entry::Entered ? 'e' : 'x';
                if (::write(answers[1], &entered, 1) != 1)
                    ::_exit(2);
                ::read(release[0], &start, 1); // holds what it has until the round ends
                ::_exit(0);
            }
            copies.push_back(child);
        }
        ::close(go[0]);
        ::close(release[0]);
        ::close(answers[1]);
        const std::string starts(kCopies, 's');
        ASSERT_EQ(::write(go[1], starts.data(), starts.size()), ssize_t(starts.size()));
        int entered = 0, answered = 0;
        for (char a = 0; answered < kCopies && ::read(answers[0], &a, 1) == 1; ++answered)
            entered += a == 'e';
        ::close(release[1]); // the round ends: every copy leaves
        ::close(go[1]);
        ::close(answers[0]);
        for (pid_t child : copies)
            ::waitpid(child, nullptr, 0);
        ASSERT_EQ(answered, kCopies) << "round " << round;
        ASSERT_EQ(entered, 1) << "round " << round << ": copies that entered together";
    }
}

// A lock file of another account that a process of that account holds right now
// is a running copy (root's, run with the user's folders), not a leftover: it is
// kept, and the user's copy is kept out.
TEST_F(NamedMutexAfterAnotherAccount, ALockOfAnotherAccountThatIsHeldIsARunningCopy)
{
    const std::string path = locks + "/QuelloCBusy.lock";
    LeaveOthersLock(path);
    const int held = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(InChild([] {
                  NamedMutex mine("QuelloCBusy");
                  std::string why;
                  if (mine.tryEnter(&why) != NamedMutex::Entry::HeldElsewhere)
                      return 1;
                  return NamedMutex::isLockedElsewhere("QuelloCBusy") ? 0 : 2;
              }),
              0);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "the running copy's lock file was removed";
    ::close(held);
}

// A lock folder that a run under another account left (root's, as `sudo -E` keeps
// the user's folders): the locks are taken in the runtime folder, which is the
// user's alone, so the one-copy rule holds. Where no folder at all can be had, the
// lock is unavailable, told apart from one that a running copy holds, with the
// folder and the reason.
TEST_F(NamedMutexTest, ALockFolderOfAnotherAccountMovesTheLocksToTheRuntimeFolder)
{
    NamedMutex holder("QuelloCUtility");
    NamedMutex second("QuelloCUtility");
    ASSERT_EQ(holder.tryEnter(), NamedMutex::Entry::Entered);
    std::string why;
    EXPECT_EQ(second.tryEnter(&why), NamedMutex::Entry::HeldElsewhere);
    holder.unlock();

    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another account can only be made as root";
    const std::string locks = qworld::stateDir() + "/locks";
    ASSERT_EQ(::chown(locks.c_str(), 65534, 65534), 0);
    EXPECT_EQ(InChild([&] {
                  NamedMutex mine("QuelloCTarsel"), other("QuelloCTarsel");
                  if (mine.tryEnter() != NamedMutex::Entry::Entered)
                      return 1;
                  if (other.tryEnter() != NamedMutex::Entry::HeldElsewhere || !NamedMutex::isLockedElsewhere("QuelloCTarsel"))
                      return 2;
                  return NamedMutex::lockPath("QuelloCTarsel") == dir_ + "/quello-locks/QuelloCTarsel.lock" ? 0 : 3;
              }),
              0);

    // The runtime folder's lock folder is another account's too: nothing is left.
    const std::string runtimeLocks = dir_ + "/quello-locks";
    ASSERT_EQ(::chown(runtimeLocks.c_str(), 65534, 65534), 0);
    EXPECT_EQ(InChild([&] {
                  NamedMutex mine("QuelloCTarsel");
                  std::string reason;
                  if (mine.tryEnter(&reason) != NamedMutex::Entry::Unavailable || mine.isHeld())
                      return 1;
                  if (reason != locks + " belongs to another user; nor " + runtimeLocks + " belongs to another user")
                      return 2;
                  return NamedMutex::isLockedElsewhere("QuelloCTarsel") ? 3 : 0;
              }),
              0);
    ::chown(locks.c_str(), ::getuid(), ::getgid());
    ::chown(runtimeLocks.c_str(), ::getuid(), ::getgid());
}

} // namespace
