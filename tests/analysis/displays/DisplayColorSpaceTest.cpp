/*
 * Checks which ICC profile a window is given: that of the display it lies on, or the main screen's
 * when it lies on none or the display's profile can't be used. The display and profile services
 * belong to the process, so the tests share one private world, and SetUp takes back the profile an
 * earlier test set. Profiles are compared byte by byte with the files on disk.
 */
#include "analysis/displays/DisplayColorSpace.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"
#include "tests/support/PrivateWorld.h"

#include <QFile>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The process's services on the built-in two-display virtual world, in private folders.
struct World {
    std::string root;
    qdisplay::DisplayInfo main;
    qdisplay::DisplayInfo wide;
};

World& world()
{
    // Built on first use and never deleted, so it outlasts static destruction. enterPrivateWorld
    // runs before the first call to the services, so they start in the private folders. The lambda
    // returns a value, so EXPECT stands where ASSERT wouldn't compile; at() throws if a display is
    // lacking.
    static World* w = [] {
        auto* result = new World{testsupport::enterPrivateWorld("quello-colorspace"), {}, {}};
        const auto displays = qdisplay::DisplayServices::instance().activeDisplays();
        EXPECT_EQ(displays.size(), 2u);
        result->main = displays.at(0);
        result->wide = displays.at(1);
        return result;
    }();
    return *w;
}

QByteArray fileBytes(const std::string& path)
{
    // An unreadable file gives empty bytes, so two missing profiles would compare equal. That is
    // why the first test also checks that the data isn't empty.
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray currentProfile(const qdisplay::DisplayInfo& display)
{
    return fileBytes(qprofile::ProfileServices::instance().currentProfilePath(display.uuid));
}

QRect inside(const qdisplay::DisplayInfo& display)
{
    return QRect(display.bounds.x + 100, display.bounds.y + 100, 400, 300);
}

std::string saveProfile(cmsHPROFILE profile, const std::string& name)
{
    // Takes over the profile and closes it, so callers must not use the handle afterwards.
    const std::string path = world().root + "/data/icc/" + name;
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
    return path;
}

class DisplaysColorSpace : public ::testing::Test {
protected:
    void SetUp() override
    {
        World& w = world();
        qprofile::ProfileServices::instance().clearDisplayProfile(w.wide.uuid);
    }
};

TEST_F(DisplaysColorSpace, WindowGetsItsDisplaysProfile)
{
    World& w = world();
    const auto wide = App::DoGetNSColorSpaceForWindow(inside(w.wide));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->iccData(), currentProfile(w.wide));
    EXPECT_FALSE(wide->iccData().isEmpty());

    const auto main = App::MainScreenColorSpace();
    EXPECT_EQ(main->iccData(), currentProfile(w.main));
    EXPECT_NE(main->iccData(), wide->iccData());

    // A profile the user made the display's own.
    const std::string srgbPath = saveProfile(cmsCreate_sRGBProfile(), "user-srgb.icc");
    ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(w.wide.uuid, srgbPath), qprofile::kProfileSuccess);
    EXPECT_EQ(App::DoGetNSColorSpaceForWindow(inside(w.wide))->iccData(), fileBytes(srgbPath));
}

TEST_F(DisplaysColorSpace, WindowOnNoDisplayGetsTheMainScreens)
{
    const auto space = App::DoGetNSColorSpaceForWindow(QRect(-9000, -9000, 200, 200));
    ASSERT_TRUE(space);
    EXPECT_EQ(space->iccData(), currentProfile(world().main));
}

TEST_F(DisplaysColorSpace, ProfilesThatCantDescribeTheDisplayFallBack)
{
    World& w = world();
    // A readable profile, but of grey, not RGB.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const std::string grayPath = saveProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma), "gray.icc");
    cmsFreeToneCurve(gamma);
    ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(w.wide.uuid, grayPath), qprofile::kProfileSuccess);
    EXPECT_EQ(App::DoGetNSColorSpaceForWindow(inside(w.wide))->iccData(), currentProfile(w.main));

    // The display's profile file damaged after it was chosen.
    const std::string damagedPath = saveProfile(cmsCreate_sRGBProfile(), "damaged.icc");
    ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(w.wide.uuid, damagedPath),
              qprofile::kProfileSuccess);
    // Truncated only after setDisplayProfile accepted the file, so the damage is first met when
    // the window asks for its colour space.
    QFile damaged(QString::fromStdString(damagedPath));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a profile");
    damaged.close();
    EXPECT_EQ(App::DoGetNSColorSpaceForWindow(inside(w.wide))->iccData(), currentProfile(w.main));

    EXPECT_FALSE(App::NSColorSpace::FromICCData(QByteArray()));
    // 200 bytes are more than the 128-byte ICC header, so a missing header's length alone doesn't
    // explain the refusal.
    EXPECT_FALSE(App::NSColorSpace::FromICCData(QByteArray(200, 'x')));
    EXPECT_EQ(App::NSColorSpace::SRGB()->description(), "sRGB built-in");
}

} // namespace
