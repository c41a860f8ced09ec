#pragma once
// What the calibration object takes from the rest of the plug-in, in one place:
// host texts and error reports (host/), display identification and gamma tables
// (display/), the private block of a display's profile (profile/), and the clock.
//
// The only calls defined here are the two the object needs beyond those modules:
// the wall-clock time (through the injectable clock, so tests control it) and the
// reading of the private block of a display's current profile. A test or a later
// profile reader replaces the latter with SetProfileBlockReader.

#include "plugins/calibration/display/DisplayDescriptor.h"
#include "plugins/calibration/display/GammaTable.h"
#include "plugins/calibration/display/VideoCardUtils.h"
#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/profile/PrivateBlock.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace curvant {

// Status of a display that has no profile.
inline constexpr int32_t kVTIProfileNotUsable = static_cast<int32_t>(0x0BADF00D);
// Status of a profile that cannot be read as an ICC profile.
inline constexpr int32_t kProfileNotReadable = 1;
// Status of outside input that the calibration object refuses: sizes and counts
// beyond what its fixed arrays hold, or ramps that give no meaningful curve.
inline constexpr int16_t kCurvantParamErr = -50;

// Wall-clock seconds since 1970, from the process's clock.
std::time_t CurrentTime();

// Reads the private block of the display's current profile into *block. Answers 0
// (also for a profile without a block: version 0), kVTIProfileNotUsable when the
// display has no profile, kProfileNotReadable when the profile cannot be read.
int32_t ReadDisplayProfileBlock(const std::string& displayUuid, PrivateBlockRead* block);

using ProfileBlockReader = std::function<int32_t(const std::string& displayUuid, PrivateBlockRead* block)>;
// Replaces the reader; an empty function restores the one over the profile services.
void SetProfileBlockReader(ProfileBlockReader reader);

} // namespace curvant
