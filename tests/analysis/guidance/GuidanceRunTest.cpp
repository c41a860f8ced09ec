// The six analysis tests end to end through the real patch, target and guidance
// windows in the virtual world, answered through the window driver; and the
// aborts from the windows' Cancel buttons.
#include "tests/analysis/guidance/GuidanceHarness.h"

#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndPlaceSensor.h"
#include "analysis/guidance/wndProgress.h"
#include "analysis/guidance/wndTarget.h"
#include "analysis/measure/ContrastThread.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/GammutThread.h"
#include "analysis/measure/LuminanceThread.h"
#include "analysis/measure/OSDThread.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/measure/UniformityThread.h"
#include "analysis/state/globals.h"
#include "platform/profile/ProfileServices.h"
#include "platform/timer/TimerService.h"
#include "shared/ui/MessageBox.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace guidancetest;
using measuretest::ChildNames;
using measuretest::ChildTexts;
using measuretest::Near;
using measuretest::ParseXYZ;
using measuretest::RootElements;
using testsupport::Window;
using testsupport::WindowDriver;

namespace {

class GuidanceRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        measuretest::World::Get().Settle();
        CloseAll();
    }
};

bool Exists(const char* name)
{
    return WindowDriver::tryFind(QString::fromLatin1(name)).has_value();
}

// Holds the worker's readings until the main thread opens it; a wait that ends
// unopened is a failure and opens it for good.
class ReleaseGate {
public:
    void Open()
    {
        {
            std::lock_guard lock(mMutex);
            mOpen = true;
        }
        mOpened.notify_all();
    }
    void Wait(const char* what)
    {
        std::unique_lock lock(mMutex);
        if (!mOpened.wait_for(lock, std::chrono::seconds(10), [this] { return mOpen; })) {
            ADD_FAILURE() << "a reading waited in vain for " << what;
            mOpen = true;
        }
    }

private:
    std::mutex mMutex;
    std::condition_variable mOpened;
    bool mOpen = false;
};

// A worker that runs one call and ends.
class CallingTask final : public measure::Task {
public:
    std::function<void()> body;

protected:
    void Event_Run() override { body(); }
};

} // namespace

TEST_F(GuidanceRun, GamutMeasuresThePatchesTheWindowShowsAndGoesOn)
{
    TestRun run = Reset();
    WindowDriver driver;
    driver.whenModal("wndPlaceSensor", [](Window& w) {
        EXPECT_TRUE(Exists("wndTarget")) << "the target is up while the sensor is placed";
        EXPECT_FALSE(Exists("wndPatch"));
        w.press("cmdOKforMeasurement");
    });
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.main.nextTests.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(run.main.nextTests, std::vector<int>{1});
    EXPECT_EQ(run.world.DrivesRead(),
              (std::vector<std::array<int, 3>>{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}));
    EXPECT_TRUE(run.world.AllReadsLinear());
    EXPECT_TRUE(run.world.ProfileCurvesLoaded());
    const QDomElement gamut = RootElements("gamut").at(0);
    EXPECT_TRUE(Near(ParseXYZ(gamut.firstChildElement("white").text()), run.world.expected(255, 255, 255)));
    EXPECT_TRUE(Near(ParseXYZ(gamut.firstChildElement("red").text()), run.world.expected(255, 0, 0)));
    EXPECT_FALSE(Exists("wndTarget")) << "hidden when the patches start";
    EXPECT_FALSE(Exists("wndProgress")) << "hidden when the readings end";
    EXPECT_TRUE(run.messages.empty());
}

TEST_F(GuidanceRun, ToneResponseOfOneSetReportsItselfAfterThePlacementWindow)
{
    TestRun run = Reset();
    WindowDriver driver;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    ASSERT_TRUE(measure::AnswerToneNo());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.main.nextTests.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());
    EXPECT_EQ(run.main.nextTests, std::vector<int>{3});
    const QDomElement tone = RootElements("tone").at(0);
    const QDomElement set = tone.firstChildElement("set");
    EXPECT_EQ(set.firstChildElement("title").text(), QString());
    EXPECT_GT(ChildTexts(set, "lum").size(), 5);
    EXPECT_TRUE(run.world.AllReadsLinear());
    EXPECT_TRUE(run.world.ProfileCurvesLoaded());
}

