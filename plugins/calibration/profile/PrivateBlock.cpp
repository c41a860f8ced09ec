/*
 * Writes a calibration into the private block and reads single fields back out of one.
 * BuildPrivateBlock stamps signature and version on a zero-filled block and passes it through the
 * five PrivateTag steps, which rely on that fill for whatever they leave unwritten. On the way
 * back, ReadPrivateBlock copies a tag into a fresh block and turns the flag, kelvin and luminance
 * fields to host order, which PrivateBlockHeaderOf then expects. The PD_ readers check neither
 * version nor byte order, so a caller has to ask PrivateBlockHostFieldsUsable before relying on
 * what they answer.
 */
#include "plugins/calibration/profile/PrivateBlock.h"

#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace curvant {

using namespace privblock;

namespace {

// A text into a fixed field: cut so that the terminating zero fits; the rest stays zero.
void putText(uint8_t* field, std::size_t fieldSize, const std::string& text)
{
    const std::size_t n = std::min(text.size(), fieldSize - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, fieldSize - n);
}

// A field without a zero byte is taken at its full size, so the search never runs past the field:
// 32 bytes without a zero give a 32-character string.
std::string getText(const uint8_t* field, std::size_t fieldSize)
{
    const auto* end = static_cast<const uint8_t*>(std::memchr(field, 0, fieldSize));
    return std::string(reinterpret_cast<const char*>(field), end ? std::size_t(end - field) : fieldSize);
}

// Twelve bytes in host order, X then Y then Z; getFixedXYZ is the exact reverse and has to keep
// the same order.
void putFixedXYZ(uint8_t* p, const xyzColor& c)
{
    storeHost<int32_t>(p, X2Fix(c.X));
    storeHost<int32_t>(p + 4, X2Fix(c.Y));
    storeHost<int32_t>(p + 8, X2Fix(c.Z));
}

xyzColor getFixedXYZ(const uint8_t* p)
{
    return {Fix2X(loadHost<int32_t>(p)), Fix2X(loadHost<int32_t>(p + 4)), Fix2X(loadHost<int32_t>(p + 8))};
}

// The three offsets choose between the uncorrected and the corrected set, which share one layout.
// Ramp k starts k * 768 bytes after the first and entry i lies 12 * i further on, so uncorrected
// green (k = 1), entry 2, is at 300 + 768 + 24 = 1092.
void putRawSet(uint8_t* b, std::size_t names, std::size_t counts, std::size_t ramps, const RawSetBytes& set)
{
    for (int k = 0; k < 4; ++k) {
        // Names are copied as 12 raw bytes with no terminating zero, so a reader must go by the
        // length.
        std::memcpy(b + names + k * kNameBytes, set.names[k].data(), kNameBytes);
        // The count is stored as given, while the copy below is limited to the 64 entries a ramp
        // has room for. A count of 70 is therefore written as 70 with 64 entries behind it, which
        // is why the PD_GetRGBW readers check the range themselves.
        storeHost<int32_t>(b + counts + k * 4, set.counts[k]);
        // Entries beyond the count stay zero.
        const int n = std::clamp(set.counts[k], 0, 64);
        for (int i = 0; i < n; ++i) {
            uint8_t* entry = b + ramps + k * kRampBytes + i * 12;
            storeHost<int32_t>(entry, set.ramps[k][i].X);
            storeHost<int32_t>(entry + 4, set.ramps[k][i].Y);
            storeHost<int32_t>(entry + 8, set.ramps[k][i].Z);
        }
    }
}

} // namespace

// A luminance of -1.0 leaves both its flag and its bytes alone, so the field keeps the zero of the
// fresh block and the missing flag tells "not measured" from a real 0. With both values measured
// the flags are 0x02 | 0x04 = 6.
void PrivateTagV1(double whiteLuminance, double blackLuminance, CMColorparType* block)
{
    uint8_t* b = block->bytes;
    uint32_t flags = 0;
    // A NaN counts as measured, as it is not -1.0.
    if (!(blackLuminance == -1.0)) {
        flags |= kFlagBlackLum;
        const U16Pair p = toU16Pair(blackLuminance);
        // Integer and fraction are two separate 16-bit big-endian values, and ReadPrivateBlock
        // turns them back one half at a time.
        storeBE16(b + kBlackLum, p.integer);
        storeBE16(b + kBlackLum + 2, p.fraction);
    }
    if (!(whiteLuminance == -1.0)) {
        flags |= kFlagWhiteLum;
        const U16Pair p = toU16Pair(whiteLuminance);
        storeBE16(b + kWhiteLum, p.integer);
        storeBE16(b + kWhiteLum + 2, p.fraction);
    }
    storeBE32(b + kFlags, flags);
    storeBE32(b + kKelvin, 0);
    storeBE32(b + kNegKelvin, 0);
}

