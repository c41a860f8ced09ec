/*
 * Keeps one profile in memory from CreateProfile until CloseProfile, and writes it to disk only in
 * SaveProfileToURL. Header and tag calls made while no profile is held do nothing.
 */
#include "plugins/calibration/profile/ICCProfile.h"

#include <ctime>

namespace curvant {

qprofile::IccDateTime LocalIccDateTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so January, 0, is stored as 1.
    return {uint16_t(tm.tm_year + 1900), uint16_t(tm.tm_mon + 1), uint16_t(tm.tm_mday),
            uint16_t(tm.tm_hour),        uint16_t(tm.tm_min),     uint16_t(tm.tm_sec)};
}

ICCProfile::ICCProfile(uint32_t profileClass) : mProfileClass(profileClass) {}
ICCProfile::~ICCProfile() = default;

bool ICCProfile::CreateProfile()
{
    mProfile = std::make_unique<qprofile::IccContainer>();
    return true;
}

void ICCProfile::SetProfileHeader(const Local_CM2Header& header)
{
    if (mProfile)
        mProfile->setHeader(header);
}

void ICCProfile::SetTagData(uint32_t signature, std::vector<uint8_t> data)
{
    // Empty data is ignored rather than clearing the tag, so an earlier value stays.
    if (mProfile && !data.empty())
        mProfile->setTag(signature, std::move(data));
}

bool ICCProfile::SaveProfileToURL(const std::string& path)
{
    if (!mProfile || path.empty())
        return false;
    return mProfile->save(path, qprofile::IccContainer::ProfileIdMode::Keep);
}

void ICCProfile::CloseProfile() { mProfile.reset(); }

} // namespace curvant
