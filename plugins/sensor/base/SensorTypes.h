#pragma once
// Records and status codes shared by every sensor model of the plug-in.

#include <cstdint>

namespace probex {

// One colour reading, three doubles in this order. The same memory as the host's
// XYZColor structure, so a ByRef XYZColor is handed to the models as it is.
struct xyzColor {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};
static_assert(sizeof(xyzColor) == 3 * sizeof(double));

struct RGBColour {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};
static_assert(sizeof(RGBColour) == 6);

// Parameter record of GetParam and SetParam.
struct CS_Param {
    int32_t selector = 0;
    int32_t value = 0;
    float realValue = 0.0f;
    void* block = nullptr; // model-specific block for some selectors
};

// Block of the readings parameter (selector 4) and of GetReadings.
struct ReadingsBlock {
    uint32_t amount = 0;     // refresh cycles, or microseconds when inMicroseconds
    uint32_t counts[8] = {};
    uint32_t times[8] = {};  // microseconds
    uint8_t inMicroseconds = 0;
};

// Block of GetXYZEx.
struct XYZBlock {
    int32_t cycles = 0;
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    int32_t secondLevel = 0;
};

// Status codes the sensor operations answer.
enum SensorStatus : int32_t {
    kSensorNoError = 0,
    kSensorBadResponse = 1,         // no device, a refused reply, a bad checksum
    kSensorNotSupported = 65538,    // also: display type out of range
    kSensorSendFailed = 65539,
    kSensorReceiveFailed = 65541,
    kSensorRangeExhausted = 65558,  // auto-ranging ran out of time and gain steps
};

// Sensor types answered by GetSensorType.
enum SensorType : int32_t {
    kNoSensor = 0,
    kQuelloEUSB = 1,
    kQuelloRUSB = 2,
    kQuelloMUSB = 3,
};

// Text buffers handed to GetDeviceInformation and GetPortName hold this many bytes.
inline constexpr int kSensorTextSize = 256;

// Four characters packed first character lowest, as GetPortType answers them.
constexpr uint32_t fourCharCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16
        | uint32_t(uint8_t(c[3])) << 24;
}

} // namespace probex
