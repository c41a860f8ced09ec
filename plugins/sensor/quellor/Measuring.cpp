/*
 * Brings counts read at varying integration times and gains back to the scale of the stored
 * settings, so that they can be used as if read there. A caller splits its mode with reduceMode
 * and hands the result to measureByMode, which picks one method. Each method takes its counts
 * through the supplied raw reading and passes a nonzero status straight back. Nothing is kept
 * between calls.
 */
#include "plugins/sensor/quellor/Measuring.h"

#include "plugins/sensor/base/SensorTypes.h"

#include <algorithm>

namespace probex {

int sensorGain(int gainIndex)
{
    static constexpr int kGains[kGainCount] = {8, 16, 32, 64};
    // An index outside the table gives 0, which MeasureWithScaling tests for before it divides by
    // a gain.
    return gainIndex >= 0 && gainIndex < kGainCount ? kGains[gainIndex] : 0;
}

bool IsSaturated(const Counts& counts)
{
    return std::any_of(counts.begin(), counts.end(), [](uint32_t c) { return c > kSaturationCount; });
}

MeasuringMode reduceMode(int32_t darkCounts)
{
    MeasuringMode m;
    m.mode = darkCounts;
    // 16 itself stays a plain mode, while 20 becomes mode 4 with averaging.
    if (m.mode > 16) {
        m.averaging = true;
        m.mode -= 16;
    }
    return m;
}

namespace {

void scaleCounts(Counts& counts, double factor)
{
    for (uint32_t& c : counts)
        c = static_cast<uint32_t>(c * factor);
}

} // namespace

int MeasureWithScaling(const RawReading& raw, const StoredSettings& stored, int mode, Counts& counts)
{
    // A stored gain outside the table cannot be scaled back to.
    if (sensorGain(stored.gainIndex) == 0)
        return kSensorBadResponse;
    const int limit = mode == 3 ? 2 : 16;
    uint16_t time = stored.time;
    int gain = stored.gainIndex;
    uint16_t readTime = time;
    int readGain = gain;
    for (int reading = 0;;) {
        readTime = time;
        readGain = gain;
        if (int status = raw(readTime, readGain, counts); status != 0)
            return status;
        if (!IsSaturated(counts))
            break;
        // Halving stops at 11, so a stored time of 100 is tried as 100, 50, 25, 12 and 11. Only
        // then does the gain drop one index, and the time starts again from 100.
        if (time < 12) {
            if (gain < 1)
                return kSensorRangeExhausted;
            --gain;
            time = stored.time;
        } else {
            time = static_cast<uint16_t>(std::max(time / 2, 11));
        }
        if (++reading == limit)
            return kSensorRangeExhausted;
    }
    // A reading at half the stored gain and a quarter of the stored time is multiplied by 2 * 4 =
    // 8.
    const double gainRatio = readGain != stored.gainIndex ? double(sensorGain(stored.gainIndex)) / sensorGain(readGain) : 1.0;
    const double timeRatio = readTime != stored.time && readTime != 0 ? double(stored.time) / readTime : 1.0;
    scaleCounts(counts, gainRatio * timeRatio);
    return kSensorNoError;
}

int MeasureSlower(const RawReading& raw, const StoredSettings& stored, int mode, Counts& counts)
{
    // Integer division makes modes 4 and 5 double the time, 6 and 7 triple it and 8 quadruple it.
    const uint32_t longer = uint32_t(stored.time) * uint32_t(mode / 2);
    // A product past 16 bits would wrap to a shorter time, or to none at all.
    const uint16_t time = static_cast<uint16_t>(std::min<uint32_t>(longer, 0xFFFF));
    if (int status = raw(time, stored.gainIndex, counts); status != 0)
        return status;
    if (time != stored.time && time != 0)
        scaleCounts(counts, double(stored.time) / time);
    return kSensorNoError;
}

int MeasureSlower7264(const RawReading& raw, const StoredSettings& stored, int mode, Counts& counts)
{
    // At least one reading, so the mean never divides by zero.
    const int n = std::max(mode / 2, 1);
    std::vector<double> sums;
    for (int i = 0; i < n; ++i) {
        if (int status = raw(stored.time, stored.gainIndex, counts); status != 0)
            return status;
        sums.resize(counts.size(), 0.0);
        for (size_t c = 0; c < counts.size(); ++c)
            sums[c] += counts[c];
    }
    for (size_t c = 0; c < counts.size(); ++c)
        counts[c] = static_cast<uint32_t>(sums[c] / n + 0.5);
    return kSensorNoError;
}

int measureByMode(const RawReading& raw, const StoredSettings& stored, const MeasuringMode& mode, Counts& counts)
{
    // Tested before averaging is looked at, so that flag changes nothing for modes 2 and 3.
    if (isRangingMode(mode.mode))
        return MeasureWithScaling(raw, stored, mode.mode, counts);
    if (isSlowerMode(mode.mode))
        return mode.averaging ? MeasureSlower7264(raw, stored, mode.mode, counts)
                              : MeasureSlower(raw, stored, mode.mode, counts);
    return raw(stored.time, stored.gainIndex, counts);
}

} // namespace probex
