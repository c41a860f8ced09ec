// Back-end independent behaviour, exercised on the virtual back end: geometry
// look-ups, table resampling and the floating-point transfer form.

#include "platform/display/DisplayServices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace qdisplay;

namespace {

// Members are built in the order they are declared: the folder must exist before the services that
// keep their state in it, and the services before the list read from them. main() and wide() rely
// on the main display being listed first.
class PlatformDisplayServices : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<DisplayServices> services = DisplayServices::createVirtual("", dir.path().toStdString());
    std::vector<DisplayInfo> displays = services->activeDisplays();
    uint32_t main() const { return displays.at(0).id; }
    uint32_t wide() const { return displays.at(1).id; }
};

// Dividing by size - 1 puts the last entry at exactly x = 1, so size must be at least 2. The three
// channels differ on purpose, so that a mix-up between them shows: green has a steeper exponent,
// and blue is a straight line ending at 0.8 * 65535 = 52428.
GammaTable powerTable(double exponent, std::size_t size = 256)
{
    GammaTable t;
    for (std::size_t i = 0; i < size; ++i) {
        const double x = double(i) / double(size - 1);
        t.red.push_back(uint16_t(std::lround(std::pow(x, exponent) * 65535)));
        t.green.push_back(uint16_t(std::lround(std::pow(x, exponent * 1.1) * 65535)));
        t.blue.push_back(uint16_t(std::lround(x * 0.8 * 65535)));
    }
    return t;
}

} // namespace

TEST_F(PlatformDisplayServices, PointAndRectLookups)
{
    struct Case {
        double x, y;
        std::vector<uint32_t> expected;
    };
    // Left and top edges belong to a display, right and bottom ones do not: x = 1920 is already
    // the wide display, and 4480 = 1920 + 2560 is past it. The point (1000, 1200) lies under the
    // main display, which is only 1080 high.
    const Case points[] = {
        {0, 0, {main()}},           {1919.5, 1079.5, {main()}}, {1920, 0, {wide()}},
        {4479, 1439, {wide()}},     {1000, 1200, {}},           {-1, 0, {}},
        {4480, 10, {}},
    };
    for (const Case& c : points)
        EXPECT_EQ(services->displaysAtPoint(c.x, c.y), c.expected) << c.x << "," << c.y;

    EXPECT_EQ(services->displaysInRect({1900, 100, 40, 40}), (std::vector<uint32_t>{main(), wide()}));
    EXPECT_EQ(services->displaysInRect({1920, 1080, 10, 10}), (std::vector<uint32_t>{wide()}));
    // Touching an edge is not meeting it.
    EXPECT_TRUE(services->displaysInRect({0, 1080, 1920, 10}).empty());
    // A rectangle of no width meets nothing, even in the middle of a display.
    EXPECT_TRUE(services->displaysInRect({10, 10, 0, 10}).empty());
}

TEST_F(PlatformDisplayServices, TablesRoundTripThroughEveryRampSize)
{
    const GammaTable table = powerTable(1 / 2.2);
    ASSERT_EQ(services->hardwareGammaSize(main()), 256);
    ASSERT_EQ(services->hardwareGammaSize(wide()), 1024);

    ASSERT_EQ(services->setGammaTable(main(), table), kDisplaySuccess);
    EXPECT_EQ(*services->gammaTable(main()), table);

    // 256 -> 1024 -> 256 entries: linear interpolation both ways, within a few
    // levels of 65535 even on the steep start of a 1/2.2 curve.
    ASSERT_EQ(services->setGammaTable(wide(), table), kDisplaySuccess);
    const GammaTable back = *services->gammaTable(wide());
    ASSERT_EQ(back.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        // Entry 1 of 256 falls at 1 * 1023 / 255 = 4.01 in the 1024-entry ramp, between two
        // entries, so a curve comes back slightly changed.
        EXPECT_NEAR(back.red[i], table.red[i], 160) << i;
        EXPECT_NEAR(back.green[i], table.green[i], 160) << i;
        EXPECT_NEAR(back.blue[i], table.blue[i], 1) << i; // a straight line survives exactly
    }
    EXPECT_EQ(back.red.front(), table.red.front());
    EXPECT_EQ(back.red.back(), table.red.back());

    // A 16-entry table is spread over the ramp, not cut.
    ASSERT_EQ(services->setGammaTable(main(), GammaTable::identity(16)), kDisplaySuccess);
    // Exact, not just near: the 16 entries are 4369 apart, and entry i of 256 lies at i / 17
    // between them, which gives i * 257, the identity value.
    EXPECT_EQ(*services->gammaTable(main()), GammaTable::identity());
}

TEST_F(PlatformDisplayServices, RefusedTablesLeaveTheDisplayAlone)
{
    const GammaTable before = *services->gammaTable(main());
    GammaTable ragged = GammaTable::identity();
    ragged.blue.pop_back();
    GammaTable tiny;
    tiny.red = tiny.green = tiny.blue = {0};

    // Channels of unequal length and a table of one entry are refused as arguments; an unknown
    // display has its own error code.
    EXPECT_EQ(services->setGammaTable(main(), ragged), kDisplayIllegalArgument);
    EXPECT_EQ(services->setGammaTable(main(), tiny), kDisplayIllegalArgument);
    EXPECT_EQ(services->setGammaTable(12345, GammaTable::identity()), kDisplayNotFound);
    EXPECT_EQ(services->setTransferTable(main(), TransferTable{{0.f, 1.f}, {0.f, 1.f}, {0.f}}), kDisplayIllegalArgument);
    EXPECT_EQ(*services->gammaTable(main()), before);
    EXPECT_FALSE(services->gammaTable(12345));
    EXPECT_EQ(services->hardwareGammaSize(12345), 0);
}

TEST_F(PlatformDisplayServices, TransferValuesClampAndReadBackRounded)
{
    TransferTable t;
    for (int i = 0; i < 256; ++i) {
        t.red.push_back(0.5f);
        t.green.push_back(i == 255 ? 1.7f : float(i) / 255.f); // above full scale
        // NaN fails every ordered comparison, so a plain clamp need not catch it, and converting
        // it to an integer is undefined. It has to end up as 0.
        t.blue.push_back(i == 0 ? -0.2f : std::nanf(""));
    }
    ASSERT_EQ(services->setTransferTable(main(), t), kDisplaySuccess);
    const GammaTable g = *services->gammaTable(main());
    // 0.5 is 32767.5 of 65535: rounds to 32768, which an 8-bit reader sees as 128.
    EXPECT_EQ(g.red[0], 32768);
    // 32768 scales to 127.502 and rounds up to 128; 32767 would scale to 127.498 and give 127.
    EXPECT_EQ(std::lround(g.red[0] / 65535.0 * 255.0), 128);
    EXPECT_EQ(g.green[255], 65535);
    EXPECT_EQ(g.blue[0], 0);
    EXPECT_EQ(g.blue[10], 0);

    const auto back = services->transferTable(main(), 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->red.size(), 3u);
    // The middle of 3 entries falls at 127.5 of 255, so the tolerance admits either neighbour: 127
    // / 255 is 0.49804.
    EXPECT_NEAR(back->green[1], 0.5, 0.002);
    EXPECT_FLOAT_EQ(back->green[2], 1.0f);
}

TEST(PlatformGammaResample, InvalidTablesBecomeIdentity)
{
    EXPECT_EQ(resample(GammaTable{}, 256), GammaTable::identity(256));
    EXPECT_EQ(resample(GammaTable::identity(256), 1024), GammaTable::identity(1024));
    EXPECT_EQ(GammaTable::identity(256).red[128], 32896); // 128 * 257
}
