/*
 * Walks the profiles associated with the active displays, looks up a display's name through such a
 * walk within a time limit, and finds an active display by vendor, model and serial. A name lookup
 * runs its walk on a detached thread and waits on state the two share. Only a match seen by the
 * waiting caller is copied into the process-wide instance, whose fields mMutex guards.
 */
#include "plugins/calibration/display/DeviceIterator2.h"

#include "plugins/calibration/display/MonitorInfo.h"
#include "plugins/calibration/display/PlatformAccess.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"

#include <condition_variable>
#include <memory>
#include <thread>

namespace curvant {

// Calls back once for each display and associated profile pair; a false return ends the whole
// walk, not just the current display.
void ColorSyncIterateDeviceProfiles(const DeviceProfileCallback& callback)
{
    for (const qdisplay::DisplayInfo& d : Displays().activeDisplays()) {
        const std::string current = Profiles().currentProfilePath(d.uuid);
        const std::string factory = Profiles().defaultProfilePath(d.uuid);
        for (const std::string& path : Profiles().associatedProfiles(d.uuid)) {
            DeviceProfileInfo info;
            info.deviceClass = "mntr";
            info.deviceID = d.uuid;
            info.description = d.productName;
            // An unknown factory path is empty and must not mark a profile as default; the next
            // line guards the current one alike.
            info.isDefault = !factory.empty() && path == factory;
            info.isCurrent = !current.empty() && path == current;
            info.profileURL = path;
            if (!callback(info))
                return;
        }
    }
}

device_iterator2& device_iterator2::instance()
{
    static device_iterator2 state;
    return state;
}

// Takes effect from the next lookup, as a walk under way keeps its own copy. An empty walker
// brings back ColorSyncIterateDeviceProfiles.
void device_iterator2::SetWalker(DeviceProfileWalker walker)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWalker = std::move(walker);
}

std::string device_iterator2::target() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTarget;
}

std::string device_iterator2::device_name() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDeviceName;
}

std::string device_iterator2::profile_path() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mProfilePath;
}

// On a timeout or no match this returns "UNKNOWN" and leaves the earlier name and path in place,
// though mTarget already holds the new uuid.
std::string device_iterator2::DisplayNameUsingColorSync(const std::string& uuid, std::chrono::milliseconds limit)
{
    // What one walk finds belongs to that walk; the process state takes it only when
    // it arrives while its caller still waits.
    struct Walk {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        bool found = false;
        std::string name;
        std::string url;
    };
    // Shared ownership keeps the walk's state alive for the thread when the caller has given up
    // and returned.
    auto walk = std::make_shared<Walk>();
    DeviceProfileWalker walker;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTarget = uuid;
        walker = mWalker ? mWalker : DeviceProfileWalker(ColorSyncIterateDeviceProfiles);
    }

    std::thread([walk, walker, uuid] {
        walker([&](const DeviceProfileInfo& info) {
            // One profile must be both default and current: with a.icc as default and b.icc as
            // current, neither passes and the answer is "UNKNOWN".
            if (info.deviceID != uuid || info.deviceClass != "mntr" || !info.isDefault || !info.isCurrent)
                return true;
            std::lock_guard<std::mutex> lock(walk->mutex);
            walk->found = true;
            walk->name = info.description;
            walk->url = info.profileURL;
            walk->changed.notify_all();
            return false;
        });
        std::lock_guard<std::mutex> lock(walk->mutex);
        walk->finished = true;
        walk->changed.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(walk->mutex);
    // A walk that ends without the display answers at once rather than at the limit.
    walk->changed.wait_for(lock, limit, [&] { return walk->found || walk->finished; });
    if (!walk->found)
        return "UNKNOWN";
    const std::string name = walk->name;
    // Taken while walk->mutex is held; the thread's own code never locks mMutex, so the two cannot
    // deadlock here.
    std::lock_guard<std::mutex> stateLock(mMutex);
    mDeviceName = name;
    mProfilePath = walk->url;
    return name;
}

uint32_t device_iterator2::IOServicePortFromCGDisplayID(uint32_t displayId)
{
    const auto display = Displays().displayById(displayId);
    if (!display)
        return 0;
    for (const qdisplay::DisplayInfo& d : Displays().activeDisplays()) {
        const DisplayInfoDictionary info = IODisplayCreateInfoDictionary(d.id);
        if (!info.DisplayVendorID || !info.DisplayProductID)
            continue;
        // A missing serial counts as 0, so it matches a display whose serialNumber is 0; among
        // identical displays the first listed is returned.
        const uint32_t serial = info.DisplaySerialNumber ? uint32_t(*info.DisplaySerialNumber) : 0;
        if (uint32_t(*info.DisplayVendorID) == display->vendorId && uint32_t(*info.DisplayProductID) == display->modelId &&
            serial == display->serialNumber)
            return d.id;
    }
    return 0;
}

} // namespace curvant
