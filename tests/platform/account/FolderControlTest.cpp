// Who controls a folder's path, as a privileged run's decision judges it: every
// step from "/" by descriptor, links by their own owner before their target, a
// name not there by whoever may make it. Made by root in a folder of the test's,
// with entries given to two other accounts.
#include "platform/account/FolderControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Plain numbers are enough, since chown does not need the accounts to exist. The access-list
// command at the end spells out 65533 itself, so it must change together with kOther.
constexpr uid_t kAccount = 65534;
constexpr uid_t kOther = 65533;

// Gives each test a fresh folder owned by root and the helpers to fill it with entries of chosen
// owners. The helpers return full paths, ready to be judged.
class FolderControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can give folders to other accounts";
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quello-folder-control-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // mkdtemp makes the folder 0700. With 0755 others may pass through but not write, so this
        // step adds no account and opens nothing.
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // After a skip TearDown still runs with root empty, and there is then nothing to remove.
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    // A folder under the test's own, with its owner, group and mode.
    std::string folder(const std::string& name, uid_t owner, mode_t mode, gid_t group = gid_t(-1))
    {
        const std::string path = root + "/" + name;
        fs::create_directories(path);
        // Without a group given, the owner's number is used. The -1 must not reach chown, where it
        // means leaving the group as it is.
        EXPECT_EQ(::chown(path.c_str(), owner, group == gid_t(-1) ? gid_t(owner) : group), 0);
        // The mode is set afterwards because creating the folder applies the umask, which would
        // usually take the write bits out of 01777 or 0775.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
    std::string file(const std::string& name, uid_t owner)
    {
        const std::string path = root + "/" + name;
        { std::ofstream(path) << "a file\n"; }
        // The stream above closes at the end of its own block, so the file is complete before it
        // changes hands.
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        return path;
    }
    std::string link(const std::string& name, const std::string& target, uid_t owner)
    {
        const std::string path = root + "/" + name;
        fs::create_symlink(target, path);
        // lchown changes the link itself; chown would follow it and give the target away.
        EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
        return path;
    }
    std::string root;
};

// Pairs each uid with the same number as its gid, the way the helpers set owner and group by
// default.
std::map<uid_t, gid_t> Accounts(std::initializer_list<uid_t> uids)
{
    std::map<uid_t, gid_t> accounts;
    for (const uid_t uid : uids)
        accounts.emplace(uid, gid_t(uid));
    return accounts;
}

} // namespace

TEST_F(FolderControlTest, NamesEveryAccountThatOwnsAStepAndOpensWhatOthersMayChange)
{
    const std::string roots = folder("roots", 0, 0755, 0);
    const std::string own = folder("own", kAccount, 0700);
    // Root owns this one, but the account owns the folder around it and could rename or replace
    // it, so the account still counts.
    folder("own/inner", 0, 0755, 0);
    // The sticky bit stops others from renaming or removing an entry that is not theirs, yet
    // anyone may add a new name. An existing entry is therefore controlled by its owner, while a
    // missing one is open.
    const std::string shared = folder("shared", 0, 01777, 0);
    folder("shared/kept", kOther, 0700);
    folder("group", 0, 0775, 4); // a group of several accounts may write it
    const std::string aclFolder = folder("listed", 0, 0755, 0);
    struct Case {
        const char* name;
        std::string path;
        std::map<uid_t, gid_t> accounts;
        // True when someone beyond the listed accounts could change where the path leads, or when
        // that cannot be settled, as with a loop or a relative path.
        bool open;
        bool exists;
    };
    // The links and the extra file are made while this list is built, so they are in place before
    // the first check. Each needs a name of its own, because making a link fails when the name is
    // taken.
    const std::vector<Case> cases{
        {"root's folder, root's all the way", roots, {}, false, true},
        {"a name not there in root's closed folder", roots + "/not-yet/deeper", {}, false, false},
        {"the account's folder", own, Accounts({kAccount}), false, true},
        {"root's folder inside the account's", own + "/inner", Accounts({kAccount}), false, true},
        {"a name not there in the account's folder", own + "/not-yet", Accounts({kAccount}), false, false},
        {"another's entry of a shared sticky folder", shared + "/kept", Accounts({kOther}), false, true},
        {"a name not there in a shared sticky folder", shared + "/not-yet", {}, true, false},
        {"a folder a group may write", root + "/group/x", {}, true, false},
        {"the account's link to root's folder", link("to-roots", roots, kAccount), Accounts({kAccount}), false, true},
        {"a relative link of the other's into the account's",
         link("rel", "own", kOther), Accounts({kAccount, kOther}), false, true},
        {"root's link to root's folder", link("roots-link", roots, 0), {}, false, true},
        {"a link that loops", link("loop", root + "/loop", 0), {}, true, false},
        {"root's file where a folder should be", link("file-link", "/etc/hostname", 0), {}, false, false},
        {"the other's file where a folder should be", file("others-file", kOther) + "/deeper", Accounts({kOther}),
         false, false},
        {"a relative path", "relative/path", {}, true, false},
        {"a step back out of the account's folder", own + "/../roots", Accounts({kAccount}), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qaccount::FolderControl control = qaccount::folderControl(c.path);
        EXPECT_EQ(control.accounts, c.accounts) << c.path;
        // open holds text, not a flag: empty means closed, and otherwise it is printed with a
        // failure.
        EXPECT_EQ(!control.open.empty(), c.open) << c.path << ": " << control.open;
        EXPECT_EQ(control.exists, c.exists) << c.path;
        // Existence plays no part here: a missing name in root's closed folder still counts as
        // root's alone.
        EXPECT_EQ(control.rootsAlone(), c.accounts.empty() && !c.open) << c.path;
    }
    // An access list that lets another account write the folder opens it too, where
    // the file system keeps access lists.
    if (std::system(("setfacl -m u:65533:rwx '" + aclFolder + "' 2>/dev/null").c_str()) == 0) {
        SCOPED_TRACE("a folder another account may write by its access list");
        // The name asked for does not exist, so the answer turns on who may create it in the
        // listed folder.
        EXPECT_FALSE(qaccount::folderControl(aclFolder + "/x").open.empty());
    } else {
        // A file system or machine without access lists is reported here and does not fail the
        // test.
        std::cout << "[ SKIPPED  ] the access-list case: setfacl cannot set one here\n";
    }
}
