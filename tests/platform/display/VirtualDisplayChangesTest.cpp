// Displays plugged in, unplugged, moved and resized while the programs run.

#include "platform/display/DisplayServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace qdisplay;

namespace {

// Starts from the first default display to get a complete panel, then replaces what tells displays
// apart. With the copied EDID it would be a twin of the main display, and its id would depend on
// the connector.
VirtualDisplaySpec extraDisplay(const std::string& output, Rect bounds)
{
    VirtualDisplaySpec s = defaultWorld().at(0);
    s.outputName = output;
    s.bounds = bounds;
    s.edid = buildEdid("QLO", 0x1900, 77, "Quello S19", 400, 300);
    return s;
}

std::vector<uint32_t> idsOf(const std::vector<DisplayInfo>& displays)
{
    std::vector<uint32_t> ids;
    for (const DisplayInfo& d : displays)
        ids.push_back(d.id);
    return ids;
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // A fatal assertion returns from this helper only, which is why it must be void; the calling
    // test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // A later edit within the file system's time stamp granularity must still count.
    const auto when = std::filesystem::last_write_time(path.toStdString());
    // Static, so the offset grows over all calls: three writes within one time stamp T end up at T
    // + 1, T + 2 and T + 3 seconds.
    static int bump = 0;
    std::filesystem::last_write_time(path.toStdString(), when + std::chrono::seconds(++bump));
}

// Members of a JSON object without its braces, to be pasted into each display that worldText()
// writes.
const char* kPanel = R"("red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06], "gamma": 2.2,
    "presets": [{"name": "Only", "white": [0.3127, 0.329], "whiteLuminance": 100, "blackLuminance": 0.1}])";

// Builds a world file in which a display's EDID depends on its output name and its place in the
// list (product 100, 101, ...), since the serial is the same for all. A display therefore keeps
// its id between two texts only if it keeps both; its bounds may change freely.
QByteArray worldText(const std::vector<std::pair<const char*, Rect>>& displays)
{
    QByteArray text = R"({"displays": [)";
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const Rect& r = displays[i].second;
        // Each arg() call fills the lowest-numbered marker left, in every place it occurs, so the
        // calls must stay in this order and %2 serves as both output and monitor name.
        text += QString(R"(%1{"output": "%2", "bounds": [%3, %4, %5, %6], "edid": {"vendor": "QLO", "product": %7,
                 "serial": 1, "name": "%2"}, %8})")
                    .arg(i ? "," : "")
                    .arg(displays[i].first)
                    .arg(r.x)
                    .arg(r.y)
                    .arg(r.width)
                    .arg(r.height)
                    .arg(100 + i)
                    .arg(kPanel)
                    .toUtf8();
    }
    return text + "]}";
}

} // namespace

