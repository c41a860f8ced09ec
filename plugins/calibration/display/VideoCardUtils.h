#pragma once
// Loading gamma tables into a display and reading the display's current table back.
// Displays are found by their UUID text (8-4-4-4-12, upper case).

#include "plugins/calibration/display/GammaTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace curvant {

// Sets 256 entries and 8 bits; answers 0.
int16_t GetGammaTableSize(int* entryCount, int* entrySizeBits);

// Checks the table (a nearly black last entry or a washed-out middle entry is
// refused and reported to the host), then loads it. channelOrder 1 sends the table's
// green, blue and red columns to the display's red, green and blue channels.
// Answers 0, kGammaBlackTableRefused, kGammaWhiteTableRefused or the display
// services' status (qdisplay::DisplayStatus) as a 16-bit code.
int16_t SetDevGammaTable(const std::string& displayUuid, const GammaTable& table, int channelOrder,
                         bool sixteenBit);

// The video-card gamma record: type 0, channels 3, 256 entries, entry size 1 or 2 (the
// header in host order), then red, green and blue (16-bit entries big-endian).
inline constexpr std::size_t kVideoCardGammaHeaderSize = 10;
inline constexpr std::size_t videoCardGammaRecordSize(bool sixteenBit)
{
    return kVideoCardGammaHeaderSize + 3 * 256 * (sixteenBit ? 2 : 1);
}

// With record null only sets *size (778 or 1546). Otherwise record must have room
// for *size bytes; it is filled from the display's current table.
int16_t GetVideoCardGammaV2(const std::string& displayUuid, uint8_t* record, std::size_t* size, bool sixteenBit);
int16_t GetVideoCardGamma(const std::string& displayUuid, uint8_t* record, std::size_t* size);

} // namespace curvant
