// The colour-accuracy test end to end on the calibrated virtual display.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/CalibrationAccuracyThread.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace measuretest;

namespace {

// The file is closed when the function returns, so its text is on disk before a run opens it. The
// caller must keep dir alive until the run has ended, because QTemporaryDir removes its folder
// when destroyed. A failed open is only an EXPECT, since ASSERT cannot be used in a function that
// returns a value.
QString WriteReference(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// The patches a run shows before the reference colours, in the order in which SetDeviceSpace takes
// their readings: white, grey 192, red, green, blue.
const std::vector<std::array<int, 3>> kCharacterisation = {
    {255, 255, 255}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

} // namespace

TEST(MeasureAccuracyRun, CharacterisesThenReadsEachReferenceColourOnTheCalibratedDisplay)
{
    // All tests use the same World, so each begins with Reset to get fresh windows and no readings
    // from an earlier run.
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    QTemporaryDir dir;
    // Each line holds a name and L, a, b, separated by tabs. The blank line in the middle must be
    // skipped and not taken for a wrong format.
    const QString file = WriteReference(dir, "three.txt", "White\t100\t0\t0\n\nGrey50\t50\t0\t0\nBrick\t45.5\t38\t27\n");
    ASSERT_TRUE(measure::StartColorAccuracyTest(file));
    // A run that completes asks for the next test, so this is the sign to wait for. The tests of
    // runs that end early wait for page 0 instead.
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(windows.nextTests, std::vector<int>{6});
    EXPECT_TRUE(world.AllReadsCalibrated()) << "the test measures the calibrated display";
    EXPECT_TRUE(world.ProfileCurvesLoaded());

    const auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    // Five characterisation colours and one patch for each of the three reference colours.
    ASSERT_EQ(patch.painted.size(), 8u);
    const std::vector<std::array<int, 3>> first(patch.painted.begin(), patch.painted.begin() + 5);
    EXPECT_EQ(first, kCharacterisation);
    EXPECT_EQ(patch.painted[5], (std::array<int, 3>{255, 255, 255})); // L* 100 is the display's white
    // Only the equality of the channels is checked, because the level itself depends on the gamma
    // measured during this run.
    EXPECT_EQ(patch.painted[6][0], patch.painted[6][1]);              // neutral stays neutral
    EXPECT_EQ(patch.painted[6][1], patch.painted[6][2]);

    const auto accuracy = RootElements("coloraccuracy");
    ASSERT_EQ(accuracy.size(), 1u);
    // The statistics stand before the samples, although they can be known only once the last
    // sample has been read.
    EXPECT_EQ(ChildNames(accuracy[0]), (QStringList{"min", "max", "avg", "sample", "sample", "sample"}));
    QDomElement sample = accuracy[0].firstChildElement("sample");
    EXPECT_EQ(ChildNames(sample), (QStringList{"name", "oLab", "mLab", "deltaE", "mRGB"}));
    EXPECT_EQ(ChildTexts(accuracy[0].firstChildElement("sample"), "name"), QStringList{"White"});
    EXPECT_EQ(sample.firstChildElement("oLab").text(), "100.0000;0.0000;0.0000");
    // The white read again is the characterisation white: no difference.
    EXPECT_LT(sample.firstChildElement("deltaE").text().toDouble(), 0.05);
    EXPECT_EQ(sample.firstChildElement("mRGB").text(), "255;255;255");
    // Two steps from the first sample lead past Grey50 to the third one, Brick, whose a and b are
    // not zero and so show the order of the written values.
    sample = sample.nextSiblingElement("sample").nextSiblingElement("sample");
    EXPECT_EQ(sample.firstChildElement("name").text(), "Brick");
    EXPECT_EQ(sample.firstChildElement("oLab").text(), "45.5000;38.0000;27.0000");
}

TEST(MeasureAccuracyRun, UnusableReferenceFilesEndTheRunBeforeAnyReading)
{
    struct Case {
        const char* name;
        QByteArray text; // empty: the file does not exist
        std::vector<QString> alerts;
    };
    const std::vector<Case> cases = {
        {"bad third line", "A\t1\t2\t3\nB\t4\t5\t6\nDeep Blue\t30\t8\t-42\n", {"Wrong file format"}},
        {"missing", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        // Reset in each pass, so that alerts and log entries of the previous case are not counted
        // for this one.
        World& world = World::Get();
        ScriptedWindows& windows = world.Reset();
        QTemporaryDir dir;
        // For an empty text the path is handed over without a file being written, so the run meets
        // a name that does not exist.
        const QString file = c.text.isEmpty() ? dir.filePath("gone.txt") : WriteReference(dir, "bad.txt", c.text);
        ASSERT_TRUE(measure::StartColorAccuracyTest(file)) << c.name;
        ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; })) << c.name;
        ASSERT_TRUE(world.Settle()) << c.name << ": the waiting worker was not released";
        EXPECT_EQ(windows.alerts, c.alerts) << c.name;
        if (!c.alerts.empty()) {
            EXPECT_TRUE(MainShownAtFirstAlert(windows.log)) << c.name << ": the main window is back before the box";
        }
        // The reference file is judged before the sensor is used, so a bad file costs the user no
        // measuring time and leaves no partial result.
        EXPECT_TRUE(world.reads().empty()) << c.name;
        EXPECT_TRUE(RootElements("coloraccuracy").empty()) << c.name;
        EXPECT_TRUE(windows.mainVisible) << c.name;
        EXPECT_TRUE(world.ProfileCurvesLoaded()) << c.name;
    }
}

