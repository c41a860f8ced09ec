// The real program under the window managers users run on X11 (metacity, openbox,
// xfwm4, kwin, mutter with GNOME's attached modal dialogs), on a 1920 x 1080 screen whose
// top 27 rows a panel reserves, driven with real mouse and keyboard events and
// read from the X server: every patch, target and uniformity grid covers the whole
// display it measures (1920 x 1080 at 0, 0, the panel's strip too); every prompt
// and notice of a test stands above the measured window in the manager's stacking
// order, and no prompt's frame, title bar included, covers the target or the cell
// it asks the user to measure; the main window comes back where it was after each
// test; the Save As at the end of the run opens over the report; after the
// manager is replaced the window that had the keyboard focus has it again, and a
// prompt stands where it stood; a second copy started meanwhile shows its box in
// front. Under kwin, which tells of its frame only as it draws it, each cell's
// prompt, title bar and all, keeps clear of its cell at 1x, at 150 % and at 200 %,
// from its first map on. Under a manager that keeps every window out of the
// panel's strip whatever it asks, the program measures nothing and says why;
// under one that tells of its title bar only as it maps a window, each cell's
// prompt still keeps its frame clear of the cell. Under xfwm4 with the Xfce
// panel's own top panel and bottom dock, the target and the patches cover both
// strips at the prompts and while measured; a manager that keeps windows out of
// the panel's strip gets the same stop, saying what the user can do, at every
// attempt.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/analysis/program/ReadingWitness.h"
#include "tests/analysis/program/ScreenPixels.h"
#include "tests/support/DesktopWindowManager.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WorldFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace programtest;
using testsupport::WorldOf;
using testsupport::DesktopWindowManager;
using testsupport::ManagedDesktop;
using testsupport::PanelStrip;

constexpr QSize kScreen{1920, 1080};
constexpr int kPanel = 27;
constexpr int kManagerMs = 60000;
constexpr const char* kMutterNotReplaced =
    "mutter --replace over a running mutter did not take the test's X server over within 60 s (no new "
    "_NET_SUPPORTING_WM_CHECK); the replacement is tried under the other managers";

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());
const WindowMatch kProgress =
    Sized("the progress notice", layout::kPrompt.width(), layout::kPrompt.height(), /*utility=*/true);
const WindowMatch kSaveDialog = Titled("the Save As dialog", QStringLiteral("Save"));
const WindowMatch kReportWindow{"the report window", [](const XWindow& w) {
                                    return w.frame.width() >= 900 && w.frame.width() <= 1300 &&
                                           w.frame.height() >= 600 && w.frame.size() != layout::kMain;
                                }};
// The patch or the target: the only windows of the program wider than the main
// window and the report, wherever the manager put them.
const WindowMatch kMeasured{"the patch or target window", [](const XWindow& w) { return w.frame.width() > 1300; }};

std::uint64_t IdOf(const XWindow& w)
{
    return w.id.toULongLong(nullptr, 0);
}

// A cell of the uniformity grid on the 1920 x 1080 display, row by row.
QRect Cell(int n)
{
    return QRect(n % 3 * 640, n / 3 * 360, 640, 360);
}

// From the start page, the uniformity test alone, to its first cell; the program
// shown at `scale` times its size.
void StartUniformity(ProgramUnderTest& program, int scale = 1)
{
    const WindowMatch mainWindow =
        Sized("the main window", scale * layout::kMain.width(), scale * layout::kMain.height());
    const auto main = program.waitShown(mainWindow);
    ASSERT_TRUE(main) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::TileBox(4) * scale)) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kBeginTests * scale)) << program.failure();
    const auto page = program.waitShown(mainWindow);
    ASSERT_TRUE(page) << program.failure();
    ASSERT_TRUE(program.click(*page, layout::kUniformityStart * scale)) << program.failure();
}

// The manager has framed the prompt with a title bar (its height read back from
// the server), and the whole frame lies within the area, clear of the cell.
// Waited for: a manager that tells of its frame only as it draws it has the
// prompt placed anew once it has.
void ExpectFrameClearOfCell(const ManagedDesktop& view, const XWindow& prompt, const QRect& cell, const QRect& area)
{
    QRect frame;
    QMargins margins;
    const bool clear = WaitFor(
        [&] {
            const auto content = view.content(IdOf(prompt));
            margins = view.frame(IdOf(prompt));
            frame = content ? content->marginsAdded(margins) : QRect();
            return content && margins.top() > 0 && !frame.intersects(cell) && area.contains(frame);
        },
        ProgramUnderTest::kWindowSettledMs);
    EXPECT_TRUE(clear) << "the prompt's frame " << Describe(frame) << " (a title bar of " << margins.top()
                       << " rows) lies within " << Describe(area) << ", clear of the cell " << Describe(cell);
}

