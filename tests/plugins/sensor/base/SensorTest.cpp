/*
 * Pins the answers of a base Probex object with no model behind it, and those of the number and
 * date helpers. Its readings return negative codes, and where the result is checked it holds 123
 * in place of the old value.
 */
#include "plugins/sensor/base/Sensor.h"
#include "plugins/sensor/base/SensorUtils.h"

#include <gtest/gtest.h>

#include <string>

using namespace probex;

TEST(ProbexBareSensor, AnswersTheBaseDefaults)
{
    Probex p;
    EXPECT_EQ(p.Initialize(0, 0), 1);
    EXPECT_EQ(p.DeviceIsPresent(), 0);

    xyzColor c{1, 2, 3};
    EXPECT_EQ(p.ReadXYZ(&c, 0, 0), -9898);
    EXPECT_EQ(c.X, 123.0);
    EXPECT_EQ(c.Y, 123.0);
    EXPECT_EQ(c.Z, 123.0);
    c = {1, 2, 3};
    EXPECT_EQ(p.ReadXYZ(10, &c, 3, 2), -9898);
    EXPECT_EQ(c.Z, 123.0);
    c = {1, 2, 3};
    EXPECT_EQ(p.ReadAmbientLight(&c), -7676);
    EXPECT_EQ(c.X, 123.0);
    EXPECT_EQ(c.Z, 123.0);
    EXPECT_EQ(p.ReadXYZAdaptive(&c), -8989);

    double luminance = 0.0;
    EXPECT_EQ(p.ReadLuminance(&luminance), -9898);
    EXPECT_EQ(luminance, 123.0);

    char version[kSensorTextSize] = "x", serial[kSensorTextSize] = "y";
    EXPECT_EQ(p.GetDeviceInformation(version, serial), 0);
    EXPECT_STREQ(version, "???");
    EXPECT_STREQ(serial, "???");
    char port[kSensorTextSize] = {};
    p.GetPortName(port);
    EXPECT_STREQ(port, "???");
    EXPECT_EQ(p.GetPortType(), fourCharCode("XXXX"));
    EXPECT_EQ(p.GetSensorType(), kNoSensor);

    // Unlike the readings above, a refused GetParam leaves the caller's value alone.
    CS_Param param;
    param.value = 77;
    EXPECT_EQ(p.GetParam(&param), -43);
    EXPECT_EQ(param.value, 77);
    EXPECT_EQ(p.SetParam(&param), -43);
}

TEST(ProbexBareSensor, ResetCalibrationClearsAttached)
{
    Probex p;
    p.SetAttached(5);
    EXPECT_TRUE(p.Attached());
    p.ResetCalibration(0);
    EXPECT_FALSE(p.Attached());
    EXPECT_FALSE(p.NeedsBlackCalibration());
    EXPECT_FALSE(p.NeedsDetectFrequency());
}

TEST(ProbexSensorUtils, FloatToFixed16)
{
    // The argument is scaled in place: 0.5 * 255 = 127.5. The result 32639 is 127 * 256 + 127.
    // Above 1 the result stops at 65535 and the argument stays as it was.
    double half = 0.5;
    EXPECT_EQ(FloatToFixed16(half), 32639);
    EXPECT_EQ(half, 127.5);
    double over = 1.5;
    EXPECT_EQ(FloatToFixed16(over), 65535);
    EXPECT_EQ(over, 1.5);
    // High byte first: 3 + 64 / 256 = 3.25.
    const uint8_t bytes[2] = {3, 64};
    EXPECT_EQ(Fixed16ToFloat(bytes), 3.25);
}

TEST(ProbexSensorUtils, DateTimeToStringUsesTwelveHours)
{
    struct Case {
        int hour, minute;
        const char* text;
    };
    // Hour 0 shows as 12 am and hour 12 as 12 pm. Minutes keep two digits, hours do not, and the
    // month comes before the day.
    for (const Case& c : {Case{0, 5, "12:05 am 7.3.2021"}, Case{13, 45, "1:45 pm 7.3.2021"}, Case{12, 0, "12:00 pm 7.3.2021"},
                          Case{9, 30, "9:30 am 7.3.2021"}}) {
        DateTimeRec when;
        when.year = 2021;
        when.month = 7;
        when.day = 3;
        when.hour = int16_t(c.hour);
        when.minute = int16_t(c.minute);
        char text[64] = {};
        DateTimeToString(when, text);
        EXPECT_STREQ(text, c.text);
    }
    DateTimeToString(DateTimeRec{}, nullptr); // no buffer: nothing happens
}
