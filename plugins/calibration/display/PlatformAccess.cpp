/*
 * Picks the replacement services when they are set and the process's own otherwise, deciding anew
 * at each call.
 */
#include "plugins/calibration/display/PlatformAccess.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"

namespace curvant {

namespace {
qdisplay::DisplayServices* gDisplays = nullptr;
qprofile::ProfileServices* gProfiles = nullptr;
} // namespace

qdisplay::DisplayServices& Displays() { return gDisplays ? *gDisplays : qdisplay::DisplayServices::instance(); }
qprofile::ProfileServices& Profiles() { return gProfiles ? *gProfiles : qprofile::ProfileServices::instance(); }

// Both pointers are replaced without a lock, so call this while no other thread is using the
// services.
void SetPlatformServices(qdisplay::DisplayServices* displays, qprofile::ProfileServices* profiles)
{
    gDisplays = displays;
    gProfiles = profiles;
}

} // namespace curvant