class UnderWindowManager : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramUnderTest>(kScreen);
        if (program->cannotRun())
            GTEST_SKIP() << program->cannotRun()->toStdString();
        if (const auto missing = MissingTool({GetParam()}))
            GTEST_SKIP() << missing->toStdString() << " is not installed";
        // Before the program starts: a program ended before it has set up its end
        // would not end as it does at SIGTERM.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (GetParam() == QLatin1String("mutter") && name.find("AfterTheManagerIsReplaced") != std::string::npos)
            GTEST_SKIP() << kMutterNotReplaced;
        panel = std::make_unique<PanelStrip>(program->desktop().display(), kScreen.width(), kPanel);
        ASSERT_TRUE(panel->shown()) << "the panel's dock window";
        manager = std::make_unique<DesktopWindowManager>(program->desktop().display(), GetParam(), kManagerMs);
        ASSERT_EQ(manager->failure(), "");
        view = std::make_unique<ManagedDesktop>(program->desktop().display());
        ASSERT_TRUE(view->connected());
        // The sensor's readings are answered by a witness, which a case may have
        // hold one, as a slow sensor keeps the patch up.
        witness = std::make_unique<ReadingWitness>(program->desktop().display().toStdString());
        program->setEnvironment(QStringLiteral("QUELLO_VIRTUAL_SENSOR_WITNESS"), witness->folder());
        ASSERT_TRUE(program->start()) << program->failure();
    }

    // The measured window shown now covers the whole display, above the panel.
    void expectOverWholeDisplay(const char* what)
    {
        const auto measured = program->waitShown(kMeasured);
        ASSERT_TRUE(measured) << what << ": " << program->failure();
        const auto content = view->content(IdOf(*measured));
        ASSERT_TRUE(content) << what;
        EXPECT_EQ(Describe(*content), Describe(QRect(QPoint(0, 0), kScreen))) << what << " covers the display";
        const std::vector<std::uint64_t> stack = view->stacking();
        const auto at = std::find(stack.begin(), stack.end(), IdOf(*measured));
        EXPECT_NE(at, stack.end()) << what << " is managed";
    }

    // The window stands above the measured window in the manager's stacking order
    // (waited for: the manager takes a new window in first).
    // A window that closes by itself (the notice of the measurements, gone once they
    // are taken) is judged only while the program still shows it.
    void expectAboveMeasured(const XWindow& window, const char* what, const WindowMatch* closesBySelf = nullptr)
    {
        // After the last measurement the notice closes with the measured window.
        std::optional<XWindow> measured = program->waitShown(kMeasured, 0);
        if (!measured && closesBySelf != nullptr && !program->waitShown(*closesBySelf, 0))
            return;
        if (!measured)
            measured = program->waitShown(kMeasured);
        ASSERT_TRUE(measured) << what << ": " << program->failure();
        std::string order;
        const bool above = WaitFor(
            [&] {
                const std::vector<std::uint64_t> stack = view->stacking();
                const auto w = std::find(stack.begin(), stack.end(), IdOf(window));
                if (w == stack.end() && closesBySelf != nullptr && !program->waitShown(*closesBySelf, 0)) {
                    order = "closed before the manager listed it";
                    return true;
                }
                const auto m = std::find(stack.begin(), stack.end(), IdOf(*measured));
                order = "window at " + std::to_string(w - stack.begin()) + ", measured window at " +
                        std::to_string(m - stack.begin()) + " of " + std::to_string(stack.size());
                return w != stack.end() && m != stack.end() && w > m;
            },
            ProgramUnderTest::kWindowSettledMs);
        EXPECT_TRUE(above) << what << " is above the measured window (" << order << ")";
    }

    // A window of fixed size asks for one size only, its smallest and largest the
    // same, and the manager offers neither resize nor maximise for it (waited for:
    // it lists the actions once it has taken the window in).
    void expectFixedSize(const XWindow& window, const char* what)
    {
        QStringList actions;
        const bool listed = WaitFor(
            [&] {
                actions = view->allowedActions(IdOf(window));
                return actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"));
            },
            ProgramUnderTest::kWindowSettledMs);
        ASSERT_TRUE(listed) << "the manager lists what it offers for " << what << ": "
                            << actions.join(QLatin1Char(' ')).toStdString();
        for (const char* maximise : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(actions.contains(QLatin1String(maximise)))
                << what << " offers " << maximise << ": " << actions.join(QLatin1Char(' ')).toStdString();
        const auto limits = view->sizeLimits(IdOf(window));
        ASSERT_TRUE(limits) << what << " gives its smallest and largest size";
        EXPECT_EQ(limits->first, limits->second) << what << " asks for one size only";
        EXPECT_FALSE(actions.contains(QLatin1String("_NET_WM_ACTION_RESIZE")))
            << what << " offers a resize: " << actions.join(QLatin1Char(' ')).toStdString();
    }

    // A second copy's one box: above the measured window, with the keyboard, so that
    // Return ends the copy with status 0.
    void expectCopysBoxInFront(std::unique_ptr<QProcess> copy)
    {
        ASSERT_TRUE(copy) << program->failure();
        std::vector<XWindow> shown;
        ASSERT_TRUE(WaitFor(
            [&] {
                shown = program->desktop().windowsOf(copy->processId());
                return shown.size() == 1 || copy->state() == QProcess::NotRunning;
            },
            ProgramUnderTest::kStepMs))
            << "the second copy shows its box";
        ASSERT_EQ(shown.size(), 1u) << "the second copy's one box; it ended with " << copy->exitCode() << ": "
                                    << copy->readAll().toStdString();
        const XWindow& box = shown.front();
        expectAboveMeasured(box, "the second copy's box");
        EXPECT_TRUE(WaitFor([&] { return view->focus() == IdOf(box); }, ProgramUnderTest::kWindowSettledMs))
            << "the second copy's box 0x" << std::hex << IdOf(box) << " has the keyboard focus (focus on 0x"
            << view->focus() << ")";
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        EXPECT_TRUE(copy->waitForFinished(ProgramUnderTest::kWindowSettledMs)) << "the second copy ends at Return";
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0) << copy->readAll().toStdString();
    }

    // The main window's place as the server has it, once it is shown.
    std::optional<QRect> mainPlace()
    {
        const auto main = program->waitShown(kMainWindow);
        if (!main)
            return std::nullopt;
        return view->content(IdOf(*main));
    }

    void click(const WindowMatch& match, QPoint at, const char* what)
    {
        const auto w = program->waitShown(match);
        ASSERT_TRUE(w) << what << ": " << program->failure();
        ASSERT_TRUE(program->click(*w, at)) << program->failure();
        ASSERT_TRUE(program->waitGone(*w)) << what << ": " << program->failure();
    }

    // Measure on a brightness prompt, until the prompt has gone. A manager may
    // still be placing the prompt it has just mapped again when the click comes,
    // and the click misses it: a prompt still up long after the click has not had
    // it, and the user clicks again, where it now stands.
    void pressMeasure(const XWindow& prompt)
    {
        std::optional<XWindow> shown = prompt;
        bool gone = false;
        for (int click = 0; click < 3 && shown && !gone; ++click) {
            ASSERT_TRUE(program->click(*shown, layout::kPromptMeasure)) << program->failure();
            gone = program->waitGone(*shown, 20000);
            if (!gone)
                shown = program->waitShown(kPrompt, 1000);
        }
        ASSERT_TRUE(gone || program->waitGone(prompt)) << program->failure();
    }

    // Ends after the program, whose readings it answers.
    std::unique_ptr<ReadingWitness> witness;
    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<PanelStrip> panel;
    std::unique_ptr<DesktopWindowManager> manager;
    std::unique_ptr<ManagedDesktop> view;
};

