// The brightness and preset prompts in the virtual world: their Measure does to the
// virtual display what they ask the user to do, so the readings of each row follow
// the requested setting.
#include "tests/analysis/guidance/GuidanceHarness.h"

#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"

#include <QDomElement>

#include <gtest/gtest.h>

#include <cmath>

using namespace guidancetest;
using measuretest::ParseXYZ;
using measuretest::RootElements;
using testsupport::Window;
using testsupport::WindowDriver;

namespace {

// The virtual display belongs to a world shared by all tests, so a brightness or preset set by one
// prompt would still hold in the next test.
class VirtualDisplayPrompt : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Work still under way is given the chance to end before its windows are closed, and the
        // display is reset last, when nothing should change it any more.
        measuretest::World::Get().Settle();
        CloseAll();
        measuretest::World::Get().world().resetState();
    }
};

// Collects the white reading of each direct "meas" child in document order, so index i in the
// result is row i of the test.
std::vector<qdisplay::XYZ> Whites(const QDomElement& test)
{
    std::vector<qdisplay::XYZ> whites;
    for (QDomElement meas = test.firstChildElement("meas"); !meas.isNull(); meas = meas.nextSiblingElement("meas"))
        whites.push_back(ParseXYZ(meas.firstChildElement("white").text()));
    return whites;
}

TEST_F(VirtualDisplayPrompt, BrightnessPromptsDimTheDisplayAndEachRowReadsItsOwnLevel)
{
    TestRun run = Reset();
    const std::uint32_t id = run.world.display().id;
    WindowDriver driver;
    // The answers are set up before the test starts, because the prompts appear only while
    // PumpUntil runs below.
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    std::vector<double> before;
    // The callback sees the display before Measure changes it. The prompts ask for 0, 25, 50, 75
    // and 100 %, so the recorded levels are that list shifted by one, with the starting 100 in
    // front.
    AnswerEach(driver, "wndOSDSettings", "Measure", 5,
               [&](Window&, int) { before.push_back(run.world.world().brightness(id)); });
    ASSERT_TRUE(measure::StartContrastTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.main.nextTests.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());

    // Each prompt found the level the previous one set; the last one left 100 %.
    EXPECT_EQ(before, (std::vector<double>{100, 0, 25, 50, 75}));
    EXPECT_DOUBLE_EQ(run.world.world().brightness(id), 100.0);
    const std::vector<qdisplay::XYZ> whites = Whites(RootElements("contrast").at(0));
    ASSERT_EQ(whites.size(), 5u);
    for (std::size_t i = 0; i < whites.size(); ++i) {
        // Row i was asked for 25 * i percent, so row 2 is compared with the factor for 50 % over
        // the factor for 100 %. Dividing by the last row, the one at full brightness, removes the
        // panel's own luminance from the check.
        const double want = qdisplay::brightnessFactor(25.0 * double(i)) / qdisplay::brightnessFactor(100.0);
        EXPECT_NEAR(whites[i].Y / whites[4].Y, want, 0.01) << "row " << i;
    }
}

TEST_F(VirtualDisplayPrompt, PresetPromptsPickThePanelPresetByNameElseByRow)
{
    TestRun run = Reset();
    const std::uint32_t id = run.world.display().id;
    const qdisplay::PanelModel* panel = run.world.world().panel(id);
    ASSERT_NE(panel, nullptr);
    // The rows expected below count round three presets; another number would change which preset
    // rows 2 and 3 fall back to.
    ASSERT_EQ(panel->presets.size(), 3u);

    // Names as a user types them: another letter case, and names the panel lacks.
    run.main.osdRows = {QString::fromStdString(panel->presets[1].name).toLower(),
                        QString::fromStdString(panel->presets[2].name), "Movie", "Office"};
    // This global outlives a test, so it is set here and not taken from whatever ran earlier.
    globals::MeasureOSDonce = false;
    WindowDriver driver;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    // One prompt for each of the four names in osdRows.
    AnswerEach(driver, "wndOSDSettings", "Measure", 4);
    ASSERT_TRUE(measure::StartOSDTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.main.nextTests.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());

    // Rows 0 and 1 find presets 1 and 2 by name. "Movie" and "Office" match none, so the row
    // number modulo the three presets decides: 2 % 3 = 2 and 3 % 3 = 0. Rows 1 and 2 therefore
    // share a preset.
    const std::vector<int> presetOfRow{1, 2, 2 % 3, 3 % 3};
    const std::vector<qdisplay::XYZ> whites = Whites(RootElements("osd").at(0));
    ASSERT_EQ(whites.size(), presetOfRow.size());
    for (std::size_t row = 0; row < whites.size(); ++row) {
        const qdisplay::DisplayPreset& preset = panel->presets.at(std::size_t(presetOfRow[row]));
        const qdisplay::XYZ& w = whites[row];
        // Dividing by X + Y + Z gives the chromaticity x and y, which do not depend on how bright
        // the white is. Luminance gets its own check after the loop.
        const double sum = w.X + w.Y + w.Z;
        EXPECT_NEAR(w.X / sum, preset.white.x, 0.002) << "row " << row;
        EXPECT_NEAR(w.Y / sum, preset.white.y, 0.002) << "row " << row;
    }
    // Row 0 shows preset 1 and row 3 shows preset 0, so their ratio must be that of the two
    // presets' white luminances.
    EXPECT_NEAR(whites[0].Y / whites[3].Y, panel->presets[1].whiteLuminance / panel->presets[0].whiteLuminance, 0.01);
    EXPECT_EQ(run.world.world().currentPreset(id), 0) << "the last row asked for the first preset";
}

TEST(VirtualPresetChoice, NamesMatchRegardlessOfCaseAndOthersCountRoundThePresets)
{
    const std::vector<qdisplay::DisplayPreset> presets{{"Standard", {}, 0, 0}, {"Warm", {}, 0, 0}};
    struct Case {
        const char* name;
        int row;
        int preset;
    };
    // " standard " in row 1 shows that surrounding spaces are ignored and that a name beats the
    // row, since 1 % 2 would have picked "Warm". "Movie" in row 3 falls back to 3 % 2 = 1.
    for (const Case& c : {Case{"Warm", 0, 1}, Case{" standard ", 1, 0}, Case{"Movie", 0, 0}, Case{"Movie", 3, 1},
                          Case{"", 2, 0}})
        EXPECT_EQ(guidance::VirtualPresetFor(presets, QString::fromLatin1(c.name), c.row), c.preset)
            << c.name << " in row " << c.row;
    // With no presets there is nothing to count round, so the answer is -1 even for a name that
    // matched above.
    EXPECT_EQ(guidance::VirtualPresetFor({}, QStringLiteral("Warm"), 0), -1);
}

} // namespace
