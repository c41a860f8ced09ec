/*
 * Provides the behaviour shared by the USB sensors and the four-channel model built on it. No link
 * is held between calls: each operation that talks to the device opens its own, and the unique_ptr
 * closes it on every return. A colour reading fetches the calibration matrix, then the trim and
 * dark values for that matrix's gain index, measures raw counts in the requested mode, and
 * multiplies the dark-corrected first three channels by the matrix. Statuses other than 0 end an
 * operation at once and go back to the caller. Derived sensors adapt the shared parts through
 * overrides such as productId and ambientFromCount.
 */
#include "plugins/sensor/quellor/CQuelloR.h"

#include "platform/sensors/SensorBus.h"

#include <cstdio>
#include <cstring>

namespace probex {

// The transport writes the payload only when the whole reply was good.
int GetStaticConfiguration(UsbLink* link, STATIC_CONFIG& config)
{
    return sendCommand(link, kCmdStaticConfiguration, nullptr, 0, config.bytes, sizeof config.bytes, Checksum::None);
}

int GetDeviceConfiguration(UsbLink* link, DEVICE_CONFIG& config)
{
    return sendCommand(link, kCmdDeviceConfiguration, nullptr, 0, config.bytes, sizeof config.bytes, Checksum::None);
}

// Only the first two of the six answer bytes are used. On failure count keeps its old value.
int readAmbientCount(UsbLink* link, uint16_t& count)
{
    uint8_t payload[6];
    const int status = sendCommand(link, kCmdAmbientLight, kAmbientPayload, 2, payload, sizeof payload, Checksum::None);
    if (status == 0)
        count = Combine_msblsb(payload);
    return status;
}

// Expects room for kSensorTextSize characters; a null destination is skipped. Hardware bytes
// "A1B2" give "sw 1.0/hw A1B2".
void formatUsbVersionText(char* version, const uint8_t hardware[4])
{
    if (!version)
        return;
    // The fifth, zeroed byte ends the string, since the four device bytes carry no terminator.
    char hw[5] = {};
    std::memcpy(hw, hardware, 4);
    std::snprintf(version, kSensorTextSize, "sw %d.%d/hw %s", 1, 0, hw);
}

void formatUsbSerialText(char* serial, const uint8_t characters[8])
{
    if (!serial)
        return;
    // The destination must hold at least 9 bytes: eight characters and the terminator written
    // here.
    std::memset(serial, 0, 9);
    std::memcpy(serial, characters, 8);
}

uint16_t CQuelloR::productId() const { return qsensors::kQuelloRProduct; }

// The whole range is accepted without asking the device, so this works before any link is opened.
bool CQuelloR::IsDisplayTypeSupported(int32_t display) { return display >= 0 && display < kDisplayTypes; }

// Only the presence flag needs clearing, as there is no open link to close.
int32_t UsbSensor::Release()
{
    setPresent(false);
    return 0;
}

// Tests whether the device can be opened and then lets it go. Presence is cleared first, so both
// an error status and an exception leave the sensor marked absent.
int32_t UsbSensor::Initialize(int32_t, int32_t)
{
    setPresent(false);
    try {
        std::unique_ptr<UsbLink> link;
        if (int status = openLink(link); status != 0)
            return status;
        // The test link is closed before the sensor is marked present, so a present sensor is free
        // for the next operation to open.
        link.reset();
        setPresent(true);
        return 0;
    } catch (...) {
        // Exceptions stop here and become status 1, so callers see only a return value.
        return 1;
    }
}

void UsbSensor::ResetCalibration(int32_t) {}

// Forwards with a duration of 0 to the four-argument overload, which is where derived sensors do
// the measuring.
int32_t UsbSensor::ReadXYZ(xyzColor* color, int32_t display, int32_t mode)
{
    return ReadXYZ(0, color, display, mode);
}

// The answer holds the gain index at byte 1, time at 2, nine floats from 4 to 39 and one extra
// byte at 40. The display id is copied from the argument, and matrix is unchanged when the command
// fails.
int CQuelloR::GetStorageCalibrationMatrix(UsbLink* link, int32_t displayId, CalibrationMatrix& matrix)
{
    const uint8_t request = static_cast<uint8_t>(displayId);
    uint8_t p[42];
    const int status = sendCommand(link, kCmdCalibrationMatrix, &request, 1, p, sizeof p, Checksum::Sum);
    if (status != 0)
        return status;
    matrix.displayId = displayId;
    matrix.defaultGainIndex = p[1];
    matrix.defaultTime = Combine_msblsb(p + 2);
    for (int i = 0; i < 9; ++i)
        matrix.matrix[i] = floatLE(p + 4 + 4 * i);
    matrix.extra = p[40];
    return 0;
}

// Trim occupies bytes 1 to 4 and dark values bytes 5 to 8. The gain index stored is the requested
// one, not one taken from the answer.
int CQuelloR::GetStorageTrimAndDarkValues(UsbLink* link, int32_t gainIndex, TrimAndDarkValues& values)
{
    const uint8_t request = static_cast<uint8_t>(gainIndex);
    uint8_t p[10];
    const int status = sendCommand(link, kCmdTrimAndDark, &request, 1, p, sizeof p, Checksum::Sum);
    if (status != 0)
        return status;
    values.gainIndex = gainIndex;
    std::memcpy(values.trim, p + 1, 4);
    std::memcpy(values.dark, p + 5, 4);
    return 0;
}

// Sends two bytes of time, one of gain and four trims; the answer is four 16-bit counts. Counts is
// replaced only on success.
int CQuelloR::MeasureRawSingleBank(UsbLink* link, uint16_t time, int gainIndex, const uint8_t trim[4], Counts& counts)
{
    uint8_t request[7];
    Split_msblsb(time, request);
    request[2] = static_cast<uint8_t>(gainIndex);
    std::memcpy(request + 3, trim, 4);
    uint8_t p[8];
    const int status = sendCommand(link, kCmdRawSingleBank, request, sizeof request, p, sizeof p, Checksum::None);
    if (status != 0)
        return status;
    counts.assign(4, 0);
    for (int c = 0; c < 4; ++c)
        counts[c] = Combine_msblsb(p + 2 * c);
    return 0;
}

// The first argument is ignored and the last one, despite its name, is the measuring mode. An
// out-of-range display type is refused before the device is opened.
int32_t CQuelloR::ReadXYZ(int32_t, xyzColor* color, int32_t display, int32_t darkCounts)
{
    if (display < 0 || display >= kDisplayTypes)
        return kSensorNotSupported;
    std::unique_ptr<UsbLink> link;
    if (int status = openLink(link); status != 0)
        return status;

    CalibrationMatrix matrix;
    if (int status = GetStorageCalibrationMatrix(link.get(), display, matrix); status != 0)
        return status;
    TrimAndDarkValues trimDark;
    // The matrix must be read first, because its default gain index selects which trim and dark
    // values apply.
    if (int status = GetStorageTrimAndDarkValues(link.get(), matrix.defaultGainIndex, trimDark); status != 0)
        return status;

    const StoredSettings stored{matrix.defaultTime, matrix.defaultGainIndex};
    // The trims stay those of the default gain even if measureByMode asks for another gain. The
    // captured link and trims live only as long as this call.
    const RawReading raw = [&](uint16_t time, int gain, Counts& counts) {
        return MeasureRawSingleBank(link.get(), time, gain, trimDark.trim, counts);
    };
    Counts counts;
    if (int status = measureByMode(raw, stored, reduceMode(darkCounts), counts); status != 0)
        return status;

    // Channel 3 is measured but carries no colour.
    float c[3];
    // A count at or below its dark value becomes 0 instead of going negative: count 120 with dark
    // 20 gives 100, count 15 gives 0.
    for (int i = 0; i < 3; ++i)
        c[i] = counts[i] > trimDark.dark[i] ? float(counts[i] - trimDark.dark[i]) : 0.0f;
    // The nine values are stored row by row, one row per output, so entries 3 to 5 are the weights
    // of the three channels for Y.
    const float* m = matrix.matrix;
    const float X = m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
    const float Y = m[3] * c[0] + m[4] * c[1] + m[5] * c[2];
    const float Z = m[6] * c[0] + m[7] * c[1] + m[8] * c[2];
    if (color)
        *color = {X, Y, Z};
    return kSensorNoError;
}

// The count is reported unscaled; CQuelloM overrides the same step with a division.
double CQuelloR::ambientFromCount(uint16_t count) const { return count; }

int32_t UsbSensor::ReadAmbientLight(xyzColor* color)
{
    std::unique_ptr<UsbLink> link;
    if (int status = openLink(link); status != 0)
        return status;
    uint16_t count = 0;
    if (int status = readAmbientCount(link.get(), count); status != 0)
        return status;
    // Only Y is set, so X and Z keep whatever the caller had in them. The conversion from count is
    // left to the derived sensor.
    if (color)
        color->Y = ambientFromCount(count);
    return kSensorNoError;
}

// Needs two records: the version characters open the static configuration, and the serial starts
// at byte 4 of the device configuration. Neither text is written unless both reads succeed.
int32_t CQuelloR::GetDeviceInformation(char* version, char* serial)
{
    std::unique_ptr<UsbLink> link;
    if (int status = openLink(link); status != 0)
        return status;
    STATIC_CONFIG staticConfig;
    if (int status = GetStaticConfiguration(link.get(), staticConfig); status != 0)
        return status;
    DEVICE_CONFIG deviceConfig;
    if (int status = GetDeviceConfiguration(link.get(), deviceConfig); status != 0)
        return status;
    formatUsbVersionText(version, staticConfig.bytes);
    formatUsbSerialText(serial, deviceConfig.bytes + 4);
    return kSensorNoError;
}

int32_t CQuelloR::GetSensorType() { return kQuelloRUSB; }
int32_t UsbSensor::GetVersion_() { return 0; }
// Answers 0 without writing through the pointer, so the caller's flags keep their previous value.
int32_t UsbSensor::GetDeviceFlags(uint64_t*) { return 0; }
uint32_t UsbSensor::GetPortType() { return fourCharCode("USB "); }
void UsbSensor::GetPortName(char* name) { copySensorText(name, "USB"); }

// These operations are refused without opening a link, and their output arguments are left
// untouched.
int32_t UsbSensor::SetLED(uint8_t, uint16_t) { return kSensorNotSupported; }
int32_t UsbSensor::ReadLuminance(double*) { return kSensorNotSupported; }
int32_t UsbSensor::GetParam(CS_Param*) { return kSensorNotSupported; }
int32_t UsbSensor::SetParam(CS_Param*) { return kSensorNotSupported; }
int32_t UsbSensor::GetFlags(int32_t, uint8_t*) { return kSensorNotSupported; }
int32_t UsbSensor::ReadUnfiltered(uint32_t*) { return kSensorNotSupported; }
int32_t UsbSensor::GetReadings(ReadingsBlock*) { return kSensorNotSupported; }
int32_t UsbSensor::GetXYZEx(XYZBlock*) { return kSensorNotSupported; }

} // namespace probex
