/*
 * Checks where PositionWindowOnThisDevice puts a window for each mode, with a fake window and fake
 * screens. A display number is looked up in a list, its position there selects the screen
 * rectangle, and the mode decides what is written to the window. The fake window logs its setter
 * calls in order, so the tests can tell an untouched window from one given the same values again.
 */
#include "analysis/state/WindowPlacement.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A window that records every write in order.
class FakeWindow : public Utils::PlacementTarget {
public:
    FakeWindow(int top, int left, int width, int height) : top(top), left(left), width(width), height(height) {}
    int Top() const override { return top; }
    int Left() const override { return left; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    // Each setter changes the field as well as the log, so the code under test reads back what it
    // wrote.
    void SetTop(int v) override { top = v; writes.push_back("top"); }
    void SetLeft(int v) override { left = v; writes.push_back("left"); }
    void SetWidth(int v) override { width = v; writes.push_back("width"); }
    void SetHeight(int v) override { height = v; writes.push_back("height"); }
    void SetFullScreen() override { writes.push_back("fullscreen"); }

    int top, left, width, height;
    std::vector<std::string> writes;
};

// The order is left, top, width, height, whereas FakeWindow takes top before left.
const Utils::ScreenRect kMain{0, 0, 1920, 1080};
const Utils::ScreenRect kSecond{1920, -200, 2560, 1440};

// Two screens; display 42 is the main one, 77 the second.
Utils::ScreenSource TwoScreens()
{
    // The position in this list is the screen index: 42 leads to index 0 and 77 to index 1.
    return {[] { return std::optional<std::vector<std::uint32_t>>({42, 77}); },
            [](int index) {
                if (index == 0)
                    return kMain;
                if (index == 1)
                    return kSecond;
                throw std::out_of_range("no such screen");
            }};
}

TEST(TarselWindowPlacementTest, ModesOnTheMainScreen)
{
    // Modes 1 and 8 centre: (1080 - 601) / 2 = 239.5 gives 239, and (1920 - 800) / 2 = 560. Modes
    // 2 and 6 leave an eighth of the free space before the window, 480 / 8 = 60 and 1120 / 8 =
    // 140; mode 3 leaves seven eighths, 420 and 980. Modes 7 and -3 use the top left corner, and 0
    // writes nothing.
    const struct {
        std::int64_t mode;
        int width, height;
        int top, left;
    } cases[] = {
        {1, 800, 601, 239, 560}, {8, 800, 601, 239, 560}, {2, 800, 600, 60, 140}, {6, 800, 600, 60, 140},
        {3, 800, 600, 420, 980}, {1, 800, 1101, -10, 560}, // free height -21: -10.5 truncates to -10
        {7, 800, 600, 0, 0},     {-3, 800, 600, 0, 0},      {0, 800, 600, 33, 44},
    };
    for (const auto& c : cases) {
        FakeWindow window(33, 44, c.width, c.height);
        Utils::PositionWindowOnThisDevice(window, 0, c.mode, TwoScreens());
        EXPECT_EQ(window.top, c.top) << "mode " << c.mode;
        EXPECT_EQ(window.left, c.left) << "mode " << c.mode;
        const std::vector<std::string> expectedWrites =
            c.mode == 0 ? std::vector<std::string>{} : std::vector<std::string>{"top", "left"};
        EXPECT_EQ(window.writes, expectedWrites) << "mode " << c.mode;
    }
}

TEST(TarselWindowPlacementTest, PullsAWindowBackOntoTheScreen)
{
    FakeWindow aboveTheScreen(-50, 10, 400, 300);
    Utils::PositionWindowOnThisDevice(aboveTheScreen, 0, 5, TwoScreens());
    // A top above the screen becomes 25, not 0. The left edge already fits, so it is not written
    // at all.
    EXPECT_EQ(aboveTheScreen.top, 25);
    EXPECT_EQ(aboveTheScreen.left, 10);
    EXPECT_EQ(aboveTheScreen.writes, std::vector<std::string>{"top"});

    FakeWindow pastTheCorner(900, 1800, 400, 300);
    Utils::PositionWindowOnThisDevice(pastTheCorner, 0, 5, TwoScreens());
    // Both edges are pulled in just far enough: 1080 - 300 = 780 and 1920 - 400 = 1520.
    EXPECT_EQ(pastTheCorner.top, 780);
    EXPECT_EQ(pastTheCorner.left, 1520);
}

TEST(TarselWindowPlacementTest, FindsTheScreenOfTheDisplay)
{
    FakeWindow window(0, 0, 800, 600);
    Utils::PositionWindowOnThisDevice(window, 77, 4, TwoScreens());
    EXPECT_EQ(window.top, -200);
    EXPECT_EQ(window.left, 1920);
    EXPECT_EQ(window.width, 2560);
    EXPECT_EQ(window.height, 1440);
    // The order matters: the window already covers the second screen when it goes full screen.
    EXPECT_EQ(window.writes, (std::vector<std::string>{"top", "left", "width", "height", "fullscreen"}));

    FakeWindow centred(0, 0, 800, 600);
    Utils::PositionWindowOnThisDevice(centred, 42, 1, TwoScreens());
    EXPECT_EQ(centred.top, 240);
    EXPECT_EQ(centred.left, 560);
}

TEST(TarselWindowPlacementTest, LeavesTheWindowAloneWhenTheScreenIsUnknown)
{
    const Utils::ScreenSource noList{[] { return std::optional<std::vector<std::uint32_t>>(); },
                                     TwoScreens().screenAt};
    // Display 7 is third in this list, but screenAt throws for index 2. The exception must not
    // escape, and the window must stay as it was.
    const Utils::ScreenSource missingScreen{[] { return std::optional<std::vector<std::uint32_t>>({5, 6, 7}); },
                                            TwoScreens().screenAt};
    // Mode 0 is left out because it writes nothing even on a known screen.
    for (std::int64_t mode : {1, 4, 5, 7}) {
        FakeWindow window(33, 44, 800, 600);
        Utils::PositionWindowOnThisDevice(window, 99, mode, TwoScreens()); // not in the list
        Utils::PositionWindowOnThisDevice(window, 42, mode, noList);        // no list at all
        Utils::PositionWindowOnThisDevice(window, 7, mode, missingScreen);  // third display, no third screen
        EXPECT_TRUE(window.writes.empty()) << "mode " << mode;
    }
    // Display 0 needs no list.
    FakeWindow window(33, 44, 800, 600);
    Utils::PositionWindowOnThisDevice(window, 0, 7, noList);
    // The move from 33 to 0 proves that the window was placed on the main screen, not skipped.
    EXPECT_EQ(window.top, 0);
}

} // namespace