TEST(MeasureAccuracyRun, AFileWithoutDataLinesWritesZeroStatisticsAndNoSample)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    QTemporaryDir dir;
    // Only blank lines: the file is readable and has no format error, but yields no samples. The
    // average then has nothing to divide by and must still be written as 0.0000.
    const QString file = WriteReference(dir, "empty.txt", "\n\n");
    ASSERT_TRUE(measure::StartColorAccuracyTest(file));
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());
    const auto accuracy = RootElements("coloraccuracy");
    ASSERT_EQ(accuracy.size(), 1u);
    EXPECT_EQ(ChildNames(accuracy[0]), (QStringList{"min", "max", "avg"}));
    for (const char* name : {"min", "max", "avg"})
        EXPECT_EQ(accuracy[0].firstChildElement(name).text(), "0.0000") << name;
    // The five characterisation colours are read even though no sample follows them.
    EXPECT_EQ(world.DrivesRead().size(), 5u);
}

TEST(MeasureAccuracyRun, CancelWhileASampleIsShownWritesNothing)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    QTemporaryDir dir;
    const QString file =
        WriteReference(dir, "five.txt", "A\t90\t0\t0\nB\t70\t10\t10\nC\t60\t-20\t30\nD\t50\t0\t-30\nE\t40\t5\t5\n");
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    // Set before the start, because painting begins as soon as events are pumped. Seven patches
    // are the five characterisation colours, sample A and sample B, so the cancel arrives while B
    // is on screen and not yet read.
    windows.onPatchPainted = [&] {
        if (patch.painted.size() == 7) // the second sample is shown
            measure::CancelFromProgress();
    };
    ASSERT_TRUE(measure::StartColorAccuracyTest(file));
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(world.DrivesRead().size(), 6u); // five characterisation colours and sample A
    // Sample A had been read, yet no element appears: results are written for a complete run or
    // not at all.
    EXPECT_TRUE(RootElements("coloraccuracy").empty());
    // The global must let go of the cancelled test, or it would still look as if one were running.
    EXPECT_EQ(globals::calibrationAccuracy, nullptr);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
}

TEST(MeasureAccuracyRun, AWhiteWithoutLightFailsTheRun)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    // Every patch now reads as zero, the white included. The model test expects SetDeviceSpace to
    // throw RunFailure for such a white; here the whole run has to end with a single alert and the
    // main page.
    world.sensor()->setFixedXYZ({0, 0, 0});
    QTemporaryDir dir;
    const QString file = WriteReference(dir, "one.txt", "A\t90\t0\t0\n");
    ASSERT_TRUE(measure::StartColorAccuracyTest(file));
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle());
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_TRUE(windows.alerts[0].startsWith("The sensor measured no light")) << windows.alerts[0].toStdString();
    EXPECT_TRUE(RootElements("coloraccuracy").empty());
    // The profile's curves must be in place after a failure too, or the display would keep the
    // state of the aborted run.
    EXPECT_TRUE(world.ProfileCurvesLoaded());
}
