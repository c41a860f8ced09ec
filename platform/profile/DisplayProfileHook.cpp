/*
 * Answers the colour engine's questions about displays by passing each one on to the process's
 * display and profile services. The object holds no state of its own, so one shared constant
 * instance serves all callers, who reach it through the C entry point at the end.
 */
#include "platform/profile/DisplayProfileHook.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"

namespace {

// The process's display and profile services, made on first use as before.
class PlatformDisplayProfiles final : public qprofile::DisplayProfileHook {
public:
    std::vector<std::string> activeDisplays() const override
    {
        std::vector<std::string> uuids;
        for (const qdisplay::DisplayInfo& d : qprofile::ProfileServices::instance().displays().activeDisplays())
            uuids.push_back(d.uuid);
        return uuids;
    }
    std::optional<std::string> displayUuid(uint32_t id) const override
    {
        const std::optional<qdisplay::DisplayInfo> info = qprofile::ProfileServices::instance().displays().displayById(id);
        if (!info)
            return std::nullopt;
        return info->uuid;
    }
    std::vector<uint32_t> displaysAtPoint(double x, double y) const override
    {
        return qdisplay::DisplayServices::instance().displaysAtPoint(x, y);
    }
    std::string currentProfilePath(const std::string& uuid) const override
    {
        return qprofile::ProfileServices::instance().currentProfilePath(uuid);
    }
    std::string defaultProfilePath(const std::string& uuid) const override
    {
        return qprofile::ProfileServices::instance().defaultProfilePath(uuid);
    }
    bool setDisplayProfile(const std::string& uuid, const std::string& path) const override
    {
        // The service's result code is narrowed to success or not; the reason for a failure is
        // lost here.
        return qprofile::ProfileServices::instance().setDisplayProfile(uuid, path) == qprofile::kProfileSuccess;
    }
};

} // namespace

// C linkage keeps the name unmangled and the visibility exports it, so a lookup by the text in
// kDisplayProfileHookEntry finds it. Both names must change together.
extern "C" __attribute__((visibility("default"))) const qprofile::DisplayProfileHook* quelloDisplayProfileHook()
{
    // Built on the first call and owned here; callers must not delete it.
    static const PlatformDisplayProfiles hook;
    return &hook;
}
