// Where a privileged run may take code from.
#include "platform/plugin/TrustedPath.h"
#include "tests/platform/world/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(TrustedPath, OnlyWhatNobodyElseCanChangeOrSwap)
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
    // In the "dir/later" rows the folder "later" does not exist, so the verdict has to come from
    // the nearest folder that does. In the sticky row others may add files but cannot rename or
    // delete root's, which is why 01777 passes where 0777 fails.
    const Case cases[] = {
        {"root's folder that only root writes", "dir/lib.so", 0, 0755, true},
        {"a folder others can write", "dir/lib.so", 0, 0777, false},
        {"a folder its group can write", "dir/lib.so", 0, 0775, false},
        {"another account's folder", "dir/lib.so", 65534, 0755, false},
        {"nothing there yet, in root's folder", "dir/later/lib.so", 0, 0755, true},
        {"nothing there yet, in another account's folder", "dir/later/lib.so", 65534, 0755, false},
        {"root's file in a shared sticky folder", "dir/lib.so", 0, 01777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Starting over keeps the owner and mode of the previous row from leaking into this one.
        fs::remove_all(root + "/dir", ignored);
        ASSERT_EQ(::mkdir((root + "/dir").c_str(), 0700), 0);
        { std::ofstream(root + "/dir/lib.so") << "code"; }
        ASSERT_EQ(::chmod((root + "/dir/lib.so").c_str(), 0644), 0);
        ASSERT_EQ(::chown((root + "/dir").c_str(), c.owner, c.owner), 0);
        // The umask can cut the mode given to mkdir but does not affect chmod, so the mode under
        // test is set here.
        ASSERT_EQ(::chmod((root + "/dir").c_str(), c.mode), 0);
        std::string why;
        EXPECT_EQ(qplugin::isTrustedPath(root + "/" + c.path, &why), c.trusted) << why;
        if (!c.trusted) {
            // rfind at position 0 is a prefix test: the reason must begin with the path of the
            // folder at fault.
            EXPECT_EQ(why.rfind(root + "/dir", 0), 0u) << why;
        }
    }
    // The file itself: another account's, or one others can write, is no root's code.
    ASSERT_EQ(::chmod((root + "/dir").c_str(), 0755), 0);
    // With the folder back to root and 0755, the refusals below can come from the file alone.
    ASSERT_EQ(::chown((root + "/dir").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((root + "/dir/lib.so").c_str(), 0666), 0);
    EXPECT_FALSE(qplugin::isTrustedPath(root + "/dir/lib.so"));
    ASSERT_EQ(::chmod((root + "/dir/lib.so").c_str(), 0644), 0);
    ASSERT_EQ(::chown((root + "/dir/lib.so").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(qplugin::isTrustedPath(root + "/dir/lib.so"));
    // Through a link, the file it names is judged.
    fs::create_symlink(root + "/dir/lib.so", root + "/link.so");
    // The link sits in root's own folder, but its target still belongs to 65534 from the step
    // above.
    EXPECT_FALSE(qplugin::isTrustedPath(root + "/link.so"));
}
