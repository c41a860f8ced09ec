// The place-sensor prompt answered by a Return sent to its window as an X event
// (XSendEvent, as `xdotool key --window` and some assistive tools send keys): the
// uniformity test that follows in the same run shows its placement prompt at each
// of its nine cells, and measures a cell only once the user answered it there.
// Without a window manager and under each one users run, whose focus rules decide
// which window a sent key and each prompt reach; the program, ended by a logout's
// SIGTERM while the first review is up, ends cleanly (under kwin the window with
// the focus, destroyed at the end after the shown review, once read the gone
// review's place in the toolkit's list of modal windows).
//
// Input as fast as a keyboard and a mouse give it, through the uniformity test's
// nine cells and its reviews: each cell's prompt is shown and answered by a fresh
// press of its own, and no cell is read before the user answered its prompt (the
// readings witnessed: four per cell, the sensor on the lit cell at each).
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/analysis/program/ReadingWitness.h"
#include "tests/support/DesktopWindowManager.h"
#include "tests/support/WorldFile.h"
#include "tests/support/XClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());

class TarselPromptKeys : public ::testing::TestWithParam<QString> {
protected:
    // The test's window manager, where the case names one; false (with the test
    // skipped or failed) where it cannot run.
    bool startManager(ProgramUnderTest& program)
    {
        if (GetParam().isEmpty())
            return true;
        if (const auto missing = MissingTool({GetParam()})) {
            skipped = *missing + QStringLiteral(" is not installed");
            return false;
        }
        manager = std::make_unique<testsupport::DesktopWindowManager>(program.desktop().display(), GetParam(),
                                                                      ProgramUnderTest::kStepMs);
        EXPECT_EQ(manager->failure(), "");
        return manager->failure().empty();
    }

    std::unique_ptr<testsupport::DesktopWindowManager> manager;
    QString skipped;
};

TEST_P(TarselPromptKeys, AReturnSentToTheGamutPromptLeavesEveryUniformityPromptToTheUser)
{
    ProgramUnderTest program(QSize(1280, 1024));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    if (!startManager(program)) {
        if (!skipped.isEmpty())
            GTEST_SKIP() << skipped.toStdString();
        return;
    }
    ASSERT_TRUE(program.start()) << program.failure();

    // Gamut and uniformity ticked, Begin Tests, the gamut page's Start Test.
    auto main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    for (const int tile : {0, 4})
        ASSERT_TRUE(program.click(*main, layout::TileBox(tile))) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kBeginTests)) << program.failure();
    main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kGamutStart)) << program.failure();

    const auto place = program.waitShown(kPrompt);
    ASSERT_TRUE(place) << "the gamut test's place-sensor prompt: " << program.failure();
    ASSERT_TRUE(program.desktop().run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"),
                                                                  place->id, QStringLiteral("Return")}));
    ASSERT_TRUE(program.waitGone(*place)) << "the Return left the place-sensor prompt: " << program.failure();

    // The gamut test measures and ends; the uniformity page's Start Test.
    main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kUniformityStart)) << program.failure();
    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(cell);
        ASSERT_TRUE(program.answer(kPrompt, layout::kPromptMeasure))
            << "the uniformity prompt of cell " << cell << ": " << program.failure();
    }
    ASSERT_TRUE(program.waitShown(kReview)) << "the review after the ninth cell: " << program.failure();
    program.stop();
}

// Where a cell's prompt stands once shown (its top-left corner, no frame counted):
// centred under its cell, or above it on the last row, 20 pixels from the cell.
QPoint PromptCorner(const QRect& display, int cell)
{
    const int cw = display.width() / 3, ch = display.height() / 3;
    const int row = cell / 3;
    const int x = display.x() + cell % 3 * cw + cw / 2 - layout::kPrompt.width() / 2;
    const int y = row < 2 ? display.y() + (row + 1) * ch + 20 : display.y() + row * ch - layout::kPrompt.height() - 20;
    return {x, y};
}

