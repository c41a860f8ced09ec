#pragma once
// The status item's picture and tool tip: the picture shows the worst of the
// health checks' states (0 OK, 1 sensor not connected, 2 warning), the tool tip
// names the program and says when unseen news waits.

#include <cstdint>

class UtilityApp;

namespace qstatus {
class StatusItem;
}

namespace statusmenu {

// The status item in force (none until the menu build makes it). Not owned.
qstatus::StatusItem*& statusItem();

// UtilityApp.DoSetMenuIcon: stores each state that is not -1 and shows the
// largest; nothing changes when the largest stays the same.
void DoSetMenuIcon(UtilityApp& app, std::int64_t ambient, std::int64_t lut, std::int64_t recal,
                   std::int64_t certified);
// UtilityApp.DoSetToolTip.
void DoSetToolTip(UtilityApp& app);

} // namespace statusmenu