TEST_P(UnderWindowManager, MeasuredWindowsCoverTheDisplayWithEveryPromptInFrontAndClearOfItsCell)
{
    // Uniformity, then brightness and contrast.
    const auto main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    const std::optional<QRect> start = view->content(IdOf(*main));
    ASSERT_TRUE(start);
    for (int tile : {4, 2})
        ASSERT_TRUE(program->click(*main, layout::TileBox(tile))) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::kBeginTests)) << program->failure();
    const auto firstPage = mainPlace();
    ASSERT_TRUE(firstPage) << program->failure();
    click(kMainWindow, layout::kUniformityStart, "uniformity's page");

    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(testing::Message() << "uniformity cell " << cell);
        const auto prompt = program->waitShown(kPrompt);
        ASSERT_TRUE(prompt) << program->failure();
        expectOverWholeDisplay("the uniformity grid");
        expectAboveMeasured(*prompt, "the cell's prompt");
        ExpectFrameClearOfCell(*view, *prompt, Cell(cell), QRect(QPoint(0, kPanel), kScreen - QSize(0, kPanel)));
        const auto now = program->waitShown(kPrompt);
        ASSERT_TRUE(now) << program->failure();
        ASSERT_TRUE(program->click(*now, layout::kPromptMeasure)) << program->failure();
        ASSERT_TRUE(program->waitGone(*now)) << program->failure();
    }
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "review " << level);
        const auto review = program->waitShown(kReview);
        ASSERT_TRUE(review) << program->failure();
        expectAboveMeasured(*review, "the review");
        ASSERT_TRUE(program->click(*review, layout::kReviewNext)) << program->failure();
        ASSERT_TRUE(program->waitGone(*review)) << program->failure();
    }

    // The main window is back where it was, to the pixel.
    const auto afterUniformity = mainPlace();
    ASSERT_TRUE(afterUniformity) << program->failure();
    EXPECT_EQ(Describe(*afterUniformity), Describe(*firstPage)) << "the main window after the uniformity test";

    // Brightness and contrast: the sensor on the target, then five prompts over the
    // patch, the notice of the measurements in front of it.
    click(kMainWindow, layout::kContrastStart, "contrast's page");
    const auto placeSensor = program->waitShown(kPrompt);
    ASSERT_TRUE(placeSensor) << program->failure();
    expectOverWholeDisplay("the target");
    expectAboveMeasured(*placeSensor, "the place-sensor prompt");
    // Its keys (Return for its OK) reach it: it has the keyboard without a click.
    EXPECT_TRUE(WaitFor([&] { return view->focus() == IdOf(*placeSensor); }, ProgramUnderTest::kWindowSettledMs))
        << "the place-sensor prompt 0x" << std::hex << IdOf(*placeSensor) << " has the keyboard focus (focus on 0x"
        << view->focus() << ")";
    {
        // The sensor's outline (220 x 300) in the middle of the display, where the
        // user hangs the sensor: the prompt's frame stays clear of it.
        const QRect outline(QPoint((kScreen.width() - 220) / 2, (kScreen.height() - 300) / 2), QSize(220, 300));
        const auto content = view->content(IdOf(*placeSensor));
        ASSERT_TRUE(content);
        const QRect frame = content->marginsAdded(view->frame(IdOf(*placeSensor)));
        EXPECT_FALSE(frame.intersects(outline))
            << "the place-sensor prompt's frame " << Describe(frame) << " covers the target " << Describe(outline);
    }
    ASSERT_TRUE(program->click(*placeSensor, layout::kPlaceSensorOK)) << program->failure();
    ASSERT_TRUE(program->waitGone(*placeSensor)) << program->failure();
    for (int setting = 0; setting < 5; ++setting) {
        SCOPED_TRACE(testing::Message() << "brightness prompt " << setting);
        const auto prompt = program->waitShown(kPrompt);
        ASSERT_TRUE(prompt) << program->failure();
        expectOverWholeDisplay("the brightness patch");
        expectAboveMeasured(*prompt, "the brightness prompt");
        expectFixedSize(*prompt, "the brightness prompt");
        pressMeasure(*prompt);
        if (HasFatalFailure())
            return;
        if (const auto progress = program->waitShown(kProgress, 1000)) {
            expectAboveMeasured(*progress, "the notice of the measurements", &kProgress);
        }
    }

    // The run ends in its report, and the Save As that keeps the run opens over it.
    const auto report = program->waitShown(kReportWindow);
    ASSERT_TRUE(report) << program->failure();
    const auto save = program->waitShown(kSaveDialog);
    ASSERT_TRUE(save) << program->failure();
    const auto reportContent = view->content(IdOf(*report));
    ASSERT_TRUE(reportContent);
    const QRect reportFrame = reportContent->marginsAdded(view->frame(IdOf(*report)));
    // Waited for: the manager may still be placing the dialog it has just mapped.
    QRect saveFrame;
    const bool overReport = WaitFor(
        [&] {
            const auto content = view->content(IdOf(*save));
            saveFrame = content ? content->marginsAdded(view->frame(IdOf(*save))) : QRect();
            return reportFrame.contains(saveFrame.center()) &&
                   QRect(QPoint(0, kPanel), kScreen - QSize(0, kPanel)).contains(saveFrame);
        },
        ProgramUnderTest::kWindowSettledMs);
    EXPECT_TRUE(overReport) << "the Save As dialog " << Describe(saveFrame) << " stands over the report "
                            << Describe(reportFrame) << ", on the screen and off the panel";
}

