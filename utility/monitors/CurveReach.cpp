#include "utility/monitors/CurveReach.h"

#include "platform/display/XServer.h"
#include "platform/profile/ColordPresence.h"
#include "utility/texts/UtilityTexts.h"

#include <cstdio>

namespace UtilityMonitors {

QString CompositorOwnsCurvesText(bool colordRuns)
{
    const QString why = QStringLiteral(
        "The calibration curves of the profile were NOT put on the screen: on this Wayland desktop the compositor "
        "owns the display's curves, and curves set through its X server (Xwayland) never reach the screen.");
    if (colordRuns)
        return why + QStringLiteral(" colord, the desktop's colour service, runs here: the desktop applies the profile "
                                    "colord holds for the display, so choose this profile for the display in the "
                                    "desktop's colour settings.");
    return why + QStringLiteral(" Set this profile for the display in the desktop's colour settings.");
}

QString CurveLoadResultText(bool loaded, const QString& notLoaded)
{
    if (!qdisplay::compositorOwnsCurves())
        return loaded ? UtilityStrings::IDS_ProfileLoaded() : notLoaded;
    const QString text = CompositorOwnsCurvesText(qprofile::colordRuns());
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr, "QuelloUtility: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
    return text;
}

} // namespace UtilityMonitors
