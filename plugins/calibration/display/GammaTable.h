#pragma once
// The gamma table of the calibration plug-in and the status codes of loading one.
// Shared by the calibration object (which computes tables) and the display layer
// (which checks, loads and reads them back).

#include <cstdint>

namespace curvant {

// 256 entries of four 16-bit words: word 0 (always 0, not read), red, green, blue.
// The values are 8-bit (0..255) or 16-bit (0..65535); which one is passed alongside.
struct GammaTable {
    static constexpr int kMaxEntries = 256;
    int16_t count = kMaxEntries;
    uint16_t entries[kMaxEntries][4] = {};
};

// Status codes of SetDevGammaTable and the readers.
inline constexpr int16_t kGammaBlackTableRefused = -1333;
inline constexpr int16_t kGammaWhiteTableRefused = -1444;
inline constexpr int16_t kGammaNoWorkingMemory = 12;

} // namespace curvant
