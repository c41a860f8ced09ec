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

    // A folder others can read is made private again.
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(qworld::stateDir(), dir);
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StateDir, RefusesALinkOrAFileInItsPlace)
{
    fs::create_directory(root + "/elsewhere");
    fs::create_directory_symlink(root + "/elsewhere", root + "/quello");
    EXPECT_THROW(qworld::stateDir(), std::runtime_error);
    fs::remove(root + "/quello");
    { std::ofstream(root + "/quello") << "x"; }
    EXPECT_THROW(qworld::stateDir(), std::runtime_error);
}

TEST_F(StateDir, IgnoresARelativeRuntimeFolder)
{
    runtime.set("relative/run");
    // The fallback is a fixed folder: made here, it goes again at the end.
    const std::string fallback = "/tmp/quello-" + std::to_string(::getuid());
    const bool existed = fs::exists(fallback);
    const std::string dir = qworld::stateDir();
    EXPECT_EQ(dir, fallback + "/quello");
    if (!existed) {
        std::error_code ignored;
        fs::remove_all(fallback, ignored);
    }
}

} // namespace
