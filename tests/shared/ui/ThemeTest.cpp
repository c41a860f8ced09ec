/*
 * Checks the theme's fixed colours, the arithmetic that centres a window, and the shared icon. The
 * placement rule is tried first as a plain function on given rectangles, then through a real
 * window with a substituted screen source.
 */
#include "shared/ui/Theme.h"
#include "shared/ui/Window.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(ThemeTest, ColoursAreTheThemesConstants)
{
    EXPECT_EQ(qui::GetCustomBackColor(), QColor(0xE7, 0xE7, 0xE7));
    EXPECT_EQ(qui::GetCustomLighterRectColor(), QColor(0xD6, 0xD6, 0xD6));
    EXPECT_EQ(qui::GetCustomLighterUIBackColor(), QColor(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(qui::GetCustomRectColor(), QColor(0xC6, 0xC6, 0xC6));
    EXPECT_EQ(qui::GetCustomTextColor(), QColor(0, 0, 0));
}

// The factor applies to the vertical gap only; the horizontal gap is halved in each case. With
// 0.25, a 400 x 200 window on 1440 x 900 gets x = 1040 / 2 = 520 and y = 700 * 0.25 = 175.
TEST(ThemeTest, CentredPositionTruncatesTowardZero)
{
    struct Case {
        QRect screen;
        QSize window;
        double factor;
        QPoint expected;
    };
    const Case cases[] = {
        {{0, 0, 1440, 900}, {400, 200}, 0.5, {520, 350}},
        {{0, 0, 1440, 900}, {400, 200}, 0.25, {520, 175}},
        {{1920, 0, 2560, 1440}, {401, 201}, 0.5, {1920 + 1079, 619}},
        // Larger than the screen: -100.5 truncates to -100, not -101.
        {{0, 0, 100, 100}, {301, 301}, 0.5, {-100, -100}},
        {{0, 0, 100, 100}, {301, 303}, 0.25, {-100, -50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qui::centredPosition(c.screen, c.window, c.factor), c.expected)
            << c.screen.width() << "x" << c.window.width() << " factor " << c.factor;
}

TEST(ThemeTest, CenterOnMainScreenUsesTheMainDisplaysFullRectangle)
{
    testsupport::ensureApplication();
    // The source is shared by later callers, so the previous one is kept and put back at the end.
    auto previous = qui::setMainScreenSource([] { return QRect(0, 0, 1440, 900); });
    qui::Window w("wndCentred", qui::WindowKind::Document);
    w.setContentSize(400, 200);
    qui::DoCenterOnMainScreen(&w, true);
    EXPECT_EQ(w.geometry(), QRect(520, 350, 400, 200));
    qui::DoCenterOnMainScreen(&w, false);
    EXPECT_EQ(w.geometry(), QRect(520, 175, 400, 200));
    qui::setMainScreenSource(std::move(previous));
}

TEST(ThemeTest, IconIsMadeOnceAndKept)
{
    testsupport::ensureApplication();
    const QPixmap first = qui::GetQuelloIcon();
    EXPECT_EQ(first.size(), QSize(72, 72));
    // Equal cache keys show that both calls give the same pixmap, which equal sizes would not.
    EXPECT_EQ(qui::GetQuelloIcon().cacheKey(), first.cacheKey());
}

} // namespace
