#pragma once
// Pure arithmetic of the driver library: the EEPROM checksum, the least-squares fit
// behind the spectral calibration, the ambient sensor's lux formula and the decoding
// of a count frame.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vtcmtr {

// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320), byte by byte.
uint32_t CRC32_Init();
uint32_t CRC32_Calc(uint32_t crc, uint8_t byte);
uint32_t CRC32_Fini(uint32_t crc);
uint32_t crc32(const uint8_t* data, std::size_t length);

// Gauss-Jordan inversion in place of a symmetric p x p matrix (row-major), pivoting
// on the largest unused diagonal element. False when that element is 0.
bool SymmetricMatrixInvert(std::vector<double>& matrix, int p);

// Weighted least squares through the normal equations: p regressors X[i][k], m
// samples. On success coefficients holds p values; on failure it is untouched.
bool Regress(const std::vector<double>& y, const std::vector<std::vector<double>>& X, const std::vector<double>& w,
             std::vector<double>& coefficients, int p, int m);

// The integer lux formula of the TSL2560/TSL2561 ambient-light sensors. gain: the
// timing register's gain bit; integration: its two low bits; packageType 0 for the
// T, FN and CL packages, 1 for CS.
uint16_t CalculateLux(unsigned gain, unsigned integration, unsigned channel0, unsigned channel1, int packageType);

// A count frame's 72 data bytes turned into eight channel counts and times.
struct ChannelReadings {
    uint32_t counts[8] = {};
    uint32_t times[8] = {};
};
ChannelReadings DecodeCounts(const uint8_t* frame72, int hardwareVersion, uint32_t integration);

// Which source channel feeds output channel k for a hardware version.
const int* channelMap(int hardwareVersion);

} // namespace vtcmtr
