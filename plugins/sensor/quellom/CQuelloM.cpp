/*
 * Measures colour with six channels, either by letting the device compute XYZ or by doing the
 * arithmetic here. A reading opens a link, makes sure the device configuration is loaded, and uses
 * the device's own calculation when mode, configuration and display type permit. Otherwise it
 * fetches the calibration, then the trim and dark record that the calibration's gain index names,
 * measures raw counts, and applies dark subtraction, matrix, scale and offset. The configuration
 * is kept in the object between calls, and the support tests read it, so it must be loaded before
 * they are asked. Device helpers answer 0 for success and pass other statuses up unchanged.
 */
#include "plugins/sensor/quellom/CQuelloM.h"

#include "platform/sensors/SensorBus.h"

#include <cmath>
#include <cstring>

namespace probex {

namespace {

// The three floats start at byte 1 of the answer. The colour is written only on success, and a
// null colour still sends the command.
int readXYZAnswer(UsbLink* link, uint8_t code, const uint8_t* request, int n, xyzColor* color)
{
    uint8_t p[13];
    const int status = sendCommand(link, code, request, n, p, sizeof p, Checksum::None);
    if (status == 0 && color)
        *color = {floatLE(p + 1), floatLE(p + 5), floatLE(p + 9)};
    return status;
}

} // namespace

int32_t CQuelloM::Initialize(int32_t a, int32_t reportErrors)
{
    // The id is set before the base call because that call opens the link, and productId() must
    // already answer the new value by then.
    mProductId = a == 3 ? qsensors::kQuelloMProductAlt : qsensors::kQuelloMProduct;
    return UsbSensor::Initialize(a, reportErrors);
}

int CQuelloM::GetDeviceConfiguration(UsbLink* link)
{
    if (!link)
        return 1;
    // A stored configuration that passes this check is reused, so later calls send nothing to the
    // device.
    if (ValidateChecksum(mConfig, kConfigSize, Checksum::SumNotUniform))
        return 0;
    return sendCommand(link, kCmdDeviceConfiguration, nullptr, 0, mConfig, kConfigSize, Checksum::SumNotUniform);
}

uint16_t CQuelloM::configVersion() const { return Combine_msblsb(mConfig + kConfigVersionOffset); }

// Bit n of the mask stands for display type n: a mask of 0x0005 with a count of 3 allows types 0
// and 2 but not 1. The answer comes from the stored configuration alone.
bool CQuelloM::IsDisplayTypeSupported(int32_t display)
{
    if (configVersion() != kConfigVersionWithTests || display < 0 || display >= mConfig[kConfigDisplayCountOffset])
        return false;
    // The mask has 16 bits; a count above 16 does not make more ids valid.
    return display < 16 && (Combine_msblsb(mConfig + kConfigDisplayMaskOffset) >> display & 1) != 0;
}

bool CQuelloM::IsXYZCommandSupported() const
{
    return configVersion() == kConfigVersionWithTests && mConfig[kConfigXYZFlagOffset] != 0;
}

// The record holds the gain index at byte 1, time at 2, six kept bytes at 4, eighteen matrix
// floats at 10, six scale and offset floats at 82 and two tail bytes at 106. The display id is the
// one asked for, not one read back, and a failed command leaves the calibration unchanged.
int CQuelloM::GetStorageCalibrationMatrix(UsbLink* link, int32_t displayId, QuelloMCalibration& calibration)
{
    const uint8_t request = static_cast<uint8_t>(displayId);
    uint8_t p[108];
    const int status = sendCommand(link, kCmdMCalibration, &request, 1, p, sizeof p, Checksum::SumNotUniform);
    if (status != 0)
        return status;
    calibration.displayId = displayId;
    calibration.defaultGainIndex = p[1];
    calibration.defaultTime = Combine_msblsb(p + 2);
    std::memcpy(calibration.kept, p + 4, 6);
    for (int ch = 0; ch < 6; ++ch)
        for (int j = 0; j < 3; ++j)
            calibration.matrix[ch][j] = floatLE(p + 10 + 4 * (3 * ch + j));
    // The matrix fills bytes 10 to 81, so these floats follow it directly: channel 5, output 2
    // starts at 10 + 4 * 17 = 78.
    for (int i = 0; i < 6; ++i)
        calibration.scaleOffset[i] = floatLE(p + 82 + 4 * i);
    calibration.tail[0] = p[106];
    calibration.tail[1] = p[107];
    return 0;
}

// Unlike the calibration record, this one starts its data at byte 0, with the time. The gain index
// kept is the one the device answers, which ReadXYZ uses for single readings.
int CQuelloM::GetStorageTrimAndDarkValues(UsbLink* link, int32_t gainIndex, QuelloMTrimAndDark& values)
{
    const uint8_t request = static_cast<uint8_t>(gainIndex);
    uint8_t p[22];
    const int status = sendCommand(link, kCmdMTrimAndDark, &request, 1, p, sizeof p, Checksum::SumNotUniform);
    if (status != 0)
        return status;
    values.time = Combine_msblsb(p);
    values.gainIndex = p[2];
    for (int ch = 0; ch < 6; ++ch) {
        values.trim[ch] = p[3 + ch];
        values.settings[ch] = p[9 + ch];
        values.dark[ch] = p[15 + ch];
    }
    values.checksum = p[21];
    return 0;
}

int CQuelloM::MeasureRaw(UsbLink* link, uint16_t time, int gainIndex, const QuelloMTrimAndDark& settings, Counts& counts)
{
    // Two bytes of time, one of gain, six trims and six settings make up the 15 bytes; the order
    // must match these offsets.
    uint8_t request[15];
    Split_msblsb(time, request);
    request[2] = static_cast<uint8_t>(gainIndex);
    for (int ch = 0; ch < 6; ++ch) {
        request[3 + ch] = static_cast<uint8_t>(settings.trim[ch]);
        request[9 + ch] = settings.settings[ch];
    }
    uint8_t p[12];
    const int status = sendCommand(link, kCmdMRaw, request, sizeof request, p, sizeof p, Checksum::None);
    if (status != 0)
        return status;
    // The old contents are replaced only after a good answer, and the result then has exactly six
    // entries.
    counts.assign(6, 0);
    for (int ch = 0; ch < 6; ++ch)
        counts[ch] = Combine_msblsb(p + 2 * ch);
    return 0;
}

int CQuelloM::MeasureXYZDirect(UsbLink* link, int32_t displayId, xyzColor* color)
{
    const uint8_t request = static_cast<uint8_t>(displayId);
    return readXYZAnswer(link, kCmdMXYZDirect, &request, 1, color);
}

int CQuelloM::CalculateXYZDirect(UsbLink* link, int32_t displayId, const Counts& counts, xyzColor* color)
{
    // Channels missing from counts are sent as 0, because the rest of the array is
    // zero-initialised; entries past the sixth are ignored.
    uint8_t request[13] = {static_cast<uint8_t>(displayId)};
    for (int ch = 0; ch < 6 && ch < int(counts.size()); ++ch)
        Split_msblsb(static_cast<uint16_t>(counts[ch]), request + 1 + 2 * ch);
    return readXYZAnswer(link, kCmdMCalculateXYZ, request, sizeof request, color);
}

// The first argument is ignored. The last one, despite its name, carries the measuring mode and is
// decoded by reduceMode.
int32_t CQuelloM::ReadXYZ(int32_t, xyzColor* color, int32_t display, int32_t darkCounts)
{
    if (display < 0 || display >= kDisplayTypes)
        return kSensorNotSupported;
    std::unique_ptr<UsbLink> link;
    if (int status = openLink(link); status != 0)
        return status;
    if (int status = GetDeviceConfiguration(link.get()); status != 0)
        return status;

    const MeasuringMode mode = reduceMode(darkCounts);
    // Ranging and slower modes need raw counts, so they skip the device's own calculation even
    // where it is supported.
    if (!isRangingMode(mode.mode) && !isSlowerMode(mode.mode) && IsXYZCommandSupported()
        && IsDisplayTypeSupported(display))
        return MeasureXYZDirect(link.get(), display, color);

    QuelloMCalibration calibration;
    if (int status = GetStorageCalibrationMatrix(link.get(), display, calibration); status != 0)
        return status;
    QuelloMTrimAndDark trimDark;
    // This must follow the calibration read, which supplies the gain index to ask for.
    if (int status = GetStorageTrimAndDarkValues(link.get(), calibration.defaultGainIndex, trimDark); status != 0)
        return status;

    // The callback lets measureByMode choose time and gain for each measurement, while link and
    // trim stay fixed. It captures by reference, so it is valid only inside this call.
    const RawReading raw = [&](uint16_t time, int gain, Counts& counts) {
        return MeasureRaw(link.get(), time, gain, trimDark, counts);
    };
    // Single readings run at the trim record's own settings, the others start from
    // the calibration's.
    const bool single = !isRangingMode(mode.mode) && !isSlowerMode(mode.mode);
    const StoredSettings stored = single ? StoredSettings{trimDark.time, trimDark.gainIndex}
                                         : StoredSettings{calibration.defaultTime, calibration.defaultGainIndex};
    Counts counts;
    if (int status = measureByMode(raw, stored, mode, counts); status != 0)
        return status;

    double sums[3] = {};
    for (int ch = 0; ch < 6; ++ch) {
        double value;
        // For display type 5, channels 3 to 5 count as a constant 1, so their matrix rows act as
        // fixed offsets to X, Y and Z. Other channels lose their dark value and stop at 0.
        if (display == 5 && ch >= 3)
            value = 1.0;
        else
            value = counts[ch] > trimDark.dark[ch] ? double(counts[ch] - trimDark.dark[ch]) : 0.0;
        for (int j = 0; j < 3; ++j)
            sums[j] += value * calibration.matrix[ch][j];
    }
    const float* so = calibration.scaleOffset;
    // Each output has its own scale and offset pair, applied in that order: a sum of 100 with
    // scale 2 and offset 1 gives 201.
    if (color)
        *color = {sums[0] * so[0] + so[1], sums[1] * so[2] + so[3], sums[2] * so[4] + so[5]};
    return kSensorNoError;
}

// Rounds up, so a count of 10 gives 4 and any count above 0 gives at least 1.
double CQuelloM::ambientFromCount(uint16_t count) const { return std::ceil(count / 2.8); }

int32_t CQuelloM::GetDeviceInformation(char* version, char* serial)
{
    std::unique_ptr<UsbLink> link;
    if (int status = openLink(link); status != 0)
        return status;
    if (int status = GetDeviceConfiguration(link.get()); status != 0)
        return status;
    // Both texts come from the one configuration record: four version characters at its start,
    // then eight serial characters.
    formatUsbVersionText(version, mConfig);
    formatUsbSerialText(serial, mConfig + 4);
    return kSensorNoError;
}

int32_t CQuelloM::GetSensorType() { return kQuelloMUSB; }

} // namespace probex
