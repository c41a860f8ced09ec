#pragma once
// Simulators of the two framed-protocol colorimeters. FramedSensorSimulator speaks
// the frames (command code, tag, big-endian length, payload; answers with a status
// byte); SimulatedQuelloR is the four-channel model with a 3 x 3 calibration per
// display type 0..3.

#include "platform/sensors/SimulatedSensor.h"

#include <optional>

namespace qsensors {

class FramedSensorSimulator : public SimulatedSensor {
public:
    using SimulatedSensor::SimulatedSensor;

    // Counts one unit of light gives at the stored settings; a device's channels
    // answer counts = response x light at its stored time and gain, scaled by time
    // and gain, clamped to 16 bits.
    static int gainOf(int gainIndex);

    // A fixed ambient count instead of one made from the room light.
    void setAmbientCount(std::optional<std::uint16_t> count) { ambientCount_ = count; }

protected:
    // The reply payload of a command; none refuses it (status byte 1, no payload).
    virtual std::optional<std::vector<std::uint8_t>> answer(std::uint8_t code, const std::vector<std::uint8_t>& payload) = 0;
    // Whether the command's reply carries a checksum (where a bad-checksum fault goes).
    virtual bool hasChecksum(std::uint8_t code) const = 0;

    int control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                std::uint8_t* data, std::uint16_t length) override;
    int bulkOut(const std::uint8_t* data, int length, int* transferred) override;
    int bulkIn(std::uint8_t* data, int length, int* transferred) override;

    // Helpers for replies.
    static void putBE16(std::vector<std::uint8_t>& out, std::uint16_t v);
    static void putFloatLE(std::vector<std::uint8_t>& out, float v);
    // Appends the 8-bit sum of the bytes so far.
    static void appendChecksum(std::vector<std::uint8_t>& out);
    // Ambient light as a 6-byte reply (count big-endian first); a fixed count wins.
    std::vector<std::uint8_t> ambientReply(double count) const;

private:
    std::vector<std::uint8_t> pending_;
    bool hasPending_ = false;
    bool timeoutPending_ = false;
    std::optional<std::uint16_t> ambientCount_;
};

struct QuelloRCalibration {
    std::uint8_t gainIndex = 2;
    std::uint16_t time = 100;
    std::array<float, 9> matrix{}; // row-major, rows X, Y, Z
    std::uint8_t extra = 0;
};

class SimulatedQuelloR : public FramedSensorSimulator {
public:
    // A serial number starting "61" gets the second family's calibrations.
    explicit SimulatedQuelloR(std::string serial = "60012345");

    static constexpr int kDisplayTypes = 4;
    void setCalibration(int displayId, const QuelloRCalibration& calibration);
    const QuelloRCalibration& calibration(int displayId) const { return calibrations_[displayId]; }
    void setTrimAndDark(int gainIndex, const std::array<std::uint8_t, 4>& trim, const std::array<std::uint8_t, 4>& dark);
    const std::array<std::uint8_t, 4>& dark(int gainIndex) const { return dark_[gainIndex]; }
    // Fixed raw counts for every measurement instead of counts made from light.
    void setFixedCounts(std::optional<std::array<std::uint16_t, 4>> counts);
    void setHardwareVersion(const std::string& fourCharacters) { hardware_ = fourCharacters; }

protected:
    std::optional<std::vector<std::uint8_t>> answer(std::uint8_t code, const std::vector<std::uint8_t>& payload) override;
    bool hasChecksum(std::uint8_t code) const override;

private:
    std::array<std::uint16_t, 4> countsFor(std::uint16_t time, int gainIndex) const;

    std::string hardware_ = "R1.0";
    std::array<QuelloRCalibration, kDisplayTypes> calibrations_;
    std::array<std::array<std::uint8_t, 4>, 4> trim_{};
    std::array<std::array<std::uint8_t, 4>, 4> dark_{};
    std::optional<std::array<std::uint16_t, 4>> fixedCounts_;
    int lastDisplay_ = 0;
};

} // namespace qsensors
