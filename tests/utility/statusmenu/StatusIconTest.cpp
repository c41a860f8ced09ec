#include "utility/statusmenu/StatusIcon.h"

#include "platform/statusitem/StatusItem.h"
#include "utility/app/UtilityApp.h"

#include <gtest/gtest.h>

using qstatus::Icon;

namespace {

class StatusIcon : public ::testing::Test {
protected:
    void SetUp() override { statusmenu::statusItem() = &item; }
    void TearDown() override { statusmenu::statusItem() = nullptr; }
    UtilityApp app;
    qstatus::RecordingStatusItem item;
};

} // namespace

// The picture is the largest of the four states; a call that leaves the largest
// as it was touches neither picture nor tool tip.
TEST_F(StatusIcon, PictureShowsTheWorstState)
{
    app.fMenuIconCode = -1; // as start-up leaves it: no picture set yet
    const struct {
        std::int64_t ambient, lut, recal, certified;
        Icon shown;
        int changes;
    } steps[] = {
        {0, 0, 0, 0, Icon::OK, 1},
        {1, -1, -1, -1, Icon::Disconnected, 2},
        {-1, -1, 2, -1, Icon::Warning, 3},
        {0, -1, -1, -1, Icon::Warning, 3},  // the reminder's 2 remains
        {-1, -1, -1, 0, Icon::Warning, 3},
        {-1, -1, -1, -1, Icon::Warning, 3}, // stores nothing
        {-1, -1, 0, -1, Icon::OK, 4},
    };
    for (const auto& s : steps) {
        statusmenu::DoSetMenuIcon(app, s.ambient, s.lut, s.recal, s.certified);
        EXPECT_EQ(item.icon, s.shown);
        EXPECT_EQ(item.iconChanges, s.changes);
        EXPECT_EQ(item.toolTipChanges, s.changes);
    }
    EXPECT_TRUE(item.highlight);
    EXPECT_EQ(item.toolTip, "QuelloUtility");
}

TEST_F(StatusIcon, ToolTipTellsOfUnseenNews)
{
    app.fWhatsNewShow = true;
    statusmenu::DoSetToolTip(app);
    EXPECT_EQ(item.toolTip, "QuelloUtility - Click for What's New information");
    app.fWhatsNewShow = false;
    statusmenu::DoSetToolTip(app);
    EXPECT_EQ(item.toolTip, "QuelloUtility");

    // Before the item exists the states are kept and nothing is shown.
    statusmenu::statusItem() = nullptr;
    statusmenu::DoSetMenuIcon(app, 2, -1, -1, -1);
    EXPECT_EQ(app.fMenuIconAmbient, 2);
    EXPECT_EQ(item.iconChanges, 0);
}