TEST_F(GuidanceRun, ContrastAsksForFiveBrightnessesWithCancelOfferedAndNoCancelOnProgress)
{
    TestRun run = Reset();
    WindowDriver driver;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    std::vector<QString> prompts;
    std::vector<bool> progressCancel;
    AnswerEach(driver, "wndOSDSettings", "Measure", 5, [&](Window& w, int) {
        prompts.push_back(w.text("lbText"));
        EXPECT_TRUE(w.isShown("Cancel")) << "the brightness-and-contrast prompt offers Cancel";
        if (auto progress = WindowDriver::tryFindAny("wndProgress"))
            progressCancel.push_back(progress->isShown("Cancel"));
    });
    ASSERT_TRUE(measure::StartContrastTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.main.nextTests.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());
    EXPECT_EQ(prompts, (std::vector<QString>{"Set brightness to 0%", "Set brightness to 25%", "Set brightness to 50%",
                                             "Set brightness to 75%", "Set brightness to 100%"}));
    for (bool shown : progressCancel)
        EXPECT_FALSE(shown) << "the progress window offers no Cancel in this test";
    EXPECT_EQ(run.main.nextTests, std::vector<int>{4});
    EXPECT_EQ(RootElements("contrast").size(), 1u);
    // The sensor sat on the centre cell of the checkerboard.
    for (const measuretest::SensorRead& read : run.world.reads())
        EXPECT_EQ(read.cell, 4);
}

TEST_F(GuidanceRun, PresetsArePromptedByNameWithoutCancelAfterTheContrastTestKeptTheWindow)
{
    TestRun run = Reset();
    WindowDriver driver;
    // The contrast test leaves the prompt window hidden, with its Cancel shown.
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    AnswerEach(driver, "wndOSDSettings", "Measure", 5);
    ASSERT_TRUE(measure::StartContrastTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return run.main.nextTests.size() == 1; }, 60000));
    ASSERT_TRUE(run.world.Settle());

    run.main.osdRows = {"Movie", "Standard"};
    globals::MeasureOSDonce = false;
    std::vector<QString> prompts;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    AnswerEach(driver, "wndOSDSettings", "Measure", 2, [&](Window& w, int) {
        prompts.push_back(w.text("lbText"));
        EXPECT_FALSE(w.isShown("Cancel")) << "no Cancel in the presets test";
    });
    ASSERT_TRUE(measure::StartOSDTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return run.main.nextTests.size() == 2; }, 60000))
        << prompts.size() << " prompts, " << run.world.reads().size() << " readings";
    ASSERT_TRUE(run.world.Settle());
    EXPECT_EQ(prompts, (std::vector<QString>{"Set OSD to 'Movie'", "Set OSD to 'Standard'"}));
    const QDomElement osd = RootElements("osd").at(0);
    EXPECT_EQ(ChildNames(osd), (QStringList{"meas", "meas"}));
    EXPECT_EQ(osd.firstChildElement("meas").firstChildElement("title").text(), "Movie");
}