TEST_P(UnderWindowManager, TheWindowWithTheFocusHasItAgainAfterTheManagerIsReplaced)
{
    const auto main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    const auto focused = [&] { return view->focus() == IdOf(*main); };
    if (!WaitFor(focused, ProgramUnderTest::kWindowSettledMs)) {
        // A manager that gives a new window no focus: the user's click gives it.
        ASSERT_TRUE(program->click(*main, QPoint(500, 40))) << program->failure();
        ASSERT_TRUE(WaitFor(focused, ProgramUnderTest::kWindowSettledMs))
            << "the main window 0x" << std::hex << IdOf(*main) << " took the focus on a click (focus on 0x"
            << view->focus() << ")";
    }
    const std::uint64_t before = view->manager();
    ASSERT_TRUE(manager->replace(kManagerMs)) << manager->failure();
    ASSERT_NE(view->manager(), before) << "a new manager owns the screen";
    // However long the managers take to change over on this machine: the step's
    // limit, not a time the change should take.
    EXPECT_TRUE(WaitFor(focused, ProgramUnderTest::kStepMs))
        << "the main window has the keyboard focus again without a click (focus on 0x" << std::hex << view->focus()
        << ")";
}

// A manager replaced while a prompt is up: the prompt the test shows again
// afterwards stands where the prompts stood before, to the pixel, and so does the
// one that was up, once the new manager has framed it.
TEST_P(UnderWindowManager, APromptShownAgainAfterTheManagerIsReplacedStandsWhereItStood)
{
    const auto main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::TileBox(2))) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::kBeginTests)) << program->failure();
    click(kMainWindow, layout::kContrastStart, "contrast's page");
    ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
    const auto first = program->waitShown(kPrompt);
    ASSERT_TRUE(first) << program->failure();
    expectAboveMeasured(*first, "the first brightness prompt");
    const auto before = view->content(IdOf(*first));
    ASSERT_TRUE(before);

    // Waited for: the new manager frames the windows in its own time.
    const auto expectWhereItStood = [&](const XWindow& prompt, const char* what) {
        std::optional<QRect> now;
        EXPECT_TRUE(WaitFor(
            [&] {
                now = view->content(IdOf(prompt));
                return now && *now == *before;
            },
            ProgramUnderTest::kWindowSettledMs))
            << what << " stands at " << (now ? Describe(*now) : "nowhere") << ", not at " << Describe(*before);
    };
    ASSERT_TRUE(manager->replace(kManagerMs)) << manager->failure();
    expectWhereItStood(*first, "the prompt that was up");

    pressMeasure(*first);
    if (HasFatalFailure())
        return;
    const auto next = program->waitShown(kPrompt);
    ASSERT_TRUE(next) << program->failure();
    expectWhereItStood(*next, "the next prompt");
}

