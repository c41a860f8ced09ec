#include "platform/account/RunAccount.h"
#include "platform/folders/Folders.h"
#include "tests/platform/world/TestEnvironment.h"
#include "tests/support/HostileFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Folders : public ::testing::Test {
protected:
    std::string read(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(qfolders::readFile(path, s)) << path;
        return s;
    }
    qtest::TempFolder folder;
    const std::string root = folder.path();
};

TEST_F(Folders, XdgVariablesOverrideTheHomeDefaults)
{
    qtest::ScopedVariable home("HOME", root.c_str());
    qtest::ScopedVariable config("XDG_CONFIG_HOME", nullptr);
    qtest::ScopedVariable data("XDG_DATA_HOME", "relative/ignored");
    qtest::ScopedVariable cache("XDG_CACHE_HOME", (root + "/cache").c_str());
    EXPECT_EQ(qfolders::configHome(), root + "/.config");
    EXPECT_EQ(qfolders::dataHome(), root + "/.local/share");
    EXPECT_EQ(qfolders::cacheHome(), root + "/cache");

    config.set((root + "/conf").c_str());
    const std::string prefs = qfolders::preferencesFolder("Quello", "QuelloUtility");
    EXPECT_EQ(prefs, root + "/conf/Quello/QuelloUtility");
    EXPECT_TRUE(fs::is_directory(prefs));
    EXPECT_EQ(qfolders::userDataFolder("Quello", "QuelloTarsel"), root + "/.local/share/Quello/QuelloTarsel");
    // A name that would leave the folder is refused, and nothing is made.
    EXPECT_EQ(qfolders::preferencesFolder("..", "x"), "");
    EXPECT_EQ(qfolders::cacheFolder("Quello", "a/b"), "");
    EXPECT_FALSE(fs::exists(root + "/conf/x"));
}

