#include "platform/folders/Folders.h"
#include "tests/platform/world/TestEnvironment.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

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

    // A link at the target's name is replaced, its target left alone.
    ASSERT_TRUE(qfolders::writeFileAtomically(root + "/victim", "keep"));
    fs::create_symlink(root + "/victim", root + "/settings");
    ASSERT_TRUE(qfolders::writeFileAtomically(root + "/settings", "new"));
    EXPECT_EQ(read(root + "/victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(root + "/settings"));
    EXPECT_EQ(read(root + "/settings"), "new");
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
            EXPECT_EQ(file.message, path + ": " + qfolders::userFileStatusText(c.status));
        }
    }
}
