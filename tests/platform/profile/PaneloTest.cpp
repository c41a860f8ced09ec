/*
 * Checks the panelo functions, which take plain display ids and coordinates, against a virtual
 * world of two displays. Those functions take no services argument, so the fixture hands them a
 * ProfileServices before each test and withdraws it afterwards. One test maps window rectangles to
 * display ids; the other reads rectangles and profile paths, then sets a profile and reads it
 * back.
 */
#include "platform/profile/Panelo.h"

#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qprofile;

namespace {

class PlatformPanelo : public ::testing::Test {
protected:
    // Declaration order matters here: each member's initialiser uses those above it, and
    // destruction runs in reverse, so the folder outlives the services.
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::unique_ptr<qdisplay::DisplayServices> displays = qdisplay::DisplayServices::createVirtual("", root);
    ProfileServices services{*displays, root + "/store.json"};
    uint32_t main = displays->activeDisplays().at(0).id;
    uint32_t wide = displays->activeDisplays().at(1).id;

    void SetUp() override { panelo::setServices(&services); }
    // Runs before the fixture's members are destroyed, so panelo is not left pointing at a dead
    // object.
    void TearDown() override { panelo::setServices(nullptr); }
};

} // namespace

TEST_F(PlatformPanelo, WindowsFindTheirDisplay)
{
    struct Case {
        const char* what;
        int left, top, width, height;
        uint32_t expected;
    };
    const Case cases[] = {
        {"inside the main display", 100, 100, 400, 300, main},
        {"whole main display", 0, 0, 1920, 1080, main},
        {"centre on the second", 1800, 100, 400, 300, wide},
        {"centre below the main, mostly on the second", 1700, 1000, 400, 200, wide},
        {"off every display", -800, -600, 200, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panelo::DisplayIDForWindow(c.left, c.top, c.width, c.height), c.expected) << c.what;
}

TEST_F(PlatformPanelo, RectsAndProfilePaths)
{
    int l = -1, t = -1, r = -1, b = -1;
    panelo::GetRect(wide, l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{1920, 0, 4480, 1440}));
    // The variables still hold the second display's edges, so zeros show that an unknown id
    // overwrites all four.
    panelo::GetRect(4711, l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{0, 0, 0, 0}));

    std::string path = "left over";
    panelo::GetProfilePath(4711, path);
    EXPECT_EQ(path, "");
    panelo::GetProfilePath(main, path);
    EXPECT_TRUE(isReadableProfile(path));
    EXPECT_EQ(panelo::GetAssociatedProfilePathsArray(main), std::vector<std::string>{path});
    EXPECT_TRUE(panelo::GetAssociatedProfilePathsArray(4711).empty());

    IccContainer c;
    c.header().deviceClass = sig("mntr");
    c.header().colorSpace = sig("RGB ");
    c.header().pcs = sig("XYZ ");
    c.header().version = 0x02400000;
    QDir(dir.path()).mkpath("icc");
    const std::string mine = root + "/icc/mine.icc";
    ASSERT_TRUE(c.save(mine));
    EXPECT_TRUE(panelo::SetProfile(main, mine));
    EXPECT_FALSE(panelo::SetProfile(main, root + "/icc/none.icc"));
    EXPECT_FALSE(panelo::SetProfile(4711, mine));
    // Read after both refused calls, so this also shows that they left the accepted profile in
    // place.
    panelo::GetProfilePath(main, path);
    EXPECT_EQ(path, mine);

    services.setProfileFolders({root + "/icc"});
    EXPECT_EQ(panelo::GetInstalledProfilePathsArray(), std::vector<std::string>{mine});
}
