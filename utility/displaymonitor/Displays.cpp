/*
 * Fetches the active display ids and display rectangles from the platform layer for the
 * display-configuration monitor. Displays::Load passes the class-wide count and id array straight
 * to the platform query, so a load made through one object changes what all others see.
 */
#include "utility/displaymonitor/Displays.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/Panelo.h"

#include <algorithm>
#include <vector>

namespace {

// The platform query's room: the platform never answers more.
constexpr std::size_t kMaxDisplays = 32;

} // namespace

namespace DeviceSupportMac {

std::uint32_t GetDisplayList_Mac(std::int64_t& count, std::array<std::uint32_t, 65>& ids)
{
    std::vector<qdisplay::DisplayInfo> displays;
    const int status = qdisplay::DisplayServices::instance().listActiveDisplays(displays);
    // Returning before any write keeps count and ids consistent with each other on failure.
    if (status != qdisplay::kDisplaySuccess)
        return std::uint32_t(status);
    const std::size_t n = std::min(displays.size(), kMaxDisplays);
    for (std::size_t i = 0; i < n; ++i)
        ids[i] = displays[i].id;
    count = std::int64_t(n);
    return 0;
}

std::int64_t GetMonitorRect_Mac(std::uint32_t displayID, STRUCTs::MyRect& rect)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    qprofile::panelo::GetRect(displayID, left, top, right, bottom);
    // The aggregate is filled in MyRect's member order: left, top, right, bottom.
    rect = {std::int32_t(left), std::int32_t(top), std::int32_t(right), std::int32_t(bottom)};
    return 0;
}

} // namespace DeviceSupportMac

namespace DeviceSupport {

std::int64_t GetMonitorRect(std::uint32_t displayID, STRUCTs::MyRect& rect)
{
    return DeviceSupportMac::GetMonitorRect_Mac(displayID, rect);
}

} // namespace DeviceSupport

std::int64_t Displays::mCount = 0;
std::array<std::uint32_t, 65> Displays::mHandle{};

Displays::Displays()
{
    // This also empties the list for objects that already exist, so they need a new Load.
    mCount = 0;
}

std::int64_t Displays::Load()
{
    return Load_Mac();
}

std::int64_t Displays::Load_Mac()
{
    return std::int64_t(DeviceSupportMac::GetDisplayList_Mac(mCount, mHandle));
}

std::int64_t Displays::Load_Win()
{
    return 0;
}

RectObject RectObject::FromMyRect(const STRUCTs::MyRect& rect)
{
    // Copied by name because RectObject declares its edges in a different order from MyRect.
    RectObject r;
    r.top = rect.top;
    r.left = rect.left;
    r.bottom = rect.bottom;
    r.right = rect.right;
    return r;
}

QString RectObject::ToString() const
{
    // A 1920 by 1080 display at the origin gives "0, 0, 1080, 1920".
    return QStringLiteral("%1, %2, %3, %4").arg(top).arg(left).arg(bottom).arg(right);
}