TEST(PlatformVirtualDisplayChanges, PlugUnplugMoveAndResizeFromTheProgram)
{
    QTemporaryDir dir;
    auto services = DisplayServices::createVirtual("", dir.path().toStdString());
    // A reference into services, which must outlive it. Changes made through it show up in the
    // next listing from services.
    VirtualWorld& world = *services->virtualWorld();
    const auto before = services->activeDisplays();
    ASSERT_EQ(before.size(), 2u);

    const VirtualDisplaySpec extra = extraDisplay("HDMI-1", {-1280, 0, 1280, 1024});
    ASSERT_TRUE(world.addDisplay(extra));
    EXPECT_FALSE(world.addDisplay(extra)) << "the same display twice";
    auto now = services->activeDisplays();
    ASSERT_EQ(now.size(), 3u);
    const uint32_t added = now[2].id;
    EXPECT_EQ(now[2].bounds, extra.bounds);
    EXPECT_EQ(now[2].productName, "Quello S19");
    EXPECT_FALSE(now[2].isMain);
    // The new display has a state of its own: an identity table that takes a load.
    EXPECT_EQ(services->gammaTable(added), GammaTable::identity());
    GammaTable dim = GammaTable::identity();
    // Halving one channel makes a table that cannot be mistaken for the identity when it is read
    // back after the move.
    for (auto& v : dim.red)
        v = uint16_t(v / 2);
    EXPECT_EQ(services->setGammaTable(added, dim), kDisplaySuccess);
    EXPECT_EQ(services->gammaTable(added), dim);

    // Moving keeps the id and the loaded table; resizing changes the size.
    ASSERT_TRUE(world.setDisplayBounds(added, {-1920, -200, 1920, 1080}));
    now = services->activeDisplays();
    EXPECT_EQ(now[2].id, added);
    EXPECT_EQ(now[2].bounds, (Rect{-1920, -200, 1920, 1080}));
    EXPECT_EQ(services->gammaTable(added), dim);
    // An empty size and an unknown id are both refused.
    EXPECT_FALSE(world.setDisplayBounds(added, {0, 0, 0, 10}));
    EXPECT_FALSE(world.setDisplayBounds(12345, {0, 0, 10, 10}));

    // Unplugging the main display makes the next one the main display.
    const PanelModel* mainPanel = world.panel(before[0].id);
    ASSERT_TRUE(world.removeDisplay(before[0].id));
    EXPECT_FALSE(world.removeDisplay(before[0].id));
    now = services->activeDisplays();
    // The remaining displays keep their order, so the former second display moves to the front and
    // becomes the main one.
    EXPECT_EQ(idsOf(now), (std::vector<uint32_t>{before[1].id, added}));
    EXPECT_TRUE(now[0].isMain);
    EXPECT_FALSE(services->displayById(before[0].id));
    EXPECT_EQ(services->hardwareGammaSize(before[0].id), 0);
    // The pointer was taken before the removal and is read after it, so the world must keep a
    // panel's data alive when its display goes.
    EXPECT_EQ(mainPanel->gammaSize, 256) << "a panel handed out earlier stays readable";
    EXPECT_EQ(world.displaySpecs().size(), 2u);
}

TEST(PlatformVirtualDisplayChanges, AnEditedWorldFileIsSeenAtTheNextListing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("world.json");
    writeFile(path, worldText({{"DP-1", {0, 0, 1920, 1080}}, {"DP-2", {1920, 0, 2560, 1440}}}));
    auto services = DisplayServices::createVirtual(path.toStdString(), dir.path().toStdString());
    const auto first = services->activeDisplays();
    ASSERT_EQ(first.size(), 2u);

    // Resize the second, unplug nothing, plug in a third.
    writeFile(path, worldText({{"DP-1", {0, 0, 1920, 1080}},
                               {"DP-2", {1920, 0, 1280, 720}},
                               {"HDMI-1", {-1024, 0, 1024, 768}}}));
    std::vector<DisplayInfo> listed;
    ASSERT_EQ(services->listActiveDisplays(listed), kDisplaySuccess);
    ASSERT_EQ(listed.size(), 3u);
    // The first two kept their names and places in the list, so their ids hold although the second
    // was resized.
    EXPECT_EQ(listed[0].id, first[0].id);
    EXPECT_EQ(listed[1].id, first[1].id);
    EXPECT_EQ(listed[1].bounds, (Rect{1920, 0, 1280, 720}));
    EXPECT_EQ(listed[2].bounds, (Rect{-1024, 0, 1024, 768}));
    EXPECT_EQ(services->gammaTable(listed[2].id), GammaTable::identity());

    // Half-written: the listing fails and keeps the caller's list; the last good
    // arrangement still answers the other questions.
    writeFile(path, R"({"displays": [{"output": )");
    // One entry is put in beforehand, so that a failed listing that cleared or filled the list
    // would be noticed.
    std::vector<DisplayInfo> untouched{DisplayInfo{}};
    EXPECT_EQ(services->listActiveDisplays(untouched), kDisplayFailure);
    EXPECT_EQ(untouched.size(), 1u);
    // The third display exists only in the second text, so this answer must come from the last
    // arrangement that could be read.
    EXPECT_EQ(services->hardwareGammaSize(listed[2].id), 256);

    // Mended: back to one display.
    writeFile(path, worldText({{"DP-1", {0, 0, 1920, 1080}}}));
    // The list still holds three displays from before; a successful listing replaces them instead
    // of appending.
    ASSERT_EQ(services->listActiveDisplays(listed), kDisplaySuccess);
    EXPECT_EQ(idsOf(listed), (std::vector<uint32_t>{first[0].id}));
}
