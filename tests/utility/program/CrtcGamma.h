#pragma once
// The gamma ramp of an X server's first active CRTC, read and written through XRandR
// directly, so that a test sees what the server holds, not what the programs think
// they loaded.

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
// Loads the identity ramp into that CRTC.
void SetIdentityRamp(const std::string& display);
