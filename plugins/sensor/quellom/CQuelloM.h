#pragma once
// The six-channel libusb colorimeter (sensor type 3). Its device configuration says
// which display types (0 to 6) it holds calibrations for and whether it can compute
// XYZ itself; its calibrations map six channels to XYZ with a scale and offset per
// output.

#include "plugins/sensor/quellor/CQuelloR.h"

namespace probex {

struct QuelloMTrimAndDark {
    uint16_t time = 0;
    int32_t gainIndex = 0;
    int32_t trim[6] = {};
    uint8_t settings[6] = {};
    uint8_t dark[6] = {};
    uint8_t checksum = 0;
};

struct QuelloMCalibration {
    int32_t displayId = 0;
    int32_t defaultGainIndex = 0;
    uint16_t defaultTime = 0;
    uint8_t kept[6] = {};
    float matrix[6][3] = {}; // per channel: X, Y, Z weights
    float scaleOffset[6] = {}; // X scale, X offset, Y scale, Y offset, Z scale, Z offset
    uint8_t tail[2] = {};
};

enum QuelloMCommand : uint8_t {
    kCmdMTrimAndDark = 0xF7,
    kCmdMCalibration = 0xF6,
    kCmdMRaw = 0xF2,
    kCmdMXYZDirect = 0xFA,
    kCmdMCalculateXYZ = 0xFB,
};

// Offsets in the 37-byte device configuration.
enum QuelloMConfig : int {
    kConfigVersionOffset = 17,
    kConfigXYZFlagOffset = 19,
    kConfigDisplayMaskOffset = 20,
    kConfigDisplayCountOffset = 35,
    kConfigSize = 37,
};
inline constexpr uint16_t kConfigVersionWithTests = 0x0908;

class CQuelloM : public UsbSensor {
public:
    CQuelloM() = default;

    bool IsDisplayTypeSupported(int32_t display) override;
    int32_t Initialize(int32_t a, int32_t reportErrors) override;
    using UsbSensor::ReadXYZ;
    int32_t ReadXYZ(int32_t duration, xyzColor* color, int32_t display, int32_t mode) override;
    int32_t GetSensorType() override;
    int32_t GetDeviceInformation(char* version, char* serial) override;

    int GetDeviceConfiguration(UsbLink* link);
    bool IsXYZCommandSupported() const;
    int GetStorageCalibrationMatrix(UsbLink* link, int32_t displayId, QuelloMCalibration& calibration);
    int GetStorageTrimAndDarkValues(UsbLink* link, int32_t gainIndex, QuelloMTrimAndDark& values);
    int MeasureRaw(UsbLink* link, uint16_t time, int gainIndex, const QuelloMTrimAndDark& settings, Counts& counts);
    int MeasureXYZDirect(UsbLink* link, int32_t displayId, xyzColor* color);
    int CalculateXYZDirect(UsbLink* link, int32_t displayId, const Counts& counts, xyzColor* color);

    uint16_t currentProductId() const { return mProductId; }
    static constexpr int kDisplayTypes = 7;

protected:
    uint16_t productId() const override { return mProductId; }
    double ambientFromCount(uint16_t count) const override;

private:
    uint16_t configVersion() const;

    uint16_t mProductId = 0x0A0A;
    uint8_t mConfig[kConfigSize] = {};
};

} // namespace probex
