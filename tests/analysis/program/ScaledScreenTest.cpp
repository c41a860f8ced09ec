// The real program measuring on a scaled 4K screen, the ways Linux desktops scale
// Qt: the whole program at 200 % and at 150 %, and one screen at 200 % by name (as
// KDE sets it), and on a pair of monitors at 200 % and 100 %. The virtual world's
// displays are the monitors' sizes in device pixels. Gamut, Screen Uniformity and
// Tone Response measure to the report; at every reading of the sensor the display
// is read back from the X server (the device pixels the sensor would see): every
// pixel of the patch the test expects at that moment has its colour (the whole
// display, or the lit third of it with black round it), every cell's prompt lies
// clear of its cell, and the main window opens centred and every window wholly on
// the screen. The box that says why a test stopped stands in front of the main
// window until it is answered, at 1x and at 200 %, with no manager, the test's own
// and the desktops' managers.
#include "tests/analysis/program/MixedPair.h"
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/analysis/program/ReadingWitness.h"
#include "tests/analysis/program/ScreenPixels.h"
#include "tests/support/DesktopWindowManager.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/RequiredStep.h"
#include "tests/support/WorldFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace programtest;
using testsupport::WorldOf;

struct Scaling {
    const char* name;
    QSize screen; // device pixels
    const char* variable;
    const char* value;
    double factor;
    // The stop-box cases' desktop: a manager by its program name, "strip" for the
    // test's own manager that keeps a strip along the top free, none for no manager.
    const char* manager = nullptr;
};

const Scaling kScalings[] = {
    {"WholeProgramAtTwice", {3840, 2160}, "QT_SCALE_FACTOR", "2", 2.0},
    {"WholeProgramAtOneAndAHalf", {2880, 1620}, "QT_SCALE_FACTOR", "1.5", 1.5},
    {"OneScreenByNameAtTwice", {3840, 2160}, "QT_SCREEN_SCALE_FACTORS", "screen=2;", 2.0},
};

// The toolkit's rounding of a logical length to device pixels.
int Device(int logical, double factor)
{
    return int(std::lround(logical * factor));
}

// A user's way through the gamut, uniformity and tone response tests on one
// display, from Begin Tests to the report's Save As. Each reading is witnessed: the
// patch or lit cell read back from the X server as the test states it; each
// prompt lies on the display and each cell's prompt clear of its cell. A window
// that does not come or go, or a click that cannot be sent, ends the whole test at
// once (testsupport::Require): every later step would wait out its limit for it.
class ThreeTests {
public:
    // window finds a window of the program by its logical size; scaleOf says the
    // density it is shown at.
    ThreeTests(ProgramUnderTest& program, ReadingWitness& witness, const QRect& display,
               std::function<WindowMatch(const std::string&, QSize)> window,
               std::function<double(const XWindow&, QSize)> scaleOf)
        : mProgram(program), mWitness(witness), mDisplay(display), mWindow(std::move(window)),
          mScaleOf(std::move(scaleOf))
    {
    }

