// A monitor of the mixed pair (a 200 % monitor beside a 100 % one) switched off
// by xrandr while the program shows something on it, with no window manager and
// under the managers users run. A uniformity test measuring the 100 % monitor,
// its third cell's prompt up, stops with a box that names the display, the main
// window back on the other monitor, and nothing more is shown or measured: no
// grid, no prompt, no reading after the cells already read (each of which saw its
// lit cell where the test stated it), also once the monitor is back. The main
// window moved onto the 100 % monitor comes wholly onto the remaining one at its
// size in points there, and stays wholly on a screen once the monitor is back.
#include "tests/analysis/program/MixedPair.h"
#include "tests/analysis/program/ReadingWitness.h"
#include "tests/analysis/program/ScreenPixels.h"
#include "tests/support/DesktopWindowManager.h"
#include "tests/support/PrivateWorld.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace programtest;
using testsupport::DesktopWindowManager;

const WindowMatch kMainWindow = AtEitherScale("the main window", layout::kMain);

// The main window wholly on that monitor at its size there.
bool MainWhollyOn(ProgramUnderTest& program, int monitor, QRect& seen)
{
    const auto main = program.waitShown(kMainWindow, 0);
    seen = main ? main->frame : QRect();
    return main && main->frame.size() == layout::kMain * MixedPair::factor(monitor) &&
           MixedPair::monitor(monitor).contains(main->frame);
}

// The program's messages go to a fresh file instead of boxes (each answered with its
// first button); the messages so far, one a line.
QStringList MessagesIn(const QString& log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                          : QStringList();
}

class DisplayGone : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        if (const std::string missing = MixedPair::missing(); !missing.empty())
            GTEST_SKIP() << missing;
        if (!GetParam().isEmpty())
            if (const auto missing = MissingTool({GetParam()}))
                GTEST_SKIP() << missing->toStdString() << " is not installed";
        pair = std::make_unique<MixedPair>();
        ASSERT_EQ(pair->failure(), "");
        if (!GetParam().isEmpty()) {
            manager = std::make_unique<DesktopWindowManager>(pair->display(), GetParam(), ProgramUnderTest::kStepMs);
            ASSERT_EQ(manager->failure(), "");
        }
        program = std::make_unique<ProgramUnderTest>(pair->display(), MixedPair::kRoot);
        if (program->cannotRun())
            GTEST_SKIP() << program->cannotRun()->toStdString();
        pair->prepare(*program);
    }

    std::unique_ptr<MixedPair> pair;
    std::unique_ptr<DesktopWindowManager> manager;
    std::unique_ptr<ProgramUnderTest> program;
};

TEST_P(DisplayGone, TheMainWindowOnTheMonitorSwitchedOffComesWhollyOntoTheOther)
{
    ASSERT_TRUE(program->start()) << program->failure();
    const auto main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    // Moved by the user onto the 100 % monitor, where it takes that density.
    const QPoint to = MixedPair::kRight.topLeft() + QPoint(100, 200);
    ASSERT_TRUE(program->desktop().run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), main->id,
                                                                   QString::number(to.x()), QString::number(to.y())}));
    QRect seen;
    ASSERT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 1, seen); }, ProgramUnderTest::kWindowSettledMs))
        << "the main window " << Describe(seen) << " moved onto the 100 % monitor; shown:" << program->describeShown();

    ASSERT_TRUE(pair->server->turnOff(MixedPair::output(1))) << pair->server->failure().toStdString();
    EXPECT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 0, seen); }, ProgramUnderTest::kWindowSettledMs))
        << "the main window " << Describe(seen) << " wholly on the remaining monitor " << Describe(MixedPair::kLeft)
        << " at its size there; shown:" << program->describeShown();

    ASSERT_TRUE(pair->server->turnOn(MixedPair::output(1), MixedPair::kRight.size(), MixedPair::output(0)))
        << pair->server->failure().toStdString();
    EXPECT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 0, seen) || MainWhollyOn(*program, 1, seen); },
                        ProgramUnderTest::kWindowSettledMs))
        << "the main window " << Describe(seen) << " wholly on one monitor once both are back; shown:"
        << program->describeShown();
    EXPECT_TRUE(program->running()) << program->output().toStdString();
}

