/*
 * Restores a Gamma object from the private block in a display's profile. The block's version, byte
 * order and measured data are checked first, and only then are settings, target curves and both
 * measured sets copied into the object. Fields that came with later block versions get substitutes
 * when the block is older. A block that cannot be used returns 0, just like a successful load;
 * only a failed read gives another status.
 */
#include "plugins/calibration/model/Gamma.h"

#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/MacTime.h"
#include "plugins/calibration/model/Services.h"
#include "plugins/calibration/util/FixedPoint.h"

#include <cstring>

namespace curvant {

namespace {

using namespace privblock;

// One measured set of the block, copied out of its host-order fields.
struct BlockRawSet {
    // Four time stamps of 12 characters, in the order red, green, blue, grey, with no terminators.
    char names[48];
    int counts[4];
    CMFixedXYZColor ramps[4][kRampEntries];
};

// The offsets let one routine read both the corrected and the uncorrected set. Ramps are copied
// whole, whatever the counts say, so the counts must pass countsInRange before they are used as
// limits.
BlockRawSet rawSetAt(const uint8_t* block, size_t namesAt, size_t countsAt, size_t rampsAt)
{
    BlockRawSet set;
    std::memcpy(set.names, block + namesAt, sizeof set.names);
    for (int k = 0; k < 4; ++k) {
        set.counts[k] = loadHost<int32_t>(block + countsAt + 4 * k);
        std::memcpy(set.ramps[k], block + rampsAt + kRampBytes * k, kRampBytes);
    }
    return set;
}

bool countsInRange(const BlockRawSet& set)
{
    for (int count : set.counts)
        if (count < 0 || count > kRampEntries)
            return false;
    return true;
}

// A text field of the block, cut at its end when it carries no terminator.
std::string textAt(const uint8_t* block, size_t offset, size_t fieldBytes)
{
    return CutText(reinterpret_cast<const char*>(block + offset), fieldBytes - 1);
}

} // namespace

int32_t Gamma::LoadFromProfile(const std::string& displayUuid)
{
    PrivateBlockRead read;
    const int32_t status = ReadDisplayProfileBlock(displayUuid, &read);
    if (status != 0)
        return status;
    if (read.version < 3)
        return 0;
    const CMColorparType* blockRecord = &read.block;
    const uint8_t* block = read.block.bytes;
    // The mark is read as big-endian on every host so that it can be compared at all. The other
    // numbers are read in host order without swapping, which is why a block written in the
    // opposite order is passed over.
    const uint32_t byteOrder = loadBE32(block + kByteOrder);
    if (byteOrder == 0)
        return 0;
    const uint32_t ours = hostIsLittleEndian() ? kByteOrderLittle : kByteOrderBig;
    if (byteOrder != ours)
        return 0;
    if (loadHost<int32_t>(block + kUncCounts) == 0)
        return 0;
    // Twelve blanks stand for a missing time stamp; this tests the first one, which belongs to the
    // red ramp.
    if (std::memcmp(block + kUncNames, "            ", kNameBytes) == 0)
        return 0;

    // Counts are outside input: a block whose ramps claim more entries than a ramp
    // holds is not used at all.
    const BlockRawSet corrected = rawSetAt(block, kCorNames, kCorCounts, kCorRamps);
    const BlockRawSet uncorrected = rawSetAt(block, kUncNames, kUncCounts, kUncRamps);
    if (!countsInRange(corrected) || !countsInRange(uncorrected))
        return 0;

    // Members change from here on, so a check that rejects the block belongs above this point to
    // leave the object untouched.
    mMonitorType = static_cast<int16_t>(PD_GetDisplayType(blockRecord));
    mTargetGamma = PD_GetTargetGamma(blockRecord);
    // One number encodes four cases: -1 is the native white, 0 means an explicit XYZ colour is
    // stored, a positive value is a temperature in kelvin, and other negatives are a negated D
    // value, so -65 calls DValueToXYZ(65).
    const int32_t t = PD_GetTargetKelvin(blockRecord);
    if (t == -1) {
        mTargetKelvin = kTGT_WhitePointNative;
    } else if (t == 0) {
        mTargetWhitePoint = PD_GetTargetWhitePoint(blockRecord);
        mTargetKelvin = kTGT_WhitePointXYZ;
    } else {
        mTargetKelvin = static_cast<int16_t>(t);
        mTargetWhitePoint = t >= 0 ? Kelvin2XYZ(mTargetKelvin) : DValueToXYZ(static_cast<short>(-mTargetKelvin));
    }
    mLuminanceMode = PD_GetLuminanceMode(blockRecord);
    mTargetFileBlackLuminance = PD_GetTargetBlackLuminance(blockRecord);
    mTargetFileWhiteLuminance = PD_GetTargetWhiteLuminance(blockRecord);
    mGrayBalanced = PD_GetGrayBalanced(blockRecord);
    mAmbientLight = PD_GetAmbientLight(blockRecord);
    // The calibration date is the stamp of the uncorrected grey ramp, the fourth name at offset
    // 36.
    mCalibrationDateTime = TimeStampFromText(uncorrected.names + 3 * kNameBytes);
    if (loadHost<int32_t>(block + kGammaOn) != 0)
        GammaOn();
    else
        GammaOff();
    const std::string targetName = textAt(block, kTargetName, kTextBytes);
    SetTargetName(targetName.c_str());
    SetTargetCurves(block + kTargetCurves, block + kTargetCurves + 256, block + kTargetCurves + 512);
    SetRawCorrected(corrected.names, corrected.counts, corrected.ramps[0], corrected.ramps[1], corrected.ramps[2],
                    corrected.ramps[3]);
    SetRawUncorrected(uncorrected.names, uncorrected.counts, uncorrected.ramps[0], uncorrected.ramps[1],
                      uncorrected.ramps[2], uncorrected.ramps[3]);
    mCalType = loadHost<int32_t>(block + kCalType);
    SetAmbientLight(xyzColor{loadHost<double>(block + kAmbientXYZ), loadHost<double>(block + kAmbientXYZ + 8),
                             loadHost<double>(block + kAmbientXYZ + 16)});
    mProfileSensorSN = textAt(block, kSensorSerial, kHostTextBytes);
    // The target name stands in as curve name unless the block is new enough to carry its own.
    SetCurveName(targetName.c_str());
    // Assigned as a whole string: GCC 12 misreads the in-place assignment of a
    // short literal as an overlapping copy (-Wrestrict).
    mProfileMonitorName = std::string("?");
    if (read.version >= 4) {
        SetCurveName(textAt(block, kCurveName, kTextBytes).c_str());
        mProfileMonitorName = textAt(block, kDisplayName, kTextBytes);
    }
    if (read.version >= 5) {
        CMFixedXYZColor trueWhite;
        std::memcpy(&trueWhite, block + kUncWhiteTrue, sizeof trueWhite);
        SetUncWhiteTrue(FixedXYZ2X(trueWhite));
    } else {
        // Relies on SetRawUncorrected having run, since that takes mUncorrectedWhite from the last
        // grey entry.
        SetUncWhiteTrue(mUncorrectedWhite);
    }
    return 0;
}

} // namespace curvant
