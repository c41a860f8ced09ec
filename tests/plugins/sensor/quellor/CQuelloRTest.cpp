/*
 * Runs CQuelloR against a simulated device and checks its traffic byte by byte, together with the
 * colours and status codes it returns. A colour reading opens the device with a control request,
 * fetches the calibration of the display type, then the trims and darks for that calibration's
 * gain, and finally takes one or more raw readings. Expected frames and fault positions follow
 * this order, so changing it in the driver breaks several tests at once. A failed reading must
 * leave the caller's colour as it was.
 */
#include "plugins/sensor/quellor/CQuelloR.h"

#include "platform/sensors/SimulatedQuelloR.h"
#include "tests/plugins/sensor/SensorTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace probex;
using qsensors::Fault;
using qsensors::SimulatedQuelloR;
using sensortest::Attached;

namespace {

// The frames the driver wrote, without the two tag bytes nothing checks.
std::vector<std::vector<uint8_t>> commands(const qsensors::SimulatedSensor& device)
{
    std::vector<std::vector<uint8_t>> out;
    // The frame is taken by value because it is shortened here while the device's record must stay
    // intact. Bytes 1 and 2 are removed, so what was byte 3 becomes byte 1; a frame of fewer than
    // three bytes is kept whole.
    for (std::vector<uint8_t> frame : device.sentBulk()) {
        if (frame.size() >= 3)
            frame.erase(frame.begin() + 1, frame.begin() + 3);
        out.push_back(frame);
    }
    return out;
}

// Integration times of the raw-measurement commands sent.
std::vector<int> measuredTimes(const qsensors::SimulatedSensor& device)
{
    std::vector<int> times;
    // Indexes 3 and 4 count after the tag bytes are gone and hold the time, high byte first. The
    // size test also drops commands too short to carry a time and a gain.
    for (const auto& c : commands(device))
        if (c.size() >= 6 && c[0] == kCmdRawSingleBank)
            times.push_back(c[3] << 8 | c[4]);
    return times;
}

} // namespace

TEST(ProbexQuelloR, WithoutDeviceNothingOpens)
{
    CQuelloR sensor;
    EXPECT_EQ(sensor.Initialize(0, 1), 1);
    EXPECT_EQ(sensor.DeviceIsPresent(), 0);
    // Preset text shows that the call leaves the buffers alone when no device can be opened.
    char version[kSensorTextSize] = "unchanged", serial[kSensorTextSize] = "unchanged";
    EXPECT_EQ(sensor.GetDeviceInformation(version, serial), 1);
    EXPECT_STREQ(version, "unchanged");
    xyzColor color{7, 8, 9};
    EXPECT_EQ(sensor.ReadXYZ(&color, 0, 2), 1);
    EXPECT_EQ(color.Y, 8.0);
}

TEST(ProbexQuelloR, InitializeWakesTheSensorAndReleaseNeedsNoTraffic)
{
    Attached<SimulatedQuelloR> device;
    CQuelloR sensor;
    ASSERT_EQ(sensor.Initialize(0, 0), 0);
    EXPECT_EQ(sensor.DeviceIsPresent(), 1);
    const auto frames = device->frames();
    ASSERT_EQ(frames.size(), 1u);
    // In USB terms 0x41 is a vendor request from host to device, addressed to an interface.
    EXPECT_EQ(frames[0].requestType, 0x41);
    EXPECT_EQ(frames[0].request, 2);
    EXPECT_EQ(frames[0].value, 2);
    EXPECT_EQ(frames[0].index, 0);
    // Without this the frame sent by Initialize would hide whether Release sends anything.
    device->clearFrames();
    EXPECT_EQ(sensor.Release(), 0);
    EXPECT_EQ(sensor.DeviceIsPresent(), 0);
    EXPECT_TRUE(device->frames().empty());
}

TEST(ProbexQuelloR, FramesOfOneReading)
{
    Attached<SimulatedQuelloR> device;
    device->setFixedXYZ({20, 21, 22});
    CQuelloR sensor;
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(&color, 1, 0), 0);
    const auto& cal = device->calibration(1);
    const uint8_t g = cal.gainIndex;
    // Calibration of display type 1, trims and darks for its gain, one raw reading at its settings.
    const std::vector<std::vector<uint8_t>> expected = {
        {0xCB, 0, 1, 1},
        {0xC3, 0, 1, g},
        {0xD2, 0, 7, uint8_t(cal.time >> 8), uint8_t(cal.time), g, uint8_t(30 - g), uint8_t(31 - g), uint8_t(29 - g),
         uint8_t(32 - g)},
    };
    EXPECT_EQ(commands(*device), expected);
    // One connection: wake request first, interface released at the end.
    EXPECT_EQ(device->frames().front().kind, qsensors::Frame::Control);
}

