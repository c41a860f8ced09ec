#pragma once
// The display-name lookup of the display facts report: a walk over every device's
// profiles, run on a thread of its own while the caller waits a bounded time for
// the display's entry, and the display-service lookup by vendor, product and serial.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace curvant {

// One profile of one device, as the walk hands it out.
struct DeviceProfileInfo {
    std::string deviceClass; // "mntr" for displays
    std::string deviceID;    // a display's UUID text
    std::string description; // the device's name
    bool isDefault = false;  // the device's own (factory) profile
    bool isCurrent = false;  // the profile in use
    std::string profileURL;  // the profile's path
};
// The callback answers false to stop the walk.
using DeviceProfileCallback = std::function<bool(const DeviceProfileInfo&)>;
using DeviceProfileWalker = std::function<void(const DeviceProfileCallback&)>;

// Every active display's profiles in the system's order: the profiles that have been
// its profile and still exist, current first (its default profile when there is
// nothing else), each flagged as default and as current.
void ColorSyncIterateDeviceProfiles(const DeviceProfileCallback& callback);

class device_iterator2 {
public:
    static constexpr std::chrono::milliseconds kWaitLimit{10000};

    // The one lookup state of the process.
    static device_iterator2& instance();

    // The description of the display whose default profile is also its current one;
    // "UNKNOWN" when the walk ends without it or takes longer than the limit. A walk
    // that finishes after its caller stopped waiting changes nothing.
    std::string DisplayNameUsingColorSync(const std::string& uuid, std::chrono::milliseconds limit = kWaitLimit);

    // The display service of a display: here the display id itself when an active
    // display's information (vendor and product required, serial 0 when absent)
    // matches the display's vendor, model and serial numbers; 0 when none does.
    static uint32_t IOServicePortFromCGDisplayID(uint32_t displayId);

    std::string target() const;
    std::string device_name() const;
    std::string profile_path() const;

    // Replaces the walk (tests); an empty function restores the real one.
    void SetWalker(DeviceProfileWalker walker);

private:
    mutable std::mutex mMutex;
    std::string mTarget;
    std::string mDeviceName;
    std::string mProfilePath;
    DeviceProfileWalker mWalker;
};

} // namespace curvant
