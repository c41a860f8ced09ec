// A logout sends SIGTERM and soon after SIGKILL: the real program, from the
// defaults in a fresh private home, ends at the first SIGTERM within the time a
// session leaves it, with status 0, in each state a user can leave it in: a
// dialog of the report or a question box open, a prompt of a test waiting (also
// one the user has hidden, enlarged or moved, or one a window manager has
// minimised or maximised), a review (also under metacity and openbox, and the
// moment between the last cell and it), the stop question, the wait for the utility
// to let go of the sensor, the wait for a manager to let the patch cover the
// display, a box's wait for the window it stands over. The display has its
// profile's curves back, a file the user was asked to replace keeps its bytes,
// and nothing else is left beside it.
#include "tests/analysis/program/CalibratedDisplay.h"
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/DesktopWindowManager.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/RequiredStep.h"
#include "tests/support/ToolRun.h"

#include "platform/sync/NamedMutex.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace programtest;

// What a logout leaves a program to end in before it is killed.
constexpr int kEndMs = 5000;
constexpr int kManagerMs = 60000;
// The strip along the top that the test's own manager keeps every window out of.
constexpr int kStrip = 27;
// The manager of the test's own that keeps windows out of that strip.
constexpr const char* kStripKeeper = "strip-keeping";
// The same manager keeping no strip, which the test can tell to map a window no more.
constexpr const char* kMapHolder = "map-holding";

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());
const WindowMatch kSaveDialog = Titled("the Save As dialog", QStringLiteral("Save"));
const WindowMatch kPageSetup{"the Page Setup dialog", [](const XWindow& w) { return w.name == "Page Setup"; }};
const WindowMatch kPrintDialog{"the Print dialog", [](const XWindow& w) { return w.name == "Print"; }};
// A question box: none of the program's own layouts, no dialog of the toolkit's
// and no full-size window.
const WindowMatch kQuestion{"a question box", [](const XWindow& w) {
                                return !w.utility && !w.name.contains(QLatin1String("Save")) &&
                                       w.name != QLatin1String("Print") && w.name != QLatin1String("Page Setup") &&
                                       w.frame.size() != layout::kPrompt && w.frame.size() != layout::kReview &&
                                       w.frame.size() != layout::kMain && w.frame.width() < 900 &&
                                       w.frame.height() < 600;
                            }};
const WindowMatch kReportWindow{"the report window", [](const XWindow& w) {
                                    return w.frame.width() >= 900 && w.frame.height() >= 600 &&
                                           w.frame.size() != layout::kMain;
                                }};

// The results file a user is asked to replace, and what it holds.
const QString kEarlierName = QStringLiteral("Earlier run.xml");
const QByteArray kEarlierBytes = "<results>an earlier run</results>\n";

class Ends;
struct EndState {
    const char* name;
    // The window manager the program runs under; none when empty.
    const char* manager;
    // Brings the program to the state (steps that fail record why).
    std::function<void(Ends&)> reach;
    // What is checked once the program has ended (beyond its status).
    std::function<void(Ends&)> after = {};
    // What the program's fresh root holds beyond the defaults (before it starts).
    std::function<void(Ends&, const QString& root)> prepare = {};
};

void PrintTo(const EndState& state, std::ostream* out)
{
    *out << state.name;
}

class Ends : public ::testing::TestWithParam<EndState> {
protected:
    void SetUp() override
    {
        program = std::make_unique<ProgramUnderTest>(QSize(1280, 1024));
        if (program->cannotRun())
            GTEST_SKIP() << program->cannotRun()->toStdString();
        const QString manager = QString::fromLatin1(GetParam().manager);
        if (manager == QLatin1String(kStripKeeper) || manager == QLatin1String(kMapHolder)) {
            stripKeeper = std::make_unique<testsupport::StripKeepingManager>(
                program->desktop().display(), manager == QLatin1String(kStripKeeper) ? kStrip : 0);
            ASSERT_TRUE(stripKeeper->running()) << "the test's own window manager owns the screen";
        } else if (!manager.isEmpty()) {
            if (const auto missing = MissingTool({manager}))
                GTEST_SKIP() << missing->toStdString() << " is not installed";
            wm = std::make_unique<testsupport::DesktopWindowManager>(program->desktop().display(), manager, kManagerMs);
            ASSERT_EQ(wm->failure(), "");
        }
        ASSERT_TRUE(program->start([this](const QString& root) {
            QDir().mkpath(root + QStringLiteral("/home"));
            QFile earlier(root + QStringLiteral("/home/") + kEarlierName);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write(kEarlierBytes) == kEarlierBytes.size());
            CalibrateMainDisplay(root, "end-test.icc", world, display);
            if (GetParam().prepare)
                GetParam().prepare(*this, root);
        })) << program->failure();
    }