// A second copy started while a cell is measured says that the program is already
// running in a box the user sees: in front of the grid, with the keyboard, so
// that Return ends the copy (status 0) while the first measures on.
TEST_P(UnderWindowManager, ASecondCopyStartedDuringAMeasurementShowsItsBoxInFront)
{
    StartUniformity(*program);
    if (HasFatalFailure())
        return;
    const auto prompt = program->waitShown(kPrompt);
    ASSERT_TRUE(prompt) << program->failure();
    expectOverWholeDisplay("the uniformity grid");
    expectCopysBoxInFront(program->startAnotherCopy());
    EXPECT_TRUE(program->running()) << "the first copy measures on";
}

// The same while a cell is measured: the cell's prompt answered and gone, the grid
// full-screen with the keyboard, its reading held as a slow sensor keeps it, and
// the copy launched before the user's last click (its startup id says when). The
// copy's box comes above the grid in front of the user, with the keyboard, and
// Return ends the copy; the first copy then measures on to the next cell.
TEST_P(UnderWindowManager, ASecondCopyStartedWhileACellIsMeasuredShowsItsBoxAboveTheGrid)
{
    witness->expect(QRect(QPoint(0, 0), kScreen), UniformityPatches(QRect(QPoint(0, 0), kScreen)));
    witness->holdAfter(0);
    // The user starts the copy from a launcher of the desktop (a click on another
    // program's window; its time goes with the copy as its startup id), and while it
    // comes up, starts the test and clicks the first cell's Measure.
    testsupport::ClickedWindow launcher(program->desktop().display(), QRect(1500, 900, 300, 100));
    ASSERT_TRUE(launcher.shown(ProgramUnderTest::kWindowSettledMs));
    const std::optional<unsigned long> launched = launcher.click(ProgramUnderTest::kWindowSettledMs);
    ASSERT_TRUE(launched) << "the click on the launcher";
    StartUniformity(*program);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program->answer(kPrompt, layout::kPromptMeasure)) << program->failure();
    ASSERT_TRUE(WaitFor([&] { return witness->holding(); }, ProgramUnderTest::kWindowSettledMs))
        << "the first cell's first reading is taken";
    expectOverWholeDisplay("the uniformity grid");
    expectCopysBoxInFront(program->startAnotherCopy(
        {QStringLiteral("DESKTOP_STARTUP_ID=quello-launch_TIME%1").arg(*launched)}));
    witness->release();
    EXPECT_TRUE(program->waitShown(kPrompt)) << "the first copy measures on: " << program->failure();
}

INSTANTIATE_TEST_SUITE_P(Managers, UnderWindowManager, ::testing::ValuesIn(DesktopWindowManager::kinds()),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

// A manager that tells of no title bar before it maps a window and draws one as it
// maps it, as a manager does whose decorations are chosen only then: the prompt of
// every uniformity cell, its title bar included, stays clear of the cell it asks
// the user to measure.
TEST(UnderAManagerWhoseTitleBarComesWithTheMap, EveryCellsPromptKeepsItsWholeFrameClearOfTheCell)
{
    ProgramUnderTest program(kScreen);
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    testsupport::StripKeepingManager manager(program.desktop().display(), 0, {/*answered=*/0, /*drawn=*/30});
    ASSERT_TRUE(manager.running()) << "the test's own window manager owns the screen";
    ManagedDesktop view(program.desktop().display());
    ASSERT_TRUE(view.connected());
    ASSERT_TRUE(program.start()) << program.failure();
    StartUniformity(program);
    if (::testing::Test::HasFatalFailure())
        return;
    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(testing::Message() << "uniformity cell " << cell);
        const auto prompt = program.waitShown(kPrompt);
        ASSERT_TRUE(prompt) << program.failure();
        QRect frame;
        // Waited for: the title bar is told of only once the prompt is mapped.
        const bool clear = WaitFor(
            [&] {
                const auto content = view.content(IdOf(*prompt));
                frame = content ? content->marginsAdded(view.frame(IdOf(*prompt))) : QRect();
                return content && view.frame(IdOf(*prompt)).top() == 30 && !frame.intersects(Cell(cell)) &&
                       QRect(QPoint(0, 0), kScreen).contains(frame);
            },
            ProgramUnderTest::kWindowSettledMs);
        EXPECT_TRUE(clear) << "the prompt's frame " << Describe(frame) << " lies on the screen, clear of the cell "
                           << Describe(Cell(cell));
        const auto now = program.waitShown(kPrompt);
        ASSERT_TRUE(now) << program.failure();
        ASSERT_TRUE(program.click(*now, layout::kPromptMeasure)) << program.failure();
        ASSERT_TRUE(program.waitGone(*now)) << program.failure();
    }
}