    void walk()
    {
        const WindowMatch prompt = mWindow("a prompt of the test", layout::kPrompt);
        const WindowMatch review = mWindow("the uniformity review", layout::kReview);

        // Gamut: the target, then the patches over the whole display.
        page(layout::kGamutStart, "gamut", GamutPatches(mDisplay));
        answer(prompt, layout::kPrompt, layout::kPlaceSensorOK, "gamut: the place-sensor prompt");
        std::string odd;
        EXPECT_TRUE(WaitFor([&] { return SeeWholeDisplayPatch(mProgram, mDisplay, odd); },
                            ProgramUnderTest::kStepMs))
            << "a gamut patch over the whole display " << Describe(mDisplay) << " in one colour: " << odd;

        // Uniformity: each cell lit exactly, its prompt clear of it.
        page(layout::kUniformityStart, "uniformity", UniformityPatches(mDisplay));
        const int cw = mDisplay.width() / 3, ch = mDisplay.height() / 3;
        for (int cell = 0; cell < 9; ++cell) {
            SCOPED_TRACE(testing::Message() << "uniformity cell " << cell);
            const QRect litCell(mDisplay.x() + cell % 3 * cw, mDisplay.y() + cell / 3 * ch, cw, ch);
            const XWindow shown = testsupport::Required(mProgram.waitShown(prompt), failure("uniformity"));
            EXPECT_TRUE(mDisplay.contains(shown.frame)) << "the prompt " << Describe(shown.frame) << " on its display";
            EXPECT_FALSE(shown.frame.intersects(litCell))
                << "the prompt " << Describe(shown.frame) << " covers its cell " << Describe(litCell);
            expectLitCell(litCell);
            testsupport::Require(click(shown, layout::kPrompt, layout::kPromptMeasure), failure("uniformity"));
            testsupport::Require(mProgram.waitGone(shown), failure("uniformity"));
        }
        for (int level = 0; level < 4; ++level)
            answer(review, layout::kReview, layout::kReviewNext, "uniformity: a level's review");

        // Tone response: one set, to the report.
        page(layout::kToneNo, "tone response", TonePatches(mDisplay));
        answer(prompt, layout::kPrompt, layout::kPlaceSensorOK, "tone response: the place-sensor prompt");
        EXPECT_TRUE(WaitFor([&] { return SeeWholeDisplayPatch(mProgram, mDisplay, odd); },
                            ProgramUnderTest::kStepMs))
            << "a tone patch over the whole display " << Describe(mDisplay) << " in one colour: " << odd;
        testsupport::Required(mProgram.waitShown(Titled("the Save As dialog of the report", QStringLiteral("Save"))),
                              failure("the tests measured to the end"));
        expectReadingsAsStated();
    }

private:
    // The program's last failure, asked once a step has failed.
    std::function<std::string()> failure(const char* what) const
    {
        return [this, what] { return std::string(what) + ": " + mProgram.failure(); };
    }

    bool click(const XWindow& w, QSize logical, QPoint at)
    {
        const double f = mScaleOf(w, logical);
        return mProgram.click(w, QPoint(Device(at.x(), f), Device(at.y(), f)));
    }

    // The main window's page of the next test, its start pressed; the readings of
    // the test before were as it stated them, and the next test's patches stated.
    void page(QPoint button, const char* what, std::vector<StatedPatch> patches)
    {
        const XWindow main = testsupport::Required(mProgram.waitShown(mWindow("the main window", layout::kMain)),
                                                   failure(what));
        expectReadingsAsStated();
        mMeasuring = what;
        mWitness.expect(mDisplay, std::move(patches));
        testsupport::Require(click(main, layout::kMain, button), failure(what));
        testsupport::Require(mProgram.waitGone(main), failure(what));
    }

    void answer(const WindowMatch& window, QSize logical, QPoint button, const char* what)
    {
        const XWindow shown = testsupport::Required(mProgram.waitShown(window), failure(what));
        EXPECT_TRUE(mDisplay.contains(shown.frame)) << what << " " << Describe(shown.frame) << " on its display";
        testsupport::Require(click(shown, logical, button), failure(what));
        testsupport::Require(mProgram.waitGone(shown), failure(what));
    }

    // Every reading of the test that ran saw the screen as the test states it.
    void expectReadingsAsStated() const
    {
        if (mMeasuring.empty())
            return;
        EXPECT_GT(mWitness.judged(), 0) << mMeasuring << ": no reading was seen";
        EXPECT_EQ(mWitness.faults(), std::vector<std::string>())
            << mMeasuring << ": " << mWitness.judged() << " readings seen";
    }

    // The pixels just outside a rectangle's edges that lie on the display.
    std::vector<QRect> OuterEdges(const QRect& r) const
    {
        std::vector<QRect> lines;
        for (const QRect& line : InnerEdges(r.adjusted(-1, -1, 1, 1)))
            if (const QRect on = line.intersected(mDisplay); !on.isEmpty())
                lines.push_back(on);
        return lines;
    }

    // The lit cell of the uniformity grid while its prompt asks for the sensor: its
    // own edges in one lit colour, the pixels round it black.
    void expectLitCell(const QRect& cell) const
    {
        std::string odd;
        std::optional<std::uint32_t> lit, ground;
        const bool seen = WaitFor(
            [&] {
                lit = OneColour(mProgram, InnerEdges(cell), odd);
                ground = OneColour(mProgram, OuterEdges(cell), odd);
                return lit && ground && *lit != *ground;
            },
            ProgramUnderTest::kWindowSettledMs);
        EXPECT_TRUE(seen) << "the lit cell " << Describe(cell) << " in one colour with a border of another: " << odd;
        if (seen) {
            EXPECT_NE(*lit, 0u) << "the cell is lit";
            EXPECT_EQ(*ground, 0u) << "black round the cell";
        }
    }