public:
    // A window that never comes ends the test: every later step would wait for it.
    XWindow shown(const WindowMatch& match)
    {
        const std::optional<XWindow> w = program->waitShown(match);
        return testsupport::Required(w, program->failure());
    }
    void click(const XWindow& window, QPoint at) { EXPECT_TRUE(program->click(window, at)) << program->failure(); }
    void press(const XWindow& window, const char* keys)
    {
        ASSERT_TRUE(program->desktop().focusInto(window, window.frame.center() - window.frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QString::fromLatin1(keys)));
    }
    void xdotool(const QStringList& args)
    {
        EXPECT_TRUE(program->desktop().run(QStringLiteral("xdotool"), args)) << "xdotool " << args.join(' ').toStdString();
    }
    // The start page: the tile's test ticked, Begin Tests, then the button of the
    // test's page.
    void beginTest(int tile, std::optional<QPoint> start)
    {
        const XWindow main = shown(kMainWindow);
        click(main, layout::TileBox(tile));
        click(main, layout::kBeginTests);
        if (start)
            click(shown(kMainWindow), *start);
    }
    // The gamut test run to its end: the Save As dialog over the report.
    XWindow saveAsAtTheEnd()
    {
        beginTest(0, layout::kGamutStart);
        EXPECT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        return shown(kSaveDialog);
    }
    // The report of a gamut run whose Save As was cancelled.
    XWindow reportUnsaved()
    {
        const XWindow save = saveAsAtTheEnd();
        press(save, "Escape");
        EXPECT_TRUE(program->waitGone(save)) << program->failure();
        return shown(kReportWindow);
    }
    // The uniformity test's first cell prompt.
    XWindow firstCellPrompt()
    {
        beginTest(4, layout::kUniformityStart);
        return shown(kPrompt);
    }
    // The uniformity test's nine cells measured, the signal's moment left to the case.
    void ninthCellAnswered()
    {
        firstCellPrompt();
        for (int cell = 0; cell < 9; ++cell)
            ASSERT_TRUE(program->answer(kPrompt, layout::kPromptMeasure))
                << "cell " << cell << ": " << program->failure();
    }
    qdisplay::GammaTable curves() const { return world->gammaTable(display.id).value_or(qdisplay::GammaTable{}); }
    // A window of the program's as the window manager has it: its id.
    static unsigned long IdOf(const XWindow& window) { return window.id.toULong(nullptr, 0); }

    // The program's desktop goes last: the managers hold connections to its X server.
    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<testsupport::DesktopWindowManager> wm;
    std::unique_ptr<testsupport::StripKeepingManager> stripKeeper;
    std::unique_ptr<qdisplay::DisplayServices> world;
    qdisplay::DisplayInfo display;
    // The lock the utility holds while it uses the sensor.
    std::unique_ptr<qsync::NamedMutex> utilityBusy;
    bool boxWaitedItsLimitBeforeTheSignal = false;
};

// Tells when any process opens a file, from the watch's start.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
        : mFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          mWatch(mFd >= 0 ? ::inotify_add_watch(mFd, path.c_str(), IN_OPEN) : -1)
    {
    }
    ~OpenWatch()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return mWatch >= 0; }
    // Waits until the file has been opened, at most limitMs.
    bool opened(int limitMs)
    {
        return WaitFor(
            [&] {
                alignas(inotify_event) char events[4096];
                return ::read(mFd, events, sizeof events) > 0;
            },
            limitMs);
    }

private:
    int mFd;
    int mWatch;
};

// What the program says where a box has waited its whole limit for the window it
// stands over.
const QString kBoxWithoutOwner = QStringLiteral("The box comes up without the window it stands over");

// The prompt the state leaves the program in must still be up when the signal
// comes: the wait for it in reach() has said what it did not find.
TEST_P(Ends, AtTheFirstSigtermWithStatus0WithinTheTimeALogoutLeaves)
{
    GetParam().reach(*this);
    ASSERT_FALSE(HasFailure()) << "the state was not reached";
    ASSERT_TRUE(program->running()) << "the program ended before the signal";
    // Said before the signal, a box's wait for its window had ended by its own
    // limit: what follows the signal then tells nothing of that wait.
    boxWaitedItsLimitBeforeTheSignal = program->output().contains(kBoxWithoutOwner);
    ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGTERM), 0);
    const std::optional<int> status = program->waitEnded(kEndMs);
    if (!status) {
        ADD_FAILURE() << program->failure() << " after SIGTERM; shown then:" << program->describeShown();
        program->stop();
        return;
    }
    EXPECT_EQ(*status, 0) << program->output().toStdString();
    EXPECT_EQ(curves(), ProfileCurves()) << "the program ended with the display's curves not back";
    if (GetParam().after)
        GetParam().after(*this);
}

