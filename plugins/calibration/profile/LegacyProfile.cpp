/*
 * Couples an in-memory container with a file path, reporting failures as status codes. Changes
 * stay in memory until CMUpdateProfile saves the whole container to that path. The factory
 * functions hand out an object only once it is complete, so on failure the caller's pointer is
 * left as it was.
 */
#include "plugins/calibration/profile/LegacyProfile.h"

#include <filesystem>
#include <system_error>

namespace curvant {

int16_t LegacyProfile::CMNewProfile(const std::string& path, std::unique_ptr<LegacyProfile>* out)
{
    if (!out || path.empty())
        return kCMParamError;
    std::error_code ec;
    // symlink_status does not follow links, so even a link whose target is gone counts as an
    // existing file.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return kCMDuplicateFile;
    std::unique_ptr<LegacyProfile> p(new LegacyProfile);
    p->mPath = path;
    // This first save is what creates the file on disk.
    if (const int16_t rc = p->CMUpdateProfile())
        return rc;
    *out = std::move(p);
    return 0;
}

int16_t LegacyProfile::CMOpenProfile(const std::string& path, std::unique_ptr<LegacyProfile>* out)
{
    if (!out || path.empty())
        return kCMParamError;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return kCMFileNotFound;
    auto container = qprofile::IccContainer::fromFile(path);
    if (!container)
        return kCMProfileError;
    std::unique_ptr<LegacyProfile> p(new LegacyProfile);
    p->mProfile = std::move(*container);
    p->mPath = path;
    *out = std::move(p);
    return 0;
}

std::unique_ptr<LegacyProfile> LegacyProfile::FromBytes(const std::vector<uint8_t>& bytes)
{
    auto container = qprofile::IccContainer::fromBytes(bytes);
    if (!container)
        return nullptr;
    // mPath stays empty, which makes CMUpdateProfile return kCMParamError.
    std::unique_ptr<LegacyProfile> p(new LegacyProfile);
    p->mProfile = std::move(*container);
    return p;
}

void LegacyProfile::CMSetProfileElement(uint32_t signature, std::vector<uint8_t> data)
{
    mProfile.setTag(signature, std::move(data));
}

int16_t LegacyProfile::CMUpdateProfile() const
{
    if (mPath.empty())
        return kCMParamError;
    return mProfile.save(mPath) ? 0 : kCMIoError;
}

} // namespace curvant
