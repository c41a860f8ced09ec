/*
 * Drives CQuelloM through its public calls against a simulated USB colorimeter and checks the
 * returned colour, the status and the commands that reached the device. A typical test attaches a
 * simulator, fixes its light, counts or fault, makes a reading and then inspects the recorded bulk
 * frames. A sensor object loads the device configuration once and keeps it, so its first reading
 * sends one command more than later ones. Expected command lists and the fault positions depend on
 * that, which is why most tests build a fresh sensor.
 */
#include "plugins/sensor/quellom/CQuelloM.h"

#include "platform/sensors/SimulatedQuelloM.h"
#include "tests/plugins/sensor/SensorTestWorld.h"

#include <gtest/gtest.h>

using namespace probex;
using qsensors::Fault;
using qsensors::SimulatedQuelloM;
using sensortest::Attached;

namespace {

std::vector<uint8_t> commandCodes(const qsensors::SimulatedSensor& device)
{
    // The first byte of a bulk frame is its command code. An empty frame is listed as 0, so it
    // still shows up in a comparison and is not indexed.
    std::vector<uint8_t> codes;
    for (const auto& frame : device.sentBulk())
        codes.push_back(frame.empty() ? 0 : frame[0]);
    return codes;
}

} // namespace

TEST(ProbexQuelloM, InitializeChoosesTheProduct)
{
    Attached<SimulatedQuelloM> standard("M0000001", uint16_t(0x0A0A));
    // Both products are attached at once, so only the first argument of Initialize can decide
    // which one answers: 3 selects 0x0A0B and 2 selects 0x0A0A.
    Attached<SimulatedQuelloM> alternative("M0000002", uint16_t(0x0A0B));
    standard->setFixedRoomLight(10);
    alternative->setFixedRoomLight(10);
    CQuelloM sensor;
    ASSERT_EQ(sensor.Initialize(3, 1), 0);
    // Cleared after Initialize so that the checks below see the traffic of the ambient reading
    // alone.
    standard->clearFrames();
    alternative->clearFrames();
    xyzColor color;
    ASSERT_EQ(sensor.ReadAmbientLight(&color), 0);
    EXPECT_TRUE(standard->frames().empty());
    EXPECT_FALSE(alternative->frames().empty());

    ASSERT_EQ(sensor.Initialize(2, 1), 0);
    alternative->clearFrames();
    ASSERT_EQ(sensor.ReadAmbientLight(&color), 0);
    EXPECT_FALSE(standard->frames().empty());
    EXPECT_TRUE(alternative->frames().empty());
}

TEST(ProbexQuelloM, DevicePathOnlyForSingleReadingsOfSupportedTypes)
{
    Attached<SimulatedQuelloM> device;
    device->setFixedXYZ({61.25, 64.5, 70.75});
    CQuelloM sensor;
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(&color, 3, 0), 0);
    EXPECT_EQ(commandCodes(*device), (std::vector<uint8_t>{0xC2, 0xFA}));
    // 61.25 and 70.75 have exact binary forms, so they survive the trip through float and can be
    // compared without a tolerance.
    EXPECT_EQ(color.X, 61.25); // the device's own floats
    EXPECT_EQ(color.Z, 70.75);

    // Auto-ranging computes in the plug-in; the configuration is cached by now.
    device->clearFrames();
    ASSERT_EQ(sensor.ReadXYZ(&color, 3, 2), 0);
    // Only the first three codes are compared, because auto-ranging may repeat 0xF2 as often as
    // the light requires. 0xC2 is absent since the first reading already loaded the configuration.
    const std::vector<uint8_t> codes = commandCodes(*device);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(codes.begin(), codes.begin() + 3), (std::vector<uint8_t>{0xF6, 0xF7, 0xF2}));
    EXPECT_NEAR(color.Y, 64.5, 0.05);
}

TEST(ProbexQuelloM, ConfigurationDecidesSupportedTypes)
{
    {
        Attached<SimulatedQuelloM> device;
        device->setFixedXYZ({10, 10, 10});
        // 0x0025 is 100101 in binary, so bits 0, 2 and 5 are set, one bit for each supported
        // display type.
        device->setDisplayMask(0x0025, 6); // types 0, 2 and 5
        CQuelloM sensor;
        xyzColor color;
        ASSERT_EQ(sensor.ReadXYZ(&color, 1, 0), 0); // loads the configuration
        const std::vector<bool> expected = {true, false, true, false, false, true, false};
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(sensor.IsDisplayTypeSupported(d), expected[size_t(d)]) << d;
        EXPECT_FALSE(sensor.IsDisplayTypeSupported(-1));
    }
    // Another configuration version: never the device path, no type supported.
    Attached<SimulatedQuelloM> older;
    older->setConfigVersion(0x0907);
    older->setFixedXYZ({10, 10, 10});
    CQuelloM sensor;
    xyzColor color;
    // The reading must still succeed with this version; the loop over the frames then shows that
    // it did so without command 0xFA.
    ASSERT_EQ(sensor.ReadXYZ(&color, 0, 0), 0);
    for (int d = 0; d < 7; ++d)
        EXPECT_FALSE(sensor.IsDisplayTypeSupported(d));
    for (const auto& frame : older->sentBulk())
        EXPECT_NE(frame[0], 0xFA);
}