TEST_P(DisplayGone, AMonitorSwitchedOffDuringAUniformityCellStopsTheTestAndSaysWhichDisplayWent)
{
    constexpr int kCellsRead = 2;
    const QRect measured = MixedPair::kRight;
    // The witness ends after the program, whose readings it answers.
    ReadingWitness witness(pair->display().toStdString());
    program->setEnvironment(QStringLiteral("QUELLO_VIRTUAL_SENSOR_WITNESS"), witness.folder());
    const QString log = QString::fromStdString(testsupport::makeTempFolder("quello-display-gone")) +
                        QStringLiteral("/messages.txt");
    program->setEnvironment(QStringLiteral("QUELLO_MESSAGE_LOG"), log);
    ASSERT_TRUE(program->start()) << program->failure();
    ASSERT_TRUE(BeginTestsOn(*program, 1, {4}));
    const auto page = program->waitShown(kMainWindow);
    ASSERT_TRUE(page) << program->failure();
    witness.expect(measured, UniformityPatches(measured, kCellsRead));
    ASSERT_TRUE(program->click(*page, layout::kUniformityStart * ScaleOf(*page, layout::kMain))) << program->failure();
    ASSERT_TRUE(program->waitGone(*page)) << program->failure();

    const WindowMatch prompt = Sized("the cell's prompt", layout::kPrompt.width(), layout::kPrompt.height());
    const WindowMatch grid = Sized("the uniformity grid", measured.width(), measured.height());
    for (int cell = 0; cell < kCellsRead; ++cell) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        ASSERT_TRUE(program->answer(prompt, layout::kPromptMeasure)) << program->failure();
    }
    ASSERT_TRUE(program->waitShown(prompt)) << "the third cell's prompt: " << program->failure();
    EXPECT_TRUE(program->waitShown(grid, 0)) << "the grid over the monitor:" << program->describeShown();
    const int read = witness.judged();
    EXPECT_EQ(read, kCellsRead * 4) << "the readings of the cells answered";

    ASSERT_TRUE(pair->server->turnOff(MixedPair::output(1))) << pair->server->failure().toStdString();
    QStringList said;
    const bool told = WaitFor(
        [&] {
            said = MessagesIn(log);
            return !said.isEmpty();
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(told) << "a box says why the test stopped; shown:" << program->describeShown();
    EXPECT_EQ(said.size(), 1) << said.join(QLatin1Char('/')).toStdString();
    // The display as the main window's list names it in this world.
    EXPECT_TRUE(said.front().contains(QLatin1String("The display QLO Virtual 2-2 was unplugged or turned off")))
        << said.front().toStdString();
    QRect seen;
    EXPECT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 0, seen); }, ProgramUnderTest::kWindowSettledMs))
        << "the main window " << Describe(seen) << " back on the remaining monitor; shown:" << program->describeShown();
    EXPECT_TRUE(program->waitNoneShown(prompt)) << "no prompt asks for a cell any more";
    EXPECT_TRUE(program->waitNoneShown(grid)) << "no grid on another monitor";

    // Back, the monitor shows nothing of the stopped test.
    ASSERT_TRUE(pair->server->turnOn(MixedPair::output(1), measured.size(), MixedPair::output(0)))
        << pair->server->failure().toStdString();
    EXPECT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 0, seen); }, ProgramUnderTest::kWindowSettledMs))
        << "the main window " << Describe(seen) << " where it was; shown:" << program->describeShown();
    EXPECT_TRUE(program->waitNoneShown(grid, 0)) << "no grid once the monitor is back:" << program->describeShown();
    EXPECT_TRUE(program->waitNoneShown(prompt, 0)) << "no prompt once the monitor is back";
    EXPECT_EQ(witness.judged(), read) << "no reading after the monitor went";
    EXPECT_EQ(witness.faults(), std::vector<std::string>()) << "the cells read before it went, as stated";
    EXPECT_EQ(MessagesIn(log).size(), 1) << "one box for one stop";
    EXPECT_TRUE(program->running()) << program->output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Managers, DisplayGone,
                         ::testing::Values(QString(), QStringLiteral("openbox"), QStringLiteral("metacity"),
                                           QStringLiteral("kwin_x11")),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return info.param.isEmpty() ? std::string("none") : info.param.toStdString();
                         });

} // namespace