// Fills the host-order fields from 32 up to the byte-order field. The host is asked in the order
// of the lines below, so moving a line also changes the order of the host calls.
void PrivateTagV2(const PrivateBlockSource& s, CMColorparType* block, PrivateBlockEcho* echo)
{
    uint8_t* b = block->bytes;
    storeHost<uint32_t>(b + kZero32, 0);
    storeHost<uint32_t>(b + kOne68, 1);
    storeHost<int32_t>(b + kHostVersion, HqA_GetIntegerVal(0));
    putText(b + kHostText3, kHostTextBytes, HqA_GetStringVal(3));
    static constexpr uint32_t kConstantValues[11] = {15, 0, 1, 2, 1, 1, 0, 0, 0, 2, 2};
    for (int i = 0; i < 11; ++i)
        storeHost<uint32_t>(b + kConstants + i * 4, kConstantValues[i]);
    storeHost<int32_t>(b + kSetting1, HqA_GetPrefsVal(1));
    storeHost<int32_t>(b + kSetting0, HqA_GetPrefsVal(0));
    storeHost<int32_t>(b + kSetting3, HqA_GetPrefsVal(3));
    storeHost<int32_t>(b + kSetting4, HqA_GetPrefsVal(4));
    putText(b + kHostText4, kHostTextBytes, HqA_GetStringVal(4));
    putText(b + kSensorSerial, kHostTextBytes, HqA_GetStringVal(5));

    putRawSet(b, kUncNames, kUncCounts, kUncRamps, s.uncorrected);
    putRawSet(b, kCorNames, kCorCounts, kCorRamps, s.corrected);

    // The 16-bit source value is widened with its sign, so the default monitor type -1 is stored
    // as the 32-bit -1.
    storeHost<int32_t>(b + kMonitorType, s.monitorType);
    storeHost<int32_t>(b + kTargetKelvin, s.targetKelvin);
    storeHost<int32_t>(b + kTargetGamma, X2Fix(s.targetGamma));
    putFixedXYZ(b + kTargetWhite, s.targetWhite);
    storeHost<int32_t>(b + kTargetWhiteLum, X2Fix(s.targetWhiteLuminance));
    storeHost<int32_t>(b + kTargetBlackLum, X2Fix(s.targetBlackLuminance));
    storeHost<int32_t>(b + kLuminanceMode, s.luminanceMode);
    for (int c = 0; c < 3; ++c)
        std::memcpy(b + kTargetCurves + c * 256, s.targetCurves[c].data(), 256);
    // Any non-zero value is stored as 1.
    storeHost<int32_t>(b + kGammaOn, s.gammaOn ? 1 : 0);
    // Read back from the block instead of from the host, so the caller gets the text as stored: a
    // 40-character serial comes back as its first 31 characters.
    if (echo)
        echo->sensorSerial = getText(b + kSensorSerial, kHostTextBytes);
}

void PrivateTagV3(const PrivateBlockSource& s, CMColorparType* block)
{
    uint8_t* b = block->bytes;
    // Written big-endian on either kind of machine, so that a reader can decode this field before
    // it knows the order of the others.
    storeBE32(b + kByteOrder, hostIsLittleEndian() ? kByteOrderLittle : kByteOrderBig);
    storeHost<int32_t>(b + kGrayBalanced, s.grayBalanced);
    storeHost<int32_t>(b + kAmbientLight, s.ambientLight);
    // The ambient colour is kept as three 8-byte doubles, unlike the other colours in the block,
    // which are s15.16 and take 4 bytes a component.
    storeHost<double>(b + kAmbientXYZ, s.ambientXYZ.X);
    storeHost<double>(b + kAmbientXYZ + 8, s.ambientXYZ.Y);
    storeHost<double>(b + kAmbientXYZ + 16, s.ambientXYZ.Z);
    putText(b + kTargetName, kTextBytes, s.targetName);
    storeHost<int32_t>(b + kCalType, s.calType);
}