// kwin with the desktop scaled as Plasma scales it (QT_SCREEN_SCALE_FACTORS, for
// the program and for kwin alike) on a screen of 3840 x 2160 at 200 % or of
// 2880 x 1620 at 150 %: kwin does not answer a frame request and draws its title
// bar in device pixels as it maps a prompt. Every cell's prompt, that title bar
// included, lies on the screen clear of its cell (a third of the screen each way)
// from the moment the server first maps its frame, also the first prompt after
// the gamut test, whose own prompt kwin framed before, and once it has settled.
struct KwinScaling {
    const char* name;
    QSize screen;
    const char* factor;
    double f;
    bool gamutFirst;
};

const KwinScaling kKwinScalings[] = {
    {"AtTwiceUniformityAlone", {3840, 2160}, "2", 2.0, false},
    {"AtTwiceAfterTheGamutTest", {3840, 2160}, "2", 2.0, true},
    {"AtOneAndAHalfAfterTheGamutTest", {2880, 1620}, "1.5", 1.5, true},
};

class UnderScaledKwin : public ::testing::TestWithParam<KwinScaling> {};

TEST_P(UnderScaledKwin, EveryCellsPromptKeepsItsWholeFrameClearOfTheCellFromItsFirstMap)
{
    const KwinScaling& s = GetParam();
    ProgramUnderTest program(s.screen);
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    if (const auto missing = MissingTool({QStringLiteral("kwin_x11")}))
        GTEST_SKIP() << missing->toStdString() << " is not installed";
    const QString scaling = QStringLiteral("screen=%1;").arg(QLatin1String(s.factor));
    DesktopWindowManager manager(program.desktop().display(), QStringLiteral("kwin_x11"), kManagerMs,
                                 {QStringLiteral("QT_SCREEN_SCALE_FACTORS=") + scaling});
    ASSERT_EQ(manager.failure(), "");
    ManagedDesktop view(program.desktop().display());
    ASSERT_TRUE(view.connected());
    // A display the size of the screen, as the toolkit scales the program over it.
    const QRect screen(QPoint(0, 0), s.screen);
    const QString world = WorldOf({screen});
    ASSERT_FALSE(world.isEmpty());
    program.setEnvironment(QStringLiteral("QUELLO_VIRTUAL_WORLD"), world);
    program.setEnvironment(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), scaling);
    ASSERT_TRUE(program.start()) << program.failure();
    const auto device = [&](QSize logical) {
        return QSize(int(std::lround(logical.width() * s.f)), int(std::lround(logical.height() * s.f)));
    };
    const auto at = [&](QPoint logical) {
        return QPoint(int(std::lround(logical.x() * s.f)), int(std::lround(logical.y() * s.f)));
    };
    // At 150 % the toolkit rounds a half pixel either way.
    const auto about = [&](const std::string& what, QSize logical) {
        return WindowMatch{what, [size = device(logical)](const XWindow& w) {
                               return !w.utility && std::abs(w.frame.width() - size.width()) <= 1 &&
                                      std::abs(w.frame.height() - size.height()) <= 1;
                           }};
    };
    const WindowMatch mainWindow = about("the main window", layout::kMain);
    const WindowMatch prompt = about("a prompt of the test", layout::kPrompt);

    const auto main = program.waitShown(mainWindow);
    ASSERT_TRUE(main) << program.failure();
    if (s.gamutFirst)
        ASSERT_TRUE(program.click(*main, at(layout::TileBox(0)))) << program.failure();
    ASSERT_TRUE(program.click(*main, at(layout::TileBox(4)))) << program.failure();
    ASSERT_TRUE(program.click(*main, at(layout::kBeginTests))) << program.failure();
    if (s.gamutFirst) {
        const auto page = program.waitShown(mainWindow);
        ASSERT_TRUE(page) << program.failure();
        ASSERT_TRUE(program.click(*page, at(layout::kGamutStart))) << program.failure();
        ASSERT_TRUE(program.answer(prompt, at(layout::kPlaceSensorOK))) << "the gamut's prompt: " << program.failure();
    }
    const auto page = program.waitShown(mainWindow);
    ASSERT_TRUE(page) << program.failure();
    ASSERT_TRUE(program.click(*page, at(layout::kUniformityStart))) << program.failure();
    ASSERT_TRUE(program.waitGone(*page)) << program.failure();

    const QSize cellSize(s.screen.width() / 3, s.screen.height() / 3);
    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(testing::Message() << "uniformity cell " << cell);
        const QRect litCell(QPoint(cell % 3 * cellSize.width(), cell / 3 * cellSize.height()), cellSize);
        const auto shown = program.waitShown(prompt);
        ASSERT_TRUE(shown) << program.failure();
        const std::optional<QRect> first = program.frameAtFirstMap(*shown);
        ASSERT_TRUE(first) << "the server mapped the prompt's frame";
        EXPECT_FALSE(first->intersects(litCell))
            << "the prompt's frame " << Describe(*first) << " as first mapped covers its cell " << Describe(litCell);
        EXPECT_TRUE(screen.contains(*first)) << "the prompt's frame " << Describe(*first) << " as first mapped";
        ExpectFrameClearOfCell(view, *shown, litCell, screen);
        const auto now = program.waitShown(prompt);
        ASSERT_TRUE(now) << program.failure();
        ASSERT_TRUE(program.click(*now, at(layout::kPromptMeasure))) << program.failure();
        ASSERT_TRUE(program.waitGone(*now)) << program.failure();
    }
}

