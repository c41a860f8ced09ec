#pragma once
// Whether colord, the desktop's colour service, runs on the system bus: on a
// Wayland desktop the compositor takes the display's curves from the profile
// colord holds as the display's default, not from the X server.

namespace qprofile {

// Whether a connection owns org.freedesktop.ColorManager on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS, else the system's own), or the bus can start it. Every
// wait on the bus has a short limit: a bus that does not answer counts as none.
bool colordRuns();

} // namespace qprofile
