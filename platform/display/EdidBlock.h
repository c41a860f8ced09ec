#pragma once
// The one decoder of an EDID base block: what bytes 8 to 125 of the first 128
// bytes say, as the VESA E-EDID layout has them, without any test of the
// header, version or checksum. parseEdid (DisplayServices.h) checks the block and
// gives the display services' facts; the analysis program's dictionary of EDID
// facts (shared/displays/EdidParser.h) is read from the same decoding.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qdisplay {

constexpr std::size_t kEdidBaseBlockSize = 128;

struct EdidBlock {
    uint16_t manufacturerWord = 0; // bytes 8 and 9, big-endian: three 5-bit letters in bits 14..0
    uint32_t productCode = 0;      // bytes 10 and 11, little-endian
    uint32_t serialNumber = 0;     // bytes 12 to 15, little-endian
    int week = 0;                  // byte 16 as it is
    int year = 0;                  // byte 17 + 1990
    bool digital = false;          // bit 7 of byte 20
    double gamma = 0.0;            // (byte 23 + 100) / 100
    // The texts of the display descriptors tagged 0xFC (name) and 0xFF (serial),
    // each up to its first byte 0 or line feed, joined in block order, one
    // character per byte, not trimmed.
    std::string name;
    std::string serialText;

    // The manufacturer's three letters, each 5-bit value v as the character 64 + v.
    std::string manufacturerLetters() const;
};

// Decodes the first 128 bytes; throws std::invalid_argument for fewer.
EdidBlock decodeEdidBlock(const uint8_t* bytes, std::size_t size);
inline EdidBlock decodeEdidBlock(const std::vector<uint8_t>& bytes)
{
    return decodeEdidBlock(bytes.data(), bytes.size());
}

} // namespace qdisplay