    ProgramUnderTest& mProgram;
    ReadingWitness& mWitness;
    QRect mDisplay;
    std::function<WindowMatch(const std::string&, QSize)> mWindow;
    std::function<double(const XWindow&, QSize)> mScaleOf;
    std::string mMeasuring;
};

class ScaledScreen : public ::testing::TestWithParam<Scaling> {
protected:
    void SetUp() override
    {
        const Scaling& s = GetParam();
        program = std::make_unique<ProgramUnderTest>(s.screen);
        if (program->cannotRun())
            GTEST_SKIP() << program->cannotRun()->toStdString();
        const QString world = WorldOf({QRect(QPoint(0, 0), s.screen)});
        ASSERT_FALSE(world.isEmpty());
        program->setEnvironment(QStringLiteral("QUELLO_VIRTUAL_WORLD"), world);
        if (s.variable != nullptr)
            program->setEnvironment(QString::fromLatin1(s.variable), QString::fromLatin1(s.value));
    }

    double factor() const { return GetParam().factor; }
    QSize scaled(QSize logical) const { return {Device(logical.width(), factor()), Device(logical.height(), factor())}; }
    QPoint scaled(QPoint logical) const { return {Device(logical.x(), factor()), Device(logical.y(), factor())}; }
    WindowMatch sized(const std::string& what, QSize logical) const
    {
        const QSize device = scaled(logical);
        return Sized(what, device.width(), device.height());
    }
    QRect screen() const { return QRect(QPoint(0, 0), GetParam().screen); }

    WindowMatch mainWindow() const { return sized("the main window", layout::kMain); }
    // The program is started with its sensor's readings held for the witness.
    void witnessReadings()
    {
        witness = std::make_unique<ReadingWitness>(program->desktop().display().toStdString());
        program->setEnvironment(QStringLiteral("QUELLO_VIRTUAL_SENSOR_WITNESS"), witness->folder());
    }

    // Ends after the program, whose readings it answers.
    std::unique_ptr<ReadingWitness> witness;
    std::unique_ptr<ProgramUnderTest> program;
};

TEST_P(ScaledScreen, GamutUniformityAndToneMeasureInDevicePixelsToTheReport)
{
    witnessReadings();
    ASSERT_TRUE(program->start()) << program->failure();

    // The main window opens centred, as at 1x.
    auto main = program->waitShown(mainWindow());
    ASSERT_TRUE(main) << program->failure();
    EXPECT_LE(std::abs(main->frame.center().x() - screen().center().x()), 1) << Describe(main->frame);
    EXPECT_LE(std::abs(main->frame.center().y() - screen().center().y()), 1) << Describe(main->frame);
    for (int tile : {0, 1, 4})
        ASSERT_TRUE(program->click(*main, scaled(layout::TileBox(tile)))) << program->failure();
    ASSERT_TRUE(program->click(*main, scaled(layout::kBeginTests))) << program->failure();

    ThreeTests tests(
        *program, *witness, screen(), [this](const std::string& what, QSize logical) { return sized(what, logical); },
        [this](const XWindow&, QSize) { return factor(); });
    tests.walk();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program->offScreen(), std::vector<std::string>()) << "every window wholly on the screen";
    EXPECT_TRUE(program->running()) << program->output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scalings, ScaledScreen, ::testing::ValuesIn(kScalings),
                         [](const ::testing::TestParamInfo<Scaling>& info) { return std::string(info.param.name); });

// The boxes that say why a test stopped, at 1x: the program's message box round
// the sentences that the measurement window cannot cover the display and what the
// user can do, and round the one that the display's profile cannot be read.
constexpr QSize kMisplacedBox{500, 134};
constexpr QSize kProfileBox{500, 80};

