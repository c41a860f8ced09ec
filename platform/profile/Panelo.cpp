/*
 * Answers display and profile questions by numeric display id, passing each on to the profile
 * services. Those key profiles by display UUID, so the profile functions that take an id first
 * translate it, and an id that yields no UUID ends in an empty or false result. The services
 * object is looked up afresh on each use, so a replacement set through setServices takes effect
 * from the next lookup.
 */
#include "platform/profile/Panelo.h"

#include "platform/profile/ProfileServices.h"

#include <atomic>

namespace qprofile::panelo {

namespace {

// Not owned: whoever sets it must keep the object alive until it is replaced or cleared.
std::atomic<ProfileServices*> override{nullptr};

ProfileServices& services()
{
    ProfileServices* s = override.load();
    return s ? *s : ProfileServices::instance();
}

std::string uuidOf(uint32_t displayId)
{
    const auto d = services().displays().displayById(displayId);
    return d ? d->uuid : std::string();
}

} // namespace

void setServices(ProfileServices* s)
{
    override = s;
}

uint32_t DisplayIDForWindow(int left, int top, int width, int height)
{
    qdisplay::DisplayServices& displays = services().displays();
    const double cx = double(left) + double(width) / 2.0;
    const double cy = double(top) + double(height) / 2.0;
    // Where several displays hold the centre, the first one listed wins.
    if (const auto ids = displays.displaysAtPoint(cx, cy); !ids.empty())
        return ids.front();
    const qdisplay::Rect window{left, top, width, height};
    uint32_t best = 0;
    int64_t bestArea = 0;
    for (const auto& d : displays.activeDisplays()) {
        const int64_t area = d.bounds.intersectionArea(window);
        // The strict comparison keeps the earlier display on a tie and leaves 0 when nothing
        // overlaps.
        if (area > bestArea) {
            bestArea = area;
            best = d.id;
        }
    }
    return best;
}

void GetProfilePath(uint32_t displayId, std::string& path)
{
    const std::string uuid = uuidOf(displayId);
    path = uuid.empty() ? std::string() : services().currentProfilePath(uuid);
}

void GetRect(uint32_t displayId, int& left, int& top, int& right, int& bottom)
{
    left = top = right = bottom = 0;
    if (const auto d = services().displays().displayById(displayId)) {
        left = d->bounds.x;
        top = d->bounds.y;
        right = int(d->bounds.right());
        bottom = int(d->bounds.bottom());
    }
}

bool SetProfile(uint32_t displayId, const std::string& path, std::string* notSaved)
{
    const std::string uuid = uuidOf(displayId);
    if (uuid.empty())
        return false;
    std::string why;
    const int status = services().setDisplayProfile(uuid, path, &why);
    // Without notSaved this status falls through to the last line and counts as failure. For other
    // failures the reason is dropped and *notSaved stays untouched.
    if (status == kProfileNotStored && notSaved) {
        *notSaved = why;
        return true;
    }
    return status == kProfileSuccess;
}

std::vector<std::string> GetAssociatedProfilePathsArray(uint32_t displayId)
{
    const std::string uuid = uuidOf(displayId);
    return uuid.empty() ? std::vector<std::string>() : services().associatedProfiles(uuid);
}

std::vector<std::string> GetInstalledProfilePathsArray()
{
    return services().installedProfiles();
}

} // namespace qprofile::panelo