TEST_F(Folders, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries)
{
    const std::string path = root + "/Preferences.xml";
    ASSERT_TRUE(qfolders::writeFileAtomically(path, "first"));
    ASSERT_TRUE(qfolders::writeFileAtomically(path, std::string("second\0with zero", 16), 0600));
    EXPECT_EQ(read(path), std::string("second\0with zero", 16));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // A replaced file can keep the permissions its owner gave it.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(qfolders::writeFileAtomically(path, "third", qfolders::kKeepMode));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(path), "third");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(Folders, AtomicWriteFailsCleanly)
{
    std::string why;
    EXPECT_FALSE(qfolders::writeFileAtomically(root + "/missing/file", "x", 0644, &why));
    EXPECT_NE(why.find(root + "/missing"), std::string::npos);

    // A folder at the target's name stays as it was.
    fs::create_directory(root + "/taken");
    EXPECT_FALSE(qfolders::writeFileAtomically(root + "/taken", "x"));
    EXPECT_TRUE(fs::is_directory(root + "/taken"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root))
        ++entries;
    EXPECT_EQ(entries, 1); // the temporary file went away
    // A link at the target's name: AtomicWriteThroughALinkKeepsTheLink.
}

// Settings kept in a dotfiles folder, with a link at the name the program writes:
// the file the link (or a chain of links) ends at is replaced, beside itself, and
// every link stays as it was. A dangling link gets its file where it points when
// that folder exists; where the file cannot be written, the write fails with the
// reason and the link and its file stay.
TEST_F(Folders, AtomicWriteThroughALinkKeepsTheLink)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // name -> what it holds, made in order
        std::string target;                                     // the file the chain ends at, under root
        bool targetExists;
        bool written;
    };
    const Case cases[] = {
        {"absolute link into another folder", {{"conf/Preferences.xml", "@/dots/Preferences.xml"}}, "dots/Preferences.xml", true, true},
        {"relative link", {{"conf/Preferences.xml", "../dots/Preferences.xml"}}, "dots/Preferences.xml", true, true},
        {"chain of two links",
         {{"dots/current.xml", "Preferences.xml"}, {"conf/Preferences.xml", "../dots/current.xml"}},
         "dots/Preferences.xml", true, true},
        {"dangling link, its folder there", {{"conf/Preferences.xml", "../dots/new.xml"}}, "dots/new.xml", false, true},
        {"dangling link, no folder", {{"conf/Preferences.xml", "../gone/new.xml"}}, "gone/new.xml", false, false},
        {"link loop", {{"conf/Preferences.xml", "Preferences.xml"}}, "conf/Preferences.xml", false, false},
    };
    const mode_t savedMask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempFolder scratch;
        const std::string base = scratch.path();
        fs::create_directory(base + "/conf");
        fs::create_directory(base + "/dots");
        if (c.targetExists) {
            ASSERT_TRUE(qfolders::writeFileAtomically(base + "/" + c.target, "old"));
            ASSERT_EQ(::chmod((base + "/" + c.target).c_str(), 0640), 0);
        }
        for (const auto& [name, to] : c.links)
            fs::create_symlink(to[0] == '@' ? base + to.substr(1) : to, base + "/" + name);
        const std::string path = base + "/conf/Preferences.xml";
        qfolders::WriteFailure failure;
        EXPECT_EQ(qfolders::writeFileAtomically(path, "new", qfolders::kKeepMode, failure), c.written) << failure.reason;
        for (const auto& [name, to] : c.links) {
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(base + "/" + name))) << name;
            EXPECT_EQ(fs::read_symlink(base + "/" + name).string(), to[0] == '@' ? base + to.substr(1) : to);
        }
        if (c.written) {
            EXPECT_EQ(read(base + "/" + c.target), "new");
            struct stat st {};
            ASSERT_EQ(::stat((base + "/" + c.target).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.targetExists ? 0640u : (0666u & ~0022u)) << "mode kept, or 0666 less the umask";
        } else {
            // The reason names the file, or the folder that refused it.
            EXPECT_EQ(failure.reason.rfind("cannot ", 0), 0u) << failure.reason;
            EXPECT_NE(failure.reason.find(base + "/"), std::string::npos) << failure.reason;
            EXPECT_FALSE(failure.cause.empty());
        }
        // Nothing but the links and the file: no temporary file anywhere.
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(base))
            if (e.path().filename().string()[0] == '.')
                left.push_back(e.path().string());
        EXPECT_EQ(left, std::vector<std::string>{});
    }
    ::umask(savedMask);

    // The file's folder refuses the user: the write fails with that reason (naming
    // the folder), and the link and its file stay as they were.
    qtest::TempFolder scratch;
    const std::string base = scratch.path();
    fs::create_directory(base + "/dots");
    ASSERT_TRUE(qfolders::writeFileAtomically(base + "/dots/Preferences.xml", "old"));
    fs::create_symlink(base + "/dots/Preferences.xml", base + "/Preferences.xml");
    fs::permissions(base + "/dots", fs::perms::owner_read | fs::perms::owner_exec);
    {
        testsupport::ObeyFileModes asTheUser;
        qfolders::WriteFailure failure;
        EXPECT_FALSE(qfolders::writeFileAtomically(base + "/Preferences.xml", "new", 0644, failure));
        EXPECT_EQ(failure.error, EACCES);
        EXPECT_EQ(failure.reason, "cannot create a temporary file in " + base + "/dots: Permission denied");
        EXPECT_EQ(failure.cause, "Permission denied");
    }
    fs::permissions(base + "/dots", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(base + "/Preferences.xml")));
    EXPECT_EQ(read(base + "/dots/Preferences.xml"), "old");
}

// The writer reads the process's umask without changing it: a thread that creates
// files meanwhile never gets one with bits the umask takes away. Changing the mask
// to read it gave such a thread a mask of 0 for a moment.
TEST_F(Folders, AtomicWriteNeverLetsAnotherThreadSeeAUmaskOfZero)
{
    QTemporaryDir memory(testsupport::MemoryFolderPattern(QStringLiteral("quello-umask")));
    ASSERT_TRUE(memory.isValid());
    const std::string folder = QFile::encodeName(memory.path()).toStdString();
    const mode_t saved = ::umask(077);
    testsupport::UmaskProbe probe(memory.path(), 077);
    for (int i = 0; i < 2000 || probe.created() < 1000; ++i)
        ASSERT_TRUE(qfolders::writeFileAtomically(folder + "/written", "x", 0666));
    probe.stop();
    ::umask(saved);
    EXPECT_EQ(probe.escaped(), 0) << "of " << probe.created() << " files the probe made";
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/written").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the writer's own file follows the umask";
}

