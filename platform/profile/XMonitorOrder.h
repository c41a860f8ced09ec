#pragma once
// Internal to the profile publishers: the X server's monitors in its own order, and
// which of the display services' displays each one is.

#include "platform/display/DisplayServices.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qdisplay {
class XConnection;
}

namespace qprofile::detail {

// One monitor as the X server lists it: its first output's name, where it lies,
// that output's EDID and whether it is the primary one.
struct XMonitor {
    std::string outputName;
    qdisplay::Rect bounds;
    std::vector<uint8_t> edid;
    bool primary = false;
};

// An X connection of the publishers' own (qdisplay::XConnection: errors on it are
// recorded on it instead of ending the process). Closed with the object.
class XConnection {
public:
    // "" = $DISPLAY.
    explicit XConnection(const std::string& name);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool open() const { return display_ != nullptr; }
    void* display() const { return display_; } // Display*, kept out of the header: Xlib's macros clash with Qt

    // The monitors in the server's order: what Xinerama and RandR's monitor list
    // report (the primary output first, then the CRTCs in the server's order).
    std::vector<XMonitor> monitors();

    // Clears and reads back whether an X error came in for this connection since.
    void clearError();
    bool hadError();

private:
    std::unique_ptr<qdisplay::XConnection> x_;
    void* display_ = nullptr;
};

// The monitor that shows the display: the one at its bounds, the one whose EDID is
// the display's when several are, -1 when none is.
int monitorOf(const std::vector<XMonitor>& monitors, const qdisplay::DisplayInfo& display);

// The root window's atom of the monitor at that place in the server's order:
// _ICC_PROFILE for the first, _ICC_PROFILE_n for monitor n.
std::string atomName(std::size_t monitor);

} // namespace qprofile::detail