void PrivateTagV4(const PrivateBlockSource& s, CMColorparType* block, PrivateBlockEcho* echo)
{
    uint8_t* b = block->bytes;
    putText(b + kCurveName, kTextBytes, s.curveName);
    putText(b + kDisplayName, kTextBytes, s.displayName);
    if (echo)
        echo->displayName = getText(b + kDisplayName, kTextBytes);
}

// Its 12 bytes at 8140 end exactly at 8152, the end of the block.
void PrivateTagV5(const PrivateBlockSource& s, CMColorparType* block) { putFixedXYZ(block->bytes + kUncWhiteTrue, s.uncWhiteTrue); }

std::vector<uint8_t> BuildPrivateBlock(const PrivateBlockSource& source, double whiteLuminance, double blackLuminance,
                                       PrivateBlockEcho* echo)
{
    // The block starts zero-filled, and the steps depend on it: unmeasured luminances and ramp
    // entries beyond the count are not written at all.
    auto block = std::make_unique<CMColorparType>();
    std::memcpy(block->bytes + kSignature, "TCPt", 4);
    storeBE32(block->bytes + kVersion, kPrivateBlockVersion);
    PrivateTagV1(whiteLuminance, blackLuminance, block.get());
    PrivateTagV2(source, block.get(), echo);
    PrivateTagV3(source, block.get());
    PrivateTagV4(source, block.get(), echo);
    PrivateTagV5(source, block.get());
    return std::vector<uint8_t>(block->bytes, block->bytes + kPrivateBlockSize);
}

// A short tag leaves the tail zero, a longer one is cut at the block size, and a null or empty one
// gives a zero block with version 0.
PrivateBlockRead ReadPrivateBlock(const uint8_t* tag, std::size_t length)
{
    PrivateBlockRead r;
    if (tag && length)
        std::memcpy(r.block.bytes, tag, std::min(length, kPrivateBlockSize));
    uint8_t* b = r.block.bytes;
    r.version = loadBE32(b + kVersion);
    // Only these header fields are turned in place. The version bytes stay big-endian in the
    // block, and the decoded value travels in r.version.
    for (std::size_t off : {kFlags, kKelvin, kNegKelvin})
        storeHost<uint32_t>(b + off, loadBE32(b + off));
    // Steps through 20, 22, 24 and 26. Turning each luminance as one 32-bit value would swap its
    // integer and fraction on a little-endian machine.
    for (std::size_t off = kBlackLum; off < kNegKelvin; off += 2)
        storeHost<uint16_t>(b + off, loadBE16(b + off));
    return r;
}

// Expects a block that went through ReadPrivateBlock. On the bytes of BuildPrivateBlock a
// little-endian machine would read flags 6 as 0x06000000.
PrivateBlockHeader PrivateBlockHeaderOf(const CMColorparType& block)
{
    const uint8_t* b = block.bytes;
    PrivateBlockHeader h;
    h.flags = loadHost<uint32_t>(b + kFlags);
    h.kelvin = loadHost<uint32_t>(b + kKelvin);
    h.negativeKelvin = loadHost<uint32_t>(b + kNegKelvin);
    h.blackInteger = loadHost<uint16_t>(b + kBlackLum);
    h.blackFraction = loadHost<uint16_t>(b + kBlackLum + 2);
    h.whiteInteger = loadHost<uint16_t>(b + kWhiteLum);
    h.whiteFraction = loadHost<uint16_t>(b + kWhiteLum + 2);
    return h;
}

bool PrivateBlockHostFieldsUsable(const CMColorparType& block, uint32_t version)
{
    const uint32_t own = hostIsLittleEndian() ? kByteOrderLittle : kByteOrderBig;
    // ReadPrivateBlock leaves the byte-order field as stored, hence the big-endian load. A field
    // of 0 matches neither order and answers false.
    return version >= 3 && loadBE32(block.bytes + kByteOrder) == own;
}

