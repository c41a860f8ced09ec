#include "platform/sensors/SimulatedQuelloE.h"

#include "platform/sensors/SensorBus.h"
#include "platform/sensors/XyzBarTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qsensors {

namespace {

constexpr int kWavelengths = 41;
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

// Sensitivity of channel j (0..6) at wavelength k, in hundredths: the first three
// are x-bar, y-bar and z-bar exactly; the others smooth bumps across the spectrum.
std::uint16_t sensitivity(int j, int k)
{
    if (j < 3)
        return std::uint16_t(std::lround(xyz_bar_[j][k] * 10000.0));
    static constexpr double kCentres[4] = {450, 520, 590, 650};
    const double nm = 380.0 + 10.0 * k;
    const double x = (nm - kCentres[j - 3]) / 40.0;
    return std::uint16_t(std::lround(8000.0 * std::exp(-x * x)));
}

// What the bump channels see, as a mix of X, Y and Z; the fit gives them no weight.
constexpr double kBumpMix[4][3] = {{0.1, 0.2, 0.9}, {0.3, 0.8, 0.1}, {0.8, 0.6, 0.0}, {0.9, 0.2, 0.0}};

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
    const qdisplay::XYZ xyz = currentXYZ();
    const double light[3] = {std::max(xyz.X, 0.0), std::max(xyz.Y, 0.0), std::max(xyz.Z, 0.0)};
    // The fit maps channel j's frequency to output j with weight s x 683 / 100.
    const double perUnit = 100.0 / (683.0 * spectralScale());
    std::array<double, 8> f{};
    const int* map = sourceMap(hardwareVersion_);
    for (int j = 0; j < 7; ++j) {
        double value;
        if (j < 3)
            value = light[j];
        else
            value = kBumpMix[j - 3][0] * light[0] + kBumpMix[j - 3][1] * light[1] + kBumpMix[j - 3][2] * light[2];
        f[std::size_t(map[j + 1])] = value * perUnit;
    }
    return f;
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