const EndState kStates[] = {
    {"SaveAsAtTheEndOfARun", "", [](Ends& e) { e.saveAsAtTheEnd(); }},
    {"SaveAsUnderAManager", "openbox", [](Ends& e) { e.saveAsAtTheEnd(); }},
    {"QuestionWhetherToReplaceAFile", "",
     [](Ends& e) {
         e.saveAsAtTheEnd();
         const XWindow save = e.shown(kSaveDialog);
         e.press(save, "ctrl+a");
         ASSERT_TRUE(e.program->desktop().type(e.program->home() + QLatin1Char('/') + kEarlierName));
         ASSERT_TRUE(e.program->desktop().key(QStringLiteral("Return")));
         e.shown(kQuestion);
     },
     [](Ends& e) {
         QFile earlier(e.program->home() + QLatin1Char('/') + kEarlierName);
         ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
         EXPECT_EQ(earlier.readAll(), kEarlierBytes) << "the file the user was asked about is kept as it was";
         const QStringList left = QDir(e.program->home()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
         EXPECT_EQ(left, QStringList{kEarlierName}) << "nothing half-written beside it";
     }},
    {"QuestionWhetherToSaveTheRun", "",
     [](Ends& e) {
         const XWindow report = e.reportUnsaved();
         ASSERT_TRUE(e.program->desktop().requestClose(report));
         e.shown(kQuestion);
     }},
    {"PageSetupOfThePrint", "",
     [](Ends& e) {
         const XWindow report = e.reportUnsaved();
         e.click(report, layout::ReportButton(report.frame.size(), layout::kReportPrintLeft));
         e.shown(kPageSetup);
     }},
    {"PrintDialog", "",
     [](Ends& e) {
         const XWindow report = e.reportUnsaved();
         e.click(report, layout::ReportButton(report.frame.size(), layout::kReportPrintLeft));
         const XWindow setup = e.shown(kPageSetup);
         e.press(setup, "Return");
         e.shown(kPrintDialog);
     }},
    {"QuestionWhetherToStopTheTests", "",
     [](Ends& e) {
         e.beginTest(0, layout::kGamutStart);
         e.press(e.shown(kPrompt), "Escape");
         e.shown(kQuestion);
     }},
    {"GamutPlaceSensorPrompt", "",
     [](Ends& e) {
         e.beginTest(0, layout::kGamutStart);
         e.shown(kPrompt);
     }},
    {"ToneResponsePlaceSensorPrompt", "",
     [](Ends& e) {
         e.beginTest(1, layout::kToneNo);
         e.shown(kPrompt);
     }},
    {"BrightnessPrompt", "",
     [](Ends& e) {
         e.beginTest(2, layout::kContrastStart);
         EXPECT_TRUE(e.program->answer(kPrompt, layout::kPlaceSensorOK)) << e.program->failure();
         e.shown(kPrompt);
     }},
    {"ReferenceChoiceOfTheColourAccuracyTest", "",
     [](Ends& e) {
         e.beginTest(5, std::nullopt);
         e.shown(kPrompt);
     }},
    {"UniformityCellPrompt", "", [](Ends& e) { e.firstCellPrompt(); }},
    {"UniformityCellPromptOfALaterCell", "",
     [](Ends& e) {
         e.firstCellPrompt();
         for (int cell = 0; cell < 4; ++cell)
             ASSERT_TRUE(e.program->answer(kPrompt, layout::kPromptMeasure)) << e.program->failure();
         e.shown(kPrompt);
     }},
    {"UniformityCellPromptUnmapped", "",
     [](Ends& e) {
         const XWindow prompt = e.firstCellPrompt();
         e.xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), prompt.id});
     }},
    {"UniformityCellPromptEnlargedToTheScreen", "",
     [](Ends& e) {
         const XWindow prompt = e.firstCellPrompt();
         e.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), prompt.id, QStringLiteral("0"),
                    QStringLiteral("0")});
         e.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), prompt.id, QStringLiteral("1280"),
                    QStringLiteral("1024")});
     }},
    {"UniformityCellPromptMovedAway", "",
     [](Ends& e) {
         const XWindow prompt = e.firstCellPrompt();
         e.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), prompt.id, QStringLiteral("700"),
                    QStringLiteral("800")});
     }},
    {"UniformityCellPromptMinimisedByTheManager", "openbox",
     [](Ends& e) {
         const XWindow prompt = e.firstCellPrompt();
         // Through xdotool itself: asked through the tests' own X client, the prompt under
         // openbox stayed shown for the whole wait in most runs of six at once, through
         // xdotool in none. Why is not known.
         const testsupport::ToolResult minimised = testsupport::RunTool(
             QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), prompt.id},
             e.program->desktop().display(), 20000);
         EXPECT_TRUE(minimised.succeeded()) << "xdotool windowminimize --sync " << prompt.id.toStdString();
     }},
    {"UniformityCellPromptMaximisedByTheManager", "openbox",
     [](Ends& e) {
         const XWindow prompt = e.firstCellPrompt();
         EXPECT_TRUE(testsupport::XWindowView(e.program->desktop().display().toStdString())
                         .requestMaximise(Ends::IdOf(prompt)));
     }},
    {"BeginTestsWhileTheUtilityHoldsTheSensor", "",
     [](Ends& e) {
         e.utilityBusy = std::make_unique<qsync::NamedMutex>("QuelloCBusy");
         ASSERT_TRUE(e.utilityBusy->tryLock()) << "the utility's lock, held as the utility holds it";
         OpenWatch probes(qsync::NamedMutex::lockPath("QuelloCBusy"));
         ASSERT_TRUE(probes.watching()) << "inotify on " << qsync::NamedMutex::lockPath("QuelloCBusy");
         const XWindow main = e.shown(kMainWindow);
         e.click(main, layout::TileBox(0));
         e.click(main, layout::kBeginTests);
         EXPECT_TRUE(probes.opened(ProgramUnderTest::kStepMs))
             << "Begin Tests did not ask whether the utility holds the sensor";
     }},
    {"PatchWindowKeptFromCoveringTheDisplayByTheManager", kStripKeeper,
     [](Ends& e) {
         e.beginTest(4, layout::kUniformityStart);
         // Where the manager keeps it while the program waits for it to cover the display.
         e.shown({"the patch window below the manager's strip", [](const XWindow& w) {
                      return w.frame == QRect(0, kStrip, 1280, 1024 - kStrip);
                  }});
     }},
    {"BoxThatSaysWhyThePatchCannotCoverTheDisplay", kStripKeeper,
     [](Ends& e) {
         e.beginTest(4, layout::kUniformityStart);
         e.shown(kQuestion);
     }},
    // A reference file that is no reference ends the colour-accuracy test with a
    // box over the main window, which the program shows again first; the box waits
    // for the main window to be on the screen. Here the manager no longer maps the
    // main window once the test has begun, so the box is still waiting when the
    // signal comes, right after the manager was asked to map the main window.
    {"BoxWaitingForTheWindowItStandsOver", kMapHolder,
     [](Ends& e) {
         const XWindow main = e.shown(kMainWindow);
         e.stripKeeper->holdBackMapsOf(Ends::IdOf(main));
         e.beginTest(5, std::nullopt);
         EXPECT_TRUE(e.program->answer(kPrompt, layout::kReferenceOK)) << e.program->failure();
         EXPECT_TRUE(e.program->answer(kPrompt, layout::kPlaceSensorOK)) << e.program->failure();
         EXPECT_TRUE(WaitFor([&] { return e.stripKeeper->mapsHeldBack() > 0; }, ProgramUnderTest::kStepMs))
             << "the program did not ask for the main window back after the reference file";
     },
     [](Ends& e) {
         if (e.boxWaitedItsLimitBeforeTheSignal) {
             std::cout << "the box's wait had ended at its limit before the signal came" << std::endl;
             return;
         }
         EXPECT_FALSE(e.program->output().contains(kBoxWithoutOwner))
             << "the box went on waiting for its window after the signal:\n" << e.program->output().toStdString();
     },
     [](Ends& e, const QString& root) {
         const QString data = root + QStringLiteral("/reference-data");
         ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Tarsel")));
         QFile reference(data + QStringLiteral("/Tarsel/Patches.txt"));
         ASSERT_TRUE(reference.open(QIODevice::WriteOnly) && reference.write("Sky, 65, -5, -20\n") > 0);
         e.program->setEnvironment(QStringLiteral("QUELLO_DATA_DIR"), data);
     }},
    {"UniformityReview", "",
     [](Ends& e) {
         e.ninthCellAnswered();
         e.shown(kReview);
     }},
    // Under a manager the window the toolkit frees at the end may have the focus,
    // which it hands on to a modal window: the signal comes right after the last
    // cell's answer, while the program goes on to the review, and at the review.
    {"JustAfterTheNinthUniformityCellUnderMetacity", "metacity", [](Ends& e) { e.ninthCellAnswered(); }},
    {"JustAfterTheNinthUniformityCellUnderOpenbox", "openbox", [](Ends& e) { e.ninthCellAnswered(); }},
    {"UniformityReviewUnderMetacity", "metacity",
     [](Ends& e) {
         e.ninthCellAnswered();
         e.shown(kReview);
     }},
    {"UniformityReviewUnderOpenbox", "openbox",
     [](Ends& e) {
         e.ninthCellAnswered();
         e.shown(kReview);
     }},
};

INSTANTIATE_TEST_SUITE_P(EachState, Ends, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<EndState>& info) { return std::string(info.param.name); });

} // namespace
