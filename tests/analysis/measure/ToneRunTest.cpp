// The tone-response test end to end: single set, several named sets, cancel.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/LuminanceThread.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace measuretest;

namespace {

// Eighths of full drive, rounded to whole numbers: step 5 is 255 * 5 / 8 = 159.375, so 159. The
// mid grey 128 is the fifth entry.
const std::vector<int> kGreyDrives = {0, 32, 64, 96, 128, 159, 191, 223, 255};

void ExpectSet(World& world, const QDomElement& set, const QString& title)
{
    EXPECT_EQ(set.firstChildElement("title").text(), title);
    const QStringList lum = ChildTexts(set, "lum");
    // Protects the indexing below. A failed ASSERT leaves just this function, so the calling test
    // goes on with its next check.
    ASSERT_EQ(lum.size(), 9);
    for (int i = 0; i < 9; ++i) {
        const int g = kGreyDrives[std::size_t(i)];
        EXPECT_TRUE(Near(ParseXYZ(lum[i]), world.expected(g, g, g))) << "step " << i << " " << lum[i].toStdString();
    }
}

bool ToneTestIdle()
{
    // The test object is dropped when a test ends, so a null pointer counts as idle and has to be
    // checked before Busy is called.
    return !measure::gLuminanceThread || !measure::gLuminanceThread->Busy();
}

} // namespace

TEST(MeasureToneRun, ASingleSetHasAnEmptyTitleAndNineGreysBlackFirst)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    // Text from an earlier entry must not become the title of a single set, which is expected to
    // be empty.
    windows.gammaText = "left over";
    // The cast is unchecked and relies on ScriptedWindows handing out its own ScriptedPatch.
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    ASSERT_TRUE(measure::AnswerToneNo());
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());

    std::vector<std::array<int, 3>> greys;
    for (int g : kGreyDrives)
        greys.push_back({g, g, g});
    // Comparing whole lists checks order and number at once: each grey is painted once and read
    // once, black first.
    EXPECT_EQ(patch.painted, greys);
    EXPECT_EQ(world.DrivesRead(), greys);
    EXPECT_TRUE(world.AllReadsLinear());
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    EXPECT_EQ(windows.nextTests, std::vector<int>{3});
    EXPECT_EQ(measure::gLuminanceThread, nullptr);

    const auto tone = RootElements("tone");
    ASSERT_EQ(tone.size(), 1u);
    ASSERT_EQ(ChildNames(tone[0]), QStringList{"set"});
    ExpectSet(world, tone[0].firstChildElement("set"), QString());
}

TEST(MeasureToneRun, NamedSetsKeepTheirTitlesAndTheCurvesAreOnBetweenSets)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    globals::MeasureLuminanceOnlyOnce = false;
    // The repeated "2.2" and the empty title show that titles need not be unique or filled in:
    // each measurement stays a set of its own.
    const std::vector<QString> titles = {"2.2", "2.2", ""};
    for (std::size_t s = 0; s < titles.size(); ++s) {
        windows.gammaText = titles[s];
        // Reset for each set, so that the 8 waited for below comes from this set and is not left
        // over from the one before.
        windows.page = -1;
        ASSERT_TRUE(measure::MeasureToneSet()) << s;
        ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 8; })) << s;
        // Page 8 may show while the test object is still busy, so the next set is started only
        // after it is idle.
        ASSERT_TRUE(world.PumpUntil(ToneTestIdle));
        EXPECT_TRUE(world.ProfileCurvesLoaded()) << "between sets " << s;
        EXPECT_EQ(windows.log.back(), "main.focusNewMeasurement");
    }
    EXPECT_TRUE(world.AllReadsLinear());
    // The finished sets are held back until ToneNext, which writes them together as one tone
    // element.
    EXPECT_TRUE(RootElements("tone").empty()) << "written before Next";
    measure::ToneNext();
    EXPECT_EQ(windows.nextTests, std::vector<int>{3});
    const auto tone = RootElements("tone");
    ASSERT_EQ(tone.size(), 1u);
    ASSERT_EQ(ChildNames(tone[0]), (QStringList{"set", "set", "set"}));
    int s = 0;
    // The sets must stand in the order measured. The index stays within titles because exactly
    // three children were asserted above.
    for (QDomElement set = tone[0].firstChildElement("set"); !set.isNull(); set = set.nextSiblingElement("set"))
        ExpectSet(world, set, titles[std::size_t(s++)]);
}

TEST(MeasureToneRun, CancelAtTheMidGreyTakesNoFurtherReadingAndANewRunStartsAtSetZero)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    auto& patch = static_cast<ScriptedWindows::ScriptedPatch&>(windows.Patch());
    windows.onPatchPainted = [&] {
        // The fifth patch is grey 128. Cancelling as it is painted comes before its reading, so
        // the four readings of 0, 32, 64 and 96 are all there may be.
        if (patch.painted.size() == 5) // v = 0.5 is shown
            measure::CancelFromProgress();
    };
    ASSERT_TRUE(measure::AnswerToneNo());
    ASSERT_TRUE(world.PumpUntil([&] { return windows.page == 0; }));
    ASSERT_TRUE(world.Settle());

    for (const auto& drive : world.DrivesRead())
        EXPECT_LT(drive[0], 128) << "a reading after the cancel";
    EXPECT_EQ(world.DrivesRead().size(), 4u);
    // The four readings already taken are discarded with the cancelled run, not written as a
    // partial set.
    EXPECT_TRUE(RootElements("tone").empty());
    EXPECT_TRUE(windows.nextTests.empty());
    EXPECT_TRUE(windows.mainVisible);
    EXPECT_EQ(measure::gLuminanceThread, nullptr);
    EXPECT_TRUE(world.ProfileCurvesLoaded());
    // No curves guard may outlive the cancelled test.
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);

    // Begin Tests again: a new run and a new test object.
    globals::gReportXML = TarselResultsDocument::Create("Measure Test");
    // The new run gets a new document, so the tone element found below can come only from the
    // second measurement.
    measure::BeginRun(globals::gReportXML);
    windows.onPatchPainted = nullptr;
    ASSERT_TRUE(measure::AnswerToneNo());
    ASSERT_TRUE(world.PumpUntil([&] { return !windows.nextTests.empty(); }));
    ASSERT_TRUE(world.Settle());
    const auto tone = RootElements("tone");
    ASSERT_EQ(tone.size(), 1u);
    // A single set shows that nothing of the cancelled one was carried into the new test object.
    EXPECT_EQ(ChildNames(tone[0]), QStringList{"set"});
}

TEST(MeasureToneRun, StepsWithoutAStageOrOutsideOneToFiveChangeNothing)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    auto test = std::make_shared<LuminanceThread>();
    // No stage at all, the numbers just below and just above 1 to 5, and a text that is not a
    // number.
    for (const measure::Dictionary& d :
         {measure::Dictionary{}, measure::Dictionary{measure::Where(0)}, measure::Dictionary{measure::Where(6)},
          measure::Dictionary{{QStringLiteral("where"), QStringLiteral("x")}}}) {
        // The steps are queued directly, without Run, so no worker takes part and the step handler
        // alone is tried.
        test->UpdateUI(std::make_shared<const measure::Dictionary>(d));
    }
    // Before the four steps are delivered, the checks below would hold without proving anything.
    ASSERT_TRUE(world.PumpUntil([&] { return test->PendingEvents() == 0; }));
    EXPECT_TRUE(windows.log.empty());
    EXPECT_TRUE(test->mTitle.empty());
}