INSTANTIATE_TEST_SUITE_P(Scalings, UnderScaledKwin, ::testing::ValuesIn(kKwinScalings),
                         [](const ::testing::TestParamInfo<KwinScaling>& info) { return std::string(info.param.name); });

// xfwm4 with the Xfce panel as it lays itself out (a panel along the top, a dock at
// the bottom). xfwm4 keeps a full-screen window above the panels only while it has
// the keyboard focus, and the prompts take it. Read back from the X server's
// pixels: at the place-sensor prompt of Gamut and of Tone Response the black
// target covers the panel's and the dock's rows and the prompt shows in front of
// it; while they are measured, a patch covers the whole display in one colour,
// both strips included.
TEST(UnderXfwm4WithTheXfcePanel, TheTargetAndThePatchesLieAboveThePanelAndTheDock)
{
    ProgramUnderTest program(kScreen);
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    if (const auto missing = MissingTool({QStringLiteral("xfwm4"), QStringLiteral("xfce4-panel")}))
        GTEST_SKIP() << missing->toStdString() << " is not installed";
    DesktopWindowManager manager(program.desktop().display(), QStringLiteral("xfwm4"), kManagerMs);
    ASSERT_EQ(manager.failure(), "");
    ASSERT_TRUE(manager.startXfcePanels(kManagerMs)) << manager.failure();
    ManagedDesktop view(program.desktop().display());
    ASSERT_TRUE(view.connected());
    ASSERT_TRUE(program.start()) << program.failure();
    const auto main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    for (int tile : {0, 1})
        ASSERT_TRUE(program.click(*main, layout::TileBox(tile))) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kBeginTests)) << program.failure();

    const QRect screen(QPoint(0, 0), kScreen);
    // The top row lies in the panel, the bottom row crosses the dock.
    const std::vector<QRect> strips{QRect(0, 0, kScreen.width(), 1), QRect(0, kScreen.height() - 1, kScreen.width(), 1)};
    const std::pair<const char*, QPoint> tests[] = {{"gamut", layout::kGamutStart}, {"tone response", layout::kToneNo}};
    for (const auto& [name, start] : tests) {
        SCOPED_TRACE(name);
        const auto page = program.waitShown(kMainWindow);
        ASSERT_TRUE(page) << program.failure();
        ASSERT_TRUE(program.click(*page, start)) << program.failure();
        const auto prompt = program.waitShown(kPrompt);
        ASSERT_TRUE(prompt) << program.failure();
        std::string odd;
        std::optional<std::uint32_t> seen;
        // Waited for: the rows read back from the X server are all of one colour.
        const auto showOnly = [&](const std::vector<QRect>& rows, std::uint32_t colour) {
            return WaitFor(
                [&] {
                    seen = OneColour(program, rows, odd);
                    return seen && *seen == colour;
                },
                ProgramUnderTest::kWindowSettledMs);
        };
        const bool covered = showOnly(strips, 0);
        EXPECT_TRUE(covered) << "at the place-sensor prompt the target's black lies over the panel's and the dock's "
                                "rows; "
                             << (seen ? "they show 0x" + QString::number(*seen, 16).toStdString() : odd);
        const auto content = view.content(IdOf(*prompt));
        ASSERT_TRUE(content);
        const std::vector<QRect> promptRow{QRect(content->x() + 4, content->y() + 4, 20, 1)};
        const bool inFront = showOnly(promptRow, 0xe7e7e7);
        EXPECT_TRUE(inFront) << "the prompt's own grey shows in front of the target; "
                             << (seen ? "0x" + QString::number(*seen, 16).toStdString() : odd);
        ASSERT_TRUE(program.click(*prompt, layout::kPlaceSensorOK)) << program.failure();
        EXPECT_TRUE(WaitFor([&] { return SeeWholeDisplayPatch(program, screen, odd); }, ProgramUnderTest::kStepMs))
            << "a patch over the whole display in one colour, the panel's and the dock's rows included: " << odd;
    }
    EXPECT_TRUE(program.waitShown(Titled("the Save As dialog of the report", QStringLiteral("Save"))))
        << "both tests measured to the end: " << program.failure();
}

