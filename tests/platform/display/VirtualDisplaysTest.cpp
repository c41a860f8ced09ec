/*
 * Checks the simulated displays: how the shown colour, loaded table, preset, brightness and place
 * on the panel together make the emitted light, and where the sensor reads it. Tables go in
 * through DisplayServices and colours through its VirtualWorld, and both work on one state kept in
 * a folder. Another process using the same folder therefore changes what this one reads next.
 * Unusable values in the state file give way to the initial ones, while an unusable world file is
 * refused with an exception.
 */
#include "platform/display/DisplayServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/wait.h>
#include <unistd.h>

using namespace qdisplay;

namespace {

// The order of the members matters: folder, services, then the world reference, which points into
// the services. main and wide are copies taken at the start and do not follow later changes.
class PlatformVirtualWorld : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string stateDir = dir.path().toStdString();
    std::unique_ptr<DisplayServices> services = DisplayServices::createVirtual("", stateDir);
    VirtualWorld& world = *services->virtualWorld();
    DisplayInfo main = services->activeDisplays().at(0);
    DisplayInfo wide = services->activeDisplays().at(1);
};

// A flat table passes through resampling unchanged, so it reads back exactly even from a display
// whose ramp is not 256 entries long.
GammaTable constantTable(uint16_t level)
{
    GammaTable t;
    t.red = t.green = t.blue = std::vector<uint16_t>(256, level);
    return t;
}

} // namespace

TEST_F(PlatformVirtualWorld, DefaultWorldListsTwoDisplaysMainFirst)
{
    const auto all = services->activeDisplays();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(services->isVirtual());
    EXPECT_TRUE(main.isMain);
    EXPECT_FALSE(wide.isMain);
    EXPECT_EQ(main.bounds, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(wide.bounds, (Rect{1920, 0, 2560, 1440}));
    EXPECT_EQ(main.productName, "Quello V24");
    EXPECT_EQ(wide.productName, "Quello W27");
    EXPECT_NE(main.id, wide.id);
    EXPECT_NE(main.uuid, wide.uuid);
    EXPECT_EQ(main.serialNumber, 10245u);
    EXPECT_EQ(parseEdid(main.edid).vendorCode, "QLO");

    // Another construction (another process alike) sees the same ids and UUIDs.
    QTemporaryDir other;
    // A fresh state folder, so that equal ids cannot come from something the first services
    // stored.
    const auto again = DisplayServices::createVirtual("", other.path().toStdString())->activeDisplays();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again[i].id, all[i].id);
        EXPECT_EQ(again[i].uuid, all[i].uuid);
    }
    EXPECT_EQ(services->displayByUuid(wide.uuid)->id, wide.id);
    EXPECT_EQ(services->mainDisplay()->id, main.id);
}

TEST_F(PlatformVirtualWorld, WhiteThroughTheLoadedTable)
{
    const PanelModel& panel = *world.panel(main.id);
    const DisplayPreset& preset = panel.presets[0];
    world.showColor(main.id, main.bounds, 255, 255, 255);

    // Identity table: the centre shows the preset's white, at its chromaticity.
    const XYZ white = world.emittedXYZ(main.id, 960, 540);
    EXPECT_NEAR(white.Y, preset.whiteLuminance, 1e-9);
    // Chromaticity is each value's share of the sum: x = X / (X + Y + Z), and y likewise.
    const double sum = white.X + white.Y + white.Z;
    EXPECT_NEAR(white.X / sum, preset.white.x, 1e-9);
    EXPECT_NEAR(white.Y / sum, preset.white.y, 1e-9);

    // A table that halves every output darkens by the panel's native response.
    ASSERT_EQ(services->setGammaTable(main.id, constantTable(32768)), kDisplaySuccess);
    const double half = 32768.0 / 65535.0;
    const XYZ dark = world.emittedXYZ(main.id, 960, 540);
    // The black level stays as it is and only the span above it shrinks, each channel by its own
    // exponent. With an exponent of 2.2, half drive leaves about 0.218 of the span, which is why
    // the result must be under a quarter of the white.
    const double expectedY = preset.blackLuminance +
                             (preset.whiteLuminance - preset.blackLuminance) *
                                 (0.2126 * std::pow(half, panel.gamma[0]) + 0.7152 * std::pow(half, panel.gamma[1]) +
                                  0.0722 * std::pow(half, panel.gamma[2]));
    EXPECT_NEAR(dark.Y, expectedY, 0.02 * expectedY); // sRGB-like primaries: Y weights near those of sRGB
    EXPECT_LT(dark.Y, 0.25 * white.Y);

    // A table of zeros leaves only the black level.
    ASSERT_EQ(services->setGammaTable(main.id, constantTable(0)), kDisplaySuccess);
    // The table acts on the drive, so even zeros cannot take away the black level.
    EXPECT_NEAR(world.emittedXYZ(main.id, 960, 540).Y, preset.blackLuminance, 1e-12);
}

