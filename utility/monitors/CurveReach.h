#pragma once
// What a curve load that worked did for the screen. On an X server of its own
// the curves are on the screen; under Xwayland (a Wayland desktop) the
// compositor owns the display's curves and what the X server holds never reaches
// the screen, so the user is told that, and where the profile has to go instead.

#include "platform/profile/ProfilePublishing.h"

#include <QString>

#include <string>

namespace UtilityMonitors {

// The status-log line of a reload: where the curves reach the screen, "SUCCESSFULLY
// LOADED" when loaded, else notLoaded; where they cannot reach it, why not and what
// the desktop does with the profile, whatever the load did. The first time it says
// why not, it also says so on stderr.
QString CurveLoadResultText(bool loaded, const QString& notLoaded, const std::string& displayUuid);

// The words for a desktop whose compositor owns the display's curves, by where the
// display's profile stands in the desktop's colour service: only a device the
// compositor made for the display is said to be applied.
QString CompositorOwnsCurvesText(qprofile::DesktopReach reach);

// What Set As tells the user at once on a desktop whose compositor owns the
// display's curves: where the profile now is, and what the user must still do for
// the screen to show it; "" where the curves reach the screen themselves.
QString SetAsOnCompositorText(const QString& profileName, const std::string& displayUuid);

} // namespace UtilityMonitors