TEST_F(GuidanceRun, UniformityGuidesCellByCellAndReviewsFourLevels)
{
    TestRun run = Reset();
    WindowDriver driver;
    const qdisplay::Rect b = DisplayBounds();
    std::vector<QRect> placements;
    std::vector<int> litCells;
    AnswerEach(driver, "wndPlaceSensorToMeasureUniformity", "Measure", 9, [&](Window& w, int) {
        placements.push_back(w.geometry());
        litCells.push_back(guidance::PatchProperties().patchnumber);
    });
    std::vector<QString> reviews;
    std::vector<QString> firstLines;
    AnswerEach(driver, "wndNextUniformityResult", "Cancel", 4, [&](Window& w, int) {
        reviews.push_back(w.text("UniformityText"));
        if (wndPatch* patch = wndPatch::Existing())
            firstLines.push_back(patch->Picture().lines.at(2).text);
    });
    ASSERT_TRUE(measure::StartUniformityTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.main.nextTests.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());
    EXPECT_TRUE(AllAnswered());
    EXPECT_EQ(litCells, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(placements.size(), 9u);
    // Beside each cell, never over it: below the cell's row for rows 0 and 1,
    // above the bottom row for row 2.
    const int cw = b.width / 3, ch = b.height / 3;
    EXPECT_EQ(placements[0].topLeft(), QPoint(b.x + cw / 2 - 464 / 2, b.y + ch + 20));
    EXPECT_EQ(placements[4].topLeft(), QPoint(b.x + cw + cw / 2 - 464 / 2, b.y + 2 * ch + 20));
    EXPECT_EQ(placements[8].topLeft(), QPoint(b.x + 2 * cw + cw / 2 - 464 / 2, b.y + 2 * ch - 180 - 20));
    const QString review = QStringLiteral("Review the results for the Screen Uniformity at Brightness Level ");
    EXPECT_EQ(reviews, (std::vector<QString>{review + "100%", review + "83%", review + "66%", review + "50%"}));
    EXPECT_EQ(firstLines, (std::vector<QString>{"Brightness: 100%", "Brightness: 83%", "Brightness: 66%", "Brightness: 50%"}));
    EXPECT_EQ(run.main.nextTests, std::vector<int>{2});
    const QDomElement uniformity = RootElements("uniformity").at(0);
    EXPECT_EQ(ChildNames(uniformity).size(), 4);
    // Each cell was read where the user put the sensor: on the lit cell.
    std::vector<int> cells;
    for (const measuretest::SensorRead& read : run.world.reads())
        if (cells.empty() || cells.back() != read.cell)
            cells.push_back(read.cell);
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(run.world.ProfileCurvesLoaded());
}

TEST_F(GuidanceRun, ColourAccuracyStartsFromTheReferenceChoiceAndDrawsOrdinaryColours)
{
    TestRun run = Reset();
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("Tarsel"));
    {
        QFile file(data.filePath("Tarsel/skin.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Sky\t65\t-5\t-20\nSkin\t70\t12\t16\n");
    }
    qputenv("QUELLO_DATA_DIR", data.path().toLocal8Bit());
    WindowDriver driver;
    driver.whenModal("wndCalibrationAccuracy", [](Window& w) {
        EXPECT_EQ(w.text("mSelectFile"), "skin.txt");
        w.press("cmdOKforMeasurement");
    });
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    guidance::ShowColorAccuracyChoice();
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.main.nextTests.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());
    qunsetenv("QUELLO_DATA_DIR");
    EXPECT_EQ(globals::currentthread, 6);
    EXPECT_EQ(run.main.nextTests, std::vector<int>{6});
    const QDomElement accuracy = RootElements("coloraccuracy").at(0);
    EXPECT_EQ(ChildTexts(accuracy, "sample").size(), 2);
    EXPECT_TRUE(run.world.AllReadsCalibrated()) << "the colour-accuracy test measures with the curves loaded";
}

// A press on the notice's Cancel in its first half second is the second click of
// a double click meant for the prompt before it: no answer. Half a second on,
// Cancel aborts the test.
TEST_F(GuidanceRun, ProgressCancelAbortsTheGamutTestAndRestoresTheCurves)
{
    TestRun run = Reset();
    WindowDriver driver;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    // Readings take no time in the virtual world: a worker that kept up with the
    // main thread would have every step handed out in one pass, and the notice
    // would come and go before the driver looks. The first reading lasts until
    // the user has pressed, as a real sensor's keeps the notice up.
    const auto pressed = std::make_shared<ReleaseGate>();
    run.world.onRead = [pressed] { pressed->Wait("the presses on the notice's Cancel"); };
    bool firstPressTaken = true;
    driver.whenModal("wndProgress", [&firstPressTaken, pressed](Window& w) {
        EXPECT_TRUE(w.isShown("Cancel"));
        w.press("Cancel");
        firstPressTaken = measure::StopThread() || !w.isShown("Cancel");
        qtimer::TimerService::instance().allowEventsFor(499);
        w.press("Cancel");
        firstPressTaken = firstPressTaken || measure::StopThread();
        qtimer::TimerService::instance().allowEventsFor(1);
        w.press("Cancel");
        pressed->Open();
    });
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return run.main.page == 0; }));
    ASSERT_TRUE(run.world.Settle());
    EXPECT_FALSE(firstPressTaken) << "a press in the notice's first half second was taken";
    EXPECT_TRUE(run.main.visible);
    EXPECT_TRUE(run.main.nextTests.empty());
    EXPECT_EQ(globals::gammut, nullptr);
    EXPECT_TRUE(measure::StopThread());
    EXPECT_TRUE(run.world.ProfileCurvesLoaded());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_TRUE(RootElements("gamut").empty());
    EXPECT_EQ(wndPatch::Existing(), nullptr);
    EXPECT_EQ(wndTarget::Existing(), nullptr);
    EXPECT_EQ(wndProgress::Existing(), nullptr);
}

