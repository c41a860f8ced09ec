// Where a window goes when the place it was given is not wholly on a screen of the
// desktop.
#include "shared/ui/ScreenFit.h"

#include "tests/support/WindowDriver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* what;
    QRect frame;
    QList<QRect> screens;
    QSize minimum;
    QRect fitted;
};

TEST(ScreenFit, WindowsLandWhollyOnTheNearestScreen)
{
    const QRect small(0, 0, 1280, 1024);
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    const FitCase cases[] = {
        {"on the screen already", QRect(100, 80, 985, 677), {small}, {}, QRect(100, 80, 985, 677)},
        // The main window centred for a 1920 x 1080 virtual display.
        {"right edge beyond the screen", QRect(467, 201, 985, 677), {small}, {}, QRect(295, 201, 985, 677)},
        {"bottom edge beyond the screen", QRect(10, 900, 464, 180), {small}, {}, QRect(10, 844, 464, 180)},
        {"above and left of the screen", QRect(-50, -20, 464, 180), {small}, {}, QRect(0, 0, 464, 180)},
        // Placed on a second virtual display that the desktop does not have.
        {"beside the only screen", QRect(2707, 381, 985, 677), {small}, {}, QRect(295, 347, 985, 677)},
        {"below the only screen", QRect(100, 3000, 464, 180), {small}, {}, QRect(100, 844, 464, 180)},
        // Two screens: the one holding most of the window, else the nearest.
        {"mostly on the second screen", QRect(1800, 100, 600, 400), {left, right}, {}, QRect(1920, 100, 600, 400)},
        {"mostly on the first screen", QRect(1500, 100, 600, 400), {left, right}, {}, QRect(1320, 100, 600, 400)},
        {"nearest to the second screen", QRect(3500, 200, 600, 400), {left, right}, {}, QRect(2600, 200, 600, 400)},
        // Larger than the screen: shrinks as far as it may, else shows its top-left corner.
        {"full-screen window of a larger display", QRect(0, 0, 1920, 1080), {small}, QSize(64, 64),
         QRect(0, 0, 1280, 1024)},
        {"fixed size larger than the screen", QRect(200, 100, 1600, 1200), {small}, QSize(1600, 1200),
         QRect(0, 0, 1600, 1200)},
        {"no screens", QRect(5000, 5000, 10, 10), {}, {}, QRect(5000, 5000, 10, 10)},
        // An 800 x 600 main display left of a larger one: a window too large for the
        // main display goes wholly onto the one it fits on, not across the seam.
        {"too large for the small main display", QRect(0, 0, 985, 677), {QRect(0, 0, 800, 600), QRect(800, 0, 1920, 1080)},
         QSize(985, 677), QRect(800, 0, 985, 677)},
        {"too large for the small display, shrinkable", QRect(0, 0, 985, 677),
         {QRect(0, 0, 800, 600), QRect(800, 0, 1920, 1080)}, QSize(64, 64), QRect(800, 0, 985, 677)},
        {"fits the small display", QRect(0, 0, 464, 180), {QRect(0, 0, 800, 600), QRect(800, 0, 1920, 1080)}, {},
         QRect(0, 0, 464, 180)},
        {"fits no display at its size", QRect(0, 0, 2000, 1200), {QRect(0, 0, 800, 600), QRect(800, 0, 1920, 1080)},
         QSize(64, 64), QRect(800, 0, 1920, 1080)},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(qui::fitOnScreens(c.frame, c.screens, c.minimum), c.fitted) << c.what;
}

// The offscreen platform's one made-up screen says nothing about where a window
// can be seen: there the guard is not installed, and a window stays where the
// program put it, far off that screen included.
TEST(ScreenFit, IsOffOnTheOffscreenPlatform)
{
    testsupport::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    qui::installScreenFit(QCoreApplication::instance());
    EXPECT_EQ(QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("qui.ScreenFitGuard")), nullptr);
    QWidget window;
    window.setGeometry(5000, 4000, 400, 300);
    window.show();
    testsupport::WindowDriver::processEvents();
    window.move(6000, 4000);
    testsupport::WindowDriver::processEvents();
    EXPECT_EQ(window.pos(), QPoint(6000, 4000));
    EXPECT_EQ(window.size(), QSize(400, 300));
}

} // namespace