#define PD_FIELD(T, off) (block ? loadHost<T>(block->bytes + (off)) : T{})

int32_t PD_GetDisplayType(const CMColorparType* block) { return PD_FIELD(int32_t, kMonitorType); }
double PD_GetTargetGamma(const CMColorparType* block) { return Fix2X(PD_FIELD(int32_t, kTargetGamma)); }
int32_t PD_GetTargetKelvin(const CMColorparType* block) { return PD_FIELD(int32_t, kTargetKelvin); }
xyzColor PD_GetTargetWhitePoint(const CMColorparType* block)
{
    return block ? getFixedXYZ(block->bytes + kTargetWhite) : xyzColor{};
}
int32_t PD_GetLuminanceMode(const CMColorparType* block) { return PD_FIELD(int32_t, kLuminanceMode); }
double PD_GetTargetBlackLuminance(const CMColorparType* block) { return Fix2X(PD_FIELD(int32_t, kTargetBlackLum)); }
double PD_GetTargetWhiteLuminance(const CMColorparType* block) { return Fix2X(PD_FIELD(int32_t, kTargetWhiteLum)); }
int32_t PD_GetGrayBalanced(const CMColorparType* block) { return PD_FIELD(int32_t, kGrayBalanced); }
int32_t PD_GetAmbientLight(const CMColorparType* block) { return PD_FIELD(int32_t, kAmbientLight); }
// Deliberately not turned: callers compare it with the host-order form of 1 or 2.
int32_t PD_GetByteOrder(const CMColorparType* block) { return PD_FIELD(int32_t, kByteOrder); }

#undef PD_FIELD

// Copies 48 bytes, four names of 12, and adds no terminating zero.
void PD_GetRawTimeStamp(const CMColorparType* block, char names[48])
{
    if (block && names)
        std::memcpy(names, block->bytes + kUncNames, 4 * kNameBytes);
}

namespace {

// Entry `positions[k]` (1 to 64) of the uncorrected red, green, blue and grey ramps.
void rampEntries(const CMColorparType& block, const int32_t positions[4], xyzColor* r, xyzColor* g, xyzColor* b,
                 xyzColor* w)
{
    // A null output is skipped, so a caller may ask for some of the colours only. Positions are
    // not checked here; both callers do that first. Grey at position 64 is at 300 + 3 * 768 + 63 *
    // 12 = 3360, the last entry before the corrected set at 3372.
    xyzColor* outs[4] = {r, g, b, w};
    for (int k = 0; k < 4; ++k)
        if (outs[k])
            *outs[k] = getFixedXYZ(block.bytes + kUncRamps + k * kRampBytes + (positions[k] - 1) * 12);
}

} // namespace

int32_t PD_GetRGBW(const CMColorparType* block, xyzColor* r, xyzColor* g, xyzColor* b, xyzColor* w)
{
    if (!block)
        return 88;
    int32_t counts[4];
    for (int k = 0; k < 4; ++k)
        counts[k] = loadHost<int32_t>(block->bytes + kUncCounts + k * 4);
    // Tested before the range, so an empty red ramp answers 888, while a zero count in another
    // ramp answers 2. The outputs are written only when the answer is 0.
    if (counts[0] == 0)
        return 888;
    for (int32_t c : counts)
        if (c < 1 || c > 64)
            return 2;
    rampEntries(*block, counts, r, g, b, w);
    return 0;
}

int32_t PD_GetRGBWByRedCount(const CMColorparType* block, xyzColor* r, xyzColor* g, xyzColor* b, xyzColor* w)
{
    if (!block)
        return 88;
    const int32_t red = loadHost<int32_t>(block->bytes + kUncCounts);
    if (red == 0)
        return 888;
    if (red < 1 || red > 64)
        return 2;
    // With a red count of 10 and a green count of 5, green is read at entry 10, which the writer
    // left zero, so it comes out as 0, 0, 0.
    const int32_t positions[4] = {red, red, red, red};
    rampEntries(*block, positions, r, g, b, w);
    return 0;
}

std::string PD_GetTargetName(const CMColorparType* block)
{
    return block ? getText(block->bytes + kTargetName, kTextBytes) : std::string();
}

} // namespace curvant
