// The question whether to stop the tests over the measured patch, through the real
// program: while each of the six tests measures, the patch window's close asks it,
// a box centred on the display where the sensor sits; the question stands a while
// and is answered No, and the test goes on to its end, the run to its saved report.
// Every reading of the sensor is witnessed (the screen read back from the X server
// while the reading waits): none is taken while the question stands, and each one
// sees its patch as the test states it, the whole display in the patch's colour or
// the lit cell of the grid, or, where the patch is a checkerboard or a reference
// colour, the drive level the display is told of under the sensor with no window
// of the program over it. A window of the program that comes over the patch by
// another way (the progress notice dragged there, the box of a second copy
// started meanwhile) holds the readings as long as it stands there, and the
// reading it came over is taken again.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/analysis/program/ReadingWitness.h"
#include "tests/analysis/program/ScreenPixels.h"
#include "tests/support/RequiredStep.h"
#include "tests/support/WorldFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());
const WindowMatch kQuestion = StopQuestion();

// Long enough for three readings of a test that went on measuring behind the
// question.
constexpr int kQuestionStandsMs = 3000;

class CoveredPatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramUnderTest>(kDisplay.size());
        if (program->cannotRun())
            GTEST_SKIP() << program->cannotRun()->toStdString();
        // The virtual display is the screen, so that the sensor's place is a pixel of it.
        const QString world = testsupport::WorldOf({kDisplay});
        ASSERT_FALSE(world.isEmpty());
        program->setEnvironment(QStringLiteral("QUELLO_VIRTUAL_WORLD"), world);
        witness = std::make_unique<ReadingWitness>(program->desktop().display().toStdString());
        program->setEnvironment(QStringLiteral("QUELLO_VIRTUAL_SENSOR_WITNESS"), witness->folder());
    }

    std::function<std::string()> failure(const std::string& what) const
    {
        return [this, what] { return what + ": " + program->failure(); };
    }
    XWindow shown(const WindowMatch& match, const std::string& what)
    {
        return testsupport::Required(program->waitShown(match), failure(what));
    }
    void answer(const WindowMatch& window, QPoint button, const std::string& what)
    {
        testsupport::Require(program->answer(window, button), failure(what));
    }
    // The main window's page of the next test and its button; the readings of the
    // test before were as it stated them, and the next test's are stated (patches,
    // or none for a test judged at the sensor alone).
    void page(QPoint button, const std::string& test, std::optional<std::vector<StatedPatch>> patches)
    {
        const XWindow main = shown(kMainWindow, test);
        startMeasuring(test, std::move(patches));
        testsupport::Require(program->click(main, button), failure(test));
        testsupport::Require(program->waitGone(main), failure(test));
    }
    void startMeasuring(const std::string& test, std::optional<std::vector<StatedPatch>> patches)
    {
        expectReadingsAsStated();
        measuring = test;
        if (patches)
            witness->expect(kDisplay, std::move(*patches));
        else
            witness->expectAtSensor(kDisplay, test);
    }
    void expectReadingsAsStated() const
    {
        if (measuring.empty())
            return;
        EXPECT_GT(witness->judged(), 0) << measuring << ": no reading was seen";
        EXPECT_EQ(witness->faults(), std::vector<std::string>())
            << measuring << ": " << witness->judged() << " readings seen";
    }
    void press(const XWindow& window, const char* keys)
    {
        testsupport::Require(program->desktop().focusInto(window, window.frame.center() - window.frame.topLeft()),
                             "the pointer into " + window.name.toStdString());
        testsupport::Require(program->desktop().key(QString::fromLatin1(keys)), std::string("the key ") + keys);
    }
    // While the test measures: the patch window's close, the question over the
    // patch standing a while with no reading taken, then No.
    void askWhileMeasuring()
    {
        const XWindow shownPatch = shown(kPatch, measuring);
        testsupport::Require(program->desktop().requestClose(shownPatch), "WM_DELETE_WINDOW to the patch window");
        const XWindow question = shown(kQuestion, measuring + ": the patch window's close asks");
        EXPECT_TRUE(question.frame.contains(kDisplay.center()))
            << measuring << ": the question " << Describe(question.frame) << " stands where the sensor sits";
        const int before = witness->judged();
        Pause(kQuestionStandsMs);
        const std::optional<XWindow> still = program->waitShown(kQuestion, 0);
        testsupport::Require(still && still->id == question.id, failure(measuring + ": the question still stands"));
        EXPECT_EQ(witness->judged(), before) << measuring << ": readings taken while the question stood";
        press(question, "Escape");
        testsupport::Require(program->waitGone(question), failure(measuring + ": No answers the question"));
    }

    const WindowMatch kPatch{"the patch window", [](const XWindow& w) {
                                 return !w.utility && w.frame == kDisplay && w.name == QLatin1String("Quello Tarsel");
                             }};

    // While the sensor's exchange of a gamut reading waits (the witness holds its
    // answer), the window is put over the sensor by `cover`; it stands there a
    // while, with no reading taken, and `uncover` takes it away. The reading is
    // then taken again and the test measures to the end of the run.
    void coverDuringAReading(const std::function<QRect()>& cover, const std::function<void()>& uncover)
    {
        ASSERT_TRUE(program->start()) << program->failure();
        const XWindow start = shown(kMainWindow, "the start page");
        ASSERT_TRUE(program->click(start, layout::TileBox(0))) << program->failure();
        ASSERT_TRUE(program->click(start, layout::kBeginTests)) << program->failure();
        page(layout::kGamutStart, "gamut", GamutPatches(kDisplay));
        answer(kPrompt, layout::kPlaceSensorOK, "gamut: the place-sensor prompt");
        shown(kPatch, "gamut");
        witness->holdAnswers(true);
        ASSERT_TRUE(WaitFor([&] { return witness->judged() >= 1; }, ProgramUnderTest::kStepMs))
            << "a reading of the gamut test: " << program->failure();
        const int held = witness->judged();
        const QRect over = cover();
        witness->holdAnswers(false);
        ASSERT_TRUE(over.contains(kDisplay.center())) << Describe(over) << " over the sensor";
        Pause(kQuestionStandsMs);
        EXPECT_EQ(witness->judged(), held) << "readings taken while " << Describe(over) << " stood over the sensor";
        uncover();
        shown(Titled("the Save As dialog", QStringLiteral("Save")), "gamut: the run's end");
        expectReadingsAsStated();
        EXPECT_EQ(witness->judged(), 6) << "the five patches, the one the window came over read twice";
        EXPECT_TRUE(program->running()) << program->output().toStdString();
    }
    // Moves a window by its top-left corner, as a user drags it.
    bool move(const XWindow& window, QPoint to)
    {
        return bool(program->desktop().run(QStringLiteral("xdotool"),
                                           {QStringLiteral("windowmove"), QStringLiteral("--sync"), window.id,
                                            QString::number(to.x()), QString::number(to.y())}));
    }
    static QPoint CentredOver(QPoint centre, const QRect& frame)
    {
        return centre - QPoint(frame.width() / 2, frame.height() / 2);
    }

    static constexpr QRect kDisplay{0, 0, 1280, 1024};
    // Ends after the program, whose readings it answers.
    std::unique_ptr<ReadingWitness> witness;
    std::unique_ptr<ProgramUnderTest> program;
    std::string measuring;
};