TEST(ProbexQuelloR, XYZFromKnownCounts)
{
    Attached<SimulatedQuelloR> device;
    qsensors::QuelloRCalibration cal;
    // Must match the gain passed to setTrimAndDark below, since the driver fetches the darks for
    // the gain named in the calibration.
    cal.gainIndex = 1;
    cal.time = 200;
    cal.matrix = {0.01f, 0.002f, 0.0f, 0.003f, 0.02f, 0.001f, 0.0f, 0.001f, 0.03f};
    device->setCalibration(2, cal);
    device->setTrimAndDark(1, {1, 2, 3, 4}, {10, 20, 30, 40});
    // Channel 2 at its dark value contributes nothing; channel 3 is never used.
    device->setFixedCounts(std::array<uint16_t, 4>{1010, 2020, 30, 9999});
    CQuelloR sensor;
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(0, &color, 2, 1), 0);
    // Counts less darks: 1010 - 10 = 1000, 2020 - 20 = 2000 and 30 - 30 = 0. That gives about X =
    // 10 + 4 = 14, Y = 3 + 40 = 43 and Z = 2. The sums are formed in float and widened afterwards,
    // because exact comparison needs the driver's precision and order of operations.
    const float c0 = 1000, c1 = 2000, c2 = 0;
    EXPECT_EQ(color.X, double(0.01f * c0 + 0.002f * c1 + 0.0f * c2));
    EXPECT_EQ(color.Y, double(0.003f * c0 + 0.02f * c1 + 0.001f * c2));
    EXPECT_EQ(color.Z, double(0.0f * c0 + 0.001f * c1 + 0.03f * c2));
}

TEST(ProbexQuelloR, AutoRangingSequenceOfIntegrationTimes)
{
    Attached<SimulatedQuelloR> device;
    // Bright enough to saturate every time at the stored gain index 2 and the
    // longer ones at the lower gains.
    device->setFixedXYZ({3000, 3200, 3300});
    CQuelloR sensor;
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(&color, 0, 2), 0);
    const std::vector<int> times = measuredTimes(*device);
    ASSERT_GE(times.size(), 6u);
    // The time is halved after each saturated reading, but 12 goes to 11 and not to 6, as 11 is
    // the shortest time used. After that the gain drops one step and the time returns to 100.
    // Later readings depend on the light, so only the first six are fixed.
    EXPECT_EQ(std::vector<int>(times.begin(), times.begin() + 6), (std::vector<int>{100, 50, 25, 12, 11, 100}));
    EXPECT_NEAR(color.Y, 3200, 3200 * 5e-3);

    // Every reading saturated at the lowest gain: range exhausted, colour untouched.
    qsensors::QuelloRCalibration cal = device->calibration(0);
    cal.gainIndex = 0;
    // The same sensor picks up this change at its next reading, because the calibration is fetched
    // again each time.
    device->setCalibration(0, cal);
    // Fixed counts do not fall with a shorter time, so every step stays saturated. From gain index
    // 0 there is no lower gain to turn to, and the search ends after five readings.
    device->setFixedCounts(std::array<uint16_t, 4>{60000, 60000, 60000, 60000});
    device->clearFrames();
    color = {1, 2, 3};
    EXPECT_EQ(sensor.ReadXYZ(&color, 0, 2), kSensorRangeExhausted);
    EXPECT_EQ(measuredTimes(*device), (std::vector<int>{100, 50, 25, 12, 11}));
    EXPECT_EQ(color.Y, 2.0);
}

TEST(ProbexQuelloR, DisplayTypeOutOfRangeNeedsNoTraffic)
{
    Attached<SimulatedQuelloR> device;
    CQuelloR sensor;
    xyzColor color{1, 2, 3};
    EXPECT_EQ(sensor.ReadXYZ(&color, 4, 0), kSensorNotSupported);
    EXPECT_EQ(sensor.ReadXYZ(&color, -1, 0), kSensorNotSupported);
    EXPECT_TRUE(device->frames().empty());
    EXPECT_EQ(color.X, 1.0);
}

