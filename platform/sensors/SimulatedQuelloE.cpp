#include "platform/sensors/SimulatedQuelloE.h"

#include "platform/sensors/SensorBus.h"
#include "platform/sensors/XyzBarTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qsensors {

namespace {

constexpr int kWavelengths = SimulatedQuelloE::kSpectrumSamples;
constexpr std::uint16_t kScaleWord = 10; // spectral scale 0.0001: high frequencies, fine counts
constexpr int kCrcAddress = 1020;

// Output channel k of a count frame takes source channel map[k].
const int* sourceMap(int version)
{
    static constexpr int kVersion10[8] = {1, 1, 0, 5, 2, 7, 6, 4};
    static constexpr int kOthers[8] = {0, 0, 1, 2, 5, 6, 7, 4};
    return version == 10 ? kVersion10 : kOthers;
}

// Bitwise CRC-32 (IEEE 802.3), independent of the driver's table-driven one.
std::uint32_t crc32Bitwise(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putFloatBE(std::uint8_t* p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(bits >> (24 - 8 * i));
}

double gaussian(double nm, double centre, double width)
{
    const double x = (nm - centre) / width;
    return std::exp(-x * x);
}

double wavelength(int k) { return 380.0 + 10.0 * k; }

// Sensitivity of channel j (0..6) at wavelength k, in ten-thousandths. The channels
// have sensitivities of their own, as real filters do: the second is y-bar exactly
// (so luminance alone needs no fit), the first and third are x-bar and z-bar with a
// small bump each that no filter combination cancels exactly, the last four are
// broad bumps across the spectrum. Each calibration type's weights then give a fit
// of its own, and readings differ slightly by type, as on a real instrument.
std::uint16_t sensitivity(int j, int k)
{
    const double nm = wavelength(k);
    double value;
    switch (j) {
    case 0: value = xyz_bar_[0][k] + 0.02 * gaussian(nm, 500, 25); break;
    case 1: value = xyz_bar_[1][k]; break;
    case 2: value = xyz_bar_[2][k] + 0.02 * gaussian(nm, 560, 25); break;
    default: {
        static constexpr double kCentres[4] = {450, 520, 590, 650};
        value = 0.8 * gaussian(nm, kCentres[j - 3], 40.0);
    }
    }
    return std::uint16_t(std::lround(value * 10000.0));
}

// The light is modelled as a mix of three display-like primaries (blue, green and
// red emission bands); the mix is the one whose tristimulus values are the light's.
constexpr double kPrimaries[3][2] = {{450, 12}, {545, 20}, {610, 15}};

std::array<double, kWavelengths> spectrumOf(const double xyz[3])
{
    // m[j][i]: tristimulus value j of primary i.
    double m[3][3] = {};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < kWavelengths; ++k)
                m[j][i] += xyz_bar_[j][k] * gaussian(wavelength(k), kPrimaries[i][0], kPrimaries[i][1]);
    // Cramer's rule: the primaries are independent, the determinant far from 0.
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double amount[3];
    for (int i = 0; i < 3; ++i) {
        double mi[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                mi[r][c] = c == i ? xyz[r] : m[r][c];
        amount[i] = det(mi) / d;
    }
    std::array<double, kWavelengths> spectrum{};
    for (int k = 0; k < kWavelengths; ++k)
        for (int i = 0; i < 3; ++i)
            spectrum[std::size_t(k)] += amount[i] * gaussian(wavelength(k), kPrimaries[i][0], kPrimaries[i][1]);
    return spectrum;
}

} // namespace

SimulatedQuelloE::SimulatedQuelloE(std::string serial, int hardwareVersion)
    : SimulatedSensor(kQuelloEProduct, std::move(serial))
    , hardwareVersion_(hardwareVersion == 7 ? 7 : 10)
{
    buildEEPROM();
}

void SimulatedQuelloE::buildEEPROM()
{
    eeprom_.fill(0xFF);
    std::fill(eeprom_.begin(), eeprom_.begin() + kCrcAddress, 0);
    eeprom_[5] = std::uint8_t(hardwareVersion_);
    // Flags: calibration data present (bit 1) and the checksum required (bit 3).
    eeprom_[6] = 0x0A;
    std::memcpy(eeprom_.data() + 8, serial().data(), 8);
    eeprom_[16] = 0x5A;
    eeprom_[17] = 0xA5;
    eeprom_[21] = std::uint8_t(kScaleWord >> 8);
    eeprom_[22] = std::uint8_t(kScaleWord);
    // Calibration type 1: Y from the y-bar channel alone.
    const double coefficient = kScaleWord / 100000.0 * 683.0 / 100.0;
    for (int k = 0; k < 7; ++k)
        putFloatBE(eeprom_.data() + 25 + 4 * k, k == 1 ? float(coefficient) : 0.0f);
    // Second level: the identity.
    for (int row = 0; row < 3; ++row)
        for (int t = 0; t < 9; ++t)
            putFloatBE(eeprom_.data() + 60 + 4 * (9 * row + t), t == row ? 1.0f : 0.0f);
    const bool version7 = hardwareVersion_ == 7;
    const int base = version7 ? 170 : 300;
    for (int j = 0; j < 7; ++j) {
        for (int k = 0; k < kWavelengths; ++k) {
            const std::uint16_t v = sensitivity(j, k);
            std::uint8_t* p = eeprom_.data() + base + 2 * (j * kWavelengths + k);
            p[0] = std::uint8_t(version7 ? v >> 8 : v);
            p[1] = std::uint8_t(version7 ? v : v >> 8);
        }
    }
    updateCrc();
}

void SimulatedQuelloE::updateCrc()
{
    const std::uint32_t crc = crc32Bitwise(eeprom_.data(), kCrcAddress);
    for (int i = 0; i < 4; ++i)
        eeprom_[std::size_t(kCrcAddress + i)] = std::uint8_t(crc >> (24 - 8 * i));
}

void SimulatedQuelloE::writeEEPROM(int address, const std::vector<std::uint8_t>& bytes, bool crc)
{
    for (std::size_t i = 0; i < bytes.size() && address + int(i) < kEEPROMSize; ++i)
        eeprom_[std::size_t(address) + i] = bytes[i];
    if (crc)
        updateCrc();
}

void SimulatedQuelloE::setHardwareFlags(std::uint8_t flags) { writeEEPROM(6, {flags}); }

double SimulatedQuelloE::spectralScale() const { return (eeprom_[21] << 8 | eeprom_[22]) / 100000.0; }

void SimulatedQuelloE::setFixedFrame(std::optional<std::array<std::uint32_t, 8>> counts,
                                     std::optional<std::array<std::uint32_t, 8>> times)
{
    fixedCounts_ = counts;
    fixedTimes_ = times;
}

std::array<double, 8> SimulatedQuelloE::sourceFrequencies() const
{
    const std::array<double, kSpectrumSamples> light = lightSpectrum();
    // The fit maps channel j's frequency to output j with weight s x 683 / 100.
    const double perUnit = 100.0 / (683.0 * spectralScale());
    std::array<double, 8> f{};
    const int* map = sourceMap(hardwareVersion_);
    for (int j = 0; j < 7; ++j) {
        double value = 0.0;
        for (int k = 0; k < kWavelengths; ++k)
            value += channelSensitivity(j, k) * light[std::size_t(k)];
        f[std::size_t(map[j + 1])] = std::max(value, 0.0) * perUnit;
    }
    return f;
}

double SimulatedQuelloE::channelSensitivity(int channel, int k) { return sensitivity(channel, k) / 10000.0; }

std::array<double, SimulatedQuelloE::kSpectrumSamples> SimulatedQuelloE::lightSpectrum() const
{
    const qdisplay::XYZ xyz = currentXYZ();
    const double light[3] = {std::max(xyz.X, 0.0), std::max(xyz.Y, 0.0), std::max(xyz.Z, 0.0)};
    return spectrumOf(light);
}

void SimulatedQuelloE::startFrame(std::uint32_t integration)
{
    lastIntegration_ = integration;
    std::array<std::uint32_t, 8> a{}, c{};
    const std::array<double, 8> f = sourceFrequencies();
    for (std::size_t ch = 0; ch < 8; ++ch) {
        const std::uint32_t time = fixedTimes_ ? (*fixedTimes_)[ch] : integration;
        // The device counts time in units of 8/65 microseconds.
        a[ch] = std::min<std::uint32_t>(std::uint32_t((std::uint64_t(time) * 8 + 64) / 65), 0xFFFFFF);
        const std::uint32_t decoded = std::uint32_t(std::uint64_t(a[ch]) * 65 / 8);
        if (fixedCounts_) {
            c[ch] = (*fixedCounts_)[ch];
        } else {
            // The driver takes (count - 1) / time as the frequency.
            const double pulses = f[ch] * decoded / 1e6;
            c[ch] = pulses > 0.0 ? std::uint32_t(std::min(std::llround(pulses) + 1, 0xFFFFFFLL)) : 0;
        }
    }
    pending_.assign(8, 0); // status block
    auto put24 = [&](std::uint32_t v) {
        pending_.push_back(std::uint8_t(v));
        pending_.push_back(std::uint8_t(v >> 8));
        pending_.push_back(std::uint8_t(v >> 16));
    };
    for (std::uint32_t v : a)
        put24(v);
    for (int i = 0; i < 8; ++i)
        put24(0);
    for (std::uint32_t v : c)
        put24(v);
}

int SimulatedQuelloE::control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, std::uint8_t* data, std::uint16_t length)
{
    if ((requestType & 0x7F) != 0x40)
        return qusb::kErrorPipe;
    const bool in = (requestType & 0x80) != 0;
    Fault fault = Fault::None;
    if (in)
        fault = takeReplyFault();
    if (fault == Fault::Timeout)
        return qusb::kErrorTimeout;
    if (fault == Fault::BadStatus)
        return qusb::kErrorPipe;
    auto reply = [&](const std::uint8_t* bytes, int n) {
        n = std::min<int>(n, length);
        if (fault == Fault::ShortReply && n > 0)
            --n;
        if (data && n > 0)
            std::memcpy(data, bytes, std::size_t(n));
        return n;
    };
    switch (request) {
    case 0xC4: {
        if (!in || index > 128 || value >= kEEPROMSize)
            return qusb::kErrorPipe;
        const int n = std::min<int>(index, kEEPROMSize - value);
        return reply(eeprom_.data() + value, n);
    }
    case 0xC1: {
        if (in)
            return qusb::kErrorPipe;
        const std::uint32_t integration = std::uint32_t(value & 0xFF) << 16 | std::uint32_t(value >> 8) << 8 | (index & 0xFF);
        startFrame(integration);
        return length;
    }
    case 0xF4:
        if (!in)
            return qusb::kErrorPipe;
        // Gain 16 (timing bit 4) up to about 1200 lux, gain 1 beyond.
        ambientTiming_ = currentRoomLight() > 1200.0 ? 0x02 : 0x12;
        return reply(&ambientTiming_, 1);
    case 0xF0:
    case 0xF1: {
        if (!in)
            return qusb::kErrorPipe;
        std::uint16_t ch0 = 0, ch1 = 0;
        if (ambientControl_ == 3) {
            // At the gain the timing register reported; infrared at 30 % of the
            // visible channel.
            const double lux = std::max(currentRoomLight(), 0.0);
            const double perCount = (575.0 - 0.3 * 891.0) / 16384.0 * (ambientTiming_ & 0x10 ? 1.0 : 16.0);
            ch0 = std::uint16_t(std::min(std::lround(lux / perCount), 65535L));
            ch1 = std::uint16_t(std::lround(0.3 * ch0));
        }
        const std::uint16_t v = request == 0xF0 ? ch0 : ch1;
        const std::uint8_t bytes[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
        return reply(bytes, 2);
    }
    case 0xF3:
        if (in)
            return qusb::kErrorPipe;
        ambientControl_ = std::uint8_t(value);
        return 0;
    case 0xF6:
        if (in)
            return qusb::kErrorPipe;
        ledMode_ = std::uint8_t(value);
        ledRate_ = index;
        return 0;
    case 0xE2: return in ? qusb::kErrorPipe : 0;
    case 0xD2: {
        static constexpr std::uint8_t kEnables[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        return in ? reply(kEnables, 8) : qusb::kErrorPipe;
    }
    case 0xD3: return in ? qusb::kErrorPipe : 0;
    default: return qusb::kErrorPipe;
    }
}

int SimulatedQuelloE::bulkIn(std::uint8_t* data, int length, int* transferred)
{
    *transferred = 0;
    const Fault fault = takeReplyFault();
    if (fault == Fault::Timeout || pending_.empty())
        return qusb::kErrorTimeout;
    int n = std::min<int>(length, int(pending_.size()));
    if (fault == Fault::ShortReply && n > 0)
        --n;
    std::memcpy(data, pending_.data(), std::size_t(n));
    pending_.erase(pending_.begin(), pending_.begin() + std::min<int>(length, int(pending_.size())));
    *transferred = n;
    return qusb::kSuccess;
}

} // namespace qsensors
