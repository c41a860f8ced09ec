// Leaving a running test through the real program: each kind of guidance window,
// and the patch window, closed by the window manager's close message
// (WM_DELETE_WINDOW) or left with Escape. A close never counts as the prompt's
// answer, so no reading follows it: a prompt with Cancel cancels, one without asks
// whether to stop the tests, and a Yes stops them. After every stop the display
// holds its profile's curves again, read back from the virtual world, and the main
// window is back on its start page (Begin Tests starts a new run from there).
#include "tests/analysis/program/CalibratedDisplay.h"
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/RequiredStep.h"
#include "tests/support/XClient.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());
const WindowMatch kProgress =
    Sized("the progress window", layout::kPrompt.width(), layout::kPrompt.height(), /*utility=*/true);
const WindowMatch kQuestion = StopQuestion();

class LeavingATest : public ::testing::Test {
protected:
    // Starts the program with the measured (main) display calibrated by a profile.
    bool start()
    {
        program = std::make_unique<ProgramUnderTest>(QSize(1280, 1024));
        if (program->cannotRun())
            return false;
        const bool started = program->start([this](const QString& root) {
            CalibrateMainDisplay(root, "leaving-test.icc", worldDisplays, display);
        });
        EXPECT_TRUE(started) << program->failure();
        return started;
    }

    qdisplay::GammaTable curves()
    {
        return worldDisplays->gammaTable(display.id).value_or(qdisplay::GammaTable{});
    }
    // Waits until the display holds the table (a test switches its curves off from
    // its worker).
    bool curvesBecome(const qdisplay::GammaTable& table)
    {
        return WaitFor([&] { return curves() == table; }, ProgramUnderTest::kStepMs);
    }

    // A window that never comes ends the test: every later step would wait for it.
    XWindow shown(const WindowMatch& match)
    {
        const std::optional<XWindow> w = program->waitShown(match);
        return testsupport::Required(w, program->failure());
    }
    // The main window's start page: tick the tile's test, Begin Tests, and the
    // test page's button at `start` (none for the colour-accuracy test).
    void beginTest(int tile, std::optional<QPoint> start)
    {
        const XWindow main = shown(kMainWindow);
        if (tile >= 0) {
            ASSERT_TRUE(program->click(main, layout::TileBox(tile))) << program->failure();
        }
        ASSERT_TRUE(program->click(main, layout::kBeginTests)) << program->failure();
        if (start) {
            // The test page replaces the start page in the same window.
            ASSERT_TRUE(program->click(shown(kMainWindow), *start)) << program->failure();
        }
    }
    void press(const XWindow& window, const char* keys)
    {
        ASSERT_TRUE(program->desktop().focusInto(window, window.frame.center() - window.frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QString::fromLatin1(keys)));
    }
    void requestClose(const XWindow& window)
    {
        ASSERT_TRUE(program->desktop().requestClose(window)) << "WM_DELETE_WINDOW to " << window.name.toStdString();
    }
    void leave(const XWindow& window, bool escape)
    {
        if (escape)
            press(window, "Escape");
        else
            requestClose(window);
    }
    static std::string Way(bool escape) { return escape ? "Escape on" : "the close of"; }
    // The question is up, over the window it came from, which is still shown.
    XWindow questionOver(const XWindow& asking)
    {
        const XWindow question = shown(kQuestion);
        EXPECT_TRUE(stillShown(asking)) << "the window that asked stays while the user answers";
        return question;
    }
    bool stillShown(const XWindow& window)
    {
        for (const XWindow& w : program->desktop().windowsOf(program->pid()))
            if (w.id == window.id)
                return true;
        return false;
    }
    // Answers No: the question goes, the window that asked stays and the test waits.
    void answerNo(const XWindow& question, const XWindow& asking)
    {
        press(question, "Escape");
        ASSERT_TRUE(program->waitGone(question)) << program->failure();
        EXPECT_TRUE(stillShown(asking)) << "No leaves the test where it was";
    }
    // Answers Yes by keyboard: No is the default, so Tab takes the focus to Yes and
    // Space presses it.
    void answerYes(const XWindow& question)
    {
        press(question, "Tab");
        press(question, "space");
    }
    // Return answers the default, No: the question goes and the window that asked stays.
    void answerDefault(const XWindow& question, const XWindow& asking)
    {
        press(question, "Return");
        ASSERT_TRUE(program->waitGone(question)) << program->failure();
        EXPECT_TRUE(stillShown(asking)) << "Return is No: the test goes on";
    }
    // The next test's page once the main window is back, and its button.
    void nextPage(QPoint button, const char* what)
    {
        const XWindow main = shown(kMainWindow);
        testsupport::Require(program->click(main, button), [&] { return std::string(what) + ": " + program->failure(); });
        testsupport::Require(program->waitGone(main), [&] { return std::string(what) + ": " + program->failure(); });
    }
    // The tests stopped: the guidance and patch windows gone, the main window back
    // and the display with its profile's curves.
    void expectStopped(const std::string& how)
    {
        const std::optional<XWindow> main = program->waitShown(kMainWindow);
        ASSERT_TRUE(main) << how << ": " << program->failure();
        EXPECT_TRUE(program->waitNoneShown(kPrompt)) << how << ": " << program->failure();
        EXPECT_TRUE(program->waitNoneShown(kReview)) << how << ": " << program->failure();
        EXPECT_TRUE(program->waitNoneShown(kProgress)) << how << ": " << program->failure();
        EXPECT_TRUE(curvesBecome(ProfileCurves())) << how << ": the display's curves are not back";
        for (const XWindow& w : program->desktop().windowsOf(program->pid()))
            EXPECT_NE(w.frame, program->desktop().screen()) << how << ": a full-screen window stayed";
    }

    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<qdisplay::DisplayServices> worldDisplays;
    qdisplay::DisplayInfo display;
};

