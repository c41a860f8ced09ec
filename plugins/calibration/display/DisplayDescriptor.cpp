/*
 * Binds a descriptor to one display by UUID, caches that display's bounds, depth and names, and
 * translates between display ids, UUIDs, names and profile paths. Binding stores an id first and
 * then refreshes, and the refresh searches the active displays for that id. The free lookups ask
 * the display services again at each call and keep nothing, so their answers can change as
 * displays come and go, while a descriptor holds its last values until the next refresh.
 */
#include "plugins/calibration/display/DisplayDescriptor.h"

#include "plugins/calibration/display/PlatformAccess.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"

#include <cstdio>
#include <cstring>

namespace curvant {

std::string cutUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // The text is longer than maxBytes here, so text[n] is a valid index. Example: "aé" is the
    // bytes 61 C3 A9; cut to 2, n starts on A9, steps back to C3 and stops there, and the result
    // is "a".
    std::size_t n = maxBytes;
    // Step back over continuation bytes so that no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

DisplayDescriptor::DisplayDescriptor() = default;
DisplayDescriptor::~DisplayDescriptor() = default;
DisplayDescriptor::DisplayDescriptor(const DisplayDescriptor& other) = default;
DisplayDescriptor& DisplayDescriptor::operator=(const DisplayDescriptor& other) = default;

// The index, display id and UUID stay as they are, so the target remains bound to its own display
// while showing the other's bounds and names. A null or self pointer changes nothing.
DisplayDescriptor& DisplayDescriptor::operator=(const DisplayDescriptor* other)
{
    if (other && other != this) {
        mHandle = other->mHandle;
        mBounds = other->mBounds;
        mRefNum = other->mRefNum;
        mDepth = other->mDepth;
        mDisplayName = other->mDisplayName;
        mSystemName = other->mSystemName;
    }
    return *this;
}

void DisplayDescriptor::SetDisplayInformation(const std::string& uuid, uint64_t index)
{
    mIndex = index;
    mUuid = uuid;
    // An unknown UUID gives id 0, at which the refresh returns early and the earlier bounds and
    // names remain.
    mDisplayId = CGDisplayGetDisplayIDFromUUID(uuid);
    UpdateDisplayInformation();
}

void DisplayDescriptor::UpdateDisplayInformation()
{
    if (mDisplayId == 0)
        return;
    const auto displays = Displays().activeDisplays();
    for (std::size_t unit = 0; unit < displays.size(); ++unit) {
        const qdisplay::DisplayInfo& d = displays[unit];
        if (d.id != mDisplayId)
            continue;
        mBounds.top = static_cast<int16_t>(d.bounds.y);
        mBounds.left = static_cast<int16_t>(d.bounds.x);
        mBounds.bottom = static_cast<int16_t>(d.bounds.bottom());
        mBounds.right = static_cast<int16_t>(d.bounds.right());
        mDepth = 8;
        // The unit number is the display's place in the system's list.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%d", int(unit) + 1);
        // The second display in the list gets "-2". The cut to 255 bytes leaves room for the
        // terminator in a caller's kNameSize buffer.
        mDisplayName = cutUtf8(KnownDisplayForUUID(d.uuid) + suffix, kNameSize - 1);
        mSystemName = mDisplayName;
        return;
    }
}

void DisplayDescriptor::CreateDefault()
{
    const auto main = Displays().mainDisplay();
    if (!main)
        throw kVTINoDisplays;
    mDisplayId = main->id;
    mUuid = main->uuid;
    UpdateDisplayInformation();
}

void DisplayDescriptor::GetDisplayName(char* buffer) const
{
    if (buffer)
        std::memcpy(buffer, mDisplayName.c_str(), mDisplayName.size() + 1);
}

void DisplayDescriptor::SetDisplayName(const char* text)
{
    if (!text)
        return;
    mDisplayName = cutUtf8(text, kNameSize - 1);
}

void DisplayDescriptor::GetSystemName(char* buffer) const
{
    if (buffer)
        std::memcpy(buffer, mSystemName.c_str(), mSystemName.size() + 1);
}

bool DisplayDescriptor::DisplayIsEqual(const DisplayDescriptor& other) const
{
    // mDisplayName is left out, so a descriptor renamed through SetDisplayName still compares
    // equal.
    return mSystemName == other.mSystemName && mRefNum == other.mRefNum && mDepth == other.mDepth &&
           mBounds.top == other.mBounds.top && mBounds.left == other.mBounds.left &&
           mBounds.bottom == other.mBounds.bottom && mBounds.right == other.mBounds.right;
}

uint32_t CGDisplayGetDisplayIDFromUUID(const std::string& uuid)
{
    if (uuid.empty())
        return 0;
    const auto d = Displays().displayByUuid(uuid);
    return d ? d->id : 0;
}

std::string CGDisplayCreateUUIDFromDisplayID(uint32_t displayId)
{
    const auto d = Displays().displayById(displayId);
    return d ? d->uuid : std::string();
}

std::string DisplayNameForID(uint32_t displayId)
{
    const auto d = Displays().displayById(displayId);
    if (!d || d->productName.empty())
        return "UNKNOWN";
    return d->productName;
}

std::string KnownDisplayForUUID(const std::string& uuid) { return DisplayNameForID(CGDisplayGetDisplayIDFromUUID(uuid)); }
std::string KnownDisplayForID(uint32_t displayId) { return KnownDisplayForUUID(CGDisplayCreateUUIDFromDisplayID(displayId)); }

std::string ProfilePathForDisplay(uint32_t displayId)
{
    // Listed once: a display switching off and on is not asked for twice.
    const auto d = Displays().displayById(displayId);
    return d ? Profiles().currentProfilePath(*d) : std::string();
}

} // namespace curvant
