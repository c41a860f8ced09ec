#pragma once
// The profile object the writers fill: a mutable in-memory profile (our ICC container)
// with a header in host order, tags set by signature and an atomic save to a file.

#include "platform/profile/IccContainer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace curvant {

// The 128-byte header, every field in host order.
using Local_CM2Header = qprofile::IccHeader;

// The local date and time now, as a header's date field holds it.
qprofile::IccDateTime LocalIccDateTime();

class ICCProfile {
public:
    explicit ICCProfile(uint32_t profileClass);
    virtual ~ICCProfile();
    ICCProfile(const ICCProfile&) = delete;
    ICCProfile& operator=(const ICCProfile&) = delete;

    // Replaces any held profile by a new empty one.
    bool CreateProfile();
    void SetProfileHeader(const Local_CM2Header& header);
    // Sets a tag; nothing without a profile or with empty data.
    void SetTagData(uint32_t signature, std::vector<uint8_t> data);
    // Writes the profile's bytes to path, atomically. False without a profile, without
    // a path or when the write fails (the old file is then untouched).
    bool SaveProfileToURL(const std::string& path);
    void CloseProfile();

    uint32_t profileClass() const { return mProfileClass; }
    const qprofile::IccContainer* profile() const { return mProfile.get(); }

private:
    uint32_t mProfileClass;
    std::unique_ptr<qprofile::IccContainer> mProfile;
};

} // namespace curvant