TEST_F(GuidanceRun, PromptCancelsAbortTheirTestsAndTheStepRestoresTheCurves)
{
    const struct {
        const char* name;
        bool (*start)();
        const char* window;
        int measureFirst; // prompts answered with Measure before Cancel
    } cases[] = {
        {"contrast", &measure::StartContrastTest, "wndOSDSettings", 2},
        {"uniformity", &measure::StartUniformityTest, "wndPlaceSensorToMeasureUniformity", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run = Reset();
        WindowDriver driver;
        if (std::string_view(c.name) == "contrast")
            AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
        AnswerEach(driver, c.window, "Measure", c.measureFirst);
        AnswerEach(driver, c.window, "Cancel", 1);
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(run.world.PumpUntil([&] { return run.main.page == 0 && AllAnswered(); }));
        ASSERT_TRUE(run.world.Settle());
        EXPECT_TRUE(run.main.visible);
        EXPECT_TRUE(run.main.nextTests.empty());
        EXPECT_TRUE(measure::StopThread());
        EXPECT_TRUE(run.world.ProfileCurvesLoaded());
        EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
        EXPECT_EQ(wndPatch::Existing(), nullptr);
        EXPECT_TRUE(RootElements("contrast").empty());
        EXPECT_TRUE(RootElements("uniformity").empty());
        CloseAll();
    }
}

// A window manager's close and Escape never answer a prompt: no reading follows
// them. Where the window offers Cancel they are Cancel; elsewhere they ask whether
// to stop the tests, and the test waits for the answer. No leaves the window up;
// Yes stops the test as the progress window's Cancel does: curves back, windows
// closed, start page, the worker ended, nothing written.
TEST_F(GuidanceRun, AClosedOrEscapedWindowTakesNoReadingAndCancelsOrAsks)
{
    enum class Leave { Close, Escape };
    struct Answer {
        const char* window;
        const char* button;
        int times;
    };
    const struct {
        const char* name;
        bool (*start)();
        std::vector<Answer> before;
        const char* window;
        Leave leave;
        std::vector<int> answers; // to the question, in order; none: Cancel, no question
        // The patch window stands while the worker measures on its own: with the
        // engine's clock at once, so its readings may all be taken before the close.
        bool readingsMayBeDone = false;
    } cases[] = {
        {"gamut, place sensor", &measure::StartGamutTest, {}, "wndPlaceSensor", Leave::Close,
         {qui::kMsgNo, qui::kMsgYes}},
        {"tone, place sensor", &measure::AnswerToneNo, {}, "wndPlaceSensor", Leave::Escape, {qui::kMsgYes}},
        {"gamut, progress", &measure::StartGamutTest, {{"wndPlaceSensor", "cmdOKforMeasurement", 1}},
         "wndProgress", Leave::Close, {}},
        {"gamut, patch", &measure::StartGamutTest, {{"wndPlaceSensor", "cmdOKforMeasurement", 1}}, "wndPatch",
         Leave::Close, {qui::kMsgYes}, true},
        {"contrast, brightness prompt", &measure::StartContrastTest, {{"wndPlaceSensor", "cmdOKforMeasurement", 1}},
         "wndOSDSettings", Leave::Close, {}},
        {"presets, preset prompt", &measure::StartOSDTest, {{"wndPlaceSensor", "cmdOKforMeasurement", 1}},
         "wndOSDSettings", Leave::Escape, {qui::kMsgNo, qui::kMsgYes}},
        {"uniformity, placement", &measure::StartUniformityTest, {}, "wndPlaceSensorToMeasureUniformity",
         Leave::Close, {}},
        {"uniformity, review", &measure::StartUniformityTest, {{"wndPlaceSensorToMeasureUniformity", "Measure", 9}},
         "wndNextUniformityResult", Leave::Close, {qui::kMsgNo, qui::kMsgYes}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run = Reset();
        run.main.osdRows = {"Warm"};
        globals::MeasureOSDonce = false;
        const QString window = QString::fromLatin1(c.window);
        auto leave = [&c](Window& w) {
            if (c.leave == Leave::Close)
                w.close();
            else
                w.pressEscape();
        };
        std::size_t asked = 0;
        bool upWhileAsked = true;
        qui::ScopedMsgBoxHandler answers([&](const QString& message, int, const QString&) {
            if (message != guidance::StopTestsQuestion())
                return int(qui::kMsgOK);
            std::optional<Window> up = WindowDriver::tryFind(window);
            upWhileAsked = upWhileAsked && up.has_value();
            const int answer = asked < c.answers.size() ? c.answers[asked] : int(qui::kMsgNo);
            ++asked;
            // After No the user leaves the same window again.
            if (answer == qui::kMsgNo && up)
                QTimer::singleShot(0, [up, leave]() mutable { leave(*up); });
            return answer;
        });
        WindowDriver driver;
        for (const Answer& a : c.before)
            AnswerEach(driver, a.window, a.button, a.times);
        driver.whenModal(window, leave);
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(run.world.PumpUntil([&] { return run.main.page == 0 && driver.allAnswered(); }));
        ASSERT_TRUE(run.world.Settle());
        EXPECT_EQ(asked, c.answers.size());
        EXPECT_TRUE(upWhileAsked) << "the window stays while the user answers, and after No";
        EXPECT_TRUE(run.main.visible);
        EXPECT_TRUE(run.main.nextTests.empty()) << "the test did not go on to its end";
        EXPECT_TRUE(measure::StopThread());
        EXPECT_TRUE(run.world.ProfileCurvesLoaded());
        EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
        EXPECT_TRUE(measure::LiveTasks().empty()) << "the waiting worker was released and ended";
        EXPECT_FALSE(measure::TestRunning());
        for (const char* test : {"gamut", "tone", "contrast", "osd", "uniformity"})
            EXPECT_TRUE(c.readingsMayBeDone || RootElements(test).empty()) << test;
        EXPECT_EQ(run.world.world().brightness(run.world.display().id), 100.0) << "no brightness prompt was answered";
        EXPECT_EQ(wndPatch::Existing(), nullptr);
        EXPECT_EQ(wndTarget::Existing(), nullptr);
        EXPECT_EQ(wndPlaceSensor::Existing(), nullptr);
        EXPECT_FALSE(Exists("wndOSDSettings"));
        EXPECT_FALSE(Exists("wndPlaceSensorToMeasureUniformity"));
        EXPECT_FALSE(Exists("wndNextUniformityResult"));
        EXPECT_FALSE(Exists("wndProgress"));
        CloseAll();
    }
}

TEST_F(GuidanceRun, AnUnreadableDisplayProfileStopsTheTestWithAMessage)
{
    TestRun run = Reset();
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.icc");
    // A good profile is set for the display; its file is spoilt afterwards.
    const qdisplay::DisplayInfo display = run.world.display();
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(profiles.currentProfilePath(display.uuid)), broken));
    ASSERT_EQ(profiles.setDisplayProfile(display.uuid, broken.toStdString()), 0);
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("this is no ICC profile");
    }
    WindowDriver driver;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.messages.empty(); }));
    ASSERT_TRUE(run.world.Settle());
    EXPECT_TRUE(run.messages.front().contains("profile")) << run.messages.front().toStdString();
    EXPECT_EQ(run.main.page, 0);
    EXPECT_TRUE(run.main.nextTests.empty());
    EXPECT_TRUE(RootElements("gamut").empty());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_TRUE(run.world.reads().empty()) << "nothing was measured in the wrong colours";
}

