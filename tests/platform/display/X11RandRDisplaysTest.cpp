// The RandR back end against a private Xvfb server started for the test.

#include "platform/display/DisplayServices.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qdisplay;

TEST(PlatformRandRDisplays, ListsXvfbScreenAndRoundTripsGamma)
{
    if (!testsupport::PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::PrivateXServer server("1280x1024x24", {"+extension", "RANDR", "-nolisten", "tcp"}, 60000);
    ASSERT_FALSE(server.display().empty()) << server.failure();
    auto services = DisplayServices::createRandR(server.display());
    if (!services)
        GTEST_SKIP() << "the Xvfb server offers no RandR 1.3";
    EXPECT_FALSE(services->isVirtual());
    EXPECT_EQ(services->virtualWorld(), nullptr);

    const auto displays = services->activeDisplays();
    ASSERT_FALSE(displays.empty()) << "Xvfb lists no output with a CRTC";
    const DisplayInfo& d = displays.front();
    EXPECT_TRUE(d.isMain);
    EXPECT_EQ(d.bounds, (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(d.uuid.size(), 36u);
    EXPECT_EQ(d.productName, "UNKNOWN"); // Xvfb's output has no EDID
    // What the user reads names it by its connector.
    EXPECT_FALSE(d.outputName.empty());
    EXPECT_EQ(messageName(d), d.outputName);
    // A second connection names the display alike.
    auto again = DisplayServices::createRandR(server.display());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->activeDisplays().front().uuid, d.uuid);
    EXPECT_EQ(again->activeDisplays().front().id, d.id);
    EXPECT_EQ(services->displaysAtPoint(640, 512), std::vector<uint32_t>{d.id});

    if (services->hardwareGammaSize(d.id) < 2)
        GTEST_SKIP() << "the Xvfb server offers no gamma ramp";
    GammaTable t;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        t.red.push_back(uint16_t(std::lround(std::pow(x, 0.8) * 65535)));
        t.green.push_back(uint16_t(std::lround(x * 60000)));
        t.blue.push_back(uint16_t(std::lround(std::pow(x, 1.3) * 65535)));
    }
    ASSERT_EQ(services->setGammaTable(d.id, t), kDisplaySuccess);
    const auto back = again->gammaTable(d.id); // read over the other connection
    ASSERT_TRUE(back);
    for (int i = 0; i < 256; ++i) {
        EXPECT_NEAR(back->red[i], t.red[i], 300) << i;
        EXPECT_NEAR(back->green[i], t.green[i], 2) << i;
        EXPECT_NEAR(back->blue[i], t.blue[i], 300) << i;
    }
}

TEST(PlatformRandRDisplays, NoServerMeansNoBackEnd)
{
    EXPECT_EQ(DisplayServices::createRandR(":65000"), nullptr);
}

// The name a display has in what the user reads: the EDID's name where there is
// one, else the connector, so that two displays without one are told apart.
TEST(PlatformDisplayNames, TheEdidsNameElseTheConnector)
{
    struct Case {
        const char* productName;
        const char* outputName;
        const char* said;
    } cases[] = {
        {"Studio 27", "DP-1", "Studio 27"},
        {"UNKNOWN", "XWAYLAND1", "XWAYLAND1"},
        {"", "HDMI-2", "HDMI-2"},
        {"UNKNOWN", "", "UNKNOWN"}, // the virtual world names no connector
    };
    for (const Case& c : cases) {
        DisplayInfo d;
        d.productName = c.productName;
        d.outputName = c.outputName;
        EXPECT_EQ(messageName(d), c.said) << c.productName << " on " << c.outputName;
    }
}
