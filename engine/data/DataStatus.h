#pragma once

// Status codes and colour-space signatures shared by the measurement-data layer.
// Every operation answers a 16-bit status; nothing throws out of this layer.

#include <cstdint>

namespace DataStatus {
constexpr int16_t kOK = 0;
constexpr int16_t kFileError = -1;          // also: nothing to compute
constexpr int16_t kCheckFailed = -2;
constexpr int16_t kNoMemory = -108;
constexpr int16_t kCountMismatch = -32767;  // two sets of different entry counts
constexpr int16_t kNoColorimetry = -32766;  // neither XYZ nor L*a*b* data
constexpr int16_t kWrongSpace = -32765;
constexpr int16_t kIndexRange = -32764;
constexpr int16_t kNoData = -32761;
constexpr int16_t kTooManyKLevels = -32760;
constexpr int16_t kBadFirstPatch = -32758;
constexpr int16_t kUnsupported = -32756;    // device space not handled; line too long; zero step
constexpr int16_t kGridCorner = -32755;
}  // namespace DataStatus

// ICC-style four-character signature, first character in the most significant byte.
constexpr uint32_t Sig(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kSigNone = Sig("    ");
constexpr uint32_t kSigRGB = Sig("RGB ");
constexpr uint32_t kSigCMYK = Sig("CMYK");
constexpr uint32_t kSigCMY = Sig("CMY ");
constexpr uint32_t kSigXYZ = Sig("XYZ ");
constexpr uint32_t kSigLab = Sig("Lab ");
constexpr uint32_t kSigLch = Sig("Lch ");
constexpr uint32_t kSig2CLR = Sig("2CLR");
constexpr uint32_t kSig4CLR = Sig("4CLR");
constexpr uint32_t kSig5CLR = Sig("5CLR");
constexpr uint32_t kSig6CLR = Sig("6CLR");
constexpr uint32_t kSig7CLR = Sig("7CLR");
constexpr uint32_t kSig8CLR = Sig("8CLR");

// 'nCLR' for n = 2..8.
constexpr uint32_t SigNColour(int n)
{
    return (uint32_t('0' + n) << 24) | (uint32_t('C') << 16) | (uint32_t('L') << 8) | uint32_t('R');
}