// The display under test unplugged while the gamut test measures it (gone from
// the display services' list after the second patch's reading): the test stops as
// its Cancel would, the user is told in words that name the display, and no
// later patch is read, on this display or any other.
TEST_F(GuidanceRun, ADisplayUnpluggedDuringATestStopsItSayingWhichAndReadsNoMore)
{
    TestRun run = Reset();
    globals::Displayname = QStringLiteral("Studio Left");
    WindowDriver driver;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 1);
    // The world's displays as they were, in their order, for the tests after this one.
    qdisplay::VirtualWorld& world = run.world.world();
    const std::vector<qdisplay::VirtualDisplaySpec> arranged = world.displaySpecs();
    const auto plugBack = qScopeGuard([&run, &world, arranged] {
        for (const qdisplay::DisplayInfo& d : run.world.displays().activeDisplays())
            world.removeDisplay(d.id);
        for (const qdisplay::VirtualDisplaySpec& spec : arranged)
            EXPECT_TRUE(world.addDisplay(spec));
    });
    std::atomic<int> reads{0};
    const std::uint32_t display = run.world.display().id;
    run.world.onRead = [&run, &reads, display] {
        if (++reads == 2)
            run.world.world().removeDisplay(display);
    };
    ASSERT_TRUE(measure::StartGamutTest());
    ASSERT_TRUE(run.world.PumpUntil([&] { return !run.messages.empty(); }, 60000));
    ASSERT_TRUE(run.world.Settle());
    EXPECT_TRUE(run.messages.front().startsWith(QStringLiteral("The display Studio Left was unplugged or turned off")))
        << run.messages.front().toStdString();
    EXPECT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(reads.load(), 2) << "no patch read after the display went";
    EXPECT_EQ(run.world.reads().size(), 2u);
    EXPECT_EQ(run.main.page, 0);
    EXPECT_TRUE(run.main.visible);
    EXPECT_TRUE(run.main.nextTests.empty());
    EXPECT_TRUE(RootElements("gamut").empty());
    EXPECT_EQ(measure::CurvesGuard::Holding(), 0);
    EXPECT_EQ(wndPatch::Existing(), nullptr);
}