TEST(ProbexQuelloM, XYZFromKnownCountsAndDisplayTypeFive)
{
    Attached<SimulatedQuelloM> device;
    // With the device's own XYZ command off, the colour has to be computed from raw counts, which
    // makes the matrix arithmetic visible.
    device->setXYZCommand(false);
    qsensors::QuelloMCalibration cal;
    cal.gainIndex = 0;
    cal.time = 150;
    for (int ch = 0; ch < 6; ++ch)
        cal.matrix[size_t(ch)] = {0.01f * (ch + 1), 0.002f * (ch + 1), 0.003f};
    // Scale and offset alternate for X, Y and Z, so X is twice its matrix sum plus 0.5 and Y three
    // times its sum minus 0.25.
    cal.scaleOffset = {2.0f, 0.5f, 3.0f, -0.25f, 1.0f, 0.0f};
    device->setCalibration(4, cal);
    // Types 4 and 5 get the same calibration, so a difference between their results can only come
    // from the special handling of type 5.
    device->setCalibration(5, cal);
    const auto& dark = device->dark(0);
    std::array<uint16_t, 6> counts = {1000, 2000, 3000, 400, 500, 1};
    device->setFixedCounts(counts);
    CQuelloM sensor;

    // Repeats the expected calculation: subtract the dark value, hold the result at 0, weight it
    // by the channel's matrix row, sum, then scale and offset. For type 5, channels 3 to 5 count
    // as 1.0 whatever they measured, so they add 0.04 + 0.05 + 0.06 = 0.15 to the X sum before
    // scaling.
    auto expected = [&](bool typeFive) {
        double s[3] = {};
        for (int ch = 0; ch < 6; ++ch) {
            double v = counts[size_t(ch)] > dark[size_t(ch)] ? double(counts[size_t(ch)] - dark[size_t(ch)]) : 0.0;
            if (typeFive && ch >= 3)
                v = 1.0;
            for (int j = 0; j < 3; ++j)
                s[j] += v * cal.matrix[size_t(ch)][size_t(j)];
        }
        return xyzColor{s[0] * 2.0 + 0.5, s[1] * 3.0 - 0.25, s[2] * 1.0 + 0.0};
    };
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(&color, 4, 1), 0);
    EXPECT_DOUBLE_EQ(color.X, expected(false).X);
    EXPECT_DOUBLE_EQ(color.Y, expected(false).Y);
    EXPECT_DOUBLE_EQ(color.Z, expected(false).Z);

    ASSERT_EQ(sensor.ReadXYZ(&color, 5, 1), 0);
    EXPECT_DOUBLE_EQ(color.X, expected(true).X);
    // Type 5 ignores what channels 3 to 5 counted.
    counts[3] = 9000;
    counts[4] = 7;
    device->setFixedCounts(counts);
    xyzColor again;
    ASSERT_EQ(sensor.ReadXYZ(&again, 5, 1), 0);
    // Exact equality is right here: the changed counts never enter the calculation, so both
    // readings run the same arithmetic on the same inputs.
    EXPECT_EQ(again.X, color.X);
    EXPECT_EQ(again.Y, color.Y);
}

TEST(ProbexQuelloM, AutoRangingSequenceOfIntegrationTimes)
{
    Attached<SimulatedQuelloM> device;
    device->setFixedXYZ({400, 420, 450});
    CQuelloM sensor;
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(&color, 0, 2), 0);
    std::vector<int> times;
    // Bytes 5 and 6 of a 0xF2 frame hold the integration time, high byte first. The time is halved
    // after each saturated reading, and X still comes out near 400, so the shorter time has been
    // compensated for.
    for (const auto& f : device->sentBulk())
        if (f[0] == 0xF2)
            times.push_back(f[5] << 8 | f[6]);
    EXPECT_EQ(times, (std::vector<int>{100, 50, 25}));
    EXPECT_NEAR(color.X, 400, 0.5);
}

TEST(ProbexQuelloM, DisplayTypeOutOfRangeNeedsNoTraffic)
{
    Attached<SimulatedQuelloM> device;
    CQuelloM sensor;
    xyzColor color{1, 2, 3};
    EXPECT_EQ(sensor.ReadXYZ(&color, 7, 0), kSensorNotSupported);
    // The type is checked before the device is opened; opening it first would leave frames here.
    EXPECT_TRUE(device->frames().empty());
}