// Return held down from the first cell's prompt on, so that the server repeats it
// into every prompt shown while it is held, and let go and pressed afresh for the
// next; two clicks sent at once where the next cell's prompt will stand, before it
// is there; a review's Next clicked twice, the second click landing on the review
// shown in its place; a Return sent (XSendEvent) to the review that has gone. Only
// the fresh presses answer: nine prompts shown, four reviews shown.
TEST_P(TarselPromptKeys, InputAsFastAsAKeyboardGivesItAnswersEachCellPromptOnlyOnceShown)
{
    constexpr QRect kDisplay{0, 0, 1280, 1024};
    constexpr int kKeyTravelMs = 20;
    ProgramUnderTest program(kDisplay.size());
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    const QString world = testsupport::WorldOf({kDisplay});
    ASSERT_FALSE(world.isEmpty());
    program.setEnvironment(QStringLiteral("QUELLO_VIRTUAL_WORLD"), world);
    // Ends after the program, whose readings it answers.
    ReadingWitness witness(program.desktop().display().toStdString());
    program.setEnvironment(QStringLiteral("QUELLO_VIRTUAL_SENSOR_WITNESS"), witness.folder());
    if (!startManager(program)) {
        if (!skipped.isEmpty())
            GTEST_SKIP() << skipped.toStdString();
        return;
    }
    ASSERT_TRUE(program.start()) << program.failure();
    const testsupport::XClient& input = program.desktop().client();

    auto main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::TileBox(4))) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kBeginTests)) << program.failure();
    main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    witness.expect(kDisplay, UniformityPatches(kDisplay));
    ASSERT_TRUE(program.click(*main, layout::kUniformityStart)) << program.failure();

    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        // Shown, and still shown after the held key's repeats (a look 100 ms later,
        // 500 ms under a manager, finds it in its place).
        const auto prompt = program.waitShown(kPrompt);
        ASSERT_TRUE(prompt) << "the prompt of cell " << cell << ": " << program.failure();
        EXPECT_EQ(witness.judged(), 4 * cell) << "cells read before their prompts were answered";
        ASSERT_TRUE(input.keyUp(QStringLiteral("Return")));
        ASSERT_TRUE(program.desktop().focusInto(*prompt, prompt->frame.center() - prompt->frame.topLeft()));
        // A key let go and pressed again takes a few milliseconds at the fastest; the
        // server's repeat of a held key is a release and a press at one time.
        Pause(kKeyTravelMs);
        ASSERT_TRUE(input.keyDown(QStringLiteral("Return")));
        ASSERT_TRUE(program.waitGone(*prompt)) << "the fresh Return answers the prompt: " << program.failure();
        if (cell + 1 < 9) {
            ASSERT_TRUE(input.moveTo(PromptCorner(kDisplay, cell + 1) + layout::kPromptMeasure));
            ASSERT_TRUE(input.click(1) && input.click(1));
        }
    }
    ASSERT_TRUE(input.keyUp(QStringLiteral("Return")));

    // The reviews, each Next clicked once the review is shown. Once, the review
    // after comes so soon that a second click makes a double click with the first:
    // it lands on that review, and a Return goes to the review that has gone.
    constexpr int kSecondClickMs = 350;
    std::optional<XWindow> review = program.waitShown(kReview);
    ASSERT_TRUE(review) << program.failure();
    EXPECT_EQ(witness.judged(), 36) << "four readings of each cell, none more";
    bool doubleClicked = false;
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "review " << level);
        ASSERT_TRUE(program.desktop().moveInto(*review, layout::kReviewNext));
        const qint64 clickedUs = NowUs();
        ASSERT_TRUE(input.click(1));
        // The server has taken the click once the call ends; the program judges the
        // next answer's distance from it by the server's times.
        const qint64 takenUs = NowUs();
        if (level == 3)
            break;
        const WindowMatch nextReview{"the next review", [&](const XWindow& w) {
                                         return kReview.test(w) && w.id != review->id;
                                     }};
        // A single look, which may find the review before a busy manager has put
        // it in its place: the second click goes only where it stands already.
        std::optional<XWindow> next = program.waitShown(nextReview, kSecondClickMs);
        if (!doubleClicked && next && next->frame == review->frame && NowUs() - clickedUs < kSecondClickMs * 1000) {
            ASSERT_TRUE(input.click(1));
            input.keysTo(testsupport::WindowId(review->id), {QStringLiteral("Return")});
            // A moment for the click and the key to be taken, had they been answers.
            Pause(1000);
            const auto still = program.waitShown(kReview, 0);
            ASSERT_TRUE(still && still->id == next->id)
                << "the review stays after the double click and the key for the one before: "
                << program.describeShown();
            doubleClicked = true;
        }
        // Its Next is clicked where the review has settled.
        next = program.waitShown(nextReview);
        ASSERT_TRUE(next) << program.failure();
        EXPECT_EQ(next->frame, review->frame) << "the reviews stand in one place";
        // The next answer no sooner than a double-click time after this click.
        const qint64 sinceMs = (NowUs() - takenUs) / 1000;
        if (sinceMs < XDesktop::kNewWindowInputMs)
            Pause(int(XDesktop::kNewWindowInputMs - sinceMs));
        review = next;
    }
    EXPECT_TRUE(doubleClicked) << "no review came within " << kSecondClickMs
                               << " ms of the click on the one before it, in its place, to click twice on";
    ASSERT_TRUE(program.waitShown(Titled("the Save As dialog of the report", QStringLiteral("Save"))))
        << program.failure();
    EXPECT_EQ(witness.judged(), 36);
    EXPECT_EQ(witness.faults(), std::vector<std::string>());
    program.stop();
}

QStringList NoManagerAndEachManager()
{
    return QStringList{QString()} + testsupport::DesktopWindowManager::kinds();
}

INSTANTIATE_TEST_SUITE_P(Managers, TarselPromptKeys, ::testing::ValuesIn(NoManagerAndEachManager()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return info.param.isEmpty() ? std::string("none") : info.param.toStdString();
                         });

} // namespace
