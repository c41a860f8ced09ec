#pragma once
// Two monitors side by side on Xorg's dummy driver, the left one (DUMMY0) of
// 3840 x 2160 at 200 % and the right one (DUMMY1) of 1920 x 1080 at 100 %, scaled
// by name as KDE does, and a world whose displays are the two monitors: the
// program tests' mixed pair.

#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/DummyTwoOutputs.h"
#include "tests/support/WorldFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace programtest {

class MixedPair {
public:
    static constexpr QRect kLeft{0, 0, 3840, 2160};
    static constexpr QRect kRight{3840, 0, 1920, 1080};
    static constexpr QSize kRoot{5760, 2160};

    // Why the pair cannot run here; empty when it can.
    static std::string missing() { return testsupport::DummyTwoOutputs::missing().toStdString(); }

    // The server and the world; failure() says what did not come up.
    MixedPair()
        : server(std::make_unique<testsupport::DummyTwoOutputs>(kLeft.size(), kRight.size(), 60000))
    {
        if (server->display().isEmpty()) {
            mFailure = server->failure().toStdString();
            return;
        }
        world = testsupport::WorldOf({kLeft, kRight});
        if (world.isEmpty())
            mFailure = "the world file of the pair could not be written";
    }
    const std::string& failure() const { return mFailure; }
    QString display() const { return server->display(); }

    // The program on the pair, in its world, each monitor at its density.
    void prepare(ProgramUnderTest& program) const
    {
        program.setEnvironment(QStringLiteral("QUELLO_VIRTUAL_WORLD"), world);
        program.setEnvironment(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("DUMMY0=2;DUMMY1=1;"));
    }

    // A monitor by its number (0 left, 1 right): its rectangle, its output, its density.
    static QRect monitor(int n) { return n == 0 ? kLeft : kRight; }
    static QString output(int n) { return n == 0 ? QStringLiteral("DUMMY0") : QStringLiteral("DUMMY1"); }
    static int factor(int n) { return n == 0 ? 2 : 1; }

    std::unique_ptr<testsupport::DummyTwoOutputs> server;
    QString world;

private:
    std::string mFailure;
};

// The main window or a prompt at either density of the mixed pair.
inline WindowMatch AtEitherScale(const std::string& what, QSize logical)
{
    return {what, [=](const XWindow& w) {
                return !w.utility && (w.frame.size() == logical || w.frame.size() == logical * 2);
            }};
}

// The density a window of that logical size was shown at.
inline double ScaleOf(const XWindow& w, QSize logical)
{
    return w.frame.width() == logical.width() ? 1.0 : 2.0;
}

// From the start page shown at the monitor's density: the tests of those tiles on
// that monitor of the pair (the display list's second row for the right one), and
// Begin Tests.
inline ::testing::AssertionResult BeginTestsOn(ProgramUnderTest& program, int monitor, std::initializer_list<int> tiles)
{
    const auto main = program.waitShown(AtEitherScale("the main window", layout::kMain));
    if (!main)
        return ::testing::AssertionFailure() << program.failure();
    const double f = ScaleOf(*main, layout::kMain);
    const auto at = [f](QPoint p) { return QPoint(int(p.x() * f), int(p.y() * f)); };
    for (int tile : tiles)
        if (!program.click(*main, at(layout::TileBox(tile))))
            return ::testing::AssertionFailure() << program.failure();
    // The display list's second row; Begin Tests is clicked once the list has closed.
    if (monitor == 1 && !program.choose(*main, at(QPoint(844, 231)), {QStringLiteral("Down"), QStringLiteral("Return")}))
        return ::testing::AssertionFailure() << program.failure();
    if (!program.click(*main, at(layout::kBeginTests)))
        return ::testing::AssertionFailure() << program.failure();
    return ::testing::AssertionSuccess();
}

} // namespace programtest