TEST_F(PlatformVirtualWorld, LightDependsOnCellPresetAndBrightness)
{
    const PanelModel& panel = *world.panel(wide.id);
    world.showColor(wide.id, wide.bounds, 255, 255, 255);
    // Positions are on the whole desktop, not within the display: the wide one starts at x = 1920,
    // so its centre is 1920 + 1280 = 3200.
    const double centre = world.emittedXYZ(wide.id, 1920 + 1280, 720).Y;
    const double topLeft = world.emittedXYZ(wide.id, 1920 + 10, 10).Y;
    const double black = panel.presets[0].blackLuminance;
    // Uniformity scales only the light above black, so black is subtracted on both sides. With
    // black 0.1, a centre of 100.1 and a factor of 0.9, the corner gives 90.1.
    EXPECT_NEAR(topLeft - black, (centre - black) * panel.uniformity[0], 1e-9);
    // The last argument names the cell directly, so this needs neither a position nor a shown
    // colour.
    EXPECT_NEAR(world.emittedXYZForDrive(wide.id, 255, 255, 255, 8).Y - black,
                (centre - black) * panel.uniformity[8], 1e-9);

    ASSERT_TRUE(world.setCurrentPreset(wide.id, 1));
    EXPECT_NEAR(world.emittedXYZ(wide.id, 3200, 720).Y, panel.presets[1].whiteLuminance, 1e-9);
    ASSERT_TRUE(world.setBrightness(wide.id, 50));
    EXPECT_NEAR(world.emittedXYZ(wide.id, 3200, 720).Y, panel.presets[1].whiteLuminance * brightnessFactor(50), 1e-9);
    EXPECT_FALSE(world.setCurrentPreset(wide.id, 7));
    // The refused preset must leave the earlier choice in place.
    EXPECT_EQ(world.currentPreset(wide.id), 1);

    // Off the display, or on a display that shows nothing: no light / black only.
    EXPECT_EQ(world.emittedXYZ(wide.id, 100, 100).Y, 0.0);
    // Nothing was shown on the main display, which counts as black: it still emits its black
    // level. The check before asked the wide display about a point outside it, which gives no
    // light at all.
    EXPECT_NEAR(world.emittedXYZ(main.id, 100, 100).Y, world.panel(main.id)->presets[0].blackLuminance, 1e-12);
}