#define START_OR_SKIP()                                                                                               \
    do {                                                                                                              \
        if (!start()) {                                                                                               \
            if (program && program->cannotRun())                                                                      \
                GTEST_SKIP() << program->cannotRun()->toStdString();                                                  \
            return;                                                                                                   \
        }                                                                                                             \
    } while (false)

// The gamut test's place-sensor prompt has only OK: a close and Escape ask, No
// keeps the test waiting with its curves off, Yes stops it. Quit during the test
// asks the same before the program ends.
TEST_F(LeavingATest, PlaceSensorPromptAsksAndQuitDuringATestStopsItFirst)
{
    START_OR_SKIP();
    beginTest(0, layout::kGamutStart);
    XWindow prompt = shown(kPrompt);
    ASSERT_TRUE(curvesBecome(qdisplay::GammaTable::identity())) << "the gamut test measures with linear curves";

    requestClose(prompt);
    XWindow question = questionOver(prompt);
    EXPECT_TRUE(program->waitNoneShown(kProgress)) << "a close is no OK: nothing is measured";
    answerNo(question, prompt);
    EXPECT_EQ(curves(), qdisplay::GammaTable::identity()) << "the test still waits for the sensor";

    press(prompt, "Escape");
    question = questionOver(prompt);
    answerYes(question);
    expectStopped("Escape on the place-sensor prompt, then Yes");

    // From the start page again: the same prompt, and Quit while it waits.
    beginTest(-1, layout::kGamutStart);
    prompt = shown(kPrompt);
    ASSERT_TRUE(curvesBecome(qdisplay::GammaTable::identity()));
    press(prompt, "ctrl+q");
    question = questionOver(prompt);
    answerNo(question, prompt);
    press(prompt, "ctrl+q");
    question = questionOver(prompt);
    answerYes(question);
    const std::optional<int> exitCode = program->waitEnded(ProgramUnderTest::kStepMs);
    ASSERT_TRUE(exitCode) << "Yes quits; the program said: " << program->stop().toStdString();
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(curves(), ProfileCurves()) << "the program ended with the display's curves back";
}