// A test's worker may ask the patch for its colour space, its bounds or a repaint
// just after Cancel closed it (the worker was resumed a moment before the Cancel).
// None of these may bring a patch window back: only showing the patch makes one.
TEST_F(GuidanceRun, AWorkersCallAfterThePatchClosedMakesNoNewPatch)
{
    const struct {
        const char* name;
        std::function<void(measure::PatchWindow&)> call;
    } cases[] = {
        {"colour space", [](measure::PatchWindow& p) { (void)p.m_colorspace(); }},
        {"refresh", [](measure::PatchWindow& p) { p.Refresh(true); }},
        {"bounds", [](measure::PatchWindow& p) { (void)p.Bounds(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run = Reset();
        measure::PatchWindow& patch = guidance::PatchProperties();
        patch.Show();
        ASSERT_TRUE(Exists("wndPatch"));
        patch.Close();
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            c.call(patch);
            returned = true;
        });
        const bool inTime = run.world.PumpUntil([&] { return returned.load(); }, 60000);
        if (!inTime) // the worker waits for the main thread; let it finish before joining
            run.world.PumpUntil([&] { return returned.load(); }, 600000);
        worker.join();
        ASSERT_TRUE(inTime) << "the worker's call on the patch came back within 60 s";
        run.world.Settle();
        EXPECT_EQ(wndPatch::Existing(), nullptr);
        EXPECT_FALSE(Exists("wndPatch"));
        CloseAll();
    }
}

// A worker killed while its call waits for the main thread: the call refers to the
// worker's variables and belongs to a test that has ended, so it never runs.
TEST_F(GuidanceRun, AKilledWorkersWaitingCallNeverRuns)
{
    TestRun run = Reset();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto task = std::make_shared<CallingTask>();
    task->body = [ran] {
        guidance::OnMainThread([ran] {
            ran->store(true);
            (void)wndPatch::Instance();
        });
    };
    ASSERT_TRUE(task->Run());
    // The main thread turns no events until the worker has ended, so the call is
    // still queued when the kill reaches the worker.
    task->Kill();
    ASSERT_TRUE(task->WaitEnded(60000)) << "the killed worker ended within 60 s";
    ASSERT_TRUE(run.world.Settle());
    EXPECT_FALSE(ran->load());
    EXPECT_EQ(wndPatch::Existing(), nullptr);
}
