#pragma once
// What the colour engine asks of the suite's displays and their profiles: the display
// at a point, a display's current and default profiles, and making a profile a
// display's. The platform library answers through the object its entry point
// quelloDisplayProfileHook() gives; the engine does not link the platform (which
// brings the X, bus and USB libraries with it) and looks the entry point up in the
// process when it is asked about a display. A process with the platform (the utility,
// QuelloTarsel, the tests of the engine's display profiles) gets the platform's answers,
// one that loads the engine alone has no displays.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qprofile {

class DisplayProfileHook {
public:
    // The active displays' UUIDs in the system's order, the main display first.
    virtual std::vector<std::string> activeDisplays() const = 0;
    // The UUID of the active display of the id; none where there is none.
    virtual std::optional<std::string> displayUuid(uint32_t id) const = 0;
    // The ids of the displays that hold the point, in activeDisplays() order.
    virtual std::vector<uint32_t> displaysAtPoint(double x, double y) const = 0;
    virtual std::string currentProfilePath(const std::string& uuid) const = 0;
    virtual std::string defaultProfilePath(const std::string& uuid) const = 0;
    // True when the profile is the display's now.
    virtual bool setDisplayProfile(const std::string& uuid, const std::string& path) const = 0;

protected:
    ~DisplayProfileHook() = default;
};

// The name of the platform library's entry point, a C function without arguments that
// answers the process's hook.
inline constexpr const char kDisplayProfileHookEntry[] = "quelloDisplayProfileHook";
using DisplayProfileHookEntry = const DisplayProfileHook* (*)();

} // namespace qprofile
