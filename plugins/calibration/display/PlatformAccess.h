#pragma once
// The platform services the display and profile code of the plug-in runs on. By
// default the process's own (DisplayServices::instance(), ProfileServices::instance());
// tests put their own in place to run on a private virtual world.

namespace qdisplay {
class DisplayServices;
}
namespace qprofile {
class ProfileServices;
}

namespace curvant {

qdisplay::DisplayServices& Displays();
qprofile::ProfileServices& Profiles();

// Null restores the process's own services. The caller keeps the objects alive.
void SetPlatformServices(qdisplay::DisplayServices* displays, qprofile::ProfileServices* profiles);

} // namespace curvant