const Scaling kStopCases[] = {
    {"StripKeepingManagerAtOnce", {1920, 1080}, nullptr, nullptr, 1.0, "strip"},
    {"StripKeepingManagerOneScreenByNameAtTwice", {3840, 2160}, "QT_SCREEN_SCALE_FACTORS", "screen=2;", 2.0, "strip"},
    {"NoManagerAtOnce", {1920, 1080}, nullptr, nullptr, 1.0, nullptr},
    {"NoManagerOneScreenByNameAtTwice", {3840, 2160}, "QT_SCREEN_SCALE_FACTORS", "screen=2;", 2.0, nullptr},
    {"OpenboxAtOnce", {1920, 1080}, nullptr, nullptr, 1.0, "openbox"},
    {"MetacityAtOnce", {1920, 1080}, nullptr, nullptr, 1.0, "metacity"},
    {"Xfwm4OneScreenByNameAtTwice", {3840, 2160}, "QT_SCREEN_SCALE_FACTORS", "screen=2;", 2.0, "xfwm4"},
    {"MutterAtOnce", {1920, 1080}, nullptr, nullptr, 1.0, "mutter"},
};

class StopBox : public ScaledScreen {};

// A test stops three times in a row in one process, each time with a box that says
// why: under the manager that keeps a strip free and knows no full-screen state the
// uniformity grid cannot cover the display; elsewhere the display's profile is not
// a profile (its file overwritten once the program has made it). Each time the
// main window comes back behind the box: the box is the main window's transient,
// in front of it in the stacking order (the server's where nothing frames the
// windows, else the manager's), still there and in front seconds later, on the
// screen at the 1x box's size scaled (its whole sentence); Return answers it, and
// no second box follows.
TEST_P(StopBox, StaysInFrontOfTheMainWindowUntilAnsweredAtItsWholeSize)
{
    constexpr int kStrip = 27;
    constexpr int kStaysMs = 3000;
    constexpr int kNoMoreMs = 1500;
    const QString kind = QString::fromLatin1(GetParam().manager);
    const bool strip = kind == QLatin1String("strip");
    const bool framed = !kind.isEmpty() && !strip;
    if (framed) {
        if (const auto missing = MissingTool({kind}))
            GTEST_SKIP() << missing->toStdString() << " is not installed";
    }
    std::unique_ptr<testsupport::StripKeepingManager> keeper;
    std::unique_ptr<testsupport::DesktopWindowManager> manager;
    if (strip) {
        keeper = std::make_unique<testsupport::StripKeepingManager>(program->desktop().display(), kStrip);
        ASSERT_TRUE(keeper->running()) << "the test's own window manager owns the screen";
    } else if (framed) {
        manager = std::make_unique<testsupport::DesktopWindowManager>(program->desktop().display(), kind, 60000);
        ASSERT_EQ(manager->failure(), "");
    }
    testsupport::ManagedDesktop server(program->desktop().display());
    ASSERT_TRUE(server.connected());
    ASSERT_TRUE(program->start()) << program->failure();
    const QSize mainSize = scaled(layout::kMain);
    const QSize promptSize = scaled(layout::kPrompt);
    const auto idOf = [](const XWindow& w) { return std::uint64_t(w.id.toULongLong(nullptr, 0)); };
    // Bottom to top: the manager's clients where it frames them, else the server's
    // top-level windows (the main window's own subwindows are neither).
    const auto stacking = [&] { return framed ? server.stacking() : server.serverStacking(); };
    const WindowMatch stopBox{"the box that says why the test stopped", [&](const XWindow& w) {
                                  const std::vector<std::uint64_t> stack = stacking();
                                  return !w.utility && w.frame.width() < mainSize.width() &&
                                         w.frame.size() != promptSize &&
                                         std::find(stack.begin(), stack.end(), idOf(w)) != stack.end();
                              }};
    const QSize boxSize = scaled(strip ? kMisplacedBox : kProfileBox);

    for (int stop = 0; stop < 3; ++stop) {
        SCOPED_TRACE(testing::Message() << "stop " << stop);
        const auto main = program->waitShown(mainWindow());
        ASSERT_TRUE(main) << program->failure();
        if (stop == 0) {
            if (!strip) {
                // The display's own profile, made at start-up, overwritten.
                const QDir state(program->root() + QStringLiteral("/run/quello"));
                const QStringList made = state.entryList({QStringLiteral("*-default.icc")}, QDir::Files);
                ASSERT_EQ(made.size(), 1) << "the display's profile in " << state.path().toStdString();
                QFile profile(state.filePath(made.front()));
                ASSERT_TRUE(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_GT(profile.write("not a colour profile\n"), 0);
            }
            ASSERT_TRUE(program->click(*main, scaled(layout::TileBox(4)))) << program->failure();
        }
        ASSERT_TRUE(program->click(*main, scaled(layout::kBeginTests))) << program->failure();
        const auto page = program->waitShown(mainWindow());
        ASSERT_TRUE(page) << program->failure();
        ASSERT_TRUE(program->click(*page, scaled(layout::kUniformityStart))) << program->failure();

        const auto box = program->waitShown(stopBox);
        ASSERT_TRUE(box) << program->failure();
        const auto back = program->waitShown(mainWindow());
        ASSERT_TRUE(back) << "the main window is back: " << program->failure();
        EXPECT_EQ(server.transientFor(idOf(*box)), idOf(*back)) << "the box is the main window's transient";
        std::string order;
        const auto inFront = [&] {
            const std::vector<std::uint64_t> stack = stacking();
            const auto b = std::find(stack.begin(), stack.end(), idOf(*box));
            const auto m = std::find(stack.begin(), stack.end(), idOf(*back));
            order = "box at " + std::to_string(b - stack.begin()) + ", main window at " +
                    std::to_string(m - stack.begin()) + " of " + std::to_string(stack.size());
            return b != stack.end() && m != stack.end() && b > m;
        };
        EXPECT_TRUE(WaitFor(inFront, ProgramUnderTest::kWindowSettledMs))
            << "the box in front of the main window (" << order << ")";

        // Seconds later the box is still up, still in front, whole.
        Pause(kStaysMs);
        const auto still = program->waitShown(stopBox, 0);
        ASSERT_TRUE(still && still->id == box->id)
            << "the box is still shown " << kStaysMs << " ms after the main window came back: "
            << program->describeShown();
        EXPECT_TRUE(inFront()) << "the box still in front of the main window (" << order << ")";
        EXPECT_TRUE(screen().contains(still->frame)) << Describe(still->frame);
        EXPECT_LE(std::abs(still->frame.width() - boxSize.width()), 2) << Describe(still->frame);
        EXPECT_LE(std::abs(still->frame.height() - boxSize.height()), 2) << Describe(still->frame);

        ASSERT_TRUE(program->desktop().focusInto(*still, still->frame.center() - still->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*still)) << "Return answers the box: " << program->failure();
        // One box for one stop: none comes after it.
        Pause(kNoMoreMs);
        EXPECT_TRUE(program->waitNoneShown(stopBox, 0)) << "no other box after the answer:" << program->describeShown();
    }
    EXPECT_TRUE(program->running()) << program->output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, StopBox, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<Scaling>& info) { return std::string(info.param.name); });

} // namespace

