// Where a privileged run may take code from, judged by descriptors.
#include "platform/plugin/InstalledCode.h"
#include "tests/platform/world/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Opens root/path's folder and its last name, as the plug-in loader does; "" when
// both open, else why not.
std::string Refusal(const std::string& path)
{
    std::string why;
    const qplugin::Descriptor file = qplugin::openCodeAt(path, &why);
    return file.valid() ? std::string() : (why.empty() ? std::string("refused") : why);
}

} // namespace

TEST(InstalledCode, OnlyWhatNobodyElseCanChangeOrSwap)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make the files of another account";
    qtest::TempFolder folder;
    const std::string root = folder.path();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    struct Case {
        const char* name;
        const char* path; // under root
        uid_t owner;      // of the path's own folder "dir"
        mode_t mode;      // of "dir"
        bool trusted;
    };
    const Case cases[] = {
        {"root's folder that only root writes", "dir/lib.so", 0, 0755, true},
        {"a folder others can write", "dir/lib.so", 0, 0777, false},
        {"a folder its group can write", "dir/lib.so", 0, 0775, false},
        {"another account's folder", "dir/lib.so", 65534, 0755, false},
        {"nothing there, in root's folder", "dir/later/lib.so", 0, 0755, false},
        {"root's file in a shared sticky folder", "dir/lib.so", 0, 01777, true},
        {"root's folder in a shared sticky folder", "dir/sub/lib.so", 0, 01777, true},
        {"a link in root's folder to root's folder", "dir/link/lib.so", 0, 0755, true},
        {"a link in another account's folder", "dir/link/lib.so", 65534, 0755, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(root + "/dir", ignored);
        fs::remove_all(root + "/elsewhere", ignored);
        ASSERT_EQ(::mkdir((root + "/dir").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/dir/sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/elsewhere").c_str(), 0755), 0);
        for (const char* file : {"/dir/lib.so", "/dir/sub/lib.so", "/elsewhere/lib.so"}) {
            { std::ofstream(root + file) << "code"; }
            ASSERT_EQ(::chmod((root + file).c_str(), 0644), 0);
        }
        fs::create_symlink("../elsewhere", root + "/dir/link");
        ASSERT_EQ(::chown((root + "/dir").c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod((root + "/dir").c_str(), c.mode), 0);
        const std::string why = Refusal(root + "/" + c.path);
        EXPECT_EQ(why.empty(), c.trusted) << why;
    }
    // The file itself: another account's, or one others can write, is no root's code.
    ASSERT_EQ(::chmod((root + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(::chown((root + "/dir").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((root + "/dir/lib.so").c_str(), 0666), 0);
    EXPECT_NE(Refusal(root + "/dir/lib.so"), "");
    ASSERT_EQ(::chmod((root + "/dir/lib.so").c_str(), 0644), 0);
    ASSERT_EQ(::chown((root + "/dir/lib.so").c_str(), 65534, 65534), 0);
    EXPECT_NE(Refusal(root + "/dir/lib.so"), "");
    // Through a link, the file it names is judged.
    fs::create_symlink(root + "/dir/lib.so", root + "/dir/linked.so");
    EXPECT_NE(Refusal(root + "/dir/linked.so"), "");
    fs::create_symlink("../elsewhere/lib.so", root + "/dir/roots.so");
    EXPECT_EQ(Refusal(root + "/dir/roots.so"), "");
    // A folder above the plug-ins' that another account owns: whatever it holds now,
    // it could be swapped for another.
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    EXPECT_NE(Refusal(root + "/dir/sub/lib.so"), "");
    ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);
}

// The descriptor is the file judged: a rename of the folder after the judgement
// changes nothing the loader reads.
TEST(InstalledCode, TheDescriptorKeepsTheFileJudgedWhateverTheNameMeansLater)
{
    qtest::TempFolder folder;
    const std::string root = folder.path();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    fs::create_directories(root + "/plugins");
    fs::create_directories(root + "/other");
    { std::ofstream(root + "/plugins/lib.so") << "judged"; }
    { std::ofstream(root + "/other/lib.so") << "swapped in"; }
    std::string why;
    const qplugin::Descriptor file = qplugin::openCodeAt(root + "/plugins/lib.so", &why);
    ASSERT_TRUE(file.valid()) << why;
    fs::rename(root + "/plugins", root + "/judged");
    fs::rename(root + "/other", root + "/plugins");
    std::ifstream in(qplugin::descriptorPath(file));
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "judged");
}
