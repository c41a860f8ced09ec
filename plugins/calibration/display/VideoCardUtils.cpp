/*
 * Converts gamma tables between the plug-in's integer entries and the display services' float
 * curves, in both directions. Loading checks the table, scales it down, optionally reorders the
 * channels and hands it on; reading back scales the display's curves up again and writes them as a
 * binary record. Both find the display by its UUID and answer with a 16-bit status.
 */
#include "plugins/calibration/display/VideoCardUtils.h"

#include "plugins/calibration/display/DisplayDescriptor.h"
#include "plugins/calibration/display/PlatformAccess.h"
#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/util/FixedPoint.h"

#include "platform/display/DisplayServices.h"

#include <algorithm>
#include <cmath>

namespace curvant {

namespace {

// Tables with a last entry this dark would blank the screen; a middle entry this bright
// would wash it out. Both are refused before they reach the display.
struct TableLimits {
    uint16_t black;
    uint16_t white;
    double fullScale;
};
constexpr TableLimits k8BitLimits{64, 192, 255.0};
constexpr TableLimits k16BitLimits{16384, 49152, 65535.0};

constexpr int16_t kParamErr = -50;

} // namespace

int16_t GetGammaTableSize(int* entryCount, int* entrySizeBits)
{
    if (entryCount)
        *entryCount = 256;
    if (entrySizeBits)
        *entrySizeBits = 8;
    return 0;
}

int16_t SetDevGammaTable(const std::string& displayUuid, const GammaTable& table, int channelOrder, bool sixteenBit)
{
    const uint32_t id = CGDisplayGetDisplayIDFromUUID(displayUuid);
    const TableLimits& limits = sixteenBit ? k16BitLimits : k8BitLimits;
    const int count = table.count;
    // The range check must come before the table is read: it keeps count - 1 and count / 2 inside
    // the entries array.
    if (count < 2 || count > GammaTable::kMaxEntries)
        return kParamErr;

    const uint16_t* last = table.entries[count - 1];
    // One dark channel is enough to refuse. With 256 8-bit entries, entry 255 must be at least 64
    // in red, green and blue, and entry 128 at most 192.
    if (last[1] < limits.black || last[2] < limits.black || last[3] < limits.black) {
        DisplayError("SetDevGammaTable - Black LUT", uint32_t(int32_t(kGammaBlackTableRefused)), "VideoCardUtils", 53,
                     0, 0);
        return kGammaBlackTableRefused;
    }
    const uint16_t* middle = table.entries[count / 2];
    if (middle[1] > limits.white || middle[2] > limits.white || middle[3] > limits.white) {
        DisplayError("SetDevGammaTable - White LUT", uint32_t(int32_t(kGammaWhiteTableRefused)), "VideoCardUtils", 63,
                     0, 0);
        return kGammaWhiteTableRefused;
    }

    qdisplay::TransferTable transfer;
    std::vector<float>* columns[3] = {&transfer.red, &transfer.green, &transfer.blue};
    for (auto* c : columns)
        c->resize(count);
    // ch + 1 skips word 0. An 8-bit value of 255 becomes 1.0 and 128 about 0.502.
    for (int i = 0; i < count; ++i)
        for (int ch = 0; ch < 3; ++ch)
            (*columns[ch])[i] = static_cast<float>(table.entries[i][ch + 1] / limits.fullScale);
    if (channelOrder == 1) {
        // The display's red takes the table's green, green takes blue, blue takes red.
        std::swap(transfer.red, transfer.green);  // red <- green, green <- red
        std::swap(transfer.green, transfer.blue); // green <- blue, blue <- red
    }
    return static_cast<int16_t>(Displays().setTransferTable(id, transfer));
}

int16_t GetVideoCardGammaV2(const std::string& displayUuid, uint8_t* record, std::size_t* size, bool sixteenBit)
{
    const std::size_t entrySize = sixteenBit ? 2 : 1;
    const float fullScale = sixteenBit ? 65535.0f : 255.0f;
    // A null record asks only for the size. Otherwise record must already have room for
    // videoCardGammaRecordSize(sixteenBit) bytes, since size is written but never read as a
    // capacity.
    if (!record) {
        if (size)
            *size = videoCardGammaRecordSize(sixteenBit);
        return 0;
    }
    const uint32_t id = CGDisplayGetDisplayIDFromUUID(displayUuid);
    const auto transfer = Displays().transferTable(id, 256);
    if (!transfer)
        return static_cast<int16_t>(qdisplay::kDisplayNotFound);
    // The header describes the body that follows: 3 columns of 256 entries, 1 or 2 bytes each, so
    // 768 or 1536 bytes of levels.
    storeHost<uint32_t>(record, 0);
    storeHost<uint16_t>(record + 4, 3);
    storeHost<uint16_t>(record + 6, 256);
    storeHost<uint16_t>(record + 8, uint16_t(entrySize));
    const std::vector<float>* columns[3] = {&transfer->red, &transfer->green, &transfer->blue};
    uint8_t* out = record + kVideoCardGammaHeaderSize;
    for (const auto* column : columns) {
        for (std::size_t i = 0; i < 256; ++i) {
            const float v = i < column->size() ? (*column)[i] : 0.0f;
            // Clamped because a curve value outside 0..1 would wrap when narrowed. In 8 bits, 0.5
            // gives 127.5 and is stored as 128, while 1.1 is held at 255. Entries beyond a short
            // column become 0.
            const long level = std::clamp(std::lround(v * fullScale), 0L, long(fullScale));
            if (sixteenBit)
                storeBE16(out + 2 * i, uint16_t(level));
            else
                out[i] = uint8_t(level);
        }
        out += 256 * entrySize;
    }
    if (size)
        *size = videoCardGammaRecordSize(sixteenBit);
    return 0;
}

int16_t GetVideoCardGamma(const std::string& displayUuid, uint8_t* record, std::size_t* size)
{
    return GetVideoCardGammaV2(displayUuid, record, size, false);
}

} // namespace curvant
