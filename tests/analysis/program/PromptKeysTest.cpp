// The place-sensor prompt answered by a Return sent to its window as an X event
// (XSendEvent, as `xdotool key --window` and some assistive tools send keys): the
// uniformity test that follows in the same run shows its placement prompt at each
// of its nine cells, and measures a cell only once the user answered it there.
// Without a window manager and under each one users run, whose focus rules decide
// which window a sent key and each prompt reach; the program, ended by a logout's
// SIGTERM while the first review is up, ends cleanly (under kwin the window with
// the focus, destroyed at the end after the shown review, once read the gone
// review's place in the toolkit's list of modal windows).
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/DesktopWindowManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());

class TarselPromptKeys : public ::testing::TestWithParam<QString> {};

TEST_P(TarselPromptKeys, AReturnSentToTheGamutPromptLeavesEveryUniformityPromptToTheUser)
{
    ProgramUnderTest program(QSize(1280, 1024));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    std::unique_ptr<testsupport::DesktopWindowManager> manager;
    if (!GetParam().isEmpty()) {
        if (const auto missing = MissingTool({GetParam()}))
            GTEST_SKIP() << missing->toStdString() << " is not installed";
        manager = std::make_unique<testsupport::DesktopWindowManager>(program.desktop().display(), GetParam(),
                                                                      ProgramUnderTest::kStepMs);
        ASSERT_EQ(manager->failure(), "");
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

QStringList NoManagerAndEachManager()
{
    return QStringList{QString()} + testsupport::DesktopWindowManager::kinds();
}

INSTANTIATE_TEST_SUITE_P(Managers, TarselPromptKeys, ::testing::ValuesIn(NoManagerAndEachManager()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return info.param.isEmpty() ? std::string("none") : info.param.toStdString();
                         });

} // namespace
