#pragma once
// The four-channel libusb colorimeter (sensor type 2). It keeps one calibration per
// display type (0 to 3) in the device: a 3 x 3 matrix with the integration time and
// gain it was made at, and per gain the trim and dark values of its channels.

#include "plugins/sensor/base/Sensor.h"
#include "plugins/sensor/quellor/Measuring.h"
#include "plugins/sensor/quellor/UsbLink.h"

#include <array>
#include <cstdint>

namespace probex {

struct STATIC_CONFIG {
    uint8_t bytes[23] = {}; // 0-3: hardware version characters
};

struct DEVICE_CONFIG {
    uint8_t bytes[37] = {}; // 4-11: serial number characters
};

struct TrimAndDarkValues {
    int32_t gainIndex = 0;
    uint8_t trim[4] = {};
    uint8_t dark[4] = {};
};

struct CalibrationMatrix {
    int32_t displayId = 0;
    int32_t defaultGainIndex = 0;
    uint16_t defaultTime = 0;
    float matrix[9] = {}; // row-major: rows X, Y, Z; column j weights channel j
    uint8_t extra = 0;
};

// Command codes of the four-channel model.
enum QuelloRCommand : uint8_t {
    kCmdStaticConfiguration = 0xD9,
    kCmdDeviceConfiguration = 0xC2,
    kCmdTrimAndDark = 0xC3,
    kCmdCalibrationMatrix = 0xCB,
    kCmdRawSingleBank = 0xD2,
    kCmdAmbientLight = 0xD4,
};

// The ambient command's fixed payload.
inline constexpr uint8_t kAmbientPayload[2] = {101, 16};

// Command functions (1 without a link).
int GetStaticConfiguration(UsbLink* link, STATIC_CONFIG& config);
int GetDeviceConfiguration(UsbLink* link, DEVICE_CONFIG& config);
int readAmbientCount(UsbLink* link, uint16_t& count);

// What the two libusb models share: a connection per operation to the model's
// product id, the fixed answers, the unsupported operations and the ambient reading.
class UsbSensor : public Probex {
public:
    int32_t Release() override;
    int32_t Initialize(int32_t a, int32_t b) override;
    void ResetCalibration(int32_t type) override;
    using Probex::ReadXYZ;
    int32_t ReadXYZ(xyzColor* color, int32_t display, int32_t mode) override;
    int32_t SetLED(uint8_t mode, uint16_t rate) override;
    int32_t ReadLuminance(double* luminance) override;
    int32_t GetVersion_() override;
    int32_t GetParam(CS_Param* param) override;
    int32_t SetParam(CS_Param* param) override;
    int32_t GetFlags(int32_t selector, uint8_t* value) override;
    int32_t GetDeviceFlags(uint64_t* flags) override;
    uint32_t GetPortType() override;
    void GetPortName(char* name) override;
    int32_t ReadAmbientLight(xyzColor* color) override;
    int32_t ReadUnfiltered(uint32_t* count) override;
    int32_t GetReadings(ReadingsBlock* block) override;
    int32_t GetXYZEx(XYZBlock* block) override;

protected:
    virtual uint16_t productId() const = 0;
    int openLink(std::unique_ptr<UsbLink>& link) { return UsbLink::open(productId(), link); }
    // Room light in lux from the ambient count.
    virtual double ambientFromCount(uint16_t count) const = 0;
};

class CQuelloR : public UsbSensor {
public:
    CQuelloR() = default;

    bool IsDisplayTypeSupported(int32_t display) override;
    using UsbSensor::ReadXYZ;
    int32_t ReadXYZ(int32_t duration, xyzColor* color, int32_t display, int32_t mode) override;
    int32_t GetSensorType() override;
    int32_t GetDeviceInformation(char* version, char* serial) override;

    virtual int GetStorageCalibrationMatrix(UsbLink* link, int32_t displayId, CalibrationMatrix& matrix);
    virtual int GetStorageTrimAndDarkValues(UsbLink* link, int32_t gainIndex, TrimAndDarkValues& values);
    virtual int MeasureRawSingleBank(UsbLink* link, uint16_t time, int gainIndex, const uint8_t trim[4], Counts& counts);

    static constexpr int kDisplayTypes = 4;

protected:
    uint16_t productId() const override;
    double ambientFromCount(uint16_t count) const override;
};

// Formats "sw 1.0/hw XXXX" into a sensor text buffer.
void formatUsbVersionText(char* version, const uint8_t hardware[4]);
// Eight serial characters and a zero byte into a sensor text buffer.
void formatUsbSerialText(char* serial, const uint8_t characters[8]);

} // namespace probex