// The brightness prompt offers Cancel: its close and Escape are Cancel. The
// prompt's Measure would set the display to 0 % brightness and ask for 25 % next.
TEST_F(LeavingATest, BrightnessPromptCloseAndEscapeCancelTheTest)
{
    START_OR_SKIP();
    for (const bool escape : {false, true}) {
        const std::string how = Way(escape) + " the brightness prompt";
        beginTest(escape ? -1 : 2, layout::kContrastStart);
        ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        const XWindow prompt = shown(kPrompt);
        ASSERT_TRUE(curvesBecome(qdisplay::GammaTable::identity())) << how;
        leave(prompt, escape);
        ASSERT_TRUE(program->waitGone(prompt)) << how << ": " << program->failure();
        expectStopped(how);
        EXPECT_DOUBLE_EQ(worldDisplays->virtualWorld()->brightness(display.id), 100.0)
            << how << ": the prompt's Measure was not taken";
    }
}

// The preset prompt has no Cancel: its close asks; No keeps the preset prompt
// (the display's preset untouched), Yes after Escape stops the test.
TEST_F(LeavingATest, PresetPromptAsksBeforeItStopsTheTest)
{
    START_OR_SKIP();
    beginTest(3, std::nullopt);
    const XWindow main = shown(kMainWindow);
    ASSERT_TRUE(program->click(main, layout::kPresetsYes)) << program->failure();
    ASSERT_TRUE(program->click(main, layout::kPresetName)) << program->failure();
    ASSERT_TRUE(program->desktop().type(QStringLiteral("Warm")));
    ASSERT_TRUE(program->click(main, layout::kPresetAdd)) << program->failure();
    ASSERT_TRUE(program->click(main, layout::kPresetsNext)) << program->failure();
    ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
    const XWindow prompt = shown(kPrompt);
    ASSERT_TRUE(curvesBecome(qdisplay::GammaTable::identity()));

    requestClose(prompt);
    XWindow question = questionOver(prompt);
    answerNo(question, prompt);
    qdisplay::VirtualWorld* world = worldDisplays->virtualWorld();
    EXPECT_EQ(world->currentPreset(display.id), 0) << "the prompt's Measure (preset Warm) was not taken";

    press(prompt, "Escape");
    question = questionOver(prompt);
    answerYes(question);
    expectStopped("Escape on the preset prompt, then Yes");
    EXPECT_EQ(world->currentPreset(display.id), 0);
}

// The uniformity placement prompt has Cancel, which its close is; the review of
// the results has none, so its close and Escape ask.
TEST_F(LeavingATest, UniformityPromptCancelsAndItsReviewAsks)
{
    START_OR_SKIP();
    beginTest(4, layout::kUniformityStart);
    XWindow prompt = shown(kPrompt);
    ASSERT_TRUE(curvesBecome(qdisplay::GammaTable::identity()));
    requestClose(prompt);
    ASSERT_TRUE(program->waitGone(prompt)) << program->failure();
    expectStopped("the close of the first cell's prompt");

    beginTest(-1, layout::kUniformityStart);
    for (int cell = 0; cell < 9; ++cell)
        ASSERT_TRUE(program->answer(kPrompt, layout::kPromptMeasure)) << "cell " << cell << ": " << program->failure();
    const XWindow review = shown(kReview);
    requestClose(review);
    XWindow question = questionOver(review);
    answerNo(question, review);
    press(review, "Escape");
    question = questionOver(review);
    answerYes(question);
    expectStopped("Escape on the first review, then Yes");
}

// The reference choice has Cancel, which its close and Escape are: each asks
// whether to stop the tests, No keeps the choice, Yes ends the run. While the
// colour-accuracy test measures, the patch window's close asks (and the test waits
// for the answer), and the progress window's close is its Cancel.
TEST_F(LeavingATest, ReferenceChoiceAsksAndThePatchWindowAsks)
{
    START_OR_SKIP();
    for (const bool escape : {false, true}) {
        const std::string how = Way(escape) + " the reference choice";
        beginTest(escape ? -1 : 5, std::nullopt);
        const XWindow choice = shown(kPrompt);
        leave(choice, escape);
        XWindow question = questionOver(choice);
        answerNo(question, choice);
        leave(choice, escape);
        question = questionOver(choice);
        answerYes(question);
        ASSERT_TRUE(program->waitGone(choice)) << how << ": " << program->failure();
        expectStopped(how + ", then Yes");
    }

    const WindowMatch patch{"the patch window", [this](const XWindow& w) {
                                return !w.utility && w.frame == program->desktop().screen();
                            }};
    for (const bool yes : {false, true}) {
        beginTest(-1, std::nullopt);
        ASSERT_TRUE(program->answer(kPrompt, layout::kReferenceOK)) << program->failure();
        ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        const XWindow progress = shown(kProgress);
        const XWindow shownPatch = shown(patch);
        requestClose(shownPatch);
        const XWindow question = questionOver(shownPatch);
        if (yes) {
            answerYes(question);
            expectStopped("the close of the patch window, then Yes");
            continue;
        }
        answerNo(question, shownPatch);
        requestClose(progress);
        expectStopped("the close of the progress window");
    }
}

