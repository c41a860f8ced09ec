// The program on a desktop whose one screen is smaller than the virtual world's
// displays (1280 x 1024 against 1920 x 1080 and 2560 x 1440 beside it): its windows
// still lie wholly on the screen, also when a hand-off asks for the second display,
// which this desktop does not have.
#include "tests/analysis/program/ProgramUnderTest.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace {

using namespace programtest;

TEST(TarselSmallScreen, AHandOffToTheSecondDisplayStillOpensTheMainWindowOnTheScreen)
{
    ProgramUnderTest program(QSize(1280, 1024));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    // What the utility leaves for the program when it starts it for a display: its
    // own window's place and the display's name. The layouts centre the main window
    // on that display (from x = 2707), which this desktop does not have.
    const bool started = program.start([](const QString& root) {
        const QString folder = root + QStringLiteral("/config/Veltrano/Quello");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile handOff(folder + QStringLiteral("/tarsel_startup"));
        ASSERT_TRUE(handOff.open(QIODevice::WriteOnly));
        handOff.write("2100,200,QLO Quello W27-2\n");
    });
    ASSERT_TRUE(started) << program.failure();
    const auto main = program.waitShown(Sized("the main window", layout::kMain.width(), layout::kMain.height()));
    ASSERT_TRUE(main) << program.failure();
    EXPECT_TRUE(program.desktop().screen().contains(main->frame))
        << main->frame.x() << ", " << main->frame.y() << " is not on the 1280 x 1024 screen";
    // The nearest place to the right of the screen: against its right edge.
    EXPECT_EQ(main->frame.right(), program.desktop().screen().right());
    EXPECT_GT(program.maps(), 0) << "the X server reported the main window's map";
    EXPECT_TRUE(program.offScreen().empty()) << program.offScreen().front();
}

} // namespace
