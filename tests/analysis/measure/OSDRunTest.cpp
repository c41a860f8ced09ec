// The display-preset test end to end; the user switches the virtual display to
// the preset the prompt names.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/OSDThread.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"

#include <gtest/gtest.h>

using namespace measuretest;

namespace {

// The order matters: a name's position here is used as the preset index of the virtual display,
// both when the user switches and when the expected light is looked up.
const QStringList kPresets = {"Standard", "Warm", "Cinema"};

std::function<bool(const QString&)> SelectPresetAsAsked(World& world)
{
    return [&world](const QString& prompt) {
        // Splitting at the quotes makes "Set OSD to 'Warm'" into the part before, Warm, and the
        // part after; section 1 is the name, and its index 1 becomes the display's preset.
        const QString name = prompt.section('\'', 1, 1);
        world.world().setCurrentPreset(world.display().id, int(kPresets.indexOf(name)));
        // True presses Measure; false would cancel the run.
        return true;
    };
}

} // namespace

TEST(MeasureOSDRun, EachNamedPresetGetsItsPromptAndItsBlackAndWhite)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.osdRows = {"Standard", "Warm", "Cinema"};
    windows.onOSDPrompt = SelectPresetAsAsked(world);
    ASSERT_TRUE(measure::StartOSDTest());
    // NextTest is called while the run is still finishing, so Settle follows to let the worker end
    // and its last steps arrive before the results are checked.
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());

    EXPECT_EQ(windows.osdPrompts, (std::vector<QString>{"Set OSD to 'Standard'", "Set OSD to 'Warm'", "Set OSD to 'Cinema'"}));
    // Black comes before white for each preset, so three presets give six readings.
    EXPECT_EQ(world.DrivesRead(), (std::vector<std::array<int, 3>>{{0, 0, 0}, {255, 255, 255}, {0, 0, 0},
                                                                   {255, 255, 255}, {0, 0, 0}, {255, 255, 255}}));
    EXPECT_TRUE(world.AllReadsLinear());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(windows.nextTests, std::vector<int>{5});

    const auto osd = RootElements("osd");
    ASSERT_EQ(osd.size(), 1u);
    int i = 0;
    // The loop would pass without a single element, which is why the count is checked after it.
    for (QDomElement meas = osd[0].firstChildElement("meas"); !meas.isNull(); meas = meas.nextSiblingElement("meas"), ++i) {
        EXPECT_EQ(ChildNames(meas), (QStringList{"title", "black", "white"}));
        EXPECT_EQ(meas.firstChildElement("title").text(), kPresets[i]);
        // expected() answers for the preset now in force. Without this switch every element would
        // be compared with Cinema, where the last prompt left the display.
        world.world().setCurrentPreset(world.display().id, i);
        EXPECT_TRUE(Near(ParseXYZ(meas.firstChildElement("black").text()), world.expected(0, 0, 0))) << i;
        EXPECT_TRUE(Near(ParseXYZ(meas.firstChildElement("white").text()), world.expected(255, 255, 255))) << i;
    }
    EXPECT_EQ(i, 3);
}

TEST(MeasureOSDRun, OnePresetAskedOnceShowsNoPrompt)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.osdRows = {"OSD Preset 1"};
    // Set after Reset, which starts a fresh run. With this flag and a single row the test measures
    // the display as it stands, and the preset's name still goes into the results.
    globals::MeasureOSDonce = true;
    ASSERT_TRUE(measure::StartOSDTest());
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());
    EXPECT_TRUE(windows.osdPrompts.empty());
    const auto osd = RootElements("osd");
    ASSERT_EQ(osd.size(), 1u);
    EXPECT_EQ(ChildTexts(osd[0].firstChildElement("meas"), "title"), QStringList{"OSD Preset 1"});
}

TEST(MeasureOSDRun, AnEmptyListStillSwitchesTheCurvesAndWritesAnEmptyElement)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    // Reset made new windows with no rows. The run still goes through to NextTest, takes no
    // reading and leaves an "osd" element without children.
    ASSERT_TRUE(measure::StartOSDTest());
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());
    EXPECT_TRUE(world.reads().empty());
    const auto osd = RootElements("osd");
    ASSERT_EQ(osd.size(), 1u);
    EXPECT_TRUE(ChildNames(osd[0]).isEmpty());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
}

TEST(MeasureOSDRun, CancelAtTheSecondPresetsWhiteEndsTheWorkerAndWritesNothing)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.osdRows = {"Standard", "Warm", "Cinema"};
    windows.onOSDPrompt = SelectPresetAsAsked(world);
    // Patch() answers the general interface; the cast reaches the list of painted levels that only
    // the scripted patch has.
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    windows.onPatchPainted = [&] {
        // Paints go black, white, black, white, so the fourth is Warm's white. Comparing with ==
        // cancels once and not again at a later repaint.
        if (patch.painted.size() == 4) // white of "Warm"
            measure::CancelFromProgress();
    };
    ASSERT_TRUE(measure::StartOSDTest());
    // A cancelled run returns to the start page and does not go on to the next test, so the page
    // is what to wait for here.
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle()) << "the waiting worker was not released";
    // Three and not four: the cancel comes when the white is painted, before it is read.
    EXPECT_EQ(world.DrivesRead().size(), 3u);
    EXPECT_TRUE(RootElements("osd").empty());
    EXPECT_EQ(globals::osd, nullptr);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    // No curve switch may still be held after a cancel, or the profile's curves could not be
    // relied on in the next test.
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_EQ(windows.osdRows.size(), 3u); // named presets stay listed
}
