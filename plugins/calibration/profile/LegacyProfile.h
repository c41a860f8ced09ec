#pragma once
// The older, file-based profile interface that the legacy writer and target reader
// are built on: a profile is a file at a path, opened or created there; elements
// (tags) are set one at a time and every update rewrites the file in place. Here it
// sits on our ICC container; the file is replaced atomically on each update.
//
// Results are the interface's 16-bit status codes (0 = success).

#include "plugins/calibration/profile/ICCProfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace curvant {

inline constexpr int16_t kCMIoError = -36;        // the file could not be written
inline constexpr int16_t kCMFileNotFound = -43;   // no file at the path
inline constexpr int16_t kCMDuplicateFile = -48;  // a new profile asked where a file exists
inline constexpr int16_t kCMParamError = -50;     // no profile, or no path to update
inline constexpr int16_t kCMMemFull = -108;       // out of memory, or a required text missing
inline constexpr int16_t kCMProfileError = -170;  // the file is no readable profile

class LegacyProfile {
public:
    // Makes a new, empty profile file at path; kCMDuplicateFile when a file is there.
    static int16_t CMNewProfile(const std::string& path, std::unique_ptr<LegacyProfile>* out);
    // Opens the profile file at path.
    static int16_t CMOpenProfile(const std::string& path, std::unique_ptr<LegacyProfile>* out);
    // A profile read from memory, with no file behind it (updates fail).
    static std::unique_ptr<LegacyProfile> FromBytes(const std::vector<uint8_t>& bytes);

    void CMGetProfileHeader(Local_CM2Header* header) const { *header = mProfile.header(); }
    void CMSetProfileHeader(const Local_CM2Header& header) { mProfile.setHeader(header); }
    bool CMProfileElementExists(uint32_t signature) const { return mProfile.hasTag(signature); }
    // The element's bytes, type signature first; null when absent. Callers check every
    // length against size() before they read.
    const std::vector<uint8_t>* CMGetProfileElement(uint32_t signature) const { return mProfile.tagData(signature); }
    void CMSetProfileElement(uint32_t signature, std::vector<uint8_t> data);
    // Writes the profile back to its file.
    int16_t CMUpdateProfile() const;
    // The file's path; empty for a profile from memory.
    const std::string& CMGetProfileLocation() const { return mPath; }

private:
    LegacyProfile() = default;
    qprofile::IccContainer mProfile;
    std::string mPath;
};

} // namespace curvant
