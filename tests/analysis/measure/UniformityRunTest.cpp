// The screen-uniformity test end to end; the user puts the sensor on each white
// cell of the virtual display, whose panel is brighter in some cells than others.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/measure/UniformityThread.h"
#include "analysis/state/globals.h"
#include "shared/ui/QuitOnSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace measuretest;

TEST(MeasureUniformityRun, NineCellsAtFourLevelsReviewedBrightestFirst)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    ASSERT_TRUE(measure::StartUniformityTest());
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());

    // Each cell read where the user put the sensor, greys in rising order.
    const auto reads = world.reads();
    std::vector<std::pair<int, int>> cellGrey;
    for (const SensorRead& r : reads) {
        EXPECT_TRUE(r.linearTable);
        if (cellGrey.empty() || cellGrey.back() != std::make_pair(r.cell, r.drive[0]))
            cellGrey.emplace_back(r.cell, r.drive[0]);
    }
    std::vector<std::pair<int, int>> want;
    for (int cell = 0; cell < 9; ++cell)
        for (int grey : {128, 170, 212, 255})
            want.emplace_back(cell, grey);
    EXPECT_EQ(cellGrey, want);

    EXPECT_EQ(windows.uniformityReviews,
              (std::vector<QString>{"Review the results for the Screen Uniformity at Brightness Level 100%",
                                    "Review the results for the Screen Uniformity at Brightness Level 83%",
                                    "Review the results for the Screen Uniformity at Brightness Level 66%",
                                    "Review the results for the Screen Uniformity at Brightness Level 50%"}));
    // 1800 x 1200: cells of 600 x 400, a 300 x 120 prompt.
    ASSERT_EQ(windows.promptPlacements.size(), 9u);
    EXPECT_EQ(windows.promptPlacements[0].x, 150);
    EXPECT_EQ(windows.promptPlacements[0].y, 420);
    EXPECT_EQ(windows.promptPlacements[7].x, 750);
    EXPECT_EQ(windows.promptPlacements[7].y, 800 - 120 - 20);

    const auto uniformity = RootElements("uniformity");
    ASSERT_EQ(uniformity.size(), 1u);
    const QStringList titles = {"Uniformity for Brightness 100%", "Uniformity for Brightness 83%",
                                "Uniformity for Brightness 67%", "Uniformity for Brightness 50%"};
    const int greys[] = {255, 212, 170, 128};
    int b = 0;
    for (QDomElement bright = uniformity[0].firstChildElement("bright"); !bright.isNull();
         bright = bright.nextSiblingElement("bright"), ++b) {
        EXPECT_EQ(bright.firstChildElement("title").text(), titles[b]);
        const QStringList lum = ChildTexts(bright, "lum");
        ASSERT_EQ(lum.size(), 9);
        for (int cell = 0; cell < 9; ++cell) {
            const int g = greys[b];
            EXPECT_TRUE(Near(ParseXYZ(lum[cell]), world.expected(g, g, g, cell))) << "level " << b << " cell " << cell;
        }
    }
    EXPECT_EQ(b, 4);
    // The figures left in the patch window are those of the last level, 50 %.
    const auto& patch = windows.Patch();
    EXPECT_EQ(patch.IREpercentage, 50);
    EXPECT_EQ(patch.IREStep, 0);
    EXPECT_EQ(patch.differencepercentage[4], 0.0);
    EXPECT_NEAR(patch.differencepercentage[0], (0.90 - 1.0) * 100.0, 0.5);
    EXPECT_FALSE(patch.showuniformityresult);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(windows.nextTests, std::vector<int>{2});
}

TEST(MeasureUniformityRun, CancelAtCellFiveDiscardsTheCellsMeasured)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.onUniformityPrompt = [](int cell) { return cell != 5; };
    ASSERT_TRUE(measure::StartUniformityTest());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle());
    for (const SensorRead& r : world.reads())
        EXPECT_LT(r.cell, 5);
    EXPECT_FALSE(world.reads().empty());
    EXPECT_TRUE(RootElements("uniformity").empty());
    EXPECT_TRUE(windows.uniformityReviews.empty());
    EXPECT_EQ(globals::uniformity, nullptr);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
}

// A logout's SIGTERM while the last cell is measured: the cells are measured in a
// step on the main thread, which lets no events through while it waits for each
// patch to settle, so the quit's turn would come only after the cell's readings
// and at the review. The settle time ends at the signal and the run stops there,
// as at the prompt's Cancel: no reading of that cell once the signal came, no
// review, nothing written, the curves back and the main window on its start page,
// where the quit comes next. The signal stays taken in a process for good: the case runs in one of its own.
TEST(MeasureUniformityRun, AQuitSignalDuringACellsReadingsStopsTheRunThere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            World& world = World::Get();
            ScriptedWindows& windows = world.Reset();
            qui::catchQuitSignals();
            windows.onUniformityPrompt = [](int cell) {
                if (cell == 8)
                    std::raise(SIGTERM);
                return true;
            };
            const bool started = measure::StartUniformityTest();
            const bool back = world.PumpUntil([&] { return windows.page == 0; }) && world.Settle();
            int lastCellReads = 0;
            for (const SensorRead& r : world.reads())
                lastCellReads += r.cell == 8 ? 1 : 0;
            std::fprintf(stderr,
                         "started %d, back on the start page %d, stopped %d, readings of the last cell %d, "
                         "reviews %zu, written %d, curves back %d, main shown %d\n",
                         started, back, measure::StopThread(), lastCellReads, windows.uniformityReviews.size(),
                         !RootElements("uniformity").empty(), world.ProfileCurvesLoaded(), windows.mainVisible);
            ExitWorld(0);
        },
        ::testing::ExitedWithCode(0),
        "started 1, back on the start page 1, stopped 1, readings of the last cell 0, reviews 0, written 0, "
        "curves back 1, main shown 1");
}

TEST(MeasureUniformityRun, CancelAtTheFirstCellMeasuresNothing)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    windows.onUniformityPrompt = [](int) { return false; };
    ASSERT_TRUE(measure::StartUniformityTest());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle());
    EXPECT_TRUE(world.reads().empty());
    EXPECT_TRUE(RootElements("uniformity").empty());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
}
