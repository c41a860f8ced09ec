// The brightness-and-contrast test end to end; the user sets the brightness the
// prompt asks for on the virtual display.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/ContrastThread.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"
#include "shared/ui/QuitOnSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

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

// A logout's SIGTERM once the user has set the third brightness: the settings are
// measured in a step on the main thread, and the settle time before the black
// patch's reading ends at the signal. The run stops there as at a Cancel: no
// reading once the signal came, nothing written, the curves back and the main
// window on its start page, where the quit comes next. The signal stays taken in a
// process for good: the case runs in one of its own.
TEST(MeasureContrastRun, AQuitSignalInASettingsSettleTimeStopsTheRunThere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            World& world = World::Get();
            ScriptedWindows& windows = world.Reset();
            qui::catchQuitSignals();
            const auto setBrightness = SetBrightnessAsAsked(world);
            std::size_t readsAtSignal = 0;
            windows.onOSDPrompt = [&](const QString& prompt) {
                if (windows.osdPrompts.size() == 3) {
                    readsAtSignal = world.reads().size();
                    std::raise(SIGTERM);
                }
                return setBrightness(prompt);
            };
            const bool started = measure::StartContrastTest();
            const bool back = world.PumpUntil([&] { return windows.page == 0; }) && world.Settle();
            std::fprintf(stderr,
                         "started %d, back on the start page %d, stopped %d, readings after the signal %zu, "
                         "written %d, next tests %zu, curves back %d, main shown %d\n",
                         started, back, measure::StopThread(), world.reads().size() - readsAtSignal,
                         !RootElements("contrast").empty(), windows.nextTests.size(), world.ProfileCurvesLoaded(),
                         windows.mainVisible);
            ExitWorld(0);
        },
        ::testing::ExitedWithCode(0),
        "started 1, back on the start page 1, stopped 1, readings after the signal 0, written 0, next tests 0, "
        "curves back 1, main shown 1");
}
