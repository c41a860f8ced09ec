// The brightness-and-contrast test end to end; the user sets the brightness the
// prompt asks for on the virtual display.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/ContrastThread.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"

#include <gtest/gtest.h>

using namespace measuretest;

namespace {

// The user: sets the display to the brightness the prompt names.
std::function<bool(const QString&)> SetBrightnessAsAsked(World& world)
{
    return [&world](const QString& prompt) {
        const QString number = prompt.section(' ', -1).chopped(1);
        world.world().setBrightness(world.display().id, number.toDouble());
        return true;
    };
}

} // namespace

TEST(MeasureContrastRun, FiveSettingsOfBlackAndWhiteOnTheCheckerboard)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.onOSDPrompt = SetBrightnessAsAsked(world);
    bool startRefused = false;
    windows.onPlaceSensor = [&] { startRefused = !measure::StartContrastTest(); };
    ASSERT_TRUE(measure::StartContrastTest());
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());
    EXPECT_TRUE(startRefused);

    EXPECT_EQ(windows.osdPrompts, (std::vector<QString>{"Set brightness to 0%", "Set brightness to 25%",
                                                        "Set brightness to 50%", "Set brightness to 75%",
                                                        "Set brightness to 100%"}));
    // Every reading: its patch in the centre cell, the opposite extreme around it.
    for (const SensorRead& r : world.reads()) {
        EXPECT_EQ(r.cell, 4);
        EXPECT_EQ(r.edge[0], 255 - r.drive[0]);
        EXPECT_TRUE(r.linearTable);
    }
    EXPECT_EQ(world.DrivesRead().size(), 10u);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(windows.nextTests, std::vector<int>{4});

    const auto contrast = RootElements("contrast");
    ASSERT_EQ(contrast.size(), 1u);
    EXPECT_EQ(ChildNames(contrast[0]), (QStringList{"meas", "meas", "meas", "meas", "meas"}));
    int i = 0;
    for (QDomElement meas = contrast[0].firstChildElement("meas"); !meas.isNull(); meas = meas.nextSiblingElement("meas"), ++i) {
        EXPECT_EQ(ChildNames(meas), (QStringList{"black", "white"}));
        world.world().setBrightness(world.display().id, i * 25.0);
        EXPECT_TRUE(Near(ParseXYZ(meas.firstChildElement("black").text()), world.expected(0, 0, 0))) << i;
        EXPECT_TRUE(Near(ParseXYZ(meas.firstChildElement("white").text()), world.expected(255, 255, 255))) << i;
    }
}

TEST(MeasureContrastRun, CancelOnTheFirstPromptTakesNoReading)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.onOSDPrompt = [](const QString&) { return false; };
    ASSERT_TRUE(measure::StartContrastTest());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle());
    EXPECT_TRUE(world.reads().empty());
    EXPECT_TRUE(RootElements("contrast").empty());
    EXPECT_EQ(globals::contrast, nullptr);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_TRUE(windows.mainVisible);
}

TEST(MeasureContrastRun, CancelOnTheProgressWindowStopsAfterThatSettingsReadings)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.onOSDPrompt = SetBrightnessAsAsked(world);
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    windows.onPatchPainted = [&] {
        if (patch.painted.size() == 3) // black of the 25 % setting
            measure::CancelFromProgress();
    };
    ASSERT_TRUE(measure::StartContrastTest());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0 && windows.log.back() == "main.show"; }));
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(windows.osdPrompts.size(), 2u);
    EXPECT_EQ(world.reads().empty(), false);
    EXPECT_TRUE(RootElements("contrast").empty());
    EXPECT_TRUE(windows.nextTests.empty());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
}

TEST(MeasureContrastRun, QuitWhileThePromptIsUpPutsTheCurvesBack)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    bool linearBefore = false;
    bool restoredAtQuit = false;
    windows.onOSDPrompt = [&](const QString&) {
        linearBefore = *world.displays().gammaTable(world.display().id) == qdisplay::GammaTable::identity();
        measure::Shutdown();
        restoredAtQuit = world.ProfileCurvesLoaded();
        return false;
    };
    ASSERT_TRUE(measure::StartContrastTest());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    world.Settle();
    EXPECT_TRUE(linearBefore);
    EXPECT_TRUE(restoredAtQuit);
}
