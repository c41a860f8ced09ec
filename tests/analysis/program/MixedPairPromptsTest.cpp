// The uniformity test's cell prompts on each monitor of the mixed pair (a 200 %
// monitor beside a 100 % one) under the window managers users run: each of the
// nine prompts is its own size on the monitor it opens on (464 x 180 device pixels
// on the 100 % one, twice that on the other), as the X server has the window and
// as the window asks the manager for it (WM_NORMAL_HINTS), its Measure button
// where the user clicks it.
#include "tests/analysis/program/MixedPair.h"
#include "tests/analysis/program/ScreenPixels.h"
#include "tests/support/DesktopWindowManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace programtest;
using testsupport::DesktopWindowManager;
using testsupport::ManagedDesktop;

struct PromptCase {
    const char* manager;
    int monitor;
};

const PromptCase kPromptCases[] = {
    {"openbox", 0}, {"openbox", 1}, {"metacity", 0}, {"metacity", 1}, {"kwin_x11", 0}, {"kwin_x11", 1},
};

std::uint64_t IdOf(const XWindow& w)
{
    return w.id.toULongLong(nullptr, 0);
}

std::string SizeText(QSize size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

class MixedPairPrompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(MixedPairPrompts, EachCellsPromptIsItsOwnSizeOnTheMonitorItOpensOn)
{
    const PromptCase& c = GetParam();
    if (const std::string missing = MixedPair::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    if (const auto missing = MissingTool({QString::fromLatin1(c.manager)}))
        GTEST_SKIP() << missing->toStdString() << " is not installed";
    MixedPair pair;
    ASSERT_EQ(pair.failure(), "");
    DesktopWindowManager manager(pair.display(), QString::fromLatin1(c.manager), ProgramUnderTest::kStepMs);
    ASSERT_EQ(manager.failure(), "");
    ManagedDesktop view(pair.display());
    ASSERT_TRUE(view.connected());
    ProgramUnderTest program(pair.display(), MixedPair::kRoot);
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    pair.prepare(program);
    ASSERT_TRUE(program.start()) << program.failure();
    ASSERT_TRUE(BeginTestsOn(program, c.monitor, {4}));
    const auto page = program.waitShown(AtEitherScale("the uniformity page", layout::kMain));
    ASSERT_TRUE(page) << program.failure();
    const double pageScale = ScaleOf(*page, layout::kMain);
    ASSERT_TRUE(program.click(*page, layout::kUniformityStart * pageScale)) << program.failure();
    ASSERT_TRUE(program.waitGone(*page)) << program.failure();

    const QRect monitor = MixedPair::monitor(c.monitor);
    const int f = MixedPair::factor(c.monitor);
    const QSize wanted = layout::kPrompt * f;
    // During the cells the program shows the grid over the monitor and the prompt.
    const WindowMatch prompt{"the cell's prompt", [&](const XWindow& w) {
                                 return !w.utility && w.frame.size() != monitor.size() && monitor.contains(w.frame.center());
                             }};
    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        const auto shown = program.waitShown(prompt);
        ASSERT_TRUE(shown) << program.failure();
        // What the prompt asks the manager for, as it may tell it once more.
        const std::optional<QSize> asked = view.askedSize(IdOf(*shown));
        if (asked)
            EXPECT_EQ(SizeText(*asked), SizeText(wanted)) << "the size the prompt asks the manager for";
        if (const auto limits = view.sizeLimits(IdOf(*shown)))
            EXPECT_TRUE(limits->first.width() <= wanted.width() && limits->first.height() <= wanted.height())
                << "the smallest size it allows, " << SizeText(limits->first) << ", holds its own";
        // Its Measure lies where a prompt of its size has it.
        ASSERT_EQ(SizeText(shown->frame.size()), SizeText(wanted))
            << "the prompt " << Describe(shown->frame) << " on " << Describe(monitor);
        ASSERT_TRUE(program.click(*shown, layout::kPromptMeasure * f)) << program.failure();
        ASSERT_TRUE(program.waitGone(*shown)) << program.failure();
    }
    EXPECT_TRUE(program.running()) << program.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ManagersAndMonitors, MixedPairPrompts, ::testing::ValuesIn(kPromptCases),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                             return std::string(info.param.manager) + (info.param.monitor == 0 ? "_OnTheTwiceMonitor"
                                                                                                : "_OnTheOnceMonitor");
                         });

} // namespace