// Two monitors side by side on Xorg's dummy driver, the left one of 3840 x 2160
// at 200 % and the right one of 1920 x 1080 at 100 %, scaled by name as KDE does,
// and a world whose displays are the two monitors.
class ScaledMixedPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = MixedPair::missing(); !missing.empty())
            GTEST_SKIP() << missing;
        pair = std::make_unique<MixedPair>();
        ASSERT_EQ(pair->failure(), "");
    }

    void prepare(ProgramUnderTest& program) const { pair->prepare(program); }

    const QRect left = MixedPair::kLeft;
    const QRect right = MixedPair::kRight;
    std::unique_ptr<MixedPair> pair;
};

// Gamut, Screen Uniformity and Tone Response measure each of them to the report,
// each reading of a patch or cell seen on that monitor, at its place in device
// pixels, as stated.
TEST_F(ScaledMixedPair, EachMonitorMeasuresItsWholeArea)
{
    const WindowMatch mainWindow = AtEitherScale("the main window", layout::kMain);
    for (int monitor = 0; monitor < 2; ++monitor) {
        SCOPED_TRACE(testing::Message() << "monitor " << monitor);
        const QRect display = monitor == 0 ? left : right;
        // The witness ends after the program, whose readings it answers.
        ReadingWitness witness(pair->display().toStdString());
        ProgramUnderTest program(pair->display(), MixedPair::kRoot);
        if (program.cannotRun())
            GTEST_SKIP() << program.cannotRun()->toStdString();
        prepare(program);
        program.setEnvironment(QStringLiteral("QUELLO_VIRTUAL_SENSOR_WITNESS"), witness.folder());
        ASSERT_TRUE(program.start()) << program.failure();
        const auto clickAt = [&](const XWindow& w, QSize logical, QPoint at) {
            const double f = ScaleOf(w, logical);
            return program.click(w, QPoint(Device(at.x(), f), Device(at.y(), f)));
        };
        auto main = program.waitShown(mainWindow);
        ASSERT_TRUE(main) << program.failure();
        for (int tile : {0, 1, 4})
            ASSERT_TRUE(clickAt(*main, layout::kMain, layout::TileBox(tile))) << program.failure();
        if (monitor == 1) {
            // The second display from the start page's display list; Begin Tests
            // is clicked once the list has closed.
            const double f = ScaleOf(*main, layout::kMain);
            ASSERT_TRUE(program.choose(*main, QPoint(Device(844, f), Device(231, f)),
                                       {QStringLiteral("Down"), QStringLiteral("Return")}))
                << program.failure();
        }
        ASSERT_TRUE(clickAt(*main, layout::kMain, layout::kBeginTests)) << program.failure();
        ThreeTests tests(program, witness, display, AtEitherScale, ScaleOf);
        tests.walk();
        if (HasFatalFailure())
            return;
        // The report, under its Save As, centred on the monitor measured at that
        // monitor's density: 999 logical pixels wide, twice that on the left one.
        const int f = monitor == 0 ? 2 : 1;
        const auto report = program.waitShown(
            {"the report window", [f](const XWindow& w) { return w.frame.width() == 999 * f && !w.utility; }});
        ASSERT_TRUE(report) << program.failure();
        EXPECT_TRUE(display.contains(report->frame)) << Describe(report->frame) << " on " << Describe(display);
        EXPECT_LE(std::abs(report->frame.center().x() - display.center().x()), 2)
            << Describe(report->frame) << " centred across " << Describe(display);
        EXPECT_EQ(program.offScreen(), std::vector<std::string>()) << "every window wholly on the screens";
        EXPECT_TRUE(program.running()) << program.output().toStdString();
    }
}

