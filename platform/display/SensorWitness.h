#pragma once
// A witness of the virtual sensor's readings. Where QUELLO_VIRTUAL_SENSOR_WITNESS
// names a folder, every reading of the virtual sensor is written there ("reading":
// its number, where the sensor sits, the drive level the display shows there) and
// the reading waits, at most kAnswerLimitMs, until the witness writes that number
// into "answered". A test reads the screen during that wait and so sees exactly
// what the sensor measures. Without the variable a reading does nothing more.

#include "platform/display/DisplayServices.h"

#include <array>
#include <cstdint>
#include <string>

namespace qdisplay {

class SensorWitness {
public:
    static constexpr std::int64_t kAnswerLimitMs = 30000;

    // The witness the environment names; the folder is empty without one.
    static SensorWitness& instance();

    // A witness in that folder; none for an empty one.
    explicit SensorWitness(std::string folder);

    // Tells of one reading and waits for the answer, on whichever thread the
    // reading is taken, as the sensor's own exchange holds that thread; at once
    // without a witness. False when the witness was not told or did not answer.
    bool reading(const SensorPosition& at, const std::array<int, 3>& drive);

private:
    std::string folder_;
    std::uint64_t count_ = 0;
};

} // namespace qdisplay