// The machine refuses the write at different steps: the new content never reaches
// the target then, the old one stays byte for byte, no temporary file is left, and
// the reason names the file and what the system said.
TEST_F(Folders, AtomicWriteThatTheMachineRefusesKeepsTheOldFile)
{
    const std::string old(3000, 'o');
    const std::string fresh(20000, 'n');
    const auto entries = [](const std::string& folder) {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
            ++n;
        return n;
    };

    {
        testsupport::SmallDisk disk(QString::fromStdString(root + "/disk"), 256);
        if (disk.mounted()) {
            const std::string path = root + "/disk/Results.xml";
            ASSERT_TRUE(qfolders::writeFileAtomically(path, old));
            ASSERT_TRUE(disk.fill());
            std::string why;
            EXPECT_FALSE(qfolders::writeFileAtomically(path, fresh, 0644, &why));
            EXPECT_EQ(read(path), old);
            EXPECT_NE(why.find(root + "/disk/"), std::string::npos) << why;
            EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
            EXPECT_EQ(entries(root + "/disk"), 2); // the file and the filler
            disk.release();
            EXPECT_TRUE(qfolders::writeFileAtomically(path, fresh));
            EXPECT_EQ(read(path), fresh);
        } else {
            std::cerr << "full disk not tried: " << disk.why().toStdString() << "\n";
        }
    }

    fs::create_directory(root + "/locked");
    const std::string path = root + "/locked/Preferences.xml";
    ASSERT_TRUE(qfolders::writeFileAtomically(path, old));
    fs::permissions(root + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    {
        testsupport::ObeyFileModes asTheUser;
        std::string why;
        EXPECT_FALSE(qfolders::writeFileAtomically(path, fresh, 0644, &why));
        EXPECT_NE(why.find("Permission denied"), std::string::npos) << why;
    }
    fs::permissions(root + "/locked", fs::perms::owner_all);
    EXPECT_EQ(read(path), old);
    EXPECT_EQ(entries(root + "/locked"), 1);
}

// A caller that reports where the write failed (the settings store names the
// step in its message) learns the step and the system's error number.
TEST_F(Folders, AtomicWriteSaysTheStepWhereItFailed)
{
    const std::string old = "old";
    {
        testsupport::SmallDisk disk(QString::fromStdString(root + "/disk"), 256);
        if (disk.mounted()) {
            const std::string path = root + "/disk/Preferences.xml";
            ASSERT_TRUE(qfolders::writeFileAtomically(path, old));
            ASSERT_TRUE(disk.fill());
            qfolders::WriteFailure failure;
            EXPECT_FALSE(qfolders::writeFileAtomically(path, std::string(20000, 'n'), 0644, failure));
            EXPECT_EQ(failure.step, qfolders::WriteStep::Write);
            EXPECT_EQ(failure.error, ENOSPC);
            EXPECT_EQ(failure.reason, "cannot write " + path + ": No space left on device");
            EXPECT_EQ(read(path), old);
        } else {
            std::cerr << "full disk not tried: " << disk.why().toStdString() << "\n";
        }
    }
    fs::create_directory(root + "/locked");
    fs::permissions(root + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    {
        testsupport::ObeyFileModes asTheUser;
        qfolders::WriteFailure failure;
        EXPECT_FALSE(qfolders::writeFileAtomically(root + "/locked/x", "new", 0644, failure));
        EXPECT_EQ(failure.step, qfolders::WriteStep::Create);
        EXPECT_EQ(failure.error, EACCES);
    }
    fs::permissions(root + "/locked", fs::perms::owner_all);
    fs::create_directory(root + "/taken");
    qfolders::WriteFailure failure;
    EXPECT_FALSE(qfolders::writeFileAtomically(root + "/taken", "new", 0644, failure));
    EXPECT_EQ(failure.step, qfolders::WriteStep::Rename);
    EXPECT_EQ(failure.error, EISDIR);
    EXPECT_EQ(failure.reason, "cannot replace " + root + "/taken: Is a directory");

    // A FIFO stays what it is, also at the end of a link.
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    fs::create_symlink(root + "/pipe", root + "/to-pipe");
    for (const char* name : {"/pipe", "/to-pipe"}) {
        qfolders::WriteFailure refused;
        EXPECT_FALSE(qfolders::writeFileAtomically(root + name, "new", 0644, refused));
        EXPECT_EQ(refused.reason, "cannot write " + root + name + ": not a regular file");
        EXPECT_EQ(refused.cause, "not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root + "/pipe")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root + "/to-pipe")));

    // A device stays what it is, also at the end of a link: a save to /dev/null
    // once replaced the machine's null device. Only root can make one.
    if (::mknod((root + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        fs::create_symlink(root + "/null", root + "/to-null");
        for (const char* name : {"/null", "/to-null"}) {
            qfolders::WriteFailure refused;
            EXPECT_FALSE(qfolders::writeFileAtomically(root + name, "new", 0644, refused));
            EXPECT_EQ(refused.reason, "cannot write " + root + name + ": not a regular file");
        }
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(root + "/null")));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root + "/to-null")));
    }
}

} // namespace

