#pragma once
// Simulator of the EEPROM colorimeter: a 1024-byte EEPROM (identity, spectral
// sensitivities, coefficients and a CRC-32), vendor requests, count frames on the
// bulk pipe and an ambient-light sensor.
//
// Its seven channels have sensitivities of their own, written to the EEPROM: one is
// y-bar exactly, two are x-bar and z-bar with a small deviation each, four are broad
// bumps. The light shown is modelled as a spectrum (a mix of three display-like
// primaries with the light's tristimulus values) and each channel counts what it
// sees of it. The driver's fit then reads the light closely but not exactly, and
// each calibration type's weights give readings of their own.

#include "platform/sensors/SimulatedSensor.h"

#include <array>
#include <optional>

namespace qsensors {

class SimulatedQuelloE : public SimulatedSensor {
public:
    // Hardware version 10 or 7 (the two spectral generations).
    explicit SimulatedQuelloE(std::string serial = "E0012345", int hardwareVersion = 10);

    static constexpr int kEEPROMSize = 1024;
    // Spectral samples at 380, 390, ... 780 nm.
    static constexpr int kSpectrumSamples = 41;
    // Channel 0..6's sensitivity at sample k as stored in the EEPROM (1.0 = 10000).
    static double channelSensitivity(int channel, int k);
    // The spectrum of the light the sensor sees now.
    std::array<double, kSpectrumSamples> lightSpectrum() const;
    int hardwareVersion() const { return hardwareVersion_; }
    std::uint8_t hardwareFlags() const { return eeprom_[6]; }
    const std::array<std::uint8_t, kEEPROMSize>& eeprom() const { return eeprom_; }
    // Writes EEPROM bytes; recomputes the CRC unless told not to.
    void writeEEPROM(int address, const std::vector<std::uint8_t>& bytes, bool updateCrc = true);
    void setHardwareFlags(std::uint8_t flags);
    // The spectral scale the EEPROM holds (its 16-bit word / 100000).
    double spectralScale() const;
    // Fixed counts for the next count frames: 8 source channels and their times
    // (microseconds); none goes back to counts made from the light.
    void setFixedFrame(std::optional<std::array<std::uint32_t, 8>> counts,
                       std::optional<std::array<std::uint32_t, 8>> times = std::nullopt);

    // What the device was last told.
    std::uint8_t ambientControl() const { return ambientControl_; }
    std::uint8_t ledMode() const { return ledMode_; }
    std::uint16_t ledRate() const { return ledRate_; }
    std::uint32_t lastIntegration() const { return lastIntegration_; }

protected:
    int control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                std::uint8_t* data, std::uint16_t length) override;
    int bulkIn(std::uint8_t* data, int length, int* transferred) override;

private:
    void buildEEPROM();
    void updateCrc();
    void startFrame(std::uint32_t integration);
    // Frequencies of the 8 source channels for the current light.
    std::array<double, 8> sourceFrequencies() const;

    int hardwareVersion_;
    std::array<std::uint8_t, kEEPROMSize> eeprom_{};
    std::vector<std::uint8_t> pending_;
    std::optional<std::array<std::uint32_t, 8>> fixedCounts_;
    std::optional<std::array<std::uint32_t, 8>> fixedTimes_;
    std::uint8_t ambientControl_ = 0;
    std::uint8_t ambientTiming_ = 0x12;
    std::uint8_t ledMode_ = 0;
    std::uint16_t ledRate_ = 0;
    std::uint32_t lastIntegration_ = 0;
};

} // namespace qsensors
