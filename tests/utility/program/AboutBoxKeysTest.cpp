// The utility's boxes opened from its status menu close by keyboard as a box's OK
// or Cancel would: the real utility from the defaults, each box opened from the
// status menu, and each key pressed on the keyboard over the box. About has no
// buttons; Explain Status, a notice with OK alone, goes at Escape as at its OK.
#include "tests/utility/program/TrayedDefaults.h"

#include <gtest/gtest.h>

#include <QRect>

#include <optional>

using namespace utilitytest;

namespace {

const QSize kAboutSize(694, 232);

// Opens the box from the menu for each key and presses the key over it.
void ExpectClosedByEachKey(const char* prefix, const QString& entry, QSize size, std::initializer_list<const char*> keys)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();
    TrayedDefaults run;
    ASSERT_TRUE(run.start(prefix));
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const auto items = run.openMenuOffering(entry);
        ASSERT_TRUE(items.has_value()) << "no menu came up; output:\n" << run.output();
        ASSERT_TRUE(run.focusItem(entry, *items)) << Describe(*items);
        run.x.Tool({"key", "Return"});
        const auto box = WaitUntil([&] { return ShownOfSize(run.x, size); }, 60000);
        ASSERT_TRUE(box) << entry.toStdString() << " showed no box of " << size.width() << " x " << size.height()
                         << " within 60 s; output:\n" << run.output();
        // The box takes the keyboard as the desktop gives it: the pointer over it,
        // where no window manager runs.
        const auto at = run.x.WindowPosition(*box);
        ASSERT_TRUE(at) << "the box has no place on the X server";
        const QRect frame(*at, size);
        run.x.Tool({"mousemove", QString::number(frame.center().x()), QString::number(frame.center().y())});
        run.x.Tool({"key", QString::fromLatin1(key)});
        // Well within the About box's own 15 s.
        EXPECT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, size); }, 5000))
            << key << " left the box open; output:\n" << run.output();
    }
}

TEST(UtilityAboutBox, ClosesAtEscapeReturnEnterAndSpace)
{
    ExpectClosedByEachKey("utility-about-keys", QStringLiteral("About QuelloUtility..."), kAboutSize,
                          {"Escape", "Return", "KP_Enter", "space"});
}

TEST(UtilityExplainStatus, ClosesAtEscapeAsAtReturn)
{
    ExpectClosedByEachKey("utility-status-keys", QStringLiteral("Explain Status..."), kAlertSize, {"Escape", "Return"});
}

} // namespace