// The uniformity grid, the checkerboard and the presets' patches wait for their
// prompts; the others measure as soon as the sensor is on the target.
TEST_F(CoveredPatch, NoReadingIsTakenWhileTheQuestionStandsInAnyOfTheSixTests)
{
    ASSERT_TRUE(program->start()) << program->failure();
    const XWindow start = shown(kMainWindow, "the start page");
    for (int tile = 0; tile < 6; ++tile)
        ASSERT_TRUE(program->click(start, layout::TileBox(tile))) << program->failure();
    ASSERT_TRUE(program->click(start, layout::kBeginTests)) << program->failure();

    page(layout::kGamutStart, "gamut", GamutPatches(kDisplay));
    answer(kPrompt, layout::kPlaceSensorOK, "gamut: the place-sensor prompt");
    askWhileMeasuring();

    page(layout::kUniformityStart, "uniformity", UniformityPatches(kDisplay));
    for (int cell = 0; cell < 9; ++cell) {
        answer(kPrompt, layout::kPromptMeasure, "uniformity: the prompt of cell " + std::to_string(cell));
        if (cell == 0)
            askWhileMeasuring();
    }
    for (int level = 0; level < 4; ++level)
        answer(kReview, layout::kReviewNext, "uniformity: a level's review");

    page(layout::kToneNo, "tone response", TonePatches(kDisplay));
    answer(kPrompt, layout::kPlaceSensorOK, "tone response: the place-sensor prompt");
    askWhileMeasuring();

    page(layout::kContrastStart, "brightness and contrast", std::nullopt);
    answer(kPrompt, layout::kPlaceSensorOK, "contrast: the place-sensor prompt");
    for (int setting = 0; setting < 5; ++setting) {
        answer(kPrompt, layout::kPromptMeasure, "contrast: brightness prompt " + std::to_string(setting));
        if (setting == 0)
            askWhileMeasuring();
    }

    // White point at presets: two named, each measured black and white.
    const XWindow presets = shown(kMainWindow, "presets");
    startMeasuring("presets", WholeDisplayPatches("presets", kDisplay, {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}));
    ASSERT_TRUE(program->click(presets, layout::kPresetsYes)) << program->failure();
    for (const char* name : {"Standard", "Warm"}) {
        ASSERT_TRUE(program->click(presets, layout::kPresetName)) << program->failure();
        ASSERT_TRUE(program->desktop().type(QString::fromLatin1(name)));
        ASSERT_TRUE(program->click(presets, layout::kPresetAdd)) << program->failure();
    }
    ASSERT_TRUE(program->click(presets, layout::kPresetsNext)) << program->failure();
    ASSERT_TRUE(program->waitGone(presets)) << program->failure();
    answer(kPrompt, layout::kPlaceSensorOK, "presets: the place-sensor prompt");
    for (int preset = 0; preset < 2; ++preset) {
        answer(kPrompt, layout::kPromptMeasure, "presets: preset prompt " + std::to_string(preset));
        if (preset == 0)
            askWhileMeasuring();
    }

    // The presets' test has ended once the reference choice is up.
    const XWindow choice = shown(kPrompt, "colour accuracy: the reference choice");
    startMeasuring("colour accuracy", std::nullopt);
    testsupport::Require(program->click(choice, layout::kReferenceOK), failure("colour accuracy"));
    testsupport::Require(program->waitGone(choice), failure("colour accuracy"));
    answer(kPrompt, layout::kPlaceSensorOK, "colour accuracy: the place-sensor prompt");
    askWhileMeasuring();

    // The run goes on to its report, with every test in it.
    const XWindow save = shown(Titled("the Save As dialog", QStringLiteral("Save")), "the report");
    expectReadingsAsStated();
    const QString saved = program->home() + QStringLiteral("/covered.xml");
    press(save, "ctrl+a");
    ASSERT_TRUE(program->desktop().type(saved));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
    ASSERT_TRUE(program->waitGone(save)) << program->failure();
    const std::optional<QByteArray> results = WaitFor(
        [&]() -> std::optional<QByteArray> {
            QFile file(saved);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            const QByteArray bytes = file.readAll();
            return bytes.contains("</") ? std::optional<QByteArray>(bytes) : std::nullopt;
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(results) << "the run saved at " << saved.toStdString();
    for (const char* test : {"<gamut", "<uniformity", "<tone", "<contrast", "<osd", "<coloraccuracy"})
        EXPECT_TRUE(results->contains(test)) << test << " is in the saved run";
    EXPECT_TRUE(program->running()) << program->output().toStdString();
}

// The progress notice, moved over the sensor as a user drags it, then back.
TEST_F(CoveredPatch, AReadingANoticeCameOverIsTakenAgainOnceTheNoticeHasGone)
{
    const WindowMatch notice = Sized("the progress notice", layout::kPrompt.width(), layout::kPrompt.height(), true);
    std::optional<XWindow> stood;
    coverDuringAReading(
        [&] {
            stood = shown(notice, "gamut");
            EXPECT_FALSE(stood->frame.contains(kDisplay.center())) << "the notice leaves the sensor clear where it opens";
            testsupport::Require(move(*stood, CentredOver(kDisplay.center(), stood->frame)), "the notice moved");
            return QRect(CentredOver(kDisplay.center(), stood->frame), stood->frame.size());
        },
        [&] { testsupport::Require(move(*stood, stood->frame.topLeft()), "the notice back where it stood"); });
}

// A second copy started meanwhile: its box that the program is already running,
// over the sensor (where it opens, else moved there), until Return answers it.
TEST_F(CoveredPatch, ASecondCopysBoxHoldsTheReadingsUntilItIsAnswered)
{
    std::unique_ptr<QProcess> copy;
    std::optional<XWindow> box;
    coverDuringAReading(
        [&] {
            copy = program->startAnotherCopy();
            testsupport::Require(bool(copy), failure("the second copy"));
            std::vector<XWindow> windows;
            const bool one = WaitFor(
                [&] {
                    windows = program->desktop().windowsOf(copy->processId());
                    return windows.size() == 1 || copy->state() == QProcess::NotRunning;
                },
                ProgramUnderTest::kStepMs);
            testsupport::Require(one && windows.size() == 1, "the second copy shows its box");
            box = windows.front();
            if (box->frame.contains(kDisplay.center()))
                return box->frame;
            testsupport::Require(move(*box, CentredOver(kDisplay.center(), box->frame)), "the box moved");
            return QRect(CentredOver(kDisplay.center(), box->frame), box->frame.size());
        },
        [&] {
            press(*box, "Return");
            EXPECT_TRUE(copy->waitForFinished(ProgramUnderTest::kStepMs)) << "the second copy ends at Return";
            EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(copy->exitCode(), 0) << copy->readAll().toStdString();
        });
}

} // namespace