namespace {

void writeText(const std::string& path, const std::string& content)
{
    ASSERT_TRUE(qfolders::writeFileAtomically(path, content));
}

// Each kind of item a shared folder can hold, with what the reader makes of it.
struct UserFileCase {
    const char* name;
    std::function<void(const std::string& path, const std::string& root)> make;
    std::size_t maxBytes;
    bool followLinks;
    qfolders::UserFileStatus status;
    std::string bytes;
};

} // namespace

TEST_F(Folders, UserFileReaderTakesRegularFilesOnlyAndNeverBlocks)
{
    using S = qfolders::UserFileStatus;
    const auto text = [](const std::string& content) {
        return [content](const std::string& path, const std::string&) { writeText(path, content); };
    };
    const auto linkTo = [](const std::string& target) {
        return [target](const std::string& path, const std::string& root) {
            ASSERT_EQ(::symlink((root + "/" + target).c_str(), path.c_str()), 0);
        };
    };
    const auto withTarget = [&](auto link) {
        return [link](const std::string& path, const std::string& root) {
            writeText(root + "/target", "linked");
            link(path, root);
        };
    };
    const std::vector<UserFileCase> cases = {
        {"regular", text("abc"), 3, true, S::Ok, "abc"},
        {"empty", text(""), 0, true, S::Ok, ""},
        {"one byte over the cap", text("abcd"), 3, true, S::TooLarge, ""},
        {"missing", [](const std::string&, const std::string&) {}, 10, true, S::NotFound, ""},
        {"folder", [](const std::string& path, const std::string&) { fs::create_directory(path); }, 10, true,
         S::NotRegular, ""},
        {"fifo", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         10, true, S::NotRegular, ""},
        {"device", [](const std::string& path, const std::string&) { fs::create_symlink("/dev/zero", path); }, 10,
         true, S::NotRegular, ""},
        {"link followed", withTarget(linkTo("target")), 10, true, S::Ok, "linked"},
        {"link refused", withTarget(linkTo("target")), 10, false, S::SymbolicLink, ""},
        {"link loop", linkTo("item"), 10, true, S::SymbolicLink, ""},
        {"dangling link", linkTo("nowhere"), 10, true, S::NotFound, ""},
        {"no permission", [](const std::string& path, const std::string&) {
             writeText(path, "secret");
             ::chmod(path.c_str(), 0);
         }, 10, true, ::geteuid() == 0 ? S::Ok : S::Unreadable, ::geteuid() == 0 ? "secret" : ""},
    };
    for (const UserFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempFolder scratch;
        const std::string path = scratch.path() + "/item";
        c.make(path, scratch.path());
        const qfolders::UserFile file = qfolders::readUserFile(path, c.maxBytes, c.followLinks);
        EXPECT_EQ(file.status, c.status) << file.message;
        EXPECT_EQ(file.bytes, c.bytes);
        if (c.status != S::Ok) {
            // A refusal of the system's is said in the system's words.
            const std::string why =
                c.status == S::Unreadable ? std::strerror(EACCES) : qfolders::userFileStatusText(c.status);
            EXPECT_EQ(file.message, path + ": " + why);
        }
    }
}

namespace {

struct stat StatOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string Contents(const std::string& path)
{
    std::string bytes;
    qfolders::readFile(path, bytes);
    return bytes;
}

} // namespace

// A new file keeps exactly the mode asked for, whatever the umask, and never takes
// the place of anything: a file, or a link (which is not followed), stays.
TEST_F(Folders, NewFileHasExactlyItsModeAndReplacesNothing)
{
    const mode_t savedMask = ::umask(077);
    for (unsigned mode : {0600u, 0644u, 0640u}) {
        const std::string path = root + "/kept-" + std::to_string(mode);
        std::string error;
        ASSERT_TRUE(qfolders::writeNewFile(path, "bytes", mode, &error)) << error;
        EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
        EXPECT_EQ(Contents(path), "bytes");
        EXPECT_FALSE(qfolders::writeNewFile(path, "again", mode, &error));
        EXPECT_EQ(Contents(path), "bytes");
        EXPECT_EQ(error.rfind("cannot create " + path + ": ", 0), 0u) << error;
    }
    ::umask(savedMask);
    { std::ofstream(root + "/target") << "target"; }
    fs::create_symlink(root + "/target", root + "/link");
    fs::create_symlink(root + "/nothing", root + "/dangling");
    EXPECT_FALSE(qfolders::writeNewFile(root + "/link", "x", 0600));
    EXPECT_FALSE(qfolders::writeNewFile(root + "/dangling", "x", 0600));
    EXPECT_EQ(Contents(root + "/target"), "target");
    EXPECT_FALSE(fs::exists(root + "/nothing"));
}

