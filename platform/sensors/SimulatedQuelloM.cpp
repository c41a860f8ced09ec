/*
 * Plays a six-channel colorimeter by turning the current light into raw channel counts and
 * building the reply payload for each command. The constructor derives one calibration per display
 * type from the same response table that later produces the counts, so a host that applies the
 * calibration gets the light back. Reading a calibration also selects the display type used for
 * later counts and gain records, so the order of commands matters. The inherited frame code adds
 * the header and status to what answer returns, and an empty optional becomes a refusal.
 */
#include "platform/sensors/SimulatedQuelloM.h"

#include <algorithm>
#include <cmath>

namespace qsensors {

namespace {

using Response6 = std::array<std::array<double, 3>, 6>;

// Counts per cd/m2 of X, Y, Z at the stored settings, channel by channel.
constexpr Response6 kResponse = {{{150, 50, 10}, {60, 180, 15}, {8, 22, 170}, {100, 120, 40}, {30, 90, 120}, {120, 60, 20}}};
// The device's offset per output: light below it reads as the offset.
constexpr std::array<double, 3> kOffset = {0.02, 0.03, 0.01};
// Weights are stored divided by this scale and 0xFB multiplies it back in, so it cancels out of
// the result.
constexpr std::array<double, 3> kScale = {2.0, 2.0, 2.0};

Response6 responseFor(int displayId)
{
    Response6 r = kResponse;
    // One channel per display type is made stronger, so the types need different weights. Type 0
    // keeps the table as it is, type 4 raises channel 4 by 8 %, and type 6 wraps round to channel
    // 0 and raises it by 12 %.
    for (double& v : r[std::size_t(displayId % 6)])
        v *= 1.0 + 0.02 * displayId;
    return r;
}

// Weights that turn the six channels back into light: the least-squares inverse of
// the response, divided by the output scale. Display type 5 reads channels 0-2
// only (the others count as 1.0), so its weights invert those three and its offsets
// take up what channels 3-5 add.
QuelloMCalibration calibrationFor(int displayId)
{
    const Response6 r = responseFor(displayId);
    QuelloMCalibration c;
    std::array<double, 3> offset = kOffset;
    if (displayId == 5) {
        const Matrix3 top = {{r[0], r[1], r[2]}};
        const Matrix3 inv = inverse(top);
        // The indices swap because inv has one row per output, while the stored matrix has one row
        // per channel.
        for (int ch = 0; ch < 3; ++ch)
            for (int j = 0; j < 3; ++j)
                c.matrix[ch][j] = float(inv[j][ch] / kScale[j]);
        for (int ch = 3; ch < 6; ++ch)
            for (int j = 0; j < 3; ++j)
                c.matrix[ch][j] = float(0.001 * (ch + j));
        for (int j = 0; j < 3; ++j) {
            double extra = 0.0;
            for (int ch = 3; ch < 6; ++ch)
                extra += c.matrix[ch][j];
            // For X the three weights are 0.003 + 0.004 + 0.005 = 0.012, which the scale of 2
            // turns into 0.024, so the stored offset becomes 0.02 - 0.024 = -0.004.
            offset[j] -= kScale[j] * extra;
        }
    } else {
        // Six channels for three unknowns have no plain inverse, so the 3 x 3 product of the
        // transposed response with itself is inverted and then multiplied by the transposed
        // response.
        Matrix3 normal{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int ch = 0; ch < 6; ++ch)
                    normal[i][j] += r[ch][i] * r[ch][j];
        const Matrix3 inv = inverse(normal);
        for (int ch = 0; ch < 6; ++ch)
            for (int j = 0; j < 3; ++j)
                c.matrix[ch][j] = float((inv[j][0] * r[ch][0] + inv[j][1] * r[ch][1] + inv[j][2] * r[ch][2]) / kScale[j]);
    }
    for (int j = 0; j < 3; ++j) {
        c.scaleOffset[2 * j] = float(kScale[j]);
        c.scaleOffset[2 * j + 1] = float(offset[j]);
    }
    return c;
}

} // namespace

SimulatedQuelloM::SimulatedQuelloM(std::string serial, std::uint16_t productId)
    : FramedSensorSimulator(productId, std::move(serial))
{
    for (int d = 0; d < kDisplayTypes; ++d)
        calibrations_[std::size_t(d)] = calibrationFor(d);
    // Dark counts rise by one per channel and by two per gain step, so gain index 2 has 6 to 11.
    // They are added to the counts in countsFor and subtracted again in 0xFB.
    for (std::size_t g = 0; g < 4; ++g) {
        for (std::size_t ch = 0; ch < 6; ++ch) {
            trim_[g][ch] = std::uint8_t(20 + ch + g);
            settings_[g][ch] = std::uint8_t(0x10 | ch);
            dark_[g][ch] = std::uint8_t(2 + ch + 2 * g);
        }
    }
}

void SimulatedQuelloM::setCalibration(int displayId, const QuelloMCalibration& calibration)
{
    // An index outside the display types throws std::out_of_range. Only the time and gain index of
    // a replaced calibration affect countsFor; its matrix and offsets change the 0xFB result but
    // not the raw counts.
    calibrations_.at(std::size_t(displayId)) = calibration;
}

bool SimulatedQuelloM::hasChecksum(std::uint8_t code) const { return code == 0xC2 || code == 0xF7 || code == 0xF6; }

std::vector<std::uint8_t> SimulatedQuelloM::configuration() const
{
    if (rawConfig_)
        return *rawConfig_;
    // The serial is held at eight characters, so the head fills bytes 0 to 11. The later fields
    // rely on fixed positions: version at 17, XYZ flag at 19, mask at 20, display count at 35 and
    // checksum at 36, 37 bytes in all.
    const std::string head = "M2.0" + serial();
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.resize(17, 0);
    putBE16(out, configVersion_);
    out.push_back(xyzCommand_ ? 1 : 0);
    putBE16(out, displayMask_);
    out.resize(35, 0);
    out.push_back(displayCount_);
    appendChecksum(out);
    return out;
}

std::array<std::uint16_t, 6> SimulatedQuelloM::countsFor(std::uint16_t time, int gainIndex) const
{
    if (fixedCounts_)
        return *fixedCounts_;
    const QuelloMCalibration& c = calibrations_[std::size_t(lastDisplay_)];
    const Response6 r = responseFor(lastDisplay_);
    const qdisplay::XYZ xyz = currentXYZ();
    // The offset comes off first because applying the calibration adds it back at the end.
    const std::array<double, 3> light = {xyz.X - kOffset[0], xyz.Y - kOffset[1], xyz.Z - kOffset[2]};
    // A calibration may hold a gain index outside the table. Row 0 then keeps the access in
    // bounds, and the scale below is zero, so the choice of row does not show.
    const auto& dark = dark_[c.gainIndex < 4 ? c.gainIndex : 0];
    // Counts grow in proportion to gain and time. With a calibration at gain index 2 and time 100,
    // a reading at index 3 and time 50 gives 64 / 32 * 50 / 100 = 1. The test for zero avoids a
    // division by zero, and an unknown requested gain also yields zero counts.
    const double scale = c.time == 0 || gainOf(c.gainIndex) == 0
        ? 0.0
        : double(gainOf(gainIndex)) / gainOf(c.gainIndex) * double(time) / c.time;
    std::array<std::uint16_t, 6> counts{};
    for (std::size_t ch = 0; ch < 6; ++ch) {
        // Display type 0 under X = Y = Z = 100 gives channel 0 a signal of 150 * 99.98 + 50 *
        // 99.97 + 10 * 99.99 = 20995.4. With 6 dark counts at the stored settings this rounds to
        // 21001; at four times the time it would pass 65535 and is clamped.
        const double signal = std::max(r[ch][0] * light[0] + r[ch][1] * light[1] + r[ch][2] * light[2], 0.0);
        counts[ch] = std::uint16_t(std::clamp(std::round((signal + dark[ch]) * scale), 0.0, 65535.0));
    }
    return counts;
}

std::vector<std::uint8_t> SimulatedQuelloM::xyzReply(const qdisplay::XYZ& xyz) const
{
    // A zero byte comes before the three floats, so the payload is 13 bytes long.
    std::vector<std::uint8_t> out = {0};
    putFloatLE(out, float(xyz.X));
    putFloatLE(out, float(xyz.Y));
    putFloatLE(out, float(xyz.Z));
    return out;
}

std::optional<std::vector<std::uint8_t>> SimulatedQuelloM::answer(std::uint8_t code, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> out;
    switch (code) {
    case 0xC2: return configuration();
    case 0xF7: {
        if (payload.size() != 1 || payload[0] > 3)
            return std::nullopt;
        const std::size_t g = payload[0];
        // The record's own settings are those of the calibration last read, so a
        // single reading at them matches the calibration.
        const QuelloMCalibration& c = calibrations_[std::size_t(lastDisplay_)];
        putBE16(out, c.time);
        out.push_back(c.gainIndex);
        out.insert(out.end(), trim_[g].begin(), trim_[g].end());
        out.insert(out.end(), settings_[g].begin(), settings_[g].end());
        out.insert(out.end(), dark_[g].begin(), dark_[g].end());
        appendChecksum(out);
        return out;
    }
    case 0xF6: {
        if (payload.size() != 1 || payload[0] >= kDisplayTypes)
            return std::nullopt;
        // Later 0xF7 and 0xF2 commands use this display type, so a host must read the calibration
        // of the type it wants before it measures. Before the first read, type 0 applies.
        lastDisplay_ = payload[0];
        const QuelloMCalibration& c = calibrations_[payload[0]];
        out = {payload[0], c.gainIndex};
        putBE16(out, c.time);
        // Bytes 4 to 9 are zero padding, so the 18 weights start at byte 10 and the scale and
        // offset pairs at byte 82. With the zero byte and the checksum the payload is 108 bytes.
        out.resize(10, 0);
        for (const auto& row : c.matrix)
            for (float v : row)
                putFloatLE(out, v);
        for (float v : c.scaleOffset)
            putFloatLE(out, v);
        out.push_back(0);
        appendChecksum(out);
        return out;
    }
    case 0xF2: {
        if (payload.size() != 15)
            return std::nullopt;
        // The first two bytes are the time and the third is the gain index. The other twelve must
        // be present but are not read.
        for (std::uint16_t v : countsFor(std::uint16_t(payload[0] << 8 | payload[1]), payload[2]))
            putBE16(out, v);
        return out;
    }
    case 0xFA:
        if (payload.size() != 1 || !xyzCommand_)
            return std::nullopt;
        return xyzReply(currentXYZ());
    case 0xFB: {
        if (payload.size() != 13 || !xyzCommand_ || payload[0] >= kDisplayTypes)
            return std::nullopt;
        // The device's own arithmetic over the given counts, as the plug-in's host path does it.
        const QuelloMCalibration& c = calibrations_[payload[0]];
        const auto& dark = dark_[c.gainIndex < 4 ? c.gainIndex : 0];
        double sums[3] = {};
        for (std::size_t ch = 0; ch < 6; ++ch) {
            // Byte 0 is the display type, so channel ch has its high byte at 1 + 2 * ch; channel 5
            // uses bytes 11 and 12.
            const int count = payload[1 + 2 * ch] << 8 | payload[2 + 2 * ch];
            // A count at or below the dark level adds nothing, so noise cannot pull the sums
            // negative.
            const double v = count > dark[ch] ? count - dark[ch] : 0.0;
            for (int j = 0; j < 3; ++j)
                sums[j] += v * c.matrix[ch][std::size_t(j)];
        }
        return xyzReply({sums[0] * c.scaleOffset[0] + c.scaleOffset[1], sums[1] * c.scaleOffset[2] + c.scaleOffset[3],
                         sums[2] * c.scaleOffset[4] + c.scaleOffset[5]});
    }
    case 0xD4:
        if (payload.size() != 2 || payload[0] != 101 || payload[1] != 16)
            return std::nullopt;
        {
            // The device counts 2.8 per lux; the plug-in divides and rounds up.
            const double lux = std::round(currentRoomLight());
            // For 3 lux, 8.4 is cut to 8, and 8 / 2.8 = 2.86 rounds up to 3 again. The loop steps
            // down if floating-point rounding lifts a quotient just above a whole number, which
            // would give the host one lux too many.
            double count = std::floor(lux * 2.8);
            while (count > 0 && std::ceil(count / 2.8) > lux)
                count -= 1;
            return ambientReply(count);
        }
    default: return std::nullopt;
    }
}

} // namespace qsensors
