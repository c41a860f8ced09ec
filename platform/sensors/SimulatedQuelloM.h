#pragma once
// Simulator of the six-channel framed colorimeter: a configuration that lists its
// display types (0..6) and its own XYZ command, calibrations of six rows with a
// scale and offset per output, and the checksum rule that refuses uniform payloads.

#include "platform/sensors/SimulatedQuelloR.h"

namespace qsensors {

struct QuelloMCalibration {
    std::uint8_t gainIndex = 2;
    std::uint16_t time = 100;
    std::array<std::array<float, 3>, 6> matrix{}; // per channel: X, Y, Z weights
    std::array<float, 6> scaleOffset{};           // X scale, X offset, Y scale, ...
};

class SimulatedQuelloM : public FramedSensorSimulator {
public:
    explicit SimulatedQuelloM(std::string serial = "M0012345", std::uint16_t productId = 0x0A0A);
    static constexpr int kDisplayTypes = 7;

    // The device configuration's fields.
    void setConfigVersion(std::uint16_t version) { configVersion_ = version; }
    void setXYZCommand(bool supported) { xyzCommand_ = supported; }
    void setDisplayMask(std::uint16_t mask, std::uint8_t count) { displayMask_ = mask; displayCount_ = count; }
    // Replaces the configuration payload as sent (checksum included).
    void setRawConfiguration(std::optional<std::vector<std::uint8_t>> bytes) { rawConfig_ = std::move(bytes); }

    void setCalibration(int displayId, const QuelloMCalibration& calibration);
    const QuelloMCalibration& calibration(int displayId) const { return calibrations_[displayId]; }
    const std::array<std::uint8_t, 6>& dark(int gainIndex) const { return dark_[gainIndex]; }
    void setFixedCounts(std::optional<std::array<std::uint16_t, 6>> counts) { fixedCounts_ = counts; }

protected:
    std::optional<std::vector<std::uint8_t>> answer(std::uint8_t code, const std::vector<std::uint8_t>& payload) override;
    bool hasChecksum(std::uint8_t code) const override;

private:
    std::vector<std::uint8_t> configuration() const;
    std::array<std::uint16_t, 6> countsFor(std::uint16_t time, int gainIndex) const;
    std::vector<std::uint8_t> xyzReply(const qdisplay::XYZ& xyz) const;

    std::uint16_t configVersion_ = 0x0908;
    bool xyzCommand_ = true;
    std::uint16_t displayMask_ = 0x7F;
    std::uint8_t displayCount_ = kDisplayTypes;
    std::optional<std::vector<std::uint8_t>> rawConfig_;
    std::array<QuelloMCalibration, kDisplayTypes> calibrations_;
    std::array<std::array<std::uint8_t, 6>, 4> trim_{};
    std::array<std::array<std::uint8_t, 6>, 4> settings_{};
    std::array<std::array<std::uint8_t, 6>, 4> dark_{};
    std::optional<std::array<std::uint16_t, 6>> fixedCounts_;
    int lastDisplay_ = 0;
};

} // namespace qsensors
