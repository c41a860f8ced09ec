#pragma once
// The earlier profile object, on the file-based profile interface: a profile file
// that is written element by element, each element followed by an update of the
// file. Failing calls raise their 16-bit status (int16_t) as an exception;
// kCMMemFull also stands for a missing copyright or description.

#include "plugins/calibration/profile/LegacyProfile.h"
#include "plugins/calibration/util/FixedPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace curvant {

class ICCProfile_old {
public:
    explicit ICCProfile_old(uint32_t profileClass = sig("mntr"));
    virtual ~ICCProfile_old();
    ICCProfile_old(const ICCProfile_old&) = delete;
    ICCProfile_old& operator=(const ICCProfile_old&) = delete;

    // A new profile file at path; a file already there is opened, deleted and the
    // creation repeated.
    void CreateProfile(const std::string& path);
    void OpenProfile(const std::string& path);
    void CloseProfile();

    // The header: class, colour space and connection space by the profile class,
    // version by the host's choice, dated now, creator 'MaQu'.
    void SetupProfileHeader();
    void WriteProfileHeader();
    // The text is kept as a copy zero-filled to the next multiple of 4 bytes (so it
    // always ends in a zero).
    void SetProfileCopyright(const std::string& text);
    void WriteProfileCopyright();
    void SetProfileDescription(const std::string& utf8);
    // Version 2.4: WriteDescTag2; version 4.0: WriteDescTag4.
    void WriteProfileDescription();
    void WriteDescTag2();
    void WriteDescTag4();

    const Local_CM2Header& header() const { return mHeader; }
    const std::vector<uint8_t>& copyright() const { return mCopyright; }
    // The text the version-2.4 description is made of: the description cut to 255
    // characters in ASCII, or "Brevon " and the local date and time as 14 digits when
    // nothing of it is left.
    std::string DescriptionAscii() const;

protected:
    // Sets the element and updates the file; raises the update's status.
    void WriteElement(uint32_t signature, std::vector<uint8_t> data);
    LegacyProfile* profileRef() const { return mProfile.get(); }

    uint32_t mProfileClass;
    std::unique_ptr<LegacyProfile> mProfile;
    Local_CM2Header mHeader{};
    bool mHasCopyright = false;
    std::vector<uint8_t> mCopyright;
    bool mHasDescription = false;
    std::string mDescription;
};

} // namespace curvant