// Root with an account's folders (`sudo -E`) works in them with that account's rights,
// as the programs take them at their start: the kernel then follows the account's
// links only where the account may go, and what the run makes there is the account's
// own. A link of the account's own into its own files stays a link that is read and
// written through.
TEST_F(Folders, RootWithAnAccountsRightsFollowsOnlyWhereTheAccountMayGo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can work in another account's folder";
    constexpr uid_t kAccount = 65534;
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    const std::string home = root + "/home";
    const std::string secret = root + "/secret";
    ASSERT_TRUE(qfolders::makeFolders(home + "/dots"));
    ASSERT_TRUE(qfolders::writeNewFile(secret, "root's own", 0600));
    ASSERT_TRUE(qfolders::writeNewFile(home + "/dots/mine.xml", "the account's", 0644));
    for (const std::string& p : {home, home + "/dots", home + "/dots/mine.xml"})
        ASSERT_EQ(::chown(p.c_str(), kAccount, kAccount), 0) << p;
    const struct stat before = StatOf(secret);

    struct Case {
        const char* name;
        std::string link; // what the account's link at home/file names; empty: no link
        bool followed;
    };
    const Case cases[] = {
        {"a link to root's file", secret, false},
        {"a link to where nothing is yet, in root's folder", root + "/new-file", false},
        {"a relative link out of the home", "../secret", false},
        {"a link to the account's own file", home + "/dots/mine.xml", true},
        {"no link", "", true},
    };
    const qaccount::Rights account = qaccount::rightsOf(kAccount, kAccount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home + "/file";
        std::error_code ignored;
        fs::remove(path, ignored);
        if (!c.link.empty()) {
            fs::create_symlink(c.link, path);
            ASSERT_EQ(::lchown(path.c_str(), kAccount, kAccount), 0);
        } else {
            ASSERT_TRUE(qfolders::writeFileAtomically(path, "plain", 0644));
            ASSERT_EQ(::chown(path.c_str(), kAccount, kAccount), 0);
        }
        {
            const qaccount::AsAccount as(account);
            ASSERT_TRUE(as.ok());
            const qfolders::UserFile read = qfolders::readUserFile(path, 1024);
            EXPECT_EQ(read.ok(), c.followed) << read.message;
            if (!c.followed)
                EXPECT_TRUE(read.bytes.empty());
            const int fd = qfolders::openUserFile(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            EXPECT_EQ(fd >= 0, c.followed);
            if (fd >= 0)
                ::close(fd);
            qfolders::WriteFailure failure;
            EXPECT_EQ(qfolders::writeFileAtomically(path, "written", qfolders::kKeepMode, failure), c.followed)
                << failure.reason;
        }
        if (c.followed) {
            std::string target;
            ASSERT_TRUE(qfolders::linkTarget(path, target));
            EXPECT_EQ(Contents(target), "written");
            EXPECT_EQ(StatOf(target).st_uid, kAccount) << "the file root wrote is the account's";
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), !c.link.empty()) << "a link stays a link";
        }
        // Root's file is neither read, nor written, nor replaced; nothing is made
        // where a dangling link points.
        const struct stat after = StatOf(secret);
        EXPECT_EQ(Contents(secret), "root's own");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_FALSE(fs::exists(root + "/new-file"));
    }

    // What root makes in the account's folder is the account's, and nothing is made
    // where the account may not write.
    {
        const qaccount::AsAccount as(account);
        ASSERT_TRUE(as.ok());
        ASSERT_TRUE(qfolders::makeFolders(home + "/config/Veltrano/Quello"));
        ASSERT_TRUE(qfolders::writeNewFile(home + "/config/Veltrano/Quello/kept", "x", 0600));
        const int fd = qfolders::openUserFile(home + "/new.log", O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_FALSE(qfolders::writeFileAtomically(root + "/roots-folder-file", "x", 0644));
        EXPECT_FALSE(qfolders::makeFolders(root + "/roots-folder"));
    }
    for (const std::string& made : {home + "/config", home + "/config/Veltrano", home + "/config/Veltrano/Quello",
                                    home + "/config/Veltrano/Quello/kept", home + "/new.log"})
        EXPECT_EQ(StatOf(made).st_uid, kAccount) << made;
    EXPECT_FALSE(fs::exists(root + "/roots-folder-file"));
    EXPECT_FALSE(fs::exists(root + "/roots-folder"));
}
