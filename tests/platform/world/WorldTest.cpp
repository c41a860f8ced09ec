#include "platform/account/RunAccount.h"
#include "platform/world/World.h"
#include "tests/platform/world/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(World, VariableChoosesTheWorld)
{
    qtest::ScopedVariable world(qworld::kVirtualWorldVariable, nullptr);
    struct Case {
        const char* value; // null: unset
        bool isVirtual;
        const char* file;
    };
    for (const Case& c : {Case{nullptr, false, ""}, Case{"", false, ""}, Case{"default", true, ""},
                          Case{"/srv/worlds/two-displays.json", true, "/srv/worlds/two-displays.json"}}) {
        world.set(c.value);
        EXPECT_EQ(qworld::isVirtual(), c.isVirtual) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(qworld::worldFile(), c.file);
    }
}

class StateDir : public ::testing::Test {
protected:
    qtest::TempFolder folder;
    const std::string root = folder.path();
    qtest::ScopedVariable runtime{"XDG_RUNTIME_DIR", root.c_str()};
};

TEST_F(StateDir, IsAPrivateFolderUnderTheRuntimeFolder)
{
    const std::string dir = qworld::stateDir();
    EXPECT_EQ(dir, root + "/quello");
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder others can read, or one its owner shut even to itself, is made private
    // again, and stays the folder.
    for (const mode_t mode : {mode_t(0755), mode_t(0000), mode_t(0077)}) {
        SCOPED_TRACE(mode);
        ::chmod(dir.c_str(), mode);
        EXPECT_EQ(qworld::stateDir(), dir);
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A link or a file at the folder's name is never gone through: the second name is
// taken, and where that is no folder of ours either, nothing is.
TEST_F(StateDir, GoesThroughNoLinkOrFileInItsPlace)
{
    const std::string second = root + "/quello-" + std::to_string(::geteuid());
    fs::create_directory(root + "/elsewhere");
    fs::create_directory_symlink(root + "/elsewhere", root + "/quello");
    EXPECT_EQ(qworld::stateDir(), second);
    fs::remove(second);
    fs::create_directory_symlink(root + "/elsewhere", second);
    EXPECT_THROW(qworld::stateDir(), std::runtime_error);
    fs::remove(second);
    fs::remove(root + "/quello");
    { std::ofstream(root + "/quello") << "x"; }
    { std::ofstream(second) << "x"; }
    EXPECT_THROW(qworld::stateDir(), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(root + "/elsewhere"));
}

// Without a usable $XDG_RUNTIME_DIR the runtime folder is the session's own
// /run/user/<uid> where the system made it, else a folder in the user's cache: never
// a name in /tmp that another account could have made first.
TEST_F(StateDir, WithoutTheRuntimeVariableIsInTheUsersOwnFolders)
{
    qtest::TempFolder cache;
    qtest::ScopedVariable cacheHome{"XDG_CACHE_HOME", (cache.path() + "/cache").c_str()};
    const std::string session = "/run/user/" + std::to_string(::geteuid());
    struct stat st {};
    const bool sessionFolder = ::lstat(session.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                               (st.st_mode & 0022) == 0;
    const std::string expected = sessionFolder ? session : cache.path() + "/cache/quello-runtime";
    // Another account's folder at the old fixed name changes nothing.
    const std::string planted = "/tmp/quello-" + std::to_string(::geteuid());
    const bool plant = ::geteuid() == 0 && !fs::exists(planted);
    if (plant) {
        ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
        ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    }
    for (const char* value : {static_cast<const char*>(nullptr), "relative/run"}) {
        runtime.set(value);
        EXPECT_EQ(qworld::runtimeFolder(), expected) << (value ? value : "(unset)");
        EXPECT_EQ(qworld::stateDir(), expected + "/quello");
        ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
    if (plant)
        ::rmdir(planted.c_str());
}

// Root run with another account's home (`sudo -E`), with the account's rights as the
// programs take them at their start: the account's folders are where its own copies
// meet root's, and what the run makes there is the account's. A folder left there
// as root's by an older version stays, and both take the second name.
TEST_F(StateDir, RootWithAnAccountsFoldersWorksForThatAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run with another account's folders";
    constexpr uid_t kAccount = 65534;
    ASSERT_EQ(::chown(root.c_str(), kAccount, kAccount), 0);
    qtest::ScopedVariable home{"HOME", root.c_str()};
    // Root's own runtime folder, and a folder root left at the usual name.
    qtest::TempFolder rootsOwn;
    const std::string second = "quello-" + std::to_string(kAccount);
    EXPECT_EQ(qworld::foldersOwner(), 0u) << "root's own rights until it takes the account's";
    struct Case {
        const char* left; // a folder root left at the usual name, or null
        const char* expected;
    };
    for (const Case& c : {Case{nullptr, "quello"}, Case{"quello", second.c_str()}}) {
        std::error_code ignored;
        fs::remove_all(root + "/quello", ignored);
        fs::remove_all(root + "/" + second, ignored);
        if (c.left) {
            ASSERT_EQ(::mkdir((root + "/" + c.left).c_str(), 0700), 0);
        }
        const qaccount::AsAccount as(qaccount::rightsOf(kAccount, kAccount));
        ASSERT_TRUE(as.ok());
        EXPECT_EQ(qworld::foldersOwner(), kAccount);
        const std::string dir = qworld::stateDir();
        EXPECT_EQ(dir, root + "/" + c.expected);
        struct stat st {};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kAccount) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    // Root's own runtime folder is not where the account's copies meet.
    qtest::ScopedVariable cacheHome{"XDG_CACHE_HOME", (root + "/cache").c_str()};
    runtime.set(rootsOwn.path().c_str());
    const qaccount::AsAccount as(qaccount::rightsOf(kAccount, kAccount));
    ASSERT_TRUE(as.ok());
    const std::string session = "/run/user/" + std::to_string(kAccount);
    const std::string runtimeFolder = qworld::runtimeFolder();
    EXPECT_TRUE(runtimeFolder == session || runtimeFolder == root + "/cache/quello-runtime") << runtimeFolder;
    if (runtimeFolder != session) {
        struct stat st {};
        for (const std::string& made : {root + "/cache", runtimeFolder}) {
            ASSERT_EQ(::lstat(made.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kAccount) << made;
        }
    }
}

} // namespace