TEST_F(PlatformVirtualWorld, NewestRectangleWinsAndTheSensorFollowsIt)
{
    EXPECT_FALSE(world.sensorPosition());
    EXPECT_EQ(world.sensorXYZ().Y, 0.0);

    ASSERT_TRUE(world.showColor(main.id, main.bounds, 0, 0, 0));
    ASSERT_TRUE(world.showColor(main.id, {100, 100, 200, 100}, 255, 0, 0));
    // The three rectangles are nested, so each of the points below tells which of them is on top
    // there.
    ASSERT_TRUE(world.showColor(main.id, {150, 120, 20, 20}, 0, 0, 255));
    EXPECT_EQ(world.shownColorAt(main.id, 160, 130), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(world.shownColorAt(main.id, 110, 110), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(world.shownColorAt(main.id, 5, 5), (std::array<int, 3>{0, 0, 0}));

    const auto at = world.sensorPosition();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->displayId, main.id);
    // Showing a colour moves the sensor to the middle of the new rectangle: 150 + 20 / 2 = 160 and
    // 120 + 20 / 2 = 130.
    EXPECT_DOUBLE_EQ(at->x, 160);
    EXPECT_DOUBLE_EQ(at->y, 130);
    const XYZ blue = world.sensorXYZ();
    // A blue near (0.15, 0.06) has Z = (1 - 0.15 - 0.06) / 0.06, about 13 times its Y, so a factor
    // of 3 leaves ample room.
    EXPECT_GT(blue.Z, blue.Y * 3);

    // Placed by hand, the sensor reads what is already there: (110, 110) is inside the red
    // rectangle but left of the blue one.
    world.setSensorPosition({main.id, 110, 110});
    const XYZ red = world.sensorXYZ();
    EXPECT_GT(red.X, red.Z * 3);

    // A rectangle off the display shows nothing; clearing leaves black.
    EXPECT_FALSE(world.showColor(main.id, {3000, 0, 10, 10}, 9, 9, 9));
    world.clearShown();
    EXPECT_EQ(world.shownColorAt(main.id, 110, 110), (std::array<int, 3>{0, 0, 0}));

    world.setRoomLightLux(350);
    EXPECT_DOUBLE_EQ(world.roomLightLux(), 350);
    // A reset brings back the initial room light and forgets the sensor position, as before the
    // first colour was shown.
    world.resetState();
    EXPECT_DOUBLE_EQ(world.roomLightLux(), 120);
    EXPECT_FALSE(world.sensorPosition());
}

TEST_F(PlatformVirtualWorld, AnotherProcessSeesTheLoadedTable)
{
    // Read the state once so that this object holds it cached.
    ASSERT_EQ(*services->gammaTable(wide.id), GammaTable::identity());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child has a copy of the parent's objects, cache included, so it opens services of
        // its own; the folder is all the two share.
        auto own = DisplayServices::createVirtual("", stateDir);
        const bool ok = own->setGammaTable(wide.id, constantTable(40000)) == kDisplaySuccess &&
                        own->virtualWorld()->showColor(wide.id, {2000, 10, 50, 50}, 10, 20, 30);
        // Ends the child at once. Returning would run the remaining tests a second time and
        // destroy the child's copy of dir, which removes the folder the parent still needs.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // The parent must not read before the child has finished both writes.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The identity table cached above is out of date now, so the change has to be noticed on this
    // read.
    EXPECT_EQ(services->gammaTable(wide.id)->green[17], 40000);
    EXPECT_EQ(world.shownColorAt(wide.id, 2010, 20), (std::array<int, 3>{10, 20, 30}));
}

TEST_F(PlatformVirtualWorld, DamagedStateFileFallsBackToTheInitialState)
{
    ASSERT_EQ(services->setGammaTable(main.id, constantTable(1000)), kDisplaySuccess);
    QFile file(QString::fromStdString(world.stateFilePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Well-formed JSON with unusable values: a red channel of two entries without green or blue,
    // and a preset the panel does not have. Each falls back on its own, to the identity table and
    // to preset 0.
    file.write("{\"displays\": {\"" + QByteArray::number(main.id) + "\": {\"red\": [1, 2], \"preset\": 99}}}");
    file.close();
    EXPECT_EQ(*services->gammaTable(main.id), GammaTable::identity());
    EXPECT_EQ(world.currentPreset(main.id), 0);
}

TEST(PlatformVirtualWorldFile, DescribesDisplaysAndRefusesNonsense)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("world.json");
    // The file is closed when f goes out of scope, so the text is on disk before the next load.
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write(R"({"displays": [{"output": "HDMI-1", "bounds": [-1280, 0, 1280, 1024],
        "edid": {"vendor": "ABC", "product": 77, "serial": 5, "name": "Left"},
        "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06], "gamma": 2.4, "gammaSize": 4096,
        "presets": [{"name": "Only", "white": [0.3127, 0.329], "whiteLuminance": 100, "blackLuminance": 0.1}]}]})");
    auto services = DisplayServices::createVirtual(path.toStdString(), dir.path().toStdString());
    const auto all = services->activeDisplays();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].bounds, (Rect{-1280, 0, 1280, 1024}));
    EXPECT_EQ(all[0].productName, "Left");
    EXPECT_TRUE(all[0].isMain);
    EXPECT_EQ(services->hardwareGammaSize(all[0].id), 4096);
    // The single gamma in the file applies to all three channels, so the last one has it too.
    EXPECT_EQ(services->virtualWorld()->panel(all[0].id)->gamma[2], 2.4);

    // In order: no displays, no presets, bounds of three numbers, a red whose x + y is 0.9 + 0.33
    // = 1.23 and so above 1, a black brighter than the white, and text that is not JSON.
    const char* bad[] = {
        R"({"displays": []})",
        R"({"displays": [{"bounds": [0, 0, 10, 10], "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06]}]})",
        R"({"displays": [{"bounds": [0, 0, 10], "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06],
            "presets": [{"white": [0.3127, 0.329], "whiteLuminance": 100, "blackLuminance": 0.1}]}]})",
        R"({"displays": [{"bounds": [0, 0, 10, 10], "red": [0.9, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06],
            "presets": [{"white": [0.3127, 0.329], "whiteLuminance": 100, "blackLuminance": 0.1}]}]})",
        R"({"displays": [{"bounds": [0, 0, 10, 10], "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06],
            "presets": [{"white": [0.3127, 0.329], "whiteLuminance": 1, "blackLuminance": 2}]}]})",
        "not json",
    };
    for (const char* text : bad) {
        write(text);
        EXPECT_THROW(loadWorldFile(path.toStdString()), std::runtime_error) << text;
    }
    EXPECT_THROW(loadWorldFile(dir.filePath("missing.json").toStdString()), std::runtime_error);
}
