// All six tests in the sequencer's order in one run: the results document holds
// one element per test, in that order.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace measuretest;

// Only the gamut test is started directly. Each finished test reports through NextTest(n), and the
// handler starts the following one from inside that call: 1 starts uniformity, 2 answers the tone
// question, and so on until 6 falls to the default case and sets done.
TEST(MeasureFullRun, SixTestsWriteTheirElementsInOrder)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    QTemporaryDir dir;
    const QString reference = dir.filePath("set.txt");
    {
        QFile file(reference);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One colour per line, a name and three numbers split by tabs. The file is deleted
        // together with dir, so dir has to outlive the run.
        file.write("Sky\t65\t-5\t-20\nSkin\t70\t12\t16\n");
    }
    windows.osdRows = {"Standard"};
    globals::MeasureOSDonce = true;
    windows.onOSDPrompt = [](const QString&) { return true; };
    bool done = false;
    windows.onNextTest = [&](int n) {
        switch (n) {
        case 1:
            EXPECT_TRUE(measure::StartUniformityTest());
            break;
        case 2:
            EXPECT_TRUE(measure::AnswerToneNo());
            break;
        case 3:
            EXPECT_TRUE(measure::StartContrastTest());
            break;
        case 4:
            EXPECT_TRUE(measure::StartOSDTest());
            break;
        case 5:
            EXPECT_TRUE(measure::StartColorAccuracyTest(reference));
            break;
        default:
            done = true;
        }
    };
    ASSERT_TRUE(measure::StartGamutTest());
    // The limit is 60 seconds of real time, because PumpUntil does not measure with the fake
    // clock.
    ASSERT_TRUE(world.PumpUntil([&] { return done; }, 60000));
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(windows.nextTests, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ChildNames(globals::gReportXML->documentElement()),
              (QStringList{"Version", "DisplayName", "gamut", "uniformity", "tone", "contrast", "osd", "coloraccuracy"}));
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_TRUE(world.unhandled.empty());
    EXPECT_TRUE(windows.alerts.empty());
}