// The program's messages go to a fresh file instead of boxes (each answered with its
// first button); its path.
QString LogMessagesOf(ProgramUnderTest& program)
{
    const QString log = QString::fromStdString(testsupport::makeTempFolder("quello-wm-messages")) +
                        QStringLiteral("/messages.txt");
    program.setEnvironment(QStringLiteral("QUELLO_MESSAGE_LOG"), log);
    return log;
}

// The messages logged so far, one a line.
QStringList MessagesIn(const QString& log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                          : QStringList();
}

// A manager that keeps every window out of the panel's strip and knows no
// full-screen state: the uniformity grid cannot cover the display, so no cell is
// measured; the user is told why in words and the main window comes back.
TEST(UnderAStripKeepingManager, NothingIsMeasuredWhereTheGridCannotLieAndTheUserIsTold)
{
    ProgramUnderTest program(kScreen);
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    testsupport::StripKeepingManager manager(program.desktop().display(), kPanel);
    ASSERT_TRUE(manager.running()) << "the test's own window manager owns the screen";
    const QString log = LogMessagesOf(program);
    ASSERT_TRUE(program.start()) << program.failure();
    StartUniformity(program);
    if (::testing::Test::HasFatalFailure())
        return;
    QString said;
    const bool told = WaitFor(
        [&] {
            said = MessagesIn(log).join(QLatin1Char('\n'));
            return said.contains(QLatin1String("cannot cover the whole display"));
        },
        ProgramUnderTest::kStepMs);
    EXPECT_TRUE(told) << "the user is told why nothing is measured; said: " << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("1920 x 1053 at 0, 27"))) << said.toStdString();
    EXPECT_TRUE(program.waitShown(kMainWindow)) << program.failure();
    EXPECT_TRUE(program.waitNoneShown(kPrompt)) << "no cell's prompt: nothing is measured";
}

// Under the same manager, each attempt stops the same way, again and again in one
// run: the test measures nothing, no prompt is left up, and the whole message
// says what was wrong and what the user can do about it.
TEST(UnderAStripKeepingManager, EveryAttemptStopsInWordsThatSayWhatTheUserCanDo)
{
    struct Case {
        const char* name;
        int tile;
        QPoint start;
    };
    const Case cases[] = {{"uniformity", 4, layout::kUniformityStart}, {"gamut", 0, layout::kGamutStart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramUnderTest program(kScreen);
        if (program.cannotRun())
            GTEST_SKIP() << program.cannotRun()->toStdString();
        testsupport::StripKeepingManager manager(program.desktop().display(), kPanel);
        ASSERT_TRUE(manager.running()) << "the test's own window manager owns the screen";
        const QString log = LogMessagesOf(program);
        ASSERT_TRUE(program.start()) << program.failure();
        const auto main = program.waitShown(kMainWindow);
        ASSERT_TRUE(main) << program.failure();
        ASSERT_TRUE(program.click(*main, layout::TileBox(c.tile))) << program.failure();
        // Each attempt from the start page, where a stopped test leaves the user.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(testing::Message() << "attempt " << attempt);
            const auto start = program.waitShown(kMainWindow);
            ASSERT_TRUE(start) << program.failure();
            ASSERT_TRUE(program.click(*start, layout::kBeginTests)) << program.failure();
            const auto page = program.waitShown(kMainWindow);
            ASSERT_TRUE(page) << program.failure();
            ASSERT_TRUE(program.click(*page, c.start)) << program.failure();
            QStringList said;
            const bool told = WaitFor(
                [&] {
                    said = MessagesIn(log);
                    return said.size() >= attempt;
                },
                ProgramUnderTest::kStepMs);
            ASSERT_TRUE(told) << "a message at each attempt; said: " << said.join(QLatin1Char('/')).toStdString()
                              << "; shown: " << program.describeShown();
            ASSERT_EQ(said.size(), attempt) << said.join(QLatin1Char('/')).toStdString();
            const QString text = said.back();
            EXPECT_TRUE(text.contains(QLatin1String("cannot cover the whole display"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String("1920 x 1053 at 0, 27"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String("full-screen"))) << "what the user can do: " << text.toStdString();
            EXPECT_TRUE(program.waitShown(kMainWindow)) << program.failure();
            EXPECT_TRUE(program.waitNoneShown(kPrompt)) << "no prompt: nothing is measured";
            EXPECT_TRUE(program.waitNoneShown(kMeasured)) << "no measured window stays up";
        }
        EXPECT_TRUE(program.running()) << program.output().toStdString();
    }
}

} // namespace