// A finished test, then the reference choice: its Cancel (the left-hand button,
// where the prompts before it had their action) asks before the finished test's
// results are dropped. No keeps the choice and the run: the colour-accuracy test
// then runs and the report, saved, holds both tests. Yes ends the run with
// nothing offered for saving.
TEST_F(LeavingATest, ReferenceChoiceCancelAfterAFinishedTestAsksBeforeDroppingIt)
{
    START_OR_SKIP();
    const WindowMatch saveDialog = Titled("the Save As dialog", QStringLiteral("Save"));
    // The tone-response test with one set, finished; then the reference choice.
    const auto toneThenChoice = [&](bool tick) {
        const XWindow main = shown(kMainWindow);
        if (tick) {
            for (const int tile : {1, 5})
                ASSERT_TRUE(program->click(main, layout::TileBox(tile))) << program->failure();
        }
        ASSERT_TRUE(program->click(main, layout::kBeginTests)) << program->failure();
        ASSERT_TRUE(program->click(shown(kMainWindow), layout::kToneNo)) << program->failure();
        ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
    };

    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        toneThenChoice(yes);
        if (HasFatalFailure())
            return;
        const XWindow choice = shown(kPrompt);
        ASSERT_TRUE(program->click(choice, layout::kReferenceCancel)) << program->failure();
        const XWindow question = questionOver(choice);
        if (yes) {
            answerYes(question);
            ASSERT_TRUE(program->waitGone(choice)) << program->failure();
            expectStopped("Cancel in the reference choice after the tone test, then Yes");
            EXPECT_TRUE(program->waitNoneShown(saveDialog, 0)) << "no report after the stop";
            continue;
        }
        answerNo(question, choice);
        ASSERT_TRUE(program->click(choice, layout::kReferenceOK)) << program->failure();
        ASSERT_TRUE(program->waitGone(choice)) << program->failure();
        ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        const std::optional<XWindow> save = program->waitShown(saveDialog);
        ASSERT_TRUE(save) << program->failure();
        const QString saved = program->home() + QStringLiteral("/kept run.xml");
        ASSERT_TRUE(program->desktop().focusInto(*save, save->frame.center() - save->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(program->desktop().type(saved));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*save)) << program->failure();
        const std::optional<QByteArray> written = WaitFor(
            [&]() -> std::optional<QByteArray> {
                QFile file(saved);
                if (!file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                const QByteArray bytes = file.readAll();
                return bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes);
            },
            ProgramUnderTest::kStepMs);
        ASSERT_TRUE(written) << "the run saved at " << saved.toStdString();
        const QByteArray& results = *written;
        EXPECT_TRUE(results.contains("<tone")) << "the finished tone test is in the saved run";
        EXPECT_TRUE(results.contains("<coloraccuracy")) << "and so is the colour-accuracy test";
    }
}

