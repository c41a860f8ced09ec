#pragma once
// The private calibration block ('TCPt' tag, 8152 bytes) that lets a calibration be
// rebuilt from its display profile alone, its writer and its field readers.
//
// Layout: the first 32 bytes and the byte-order field at 7316 are big-endian; every
// other field is in the writing machine's order (the byte-order field says which),
// so a reader may use them only when that order is its own. Offsets below are bytes
// into the block as stored in the tag.

#include "plugins/calibration/math/ColourTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace curvant {

inline constexpr std::size_t kPrivateBlockSize = 8152;
inline constexpr uint32_t kPrivateBlockVersion = 5;

struct CMColorparType {
    uint8_t bytes[kPrivateBlockSize] = {};
};

namespace privblock {
// Header (big-endian).
inline constexpr std::size_t kSignature = 0, kVersion = 8, kFlags = 12, kKelvin = 16, kBlackLum = 20,
                             kWhiteLum = 24, kNegKelvin = 28;
inline constexpr uint32_t kFlagKelvin = 0x01, kFlagBlackLum = 0x02, kFlagWhiteLum = 0x04,
                          kFlagNegativeKelvin = 0x08, kFlagNativeWhite = 0x10;
// Version 2 fields (host order).
inline constexpr std::size_t kZero32 = 32, kOne68 = 68, kHostVersion = 72, kHostText3 = 76, kConstants = 108,
                             kSetting1 = 156, kSetting0 = 160, kSetting3 = 164, kSetting4 = 168, kHostText4 = 172,
                             kSensorSerial = 204;
inline constexpr std::size_t kUncNames = 236, kUncCounts = 284, kUncRamps = 300;
inline constexpr std::size_t kCorNames = 3372, kCorCounts = 3420, kCorRamps = 3436;
inline constexpr std::size_t kRampBytes = 64 * 12, kNameBytes = 12, kHostTextBytes = 32;
inline constexpr std::size_t kTargetGamma = 6508, kTargetWhite = 6512, kTargetKelvin = 6524, kMonitorType = 6528,
                             kTargetBlackLum = 6532, kTargetWhiteLum = 6536, kLuminanceMode = 6540,
                             kTargetCurves = 6544, kGammaOn = 7312;
// Version 3.
inline constexpr std::size_t kByteOrder = 7316, kGrayBalanced = 7320, kAmbientLight = 7324, kAmbientXYZ = 7328,
                             kTargetName = 7368, kCalType = 7624;
// Version 4 and 5.
inline constexpr std::size_t kCurveName = 7628, kDisplayName = 7884, kUncWhiteTrue = 8140;
inline constexpr std::size_t kTextBytes = 256;
inline constexpr uint32_t kByteOrderLittle = 1, kByteOrderBig = 2;
} // namespace privblock

// One measured set as the block carries it: names (12-character time stamps), entry
// counts and the four ramps red, green, blue, grey as s15.16 X, Y, Z.
struct RawSetBytes {
    std::array<std::array<char, 12>, 4> names{};
    std::array<int32_t, 4> counts{};
    std::array<std::array<CMFixedXYZColor, 64>, 4> ramps{};
};

// Everything of a calibration object that goes into the block.
struct PrivateBlockSource {
    RawSetBytes uncorrected;
    RawSetBytes corrected;
    int16_t monitorType = -1;
    int16_t targetKelvin = 0;
    double targetGamma = 0.0;
    xyzColor targetWhite;
    double targetWhiteLuminance = -1.0;
    double targetBlackLuminance = -1.0;
    int32_t luminanceMode = 0;
    std::array<std::array<uint8_t, 256>, 3> targetCurves{};
    int16_t gammaOn = 0;
    int32_t grayBalanced = 1;
    int32_t ambientLight = 0;
    xyzColor ambientXYZ = unmeasuredColor();
    std::string targetName;
    int32_t calType = 0;
    std::string curveName;
    std::string displayName;
    xyzColor uncWhiteTrue = unmeasuredColor();
};

