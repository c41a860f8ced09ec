#pragma once
// The gamma ramp of an X server's first active CRTC, read and written through XRandR
// directly, so that a test sees what the server holds, not what the programs think
// they loaded.

#include "platform/display/DisplayServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Ramp {
    std::vector<std::uint16_t> channel[3]; // red, green, blue
    std::size_t size() const { return channel[0].size(); }
};

// The ramp of the first CRTC that shows a mode; none when the server or the ramp
// cannot be had.
std::optional<Ramp> ReadRamp(const std::string& display);
// The largest difference, in 16-bit steps, between the ramp and the curves spread
// linearly over the ramp's length.
int LargestDifference(const Ramp& ramp, const qdisplay::GammaTable& curves);
// Loads the identity ramp into that CRTC.
void SetIdentityRamp(const std::string& display);