// Once a test of the run has finished, each Cancel that would end the run asks
// first, the window that asked staying up meanwhile: the brightness prompt's
// (after Quit on the next test's page asked too), the first uniformity
// placement's close and Escape, and the progress notice's. No is the default:
// Return goes on, as Escape does. Yes ends the run as Cancel did before any test
// had finished: start page, the display's curves back.
TEST_F(LeavingATest, AfterAFinishedTestEachCancelAsksWithNoTheDefault)
{
    START_OR_SKIP();
    // The tiles clicked (ticks stay from run to run), Begin Tests and the gamut
    // test measured to its end.
    const auto gamutFinished = [&](std::initializer_list<int> tiles) {
        const XWindow main = shown(kMainWindow);
        for (const int tile : tiles)
            ASSERT_TRUE(program->click(main, layout::TileBox(tile))) << program->failure();
        ASSERT_TRUE(program->click(main, layout::kBeginTests)) << program->failure();
        nextPage(layout::kGamutStart, "gamut");
        ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
    };

    {
        SCOPED_TRACE("gamut, then brightness and contrast");
        gamutFinished({0, 2});
        if (HasFatalFailure())
            return;
        const XWindow page = shown(kMainWindow);
        press(page, "ctrl+q");
        XWindow question = questionOver(page);
        answerDefault(question, page);
        ASSERT_TRUE(program->click(page, layout::kContrastStart)) << program->failure();
        ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        const XWindow prompt = shown(kPrompt);
        ASSERT_TRUE(curvesBecome(qdisplay::GammaTable::identity()));
        ASSERT_TRUE(program->click(prompt, layout::kPromptCancel)) << program->failure();
        question = questionOver(prompt);
        answerDefault(question, prompt);
        press(prompt, "Escape");
        question = questionOver(prompt);
        answerNo(question, prompt);
        EXPECT_EQ(curves(), qdisplay::GammaTable::identity()) << "the test still waits at its prompt";
        ASSERT_TRUE(program->click(prompt, layout::kPromptCancel)) << program->failure();
        question = questionOver(prompt);
        answerYes(question);
        ASSERT_TRUE(program->waitGone(prompt)) << program->failure();
        expectStopped("Cancel at the brightness prompt, then Yes");
        EXPECT_DOUBLE_EQ(worldDisplays->virtualWorld()->brightness(display.id), 100.0);
    }
    {
        SCOPED_TRACE("gamut, then uniformity");
        gamutFinished({2, 4});
        if (HasFatalFailure())
            return;
        nextPage(layout::kUniformityStart, "uniformity");
        const XWindow prompt = shown(kPrompt);
        requestClose(prompt);
        XWindow question = questionOver(prompt);
        answerDefault(question, prompt);
        press(prompt, "Escape");
        question = questionOver(prompt);
        answerYes(question);
        ASSERT_TRUE(program->waitGone(prompt)) << program->failure();
        expectStopped("Escape at the first uniformity placement, then Yes");
    }
    {
        SCOPED_TRACE("gamut, then tone response");
        gamutFinished({4, 1});
        if (HasFatalFailure())
            return;
        nextPage(layout::kToneNo, "tone response");
        ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        const XWindow notice = shown(kProgress);
        // A press in the notice's first half second is no answer: the notice is
        // pressed until the question comes. The measurements behind it take a few
        // seconds only, so the presses follow each other closely: the pointer rests
        // on Cancel, and each round asks the server about the notice alone before it
        // presses. The notice may go for a moment and come back as the same window.
        ASSERT_TRUE(program->desktop().moveInto(notice, layout::kPromptCancel));
        const auto noticeUp = [&] {
            const auto info = program->desktop().client().window(testsupport::WindowId(notice.id));
            return info && info->viewable;
        };
        std::optional<XWindow> question;
        for (const qint64 start = NowUs(); !question && !PastLimit(start, ProgramUnderTest::kStepMs);) {
            if (!noticeUp()) {
                Pause(20);
                continue;
            }
            if (program->desktop().client().click(1))
                question = program->waitShown(kQuestion, 0);
        }
        ASSERT_TRUE(question) << "Cancel in the progress notice asked nothing: " << program->failure();
        EXPECT_TRUE(stillShown(notice)) << "the notice stays while the user answers";
        // Return is No: the run goes on to its end, where the Save As offers both
        // tests' results.
        press(*question, "Return");
        ASSERT_TRUE(program->waitGone(*question)) << program->failure();
        EXPECT_TRUE(program->waitShown(Titled("the Save As dialog", QStringLiteral("Save"))))
            << "the run did not go on after No: " << program->failure();
    }
}

} // namespace