TEST(ProbexQuelloM, RefusedRepliesLeaveTheColourUntouched)
{
    struct Case {
        Fault fault;
        int skip;
        int mode;
    };
    // The skip value is the number of good replies before the faulty one. Mode 0 receives the
    // configuration and then the XYZ reply; mode 2 receives configuration, calibration, trims and
    // darks, then raw readings. Reusing a sensor between cases would drop the configuration reply
    // and shift every position by one.
    const std::vector<Case> cases = {
        {Fault::BadChecksum, 0, 0}, // configuration
        {Fault::BadChecksum, 1, 2}, // calibration
        {Fault::BadChecksum, 2, 2}, // trims and darks
        {Fault::BadStatus, 1, 0},   // the device's XYZ
        {Fault::ShortReply, 1, 0},
        {Fault::ShortReply, 3, 2},  // a raw reading
    };
    for (const Case& c : cases) {
        Attached<SimulatedQuelloM> device;
        device->setFixedXYZ({10, 10, 10});
        device->injectFault(c.fault, c.skip);
        CQuelloM sensor;
        xyzColor color{1, 2, 3};
        EXPECT_EQ(sensor.ReadXYZ(&color, 0, c.mode), 1) << int(c.fault) << "/" << c.skip;
        EXPECT_EQ(color.X, 1.0);
        EXPECT_EQ(color.Z, 3.0);
    }
}

TEST(ProbexQuelloM, UniformConfigurationFailsTheChecksumRule)
{
    Attached<SimulatedQuelloM> device;
    // Thirty-seven zero bytes add up to 0 and match their own zero checksum, so the plain sum
    // accepts them. SumNotUniform also refuses data whose bytes are all alike, which keeps a blank
    // reply from passing as a configuration.
    device->setRawConfiguration(std::vector<uint8_t>(37, 0));
    CQuelloM sensor;
    xyzColor color{1, 2, 3};
    EXPECT_EQ(sensor.ReadXYZ(&color, 0, 0), 1);
    char version[kSensorTextSize] = {}, serial[kSensorTextSize] = {};
    EXPECT_EQ(sensor.GetDeviceInformation(version, serial), 1);
    EXPECT_STREQ(version, "");
    EXPECT_FALSE(ValidateChecksum(std::vector<uint8_t>(37, 0).data(), 37, Checksum::SumNotUniform));
    EXPECT_TRUE(ValidateChecksum(std::vector<uint8_t>(37, 0).data(), 37, Checksum::Sum));
}

TEST(ProbexQuelloM, AmbientCountRoundsUp)
{
    Attached<SimulatedQuelloM> device;
    CQuelloM sensor;
    // Lux values are whole numbers rounded up: 28 counts give 10, one more gives 11, and 0 stays
    // 0. Only Y is written, so X keeps its preset -1.
    for (auto [count, lux] : {std::pair{28, 10.0}, std::pair{29, 11.0}, std::pair{0, 0.0}}) {
        device->setAmbientCount(uint16_t(count));
        xyzColor color{-1, -1, -1};
        ASSERT_EQ(sensor.ReadAmbientLight(&color), 0);
        EXPECT_EQ(color.Y, lux) << count;
        EXPECT_EQ(color.X, -1.0);
    }
}

TEST(ProbexQuelloM, ReadingsMatchTheLightForEveryDisplayType)
{
    Attached<SimulatedQuelloM> device;
    device->setFixedXYZ({33.3, 35.1, 38.2});
    for (bool deviceXYZ : {true, false}) {
        // Has to precede the first reading of the new sensor, which would otherwise go on using
        // the configuration it had already loaded.
        device->setXYZCommand(deviceXYZ);
        CQuelloM sensor; // the configuration stays cached for the object's life
        for (int display = 0; display < CQuelloM::kDisplayTypes; ++display) {
            for (int mode : {0, 2, 6}) {
                xyzColor color;
                ASSERT_EQ(sensor.ReadXYZ(&color, display, mode), 0) << display << " " << mode;
                EXPECT_NEAR(color.X, 33.3, 0.05) << display << " " << mode;
                EXPECT_NEAR(color.Y, 35.1, 0.05) << display << " " << mode;
                EXPECT_NEAR(color.Z, 38.2, 0.05) << display << " " << mode;
            }
        }
    }
}

TEST(ProbexQuelloM, DeviceInformationFromTheConfiguration)
{
    Attached<SimulatedQuelloM> device("M1234567");
    CQuelloM sensor;
    // No length is passed with the buffers, so both are given the full kSensorTextSize.
    char version[kSensorTextSize] = {}, serial[kSensorTextSize] = {};
    ASSERT_EQ(sensor.GetDeviceInformation(version, serial), 0);
    EXPECT_STREQ(version, "sw 1.0/hw M2.0");
    EXPECT_STREQ(serial, "M1234567");
    EXPECT_EQ(sensor.GetSensorType(), kQuelloMUSB);
}
