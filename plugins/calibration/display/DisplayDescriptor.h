#pragma once
// The display a calibration object belongs to, identified by its UUID, and the
// lookups from display ids and UUIDs to names.

#include <cstdint>
#include <string>

namespace curvant {

// Raised as a status when there is no main display (0xAAAA as a 16-bit code).
inline constexpr int16_t kVTINoDisplays = static_cast<int16_t>(0xAAAA);

// Display rectangle in global screen coordinates, each side cut to 16 bits.
struct Rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

class DisplayDescriptor {
public:
    static constexpr std::size_t kNameSize = 256;

    DisplayDescriptor();
    virtual ~DisplayDescriptor();
    DisplayDescriptor(const DisplayDescriptor& other);
    // Copies every field (used when a calibration object is copied).
    DisplayDescriptor& operator=(const DisplayDescriptor& other);
    // Copies handle, bounds, reference number, depth and both names only.
    DisplayDescriptor& operator=(const DisplayDescriptor* other);

    // Binds the descriptor to the display with this UUID and fills it in.
    void SetDisplayInformation(const std::string& uuid, uint64_t index);
    // Refreshes bounds, depth and name from the display services; nothing when the
    // display id is 0.
    void UpdateDisplayInformation();
    // Binds to the main display; throws the status kVTINoDisplays when there is none.
    virtual void CreateDefault();

    const std::string& GetCFUUIDRef() const { return mUuid; }
    std::string GetDeviceUUIDString() const { return mUuid; }
    uint32_t GetCGDirectDisplayID() const { return mDisplayId; }
    uint64_t GetDisplayIndex() const { return mIndex; }
    Rect GetDeviceBounds() const { return mBounds; }
    void SetDeviceBounds(const Rect& r) { mBounds = r; }
    int16_t GetDisplayDepth() const { return mDepth; }
    int64_t GetDisplayRefNum() const { return mRefNum; }
    void SetDisplayRefNum(int64_t n) { mRefNum = n; }
    // Copies the name into buffer (at least kNameSize bytes).
    void GetDisplayName(char* buffer) const;
    std::string GetDisplayName() const { return mDisplayName; }
    // A null text changes nothing; longer texts are cut to 255 bytes.
    void SetDisplayName(const char* text);
    void GetSystemName(char* buffer) const;
    std::string GetSystemName() const { return mSystemName; }
    void* GetGDHandle() const { return mHandle; }
    int GetDisplaySResource() const { return 0; }
    // System name, reference number, depth and bounds equal; the UUID is not compared.
    bool DisplayIsEqual(const DisplayDescriptor& other) const;

private:
    void* mHandle = nullptr;
    uint64_t mIndex = 0;
    uint32_t mDisplayId = 0;
    std::string mUuid;
    Rect mBounds;
    int64_t mRefNum = 0;
    int16_t mDepth = 0;
    std::string mDisplayName;
    std::string mSystemName;
};

// Name lookups; "UNKNOWN" when nothing is found.
std::string KnownDisplayForUUID(const std::string& uuid);
std::string KnownDisplayForID(uint32_t displayId);
std::string DisplayNameForID(uint32_t displayId);
// The display id for a UUID text, 0 when no active display has it.
uint32_t CGDisplayGetDisplayIDFromUUID(const std::string& uuid);
// The UUID text of a display id, empty when none.
std::string CGDisplayCreateUUIDFromDisplayID(uint32_t displayId);
// The path of the display's current profile, empty when none can be found.
std::string ProfilePathForDisplay(uint32_t displayId);

// Cuts a UTF-8 text to at most maxBytes bytes without splitting a character.
std::string cutUtf8(const std::string& text, std::size_t maxBytes);

} // namespace curvant
