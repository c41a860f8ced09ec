// The utility's About box, which has no buttons, closes by keyboard as a box's OK
// or Cancel would: the real utility from the defaults, its About opened from the
// status menu, and each key pressed on the keyboard over the box.
#include "tests/utility/program/TrayedDefaults.h"

#include <gtest/gtest.h>

#include <QRect>

#include <optional>

using namespace utilitytest;

namespace {

const QSize kAboutSize(694, 232);

TEST(UtilityAboutBox, ClosesAtEscapeReturnEnterAndSpace)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();
    TrayedDefaults run;
    ASSERT_TRUE(run.start("utility-about-keys"));
    for (const char* key : {"Escape", "Return", "KP_Enter", "space"}) {
        SCOPED_TRACE(key);
        const auto items = run.openMenuOffering(QStringLiteral("About QuelloUtility..."));
        ASSERT_TRUE(items.has_value()) << "no menu came up; output:\n" << run.output();
        ASSERT_TRUE(run.focusItem(QStringLiteral("About QuelloUtility..."), *items)) << Describe(*items);
        run.x.Tool({"key", "Return"});
        const auto about = WaitUntil([&] { return ShownOfSize(run.x, kAboutSize); }, 60000);
        ASSERT_TRUE(about) << "About showed no box of 694 x 232 within 60 s; output:\n" << run.output();
        // The box takes the keyboard as the desktop gives it: the pointer over it,
        // where no window manager runs.
        const auto at = run.x.WindowPosition(*about);
        ASSERT_TRUE(at) << "the About box has no place on the X server";
        const QRect frame(*at, kAboutSize);
        run.x.Tool({"mousemove", QString::number(frame.center().x()), QString::number(frame.center().y())});
        run.x.Tool({"key", QString::fromLatin1(key)});
        // Well within the box's own 15 s.
        EXPECT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, kAboutSize); }, 5000))
            << key << " left the About box open; output:\n" << run.output();
    }
}

} // namespace