// On the same pair, the main window moved by the user from the 200 % monitor to
// the 100 % one takes the density of the monitor it now stands on: 985 x 677
// device pixels there, wholly on it, its page drawn to its edges; moved back, it
// is twice that again.
TEST_F(ScaledMixedPair, AWindowMovedToTheOtherMonitorKeepsItsSizeInPoints)
{
    ProgramUnderTest program(pair->display(), MixedPair::kRoot);
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    prepare(program);
    ASSERT_TRUE(program.start()) << program.failure();
    const auto main = program.waitShown(AtEitherScale("the main window", layout::kMain));
    ASSERT_TRUE(main) << program.failure();
    ASSERT_EQ(main->frame.size(), layout::kMain * 2) << "on the 200 % monitor first: " << Describe(main->frame);
    const struct {
        const char* where;
        QRect monitor;
        int factor;
    } moves[] = {{"on the 100 % monitor", right, 1}, {"back on the 200 % monitor", left, 2}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.where);
        const QPoint to = move.monitor.topLeft() + QPoint(100, 100);
        ASSERT_TRUE(program.desktop().run(QStringLiteral("xdotool"),
                                          {QStringLiteral("windowmove"), main->id, QString::number(to.x()),
                                           QString::number(to.y())}))
            << "xdotool moved the window";
        const WindowMatch sized = Sized("the main window at its size there", layout::kMain.width() * move.factor,
                                        layout::kMain.height() * move.factor);
        QRect seen;
        const bool there = WaitFor(
            [&] {
                const auto now = program.waitShown(sized, 0);
                seen = now ? now->frame : QRect();
                return now && move.monitor.contains(now->frame);
            },
            ProgramUnderTest::kWindowSettledMs);
        EXPECT_TRUE(there) << "the main window " << Describe(seen) << " is " << layout::kMain.width() * move.factor
                           << " x " << layout::kMain.height() * move.factor << " wholly on " << Describe(move.monitor)
                           << "; shown:" << program.describeShown();
    }
    EXPECT_TRUE(program.running()) << program.output().toStdString();
}
