#pragma once
// A display's colour profile as a whole: finding the current profile of a display,
// making a profile the display's profile again (which reloads its calibration
// curves), and writing a calibration object's display profile into the user's
// profile folder.

#include "plugins/calibration/profile/ICCDisplayProfile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdisplay {
struct DisplayInfo;
}

namespace curvant {

class Gamma;

inline constexpr int32_t kVTIFailedToSetProfile = 262215143;
inline constexpr int32_t kVTIFailedToCreateProfilesFolder = 8989;
inline constexpr int32_t kVTIFailedToCreateProfile = 89;
inline constexpr int32_t kVTIFailedToWriteTag = 0x1217E;
inline constexpr int32_t kVTIFailedToSaveProfileToFile = 456;
inline constexpr int32_t kVTINoCurrentProfile = 5;
inline constexpr int32_t kLoadLUTFailed = -99;

// Name of the source unit that reports go out under.
inline constexpr const char* kCMSSupportSource = "plugins/calibration/profile/CMSSupport";

// What the profile writer reads of a calibration object, and what it hands back.
DisplayProfileSource DisplayProfileSourceOf(Gamma& gamma);
void ApplyDisplayProfileEcho(Gamma& gamma, const DisplayProfileEcho& echo);

// Path, name and extension of the display's current profile. Outputs may be null.
// Without a findable profile: "unknown", "unknown", "" and a report. Answers 0.
int32_t GetMonitorProfileName(const std::string& displayUuid, std::string* path, std::string* name,
                              std::string* ext);
// The display's current profile path; throws kVTINoCurrentProfile when none. The
// display is listed once (by its id, or as the caller listed it).
std::string GetProfileLocation(uint32_t displayId);
std::string GetProfileLocation(const qdisplay::DisplayInfo& display);

// Makes the display's current profile its profile again. 0, or a reported status.
int32_t LoadLUT(const std::string& displayUuid);
// LoadLUT on the object's display; answers 0 whatever LoadLUT answered.
int32_t LoadLUTFromProfile(Gamma* gamma);
// LoadLUT for each object in order; 0.
int32_t LoadAllLUTs(const std::vector<Gamma*>& objects);
// Kept for hosts that call them: they change nothing.
int32_t SetGammaFromProfile(uint32_t displayId, const std::string& path, int64_t* code);
int32_t SetGammaLinear(uint32_t displayId);

// Associates the profile at path with the display, after checking that the file is
// an ICC profile. True on success.
bool SetProfileForDisplay(const std::string& path, uint32_t displayId);

// Writes the object's display profile as <user profile folder>/<name>.icc and records
// it in the object. The name passes the file-name check and may not leave the folder.
// 0, or the first failure's code (also reported); on failure the object keeps its
// previous profile location.
int32_t SaveProfileToDisk(Gamma* gamma, const std::string& name, int singlePointGamma, bool setSysProfile);
// The write itself; 0 or the code of the failing step (reported).
int32_t _SaveProfileV2(Gamma* gamma, const std::string& path, int singlePointGamma, bool setSysProfile);

// The file name SaveProfileToDisk writes for a caller's name; empty when the name is
// refused.
std::string ProfileFileNameFor(const std::string& name);

} // namespace curvant
