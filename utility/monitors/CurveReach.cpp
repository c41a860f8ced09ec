/*
 * Chooses the words that tell the user what became of a profile's curves after a reload or a Set
 * As. Both paths first ask whether the compositor owns the curves; if not, a reload gets a plain
 * result line and Set As an empty text. Otherwise ReachOf finds the display by its uuid and asks
 * the publisher where its profile stands in colord, and a switch picks the sentences. Both
 * switches sort the reach values into the same five outcomes, so a change in what a value means
 * concerns both.
 */
#include "utility/monitors/CurveReach.h"

#include "platform/display/XServer.h"
#include "platform/profile/ProfileServices.h"
#include "utility/texts/UtilityTexts.h"

#include <cstdio>

namespace UtilityMonitors {

// Does not ask whether the compositor owns the curves; the caller must have settled that first, as
// CurveLoadResultText does.
QString CompositorOwnsCurvesText(qprofile::DesktopReach reach)
{
    const QString why = QStringLiteral(
        "The calibration curves of the profile were NOT put on the screen: on this Wayland desktop the compositor "
        "owns the display's curves, and curves set through its X server (Xwayland) never reach the screen.");
    // There is no default: DesktopDevice and OwnDevice break out to the last return, which says
    // the compositor made no device for the display. A new reach value without a case would end up
    // there too.
    switch (reach) {
    case qprofile::DesktopReach::CompositorDevice:
        return why + QStringLiteral(" The profile is the default of the compositor's own colord device for the "
                                    "display: the desktop applies it.");
    case qprofile::DesktopReach::Undecided:
        return why + QStringLiteral(" colord holds several display devices of the compositor and nothing tells "
                                    "which one is this display: the profile was handed to none of them, and the "
                                    "monitor's X atom does not name it either. Choose the profile for the display "
                                    "in the desktop's colour settings.");
    case qprofile::DesktopReach::Unknown:
        return why + QStringLiteral(" Whether a colour service (colord) answers on this desktop is not known "
                                    "yet: the status log says where the profile went, and what you can do, once "
                                    "that is known.");
    case qprofile::DesktopReach::NoService:
        return why + QStringLiteral(" No colour service (colord) answers on this desktop, so nothing here puts the "
                                    "profile on the screen.");
    case qprofile::DesktopReach::DesktopDevice:
    case qprofile::DesktopReach::OwnDevice:
        break;
    }
    return why + QStringLiteral(" The compositor made no colord device for the display, so nothing on this desktop "
                                "applies the profile to the screen; colour-managed programs that ask colord still find it.");
}

namespace {

qprofile::DesktopReach ReachOf(const std::string& displayUuid)
{
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    // Without a publisher, or with a uuid that matches no display, the answer is NoService, the
    // same as when no colour service answers.
    if (qprofile::ProfilePublisher* publisher = profiles.publisher())
        if (const auto display = profiles.displays().displayByUuid(displayUuid))
            return publisher->desktopReach(*display).reach;
    return qprofile::DesktopReach::NoService;
}

} // namespace

QString SetAsOnCompositorText(const QString& profileName, const std::string& displayUuid)
{
    if (!qdisplay::compositorOwnsCurves())
        return {};
    // The start of a sentence that each case finishes with its own joint, such as a comma or a
    // full stop, so those pieces must keep their leading characters.
    const QString now = QStringLiteral("%1 is now this display's profile in QuelloUtility").arg(profileName);
    // Where nothing on the desktop reads the profile, nothing the user can set here
    // puts it on the screen: the words say so, and send nobody to colour settings
    // the compositor may not have.
    const QString nowhere = QStringLiteral(
        " nothing on this desktop applies it to the screen and the screen does not change: on this Wayland desktop "
        "the compositor owns the display's curves. To see the profile's calibration on the screen, log in to an X11 "
        "session, or to a desktop whose compositor applies colord's profiles.");
    switch (ReachOf(displayUuid)) {
    case qprofile::DesktopReach::CompositorDevice:
        return now + QStringLiteral(" and goes to colord as the default of the compositor's own device for the "
                                    "display: the desktop puts it on the screen. Nothing more needs doing.");
    case qprofile::DesktopReach::Undecided:
        // arg() applies to this second piece alone, before the two are joined, so a profile name
        // that itself holds %1 is not filled in again within the first piece.
        return now + QStringLiteral(", but colord holds several display devices of the compositor and nothing tells "
                                    "which one is this display, so it went to none of them nor to the monitor's X "
                                    "atom, and the screen does not change: choose %1 for the display in the "
                                    "desktop's colour settings.")
                         .arg(profileName);
    case qprofile::DesktopReach::NoService:
        // The shared ending follows the word "so", which is why it starts with a space and a small
        // letter; the last return uses it in the same way.
        return now + QStringLiteral(", but no colour service (colord) answers here, so") + nowhere;
    case qprofile::DesktopReach::Unknown:
        return now + QStringLiteral(". Whether a colour service (colord) answers on this desktop is not known yet: "
                                    "Explain Status says where the profile went, and what you can do, once that is "
                                    "known.");
    case qprofile::DesktopReach::DesktopDevice:
    case qprofile::DesktopReach::OwnDevice:
        break;
    }
    return now + QStringLiteral(" and colord holds it for colour-managed programs, but the compositor made no colord "
                                "device for the display, so") + nowhere;
}

QString CurveLoadResultText(bool loaded, const QString& notLoaded, const std::string& displayUuid)
{
    if (!qdisplay::compositorOwnsCurves())
        return loaded ? UtilityStrings::IDS_ProfileLoaded() : notLoaded;
    const QString text = CompositorOwnsCurvesText(ReachOf(displayUuid));
    // One flag for the whole process, not one per display: with two displays in different states,
    // stderr gets the text of the first, while the returned line still fits each.
    static bool told = false;
    if (!told) {
        told = true;
        // The byte array from toUtf8 lives until the call ends, long enough for its constData
        // pointer.
        std::fprintf(stderr, "QuelloUtility: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
    return text;
}

} // namespace UtilityMonitors
