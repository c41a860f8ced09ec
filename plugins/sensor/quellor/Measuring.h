#pragma once
// The measuring methods the libusb colorimeters share: a single reading, auto-
// ranging over integration time and gain, a longer integration and averaging. They
// work on any number of channels; the model supplies the raw reading.

#include <cstdint>
#include <functional>
#include <vector>

namespace probex {

using Counts = std::vector<uint32_t>;

// One raw reading at an integration time and gain index; 0 or a transport status.
using RawReading = std::function<int(uint16_t time, int gainIndex, Counts& counts)>;

// Gain indexes 0..3 stand for the sensor gains 8, 16, 32 and 64.
inline constexpr int kGainCount = 4;
int sensorGain(int gainIndex);

// A reading is saturated when any count exceeds this.
inline constexpr uint32_t kSaturationCount = 49999;
bool IsSaturated(const Counts& counts);

// The measuring mode as the registered darkCounts argument gives it: above 16 it
// asks for averaging and is reduced by 16.
struct MeasuringMode {
    int mode = 0;
    bool averaging = false;
};
MeasuringMode reduceMode(int32_t darkCounts);
inline bool isRangingMode(int mode) { return mode == 2 || mode == 3; }
inline bool isSlowerMode(int mode) { return mode >= 4 && mode <= 8; }

// The stored settings a measurement starts from.
struct StoredSettings {
    uint16_t time = 0;
    int gainIndex = 0;
};

// Auto-ranging: steps the time down to 11 and then the gain down until a reading is
// not saturated, at most 2 readings for mode 3 and 16 otherwise, and scales the
// counts back to the stored settings. A reading still saturated when the steps or
// the readings run out answers 65558.
int MeasureWithScaling(const RawReading& raw, const StoredSettings& stored, int mode, Counts& counts);

// One reading at mode / 2 times the stored time, scaled back to the stored time.
int MeasureSlower(const RawReading& raw, const StoredSettings& stored, int mode, Counts& counts);

// The rounded mean of mode / 2 readings at the stored settings.
int MeasureSlower7264(const RawReading& raw, const StoredSettings& stored, int mode, Counts& counts);

// The method a (reduced) mode selects; single readings use the stored settings.
int measureByMode(const RawReading& raw, const StoredSettings& stored, const MeasuringMode& mode, Counts& counts);

} // namespace probex
