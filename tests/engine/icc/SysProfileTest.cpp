// The engine's view of the display profiles is the one the rest of the suite keeps.
#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"
#include "tests/support/PrivateWorld.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SysProfileWorld : public ::testing::Environment {
public:
    void SetUp() override { root = testsupport::enterPrivateWorld("quello-sysprofile"); }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

auto* const kWorld = static_cast<SysProfileWorld*>(::testing::AddGlobalTestEnvironment(new SysProfileWorld));

TEST(SysProfile, SeesAndSetsTheSuitesDisplayProfiles)
{
    auto& profiles = qprofile::ProfileServices::instance();
    const auto displays = profiles.displays().activeDisplays();
    ASSERT_EQ(displays.size(), 2u);
    for (const auto& d : displays)
        profiles.clearDisplayProfile(d.uuid);

    // A display on its default profile has no profile of its own.
    QString path = "unchanged";
    int error = 5;
    EXPECT_FALSE(tsk_ColorProfileIF::getSysProfile(0, &path, &error));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(path, "unchanged");
    // Past the last display: false, and the error is left alone.
    error = 5;
    EXPECT_FALSE(tsk_ColorProfileIF::getSysProfile(2, &path, &error));
    EXPECT_EQ(error, 5);

    const std::string file = fixtures::writeProfile(kWorld->root + "/data/icc/wide.icc", {});
    error = 5;
    EXPECT_TRUE(tsk_ColorProfileIF::setSysProfile(displays[1].id, QString::fromStdString(file), &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(profiles.currentProfilePath(displays[1].uuid), file);
    EXPECT_TRUE(tsk_ColorProfileIF::getSysProfile(1, &path, &error));
    EXPECT_EQ(path.toStdString(), file);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(tsk_ColorProfileIF::getSysProfile(0, &path, &error)) << "the other display is untouched";

    // An unknown display or a file that is no profile is refused.
    EXPECT_FALSE(tsk_ColorProfileIF::setSysProfile(0xFFFFFFF0u, QString::fromStdString(file), &error));
    EXPECT_EQ(error, -1);
    fixtures::writeBytes(kWorld->root + "/data/icc/junk.icc", std::vector<uint8_t>(300, 1));
    EXPECT_FALSE(tsk_ColorProfileIF::setSysProfile(displays[0].id, QString::fromStdString(kWorld->root + "/data/icc/junk.icc"), &error));
    EXPECT_EQ(error, -1);

    // The monitor profile of a display comes from the same registry.
    std::unique_ptr<tsk_ColorProfileIF> monitor(tsk_ColorProfileIF::createMonitorProfileFromId(1));
    EXPECT_TRUE(monitor);
    EXPECT_EQ(tsk_ColorProfile_MAX::getMonitorProfileRef(QPoint(2000, 10)), displays[1].id);
    EXPECT_EQ(tsk_ColorProfile_MAX::getMonitorProfileRef(QPoint(-50, -50)), 0u);
    profiles.clearDisplayProfile(displays[1].uuid);
}

} // namespace
