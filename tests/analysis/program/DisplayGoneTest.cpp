// A monitor of the mixed pair (a 200 % monitor beside a 100 % one) switched off
// by xrandr while the program shows something on it, with no window manager and
// under the managers users run. The main window moved onto the 100 % monitor comes
// wholly onto the remaining one at its size in points there, and stays wholly on
// a screen once the monitor is back.
#include "tests/analysis/program/MixedPair.h"
#include "tests/analysis/program/ScreenPixels.h"
#include "tests/support/DesktopWindowManager.h"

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
            manager = std::make_unique<DesktopWindowManager>(pair->display(), GetParam(), ProgramUnderTest::kStepMs / 4);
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
    ASSERT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 1, seen); }, ProgramUnderTest::kStepMs / 8))
        << "the main window " << Describe(seen) << " moved onto the 100 % monitor; shown:" << program->describeShown();

    ASSERT_TRUE(pair->server->turnOff(MixedPair::output(1))) << pair->server->failure().toStdString();
    EXPECT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 0, seen); }, ProgramUnderTest::kStepMs / 8))
        << "the main window " << Describe(seen) << " wholly on the remaining monitor " << Describe(MixedPair::kLeft)
        << " at its size there; shown:" << program->describeShown();

    ASSERT_TRUE(pair->server->turnOn(MixedPair::output(1), MixedPair::kRight.size(), MixedPair::output(0)))
        << pair->server->failure().toStdString();
    EXPECT_TRUE(WaitFor([&] { return MainWhollyOn(*program, 0, seen) || MainWhollyOn(*program, 1, seen); },
                        ProgramUnderTest::kStepMs / 8))
        << "the main window " << Describe(seen) << " wholly on one monitor once both are back; shown:"
        << program->describeShown();
    EXPECT_TRUE(program->running()) << program->output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Managers, DisplayGone,
                         ::testing::Values(QString(), QStringLiteral("openbox"), QStringLiteral("metacity"),
                                           QStringLiteral("kwin_x11")),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return info.param.isEmpty() ? std::string("none") : info.param.toStdString();
                         });

} // namespace
