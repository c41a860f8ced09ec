#include "plugins/sensor/quellor/Measuring.h"

#include "plugins/sensor/base/SensorTypes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace probex;

namespace {

// A sensor whose counts are `light` x gain x time, saturating where they pass
// 49999; it records the settings of every reading.
struct FakeSensor {
    double light = 0.0;
    std::vector<std::pair<int, int>> readings; // (time, gain index)
    int failAt = -1;

    RawReading reader()
    {
        return [this](uint16_t time, int gain, Counts& counts) {
            readings.emplace_back(time, gain);
            if (int(readings.size()) - 1 == failAt)
                return int(kSensorReceiveFailed);
            const double c = light * sensorGain(gain) * time;
            counts.assign(4, uint32_t(c));
            counts[3] = 10; // an unsaturated spare channel
            return 0;
        };
    }
};

} // namespace

TEST(ProbexAutoRanging, StepsTimeDownToElevenThenGainWithTimeRestored)
{
    // Saturated at every time of gain index 2, clear at gain index 1.
    std::vector<std::pair<int, int>> readings;
    const RawReading raw = [&](uint16_t time, int gain, Counts& c) {
        readings.emplace_back(time, gain);
        c.assign(4, gain == 2 ? 60000u : 1000u);
        return 0;
    };
    Counts counts;
    ASSERT_EQ(MeasureWithScaling(raw, {100, 2}, 2, counts), kSensorNoError);
    EXPECT_EQ(readings, (std::vector<std::pair<int, int>>{{100, 2}, {50, 2}, {25, 2}, {12, 2}, {11, 2}, {100, 1}}));
    // Scaled back to gain 32 from gain 16.
    EXPECT_EQ(counts[0], 2000u);
}

TEST(ProbexAutoRanging, ScalesCountsBackToStoredTime)
{
    FakeSensor sensor;
    sensor.light = 20.0; // 32 x 100 x 20 = 64000 saturates; 32 x 50 x 20 = 32000 does not
    Counts counts;
    ASSERT_EQ(MeasureWithScaling(sensor.reader(), {100, 2}, 2, counts), kSensorNoError);
    EXPECT_EQ(sensor.readings, (std::vector<std::pair<int, int>>{{100, 2}, {50, 2}}));
    EXPECT_EQ(counts[0], 64000u);
    EXPECT_EQ(counts[3], 20u); // the spare channel scaled alike
}

TEST(ProbexAutoRanging, FirstUnsaturatedReadingIsLeftUnscaled)
{
    FakeSensor sensor;
    sensor.light = 1.5;
    Counts counts;
    ASSERT_EQ(MeasureWithScaling(sensor.reader(), {100, 2}, 2, counts), kSensorNoError);
    EXPECT_EQ(sensor.readings.size(), 1u);
    EXPECT_EQ(counts[0], uint32_t(1.5 * 32 * 100));
}

TEST(ProbexAutoRanging, LowestGainAtShortestTimeAnswersRangeExhausted)
{
    FakeSensor sensor;
    sensor.light = 1e6;
    Counts counts{1, 2, 3, 4};
    EXPECT_EQ(MeasureWithScaling(sensor.reader(), {100, 0}, 2, counts), kSensorRangeExhausted);
    EXPECT_EQ(sensor.readings, (std::vector<std::pair<int, int>>{{100, 0}, {50, 0}, {25, 0}, {12, 0}, {11, 0}}));
}

TEST(ProbexAutoRanging, ReadingLimitEndingSaturatedIsNotSuccess)
{
    // Mode 3 allows two readings; both saturated must not pass as a measurement.
    FakeSensor sensor;
    sensor.light = 1e6;
    Counts counts;
    EXPECT_EQ(MeasureWithScaling(sensor.reader(), {100, 3}, 3, counts), kSensorRangeExhausted);
    EXPECT_EQ(sensor.readings.size(), 2u);
    // Mode 2 allows sixteen: 5 times at each of gains 3, 2, 1 and one at gain 0.
    sensor.readings.clear();
    EXPECT_EQ(MeasureWithScaling(sensor.reader(), {100, 3}, 2, counts), kSensorRangeExhausted);
    EXPECT_EQ(sensor.readings.size(), 16u);
}

TEST(ProbexAutoRanging, TransportFailureEndsAtOnce)
{
    FakeSensor sensor;
    sensor.light = 1e6;
    sensor.failAt = 1;
    Counts counts;
    EXPECT_EQ(MeasureWithScaling(sensor.reader(), {100, 2}, 2, counts), kSensorReceiveFailed);
    EXPECT_EQ(sensor.readings.size(), 2u);
}

TEST(ProbexAutoRanging, StoredGainOutsideTheTableIsRefused)
{
    FakeSensor sensor;
    Counts counts;
    EXPECT_EQ(MeasureWithScaling(sensor.reader(), {100, 4}, 2, counts), kSensorBadResponse);
    EXPECT_TRUE(sensor.readings.empty());
}

TEST(ProbexMeasuringModes, ModeSelectsMethodAndSettings)
{
    struct Case {
        int darkCounts;
        std::vector<std::pair<int, int>> readings;
        uint32_t count0;
    };
    // light 1: counts = 32 x time at gain 2.
    const std::vector<Case> cases = {
        {0, {{100, 2}}, 3200},                     // single reading at the stored settings
        {1, {{100, 2}}, 3200},
        {-3, {{100, 2}}, 3200},
        {9, {{100, 2}}, 3200},
        {4, {{200, 2}}, 3200},                     // twice the time, halved back
        {5, {{200, 2}}, 3200},
        {6, {{300, 2}}, 3200},
        {8, {{400, 2}}, 3200},
        {20, {{100, 2}, {100, 2}}, 3200},          // averaging two readings
        {24, {{100, 2}, {100, 2}, {100, 2}, {100, 2}}, 3200},
        {18, {{100, 2}}, 3200},                    // 18 is auto-ranging like 2
    };
    for (const Case& c : cases) {
        FakeSensor sensor;
        sensor.light = 1.0;
        Counts counts;
        ASSERT_EQ(measureByMode(sensor.reader(), {100, 2}, reduceMode(c.darkCounts), counts), 0) << c.darkCounts;
        EXPECT_EQ(sensor.readings, c.readings) << c.darkCounts;
        EXPECT_EQ(counts[0], c.count0) << c.darkCounts;
    }
}

TEST(ProbexMeasuringModes, AveragingRoundsTheMean)
{
    int call = 0;
    const RawReading raw = [&](uint16_t, int, Counts& c) {
        c = {call == 0 ? 10u : 13u, 0, 0, 0};
        ++call;
        return 0;
    };
    Counts counts;
    ASSERT_EQ(MeasureSlower7264(raw, {100, 2}, 4, counts), 0);
    EXPECT_EQ(counts[0], 12u); // (10 + 13) / 2 + 0.5 = 12.0
}

TEST(ProbexMeasuringModes, LongerTimeThatWouldWrapIsHeldAt16Bits)
{
    std::vector<uint16_t> times;
    const RawReading raw = [&](uint16_t t, int, Counts& c) {
        times.push_back(t);
        c = {65535, 0, 0, 0};
        return 0;
    };
    Counts counts;
    ASSERT_EQ(MeasureSlower(raw, {40000, 2}, 4, counts), 0);
    EXPECT_EQ(times, std::vector<uint16_t>{65535});
    EXPECT_EQ(counts[0], uint32_t(65535.0 * 40000 / 65535));
}