TEST(ProbexQuelloR, RefusedRepliesLeaveTheColourUntouched)
{
    struct Case {
        Fault fault;
        int skip; // replies before the faulty one
        int status;
    };
    // In mode 0 the replies are calibration, trims and darks, then the raw reading, so skip values
    // 0, 1 and 2 reach each in turn. A reply that arrives but is unusable answers 1, while a
    // timeout keeps its own receive error.
    const std::vector<Case> cases = {
        {Fault::BadChecksum, 0, 1},  // the calibration matrix
        {Fault::BadChecksum, 1, 1},  // trims and darks
        {Fault::BadStatus, 0, 1},
        {Fault::BadStatus, 2, 1},    // the raw reading
        {Fault::ShortReply, 0, 1},
        {Fault::ShortReply, 2, 1},
        {Fault::Timeout, 1, kSensorReceiveFailed},
    };
    for (const Case& c : cases) {
        Attached<SimulatedQuelloR> device;
        device->setFixedXYZ({10, 10, 10});
        device->injectFault(c.fault, c.skip);
        CQuelloR sensor;
        xyzColor color{1, 2, 3};
        EXPECT_EQ(sensor.ReadXYZ(&color, 0, 0), c.status) << int(c.fault) << "/" << c.skip;
        EXPECT_EQ(color.X, 1.0);
        EXPECT_EQ(color.Y, 2.0);
        EXPECT_EQ(color.Z, 3.0);
    }
}

TEST(ProbexQuelloR, UnpluggedDuringAReadingAnswersAnError)
{
    Attached<SimulatedQuelloR> device;
    device->setFixedXYZ({10, 10, 10});
    device->injectFault(Fault::Unplug, 4); // after the wake request and the first command
    CQuelloR sensor;
    xyzColor color{1, 2, 3};
    const int status = sensor.ReadXYZ(&color, 0, 2);
    // The device may vanish before a write or before a read, so either transport error is
    // accepted.
    EXPECT_TRUE(status == kSensorSendFailed || status == kSensorReceiveFailed) << status;
    EXPECT_EQ(color.Y, 2.0);
    EXPECT_EQ(sensor.ReadXYZ(&color, 0, 2), 1); // gone: cannot be opened
}

TEST(ProbexQuelloR, AmbientLightFillsYOnly)
{
    Attached<SimulatedQuelloR> device;
    device->setFixedRoomLight(250);
    CQuelloR sensor;
    xyzColor color{-1, -2, -3};
    ASSERT_EQ(sensor.ReadAmbientLight(&color), 0);
    EXPECT_EQ(color.Y, 250.0);
    EXPECT_EQ(color.X, -1.0);
    EXPECT_EQ(color.Z, -3.0);
    // The ambient reading is a single command with a two-byte payload; no calibration or darks are
    // fetched for it.
    EXPECT_EQ(commands(*device), (std::vector<std::vector<uint8_t>>{{0xD4, 0, 2, 101, 16}}));
}

TEST(ProbexQuelloR, DeviceInformation)
{
    Attached<SimulatedQuelloR> device("61098765");
    CQuelloR sensor;
    char version[kSensorTextSize] = {}, serial[kSensorTextSize] = {};
    ASSERT_EQ(sensor.GetDeviceInformation(version, serial), 0);
    EXPECT_STREQ(version, "sw 1.0/hw R1.0");
    EXPECT_STREQ(serial, "61098765");
}

TEST(ProbexQuelloR, ReadingsMatchTheLightForEveryDisplayTypeAndFamily)
{
    for (const char* serial : {"60012345", "61012345"}) {
        Attached<SimulatedQuelloR> device(serial);
        device->setFixedXYZ({45.2, 47.5, 51.7});
        CQuelloR sensor;
        for (int display = 0; display < CQuelloR::kDisplayTypes; ++display) {
            // Going by the measuring tests, 0 is a single reading, 2 and 3 auto-range, 4 doubles
            // the time and 20 averages two readings. All must agree on the same light.
            for (int mode : {0, 2, 3, 4, 20}) {
                xyzColor color;
                ASSERT_EQ(sensor.ReadXYZ(&color, display, mode), 0) << serial << " " << display << " " << mode;
                EXPECT_NEAR(color.X, 45.2, 0.05) << serial << " " << display << " " << mode;
                EXPECT_NEAR(color.Y, 47.5, 0.05);
                EXPECT_NEAR(color.Z, 51.7, 0.05);
            }
        }
    }
    // The two families' devices store different matrices.
    SimulatedQuelloR a("60000001"), b("61000001");
    EXPECT_NE(a.calibration(0).matrix, b.calibration(0).matrix);
}
