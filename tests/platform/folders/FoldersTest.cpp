#include "platform/folders/Folders.h"
#include "tests/platform/world/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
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

} // namespace
