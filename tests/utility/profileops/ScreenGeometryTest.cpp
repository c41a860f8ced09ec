/*
 * Pins down the window arithmetic with fixed rectangles: whether a window lies wholly in a screen,
 * which screen an edge has moved into, and where a centred window goes. The partial tests answer
 * with a bool and an index into the screen list, and both are checked together.
 */
#include "utility/profileops/ScreenGeometry.h"

#include <gtest/gtest.h>

using namespace ProfileOps;

namespace {

// Two screens side by side: 1920 x 1080 at the origin and 2560 x 1440 to its right.
const std::vector<Bounds> kScreens = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};

Bounds window(int64_t left, int64_t top) { return {left, top, 800, 600}; }

TEST(ScreenGeometry, WholeContainmentCountsTheEdgesAsInside)
{
    // The 800 x 600 window ends exactly at 1920, 1080. One step right it ends at 1921, outside
    // screen 0 but still starting left of screen 1, so neither holds it.
    EXPECT_TRUE(InScreenCompletely(window(1120, 480), kScreens[0]));
    EXPECT_FALSE(InScreenCompletely(window(1121, 480), kScreens[0]));
    EXPECT_FALSE(InScreenCompletely(window(1121, 480), kScreens[1]));
    EXPECT_TRUE(InScreenCompletely({1920, 0, 2560, 1440}, kScreens[1]));
    EXPECT_FALSE(InScreenCompletely(window(0, -1), kScreens[0]));
}

TEST(ScreenGeometry, PartialTestsFollowTheEdgeThatLeftTheRecordedScreen)
{
    struct Case {
        const char* what;
        int64_t windowLeft;
        int64_t lastLeft, lastWidth;
        bool left;           // which test
        bool answer;
        int index;           // r afterwards (starts at 7)
    };
    const Case cases[] = {
        {"right edge into screen 1", 1500, 0, 1920, false, true, 1},
        {"left test on the same move", 1500, 0, 1920, true, false, 7},
        {"left edge into screen 0", 1700, 1920, 2560, true, true, 0},
        {"left edge onto no screen", -100, 0, 1920, true, false, -1},
        {"left edge on the recorded edge", 1920, 1920, 2560, true, false, 7},
        {"right edge past every screen", 4000, 1920, 2560, false, false, -1},
    };
    for (const Case& c : cases) {
        // Neither a valid index nor -1, so an untouched index shows: left 1500 is not left of 0
        // and keeps 7, while left 4000 ends at 4800, past 4480, and gives -1.
        int r = 7;
        const bool answer = c.left ? InScreenToLeftPartial(window(c.windowLeft, 0), c.lastLeft, kScreens, r)
                                   : InScreenToRightPartial(window(c.windowLeft, 0), c.lastLeft, c.lastWidth, kScreens, r);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(r, c.index) << c.what;
    }
}

TEST(ScreenGeometry, CentringTruncatesTowardZero)
{
    struct Case {
        Bounds window, screen;
        int64_t top, left;
    };
    // The origin has to be added before the fraction is dropped: -1440 + (1440 - 601) / 2 is
    // -1020.5 and gives -1020, where halving to a whole 419 first would give -1021.
    const Case cases[] = {
        {window(0, 0), kScreens[1], 420, 2800},
        {{0, 0, 800, 601}, {0, 0, 1920, 1080}, 239, 560},              // 239.5
        {{0, 0, 800, 601}, {0, -1440, 1920, 1440}, -1020, 560},        // -1020.5
        {{0, 0, 800, 1200}, {0, 0, 1920, 1080}, -60, 560},             // larger than the screen
        {{0, 0, 2001, 100}, {-1920, 0, 1920, 1080}, 490, -1960},       // -1960.5
    };
    for (const Case& c : cases) {
        const Position p = CenterOnScreen(c.window, c.screen);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.left, c.left);
    }
}

} // namespace
