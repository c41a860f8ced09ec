/*
 * Ties a profile object to a file that CreateProfile or OpenProfile must supply before anything is
 * written. The setters and SetupProfileHeader only fill members; the write methods turn these into
 * header or tag bytes and save the file at once. Failures leave as thrown int16_t values, so a
 * caller has to catch that exact type.
 */
#include "plugins/calibration/profile/ICCProfile_old.h"

#include "plugins/calibration/profile/ICCDisplayProfile.h"
#include "plugins/calibration/profile/ProfileTags.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/util/PluginUtils.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace curvant {

ICCProfile_old::ICCProfile_old(uint32_t profileClass) : mProfileClass(profileClass) {}
ICCProfile_old::~ICCProfile_old() = default;

void ICCProfile_old::CreateProfile(const std::string& path)
{
    std::unique_ptr<LegacyProfile> profile;
    int16_t rc = LegacyProfile::CMNewProfile(path, &profile);
    if (rc == kCMDuplicateFile) {
        // Opening the file first means that only a readable profile is ever deleted: anything else
        // at the path makes the open fail, and its status is thrown with the file still in place.
        if ((rc = LegacyProfile::CMOpenProfile(path, &profile)) != 0)
            throw rc;
        profile.reset();
        std::error_code ec;
        if (!std::filesystem::remove(path, ec))
            throw kCMIoError;
        rc = LegacyProfile::CMNewProfile(path, &profile);
    }
    if (rc != 0)
        throw rc;
    // Reached only on success, so a failed creation keeps the profile held before.
    mProfile = std::move(profile);
}

void ICCProfile_old::OpenProfile(const std::string& path)
{
    std::unique_ptr<LegacyProfile> profile;
    if (const int16_t rc = LegacyProfile::CMOpenProfile(path, &profile))
        throw rc;
    mProfile = std::move(profile);
}

void ICCProfile_old::CloseProfile() { mProfile.reset(); }

void ICCProfile_old::SetupProfileHeader()
{
    mHeader = Local_CM2Header{};
    mHeader.size = 128;
    mHeader.cmmType = 0;
    mHeader.version = ProfileVersion4Selected() ? 0x04000000u : 0x02400000u;
    mHeader.deviceClass = mProfileClass;
    // Other classes keep the colour spaces of a default header.
    if (mProfileClass == sig("mntr") || mProfileClass == sig("scnr")) {
        mHeader.colorSpace = sig("RGB ");
        mHeader.pcs = sig("XYZ ");
    }
    mHeader.dateTime = LocalIccDateTime();
    mHeader.magic = sig("acsp");
    mHeader.platform = sig("APPL");
    mHeader.manufacturer = sig("NONE");
    mHeader.illuminant = {X2Fix(0.9642), X2Fix(1.0), X2Fix(0.8249)};
    mHeader.creator = sig("MaQu");
}

void ICCProfile_old::WriteProfileHeader()
{
    if (!mProfile)
        throw kCMParamError;
    mProfile->CMSetProfileHeader(mHeader);
    if (const int16_t rc = mProfile->CMUpdateProfile())
        throw rc;
}

void ICCProfile_old::WriteElement(uint32_t signature, std::vector<uint8_t> data)
{
    if (!mProfile)
        throw kCMParamError;
    mProfile->CMSetProfileElement(signature, std::move(data));
    if (const int16_t rc = mProfile->CMUpdateProfile())
        throw rc;
}

void ICCProfile_old::SetProfileCopyright(const std::string& text)
{
    const std::string t(text.c_str()); // up to the first zero byte
    // Always adds one to four zeros: 5 characters take 8 bytes, 8 take 12, and an empty text takes
    // 4.
    mCopyright.assign((t.size() / 4 + 1) * 4, 0);
    std::memcpy(mCopyright.data(), t.data(), t.size());
    mHasCopyright = true;
}

void ICCProfile_old::WriteProfileCopyright()
{
    if (!mHasCopyright)
        throw kCMMemFull;
    // The first 8 bytes are the type signature and four reserved zeros, so a 5-character text
    // gives a tag of 16 bytes.
    std::vector<uint8_t> tag(8 + mCopyright.size(), 0);
    std::memcpy(tag.data(), "text", 4);
    std::memcpy(tag.data() + 8, mCopyright.data(), mCopyright.size());
    WriteElement(sig("cprt"), std::move(tag));
}

void ICCProfile_old::SetProfileDescription(const std::string& utf8)
{
    mDescription = utf8;
    // Set for an empty text too, so that WriteProfileDescription accepts it and version 2.4 falls
    // back to the dated name.
    mHasDescription = true;
}

std::string ICCProfile_old::DescriptionAscii() const
{
    const std::string ascii = CFStringToASCII(CFStringSubstringToIndex(mDescription, 255));
    if (!ascii.empty())
        return ascii;
    const qprofile::IccDateTime t = LocalIccDateTime();
    // Large enough for any values: 7 characters of prefix, six 16-bit numbers of at most 5 digits
    // and the final zero make 38.
    char text[64];
    std::snprintf(text, sizeof text, "Brevon %04u%02u%02u%02u%02u%02u", unsigned(t.year), unsigned(t.month),
                  unsigned(t.day), unsigned(t.hours), unsigned(t.minutes), unsigned(t.seconds));
    return text;
}

void ICCProfile_old::WriteDescTag2() { WriteElement(sig("desc"), textDescriptionTag(DescriptionAscii())); }

void ICCProfile_old::WriteDescTag4()
{
    // The tag's language and country codes are two letters each, hence the cuts. Unlike
    // WriteDescTag2, this has no dated fallback for an empty description.
    WriteElement(sig("desc"), mlucTag(CFStringSubstringToIndex(mDescription, 255), LanguageCode().substr(0, 2),
                                      CountryCode().substr(0, 2)));
}

void ICCProfile_old::WriteProfileDescription()
{
    if (!mHasDescription)
        throw kCMMemFull;
    if (ProfileVersion4Selected())
        WriteDescTag4();
    else
        WriteDescTag2();
}

} // namespace curvant