// What the writer hands back to the calibration object: the sensor serial and the
// display name it put into the block.
struct PrivateBlockEcho {
    std::string sensorSerial;
    std::string displayName;
};

// The five filling steps, in order, on one zero-filled block. V1 uses the profile's
// white and black luminance (-1.0 = not measured); V2 asks the host for its
// version, texts 3 to 5 and settings 1, 0, 3, 4 in that order.
void PrivateTagV1(double whiteLuminance, double blackLuminance, CMColorparType* block);
void PrivateTagV2(const PrivateBlockSource& source, CMColorparType* block, PrivateBlockEcho* echo);
void PrivateTagV3(const PrivateBlockSource& source, CMColorparType* block);
void PrivateTagV4(const PrivateBlockSource& source, CMColorparType* block, PrivateBlockEcho* echo);
void PrivateTagV5(const PrivateBlockSource& source, CMColorparType* block);

// The whole version-5 block.
std::vector<uint8_t> BuildPrivateBlock(const PrivateBlockSource& source, double whiteLuminance,
                                       double blackLuminance, PrivateBlockEcho* echo = nullptr);

// Reader side. The tag's bytes (at most 8152) are copied into a zero-filled block,
// the header fields turned to host order; version = the big-endian value at 8.
struct PrivateBlockRead {
    CMColorparType block;
    uint32_t version = 0;
};
PrivateBlockRead ReadPrivateBlock(const uint8_t* tag, std::size_t length);
// The header fields of a target file's 32-byte block or a profile's block, decoded.
struct PrivateBlockHeader {
    uint32_t flags = 0;
    uint32_t kelvin = 0;
    uint32_t negativeKelvin = 0;
    uint16_t blackInteger = 0, blackFraction = 0, whiteInteger = 0, whiteFraction = 0;
};
PrivateBlockHeader PrivateBlockHeaderOf(const CMColorparType& block);

// Fields from offset 32 on may be used only from version 3 on and when the block was
// written with this machine's byte order; version-4 fields from version 4, the
// version-5 field from version 5.
bool PrivateBlockHostFieldsUsable(const CMColorparType& block, uint32_t version);

// The field readers. A null block answers 0 (a white point of 0, 0, 0), leaves the
// time stamps unchanged, and PD_GetRGBW answers 88.
int32_t PD_GetDisplayType(const CMColorparType* block);
double PD_GetTargetGamma(const CMColorparType* block);
int32_t PD_GetTargetKelvin(const CMColorparType* block);
xyzColor PD_GetTargetWhitePoint(const CMColorparType* block);
int32_t PD_GetLuminanceMode(const CMColorparType* block);
double PD_GetTargetBlackLuminance(const CMColorparType* block);
double PD_GetTargetWhiteLuminance(const CMColorparType* block);
int32_t PD_GetGrayBalanced(const CMColorparType* block);
int32_t PD_GetAmbientLight(const CMColorparType* block);
int32_t PD_GetByteOrder(const CMColorparType* block);
void PD_GetRawTimeStamp(const CMColorparType* block, char names[48]);
// The last entry of each uncorrected ramp: 0; 88 no block; 888 red count 0; 2 a count
// outside 1 to 64.
int32_t PD_GetRGBW(const CMColorparType* block, xyzColor* r, xyzColor* g, xyzColor* b,
                   xyzColor* w);
// The older rule of the same reader: every output takes the entry at the red ramp's
// count; the other counts are not looked at. 88 no block, 888 red count 0, 2 a red
// count outside 1 to 64.
int32_t PD_GetRGBWByRedCount(const CMColorparType* block, xyzColor* r, xyzColor* g, xyzColor* b, xyzColor* w);
// The zero-terminated text at 7368 (cut at the field's end); empty without a block.
std::string PD_GetTargetName(const CMColorparType* block);

} // namespace curvant
