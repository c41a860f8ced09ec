// The gamut test end to end in the virtual world.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/GammutThread.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"
#include "platform/sensors/SimulatedSensor.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace measuretest;


// A complete run with nobody interfering: what the sensor saw, what the document holds and which
// windows were driven are each checked separately.
TEST(MeasureGamutRun, MeasuresTheFiveCornersWithLinearCurvesAndRestoresTheProfile)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    bool startRefused = false;
    // The sensor prompt opens while the run is already under way, so this second start has to
    // return false. The flag starts as false, so it also shows that the prompt really came up.
    windows.onPlaceSensor = [&] { startRefused = !measure::StartGamutTest(); };
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());
    EXPECT_TRUE(startRefused) << "a second start while the test ran";

    // Repeated readings of one patch count once here. The patches are read with white last,
    // whereas the document checked below lists white second.
    EXPECT_EQ(world.DrivesRead(), (std::vector<std::array<int, 3>>{
                                      {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}));
    EXPECT_TRUE(world.AllReadsLinear());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_EQ(windows.nextTests, std::vector<int>{1});

    const QDomElement root = globals::gReportXML->documentElement();
    EXPECT_EQ(ChildNames(root), (QStringList{"Version", "DisplayName", "gamut"}));
    const QDomElement gamut = RootElements("gamut").at(0);
    EXPECT_EQ(ChildNames(gamut), (QStringList{"black", "white", "red", "green", "blue"}));
    const struct {
        const char* name;
        int r, g, b;
    } patches[] = {{"black", 0, 0, 0}, {"white", 255, 255, 255}, {"red", 255, 0, 0}, {"green", 0, 255, 0}, {"blue", 0, 0, 255}};
    for (const auto& p : patches) {
        const qdisplay::XYZ got = ParseXYZ(gamut.firstChildElement(p.name).text());
        // The expected light is worked out with the identity table loaded, which matches the
        // readings because they were all taken with linear curves.
        const qdisplay::XYZ want = world.expected(p.r, p.g, p.b);
        EXPECT_TRUE(Near(got, want)) << p.name << ": " << got.X << " " << got.Y << " " << got.Z << " want " << want.X
                                     << " " << want.Y << " " << want.Z;
    }
    // The windows in the order the steps drive them.
    const std::vector<std::string> head(windows.log.begin(), windows.log.begin() + 8);
    // Reset empties the log before the run, so entry 0 is the first window call of this test.
    EXPECT_EQ(head, (std::vector<std::string>{"target.show", "main.hide", "placeSensor", "patch.show", "target.hide",
                                              "progress.show", "progress.refresh", "progress.hide"}) );
}

// The cancel comes from inside the paint of the third patch. Black and red have been read by then,
// so exactly those two drives may appear, and green must not.
TEST(MeasureGamutRun, CancelWhileAPatchIsShownStopsReadingAndWritesNothing)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    windows.onPatchPainted = [&] {
        if (patch.painted.size() == 3) // green is up, not yet read
            measure::CancelFromProgress();
    };
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle()) << "the abandoned worker did not end";

    EXPECT_EQ(world.DrivesRead(), (std::vector<std::array<int, 3>>{{0, 0, 0}, {255, 0, 0}}));
    EXPECT_TRUE(RootElements("gamut").empty());
    EXPECT_TRUE(windows.mainVisible);
    EXPECT_TRUE(windows.nextTests.empty());
    EXPECT_EQ(globals::gammut, nullptr);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
}

// The hook runs before the current reading is stored, so four stored readings mean that the fifth,
// white, is in progress. The exchange lets only the first such call set the flag. White must still
// be the last drive recorded, while the document gets no gamut element.
TEST(MeasureGamutRun, AReadingUnderWayAtTheCancelCompletesButItsRunGetsNothing)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    std::atomic<int> reads{0};
    // The abort flag is set while the white patch is being read.
    world.onRead = [&] {
        if (world.reads().size() >= 4 && reads.exchange(1) == 0)
            measure::SetStopThread();
    };
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(world.Settle());
    measure::CancelFromProgress(); // the rest of the Cancel button's work

    EXPECT_EQ(world.DrivesRead().back(), (std::array<int, 3>{255, 255, 255}));
    EXPECT_TRUE(RootElements("gamut").empty());
    EXPECT_TRUE(windows.nextTests.empty());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
}

// The sensor is unplugged as the second patch appears, before that patch is read. The run has to
// report this itself: one alert, the stop flag set, and nothing passed to the handler for
// unhandled errors.
TEST(MeasureGamutRun, AFailedReadingEndsTheRunWithAMessage)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    windows.onPatchPainted = [&] {
        if (patch.painted.size() == 2)
            world.sensor()->injectFault(qsensors::Fault::Unplug);
    };
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle());

    // An ASSERT, because the next line indexes alerts[0].
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_TRUE(windows.alerts[0].startsWith("The sensor could not take a reading")) << windows.alerts[0].toStdString();
    EXPECT_TRUE(MainShownAtFirstAlert(windows.log)) << "the main window is back before the box";
    EXPECT_TRUE(RootElements("gamut").empty());
    EXPECT_TRUE(windows.nextTests.empty());
    EXPECT_TRUE(measure::StopThread());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_TRUE(world.unhandled.empty());
}

// Unlike a failed reading, this exception is not turned into an alert: it reaches the handler
// installed by World's constructor, which keeps its text. The third request throws, so black and
// red are the only drives read.
TEST(MeasureGamutRun, AProgramErrorInTheWorkerStillRestoresTheCurves)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    patch.failColorSpaceAt = 3; // the worker asks for it once per patch
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(world.Settle());

    EXPECT_EQ(world.unhandled, std::vector<std::string>{"colour space lost"});
    EXPECT_EQ(world.DrivesRead().size(), 2u);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_TRUE(RootElements("gamut").empty());
}

// Shutdown is called from within a paint, with the run in full swing.
TEST(MeasureGamutRun, QuitDuringTheTestEndsTheWorkerAndRestoresTheCurves)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    bool linearAtQuit = false;
    windows.onPatchPainted = [&] {
        if (patch.painted.size() == 2) {
            // Noted before the shutdown. Without it, finding the profile's curves at the end would
            // prove nothing, as they might never have been replaced.
            linearAtQuit = *world.displays().gammaTable(world.display().id) == qdisplay::GammaTable::identity();
            measure::Shutdown();
        }
    };
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(world.Settle());
    EXPECT_TRUE(linearAtQuit);
    // No task may be left once the shutdown has been settled.
    EXPECT_TRUE(measure::LiveTasks().empty());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_TRUE(RootElements("gamut").empty());
}
