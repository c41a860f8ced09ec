/*
 * Carries commands and replies in frames for the colorimeter simulators, and implements the
 * four-channel model on top of that. A bulk write parses one command, asks the model's answer for
 * a payload and stores the finished reply frame; the next bulk read hands it over. Injected faults
 * alter the frame between those two steps. The four-channel model makes its counts by inverting
 * the stored calibration of the display type last read, so replaced calibrations are followed too.
 */
#include "platform/sensors/SimulatedQuelloR.h"

#include "platform/sensors/SensorBus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qsensors {

int FramedSensorSimulator::gainOf(int gainIndex)
{
    // Each index doubles the gain. An unknown index gives 0, which callers must test before they
    // divide by it.
    static constexpr int kGains[4] = {8, 16, 32, 64};
    return gainIndex >= 0 && gainIndex < 4 ? kGains[gainIndex] : 0;
}

int FramedSensorSimulator::control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                   std::uint16_t, std::uint8_t*, std::uint16_t)
{
    // The one vendor request of these models wakes the sensor.
    if (requestType == 0x41 && request == 2 && value == 2)
        return 0;
    return qusb::kErrorPipe;
}

int FramedSensorSimulator::bulkOut(const std::uint8_t* data, int length, int* transferred)
{
    *transferred = length;
    // Code, two tag bytes and a two-byte length are the least a command can be. A shorter write
    // leaves any earlier reply in place and does not use up a fault.
    if (length < 5)
        return qusb::kErrorPipe;
    const std::uint8_t code = data[0];
    // The shorter of the declared and the received length wins, which keeps the copy inside the
    // buffer. Surplus bytes are ignored, and a payload that was cut short is left for answer to
    // refuse by its size.
    const int n = std::min(data[3] << 8 | data[4], length - 5);
    const std::vector<std::uint8_t> payload(data + 5, data + 5 + n);
    // The command runs before any fault is applied, so its side effects, such as the selected
    // display type, stay even when the reply is damaged or lost.
    std::optional<std::vector<std::uint8_t>> reply = answer(code, payload);

    // The tag is echoed so the host can match the reply to its command. A refusal is still a
    // successful write; it shows only as status 1 with length 0 in the frame that is read back.
    std::vector<std::uint8_t> frame = {data[1], data[2], std::uint8_t(reply ? 0 : 1), 0, 0};
    if (reply) {
        frame[3] = std::uint8_t(reply->size() >> 8);
        frame[4] = std::uint8_t(reply->size());
        frame.insert(frame.end(), reply->begin(), reply->end());
    }
    timeoutPending_ = false;
    switch (takeReplyFault()) {
    case Fault::BadStatus: frame[2] = 3; break;
    case Fault::BadChecksum:
        if (frame.size() > 5)
            frame.back() = std::uint8_t(frame.back() + 1);
        break;
    // The length field keeps its old value, so a host can see that bytes are lacking: a 17-byte
    // frame arrives as 14. Frames of 8 bytes or fewer are cut to 4, which is less than a full
    // header.
    case Fault::ShortReply: frame.resize(frame.size() > 8 ? frame.size() - 3 : 4); break;
    case Fault::Timeout: timeoutPending_ = true; break;
    default: break;
    }
    // There is room for one reply, so a second command sent before the read replaces the first
    // one's answer.
    pending_ = std::move(frame);
    hasPending_ = true;
    return qusb::kSuccess;
}

int FramedSensorSimulator::bulkIn(std::uint8_t* data, int length, int* transferred)
{
    *transferred = 0;
    // A read with no command before it times out as well, and at once, without waiting. Clearing
    // both flags drops the withheld reply, so it cannot turn up after a later command.
    if (!hasPending_ || timeoutPending_) {
        hasPending_ = false;
        timeoutPending_ = false;
        return qusb::kErrorTimeout;
    }
    const int n = std::min<int>(length, int(pending_.size()));
    std::memcpy(data, pending_.data(), std::size_t(n));
    *transferred = n;
    // One read uses up the reply even if the buffer was too small, and the rest is lost. The
    // buffer must hold the five header bytes as well as the payload.
    hasPending_ = false;
    return qusb::kSuccess;
}

void FramedSensorSimulator::putBE16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void FramedSensorSimulator::putFloatLE(std::vector<std::uint8_t>& out, float v)
{
    std::uint32_t bits;
    // Copying the bits avoids an aliasing violation, and the shifts below fix the byte order
    // whatever the host's own is: 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(bits >> (8 * i)));
}

void FramedSensorSimulator::appendChecksum(std::vector<std::uint8_t>& out)
{
    // The sum wraps at 256, so bytes 200 and 100 give 44. It covers the payload alone, as the
    // frame header is added later, and it must be appended after all other bytes.
    std::uint8_t sum = 0;
    for (std::uint8_t b : out)
        sum = std::uint8_t(sum + b);
    out.push_back(sum);
}

std::vector<std::uint8_t> FramedSensorSimulator::ambientReply(double count) const
{
    std::vector<std::uint8_t> out;
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. Any fraction is dropped.
    putBE16(out, ambientCount_ ? *ambientCount_ : std::uint16_t(std::clamp(count, 0.0, 65535.0)));
    out.resize(6, 0);
    return out;
}

namespace {

// The channels' response to light (counts per cd/m2 of X, Y, Z) at a calibration's
// stored time and gain, for the two serial-number families.
constexpr Matrix3 kResponse60 = {{{180, 60, 12}, {70, 210, 20}, {8, 25, 190}}};
constexpr Matrix3 kResponse61 = {{{170, 72, 15}, {64, 222, 17}, {11, 31, 201}}};

Matrix3 responseFor(bool family61, int displayId)
{
    // Display types differ by the backlight's spectrum; a few percent per type is
    // what the stored matrices correct for.
    Matrix3 r = family61 ? kResponse61 : kResponse60;
    // Type 0 keeps the table, type 1 raises row 1 by 3 %, and type 3 wraps round to row 0 and
    // raises it by 9 %.
    for (double& v : r[displayId % 3])
        v *= 1.0 + 0.03 * displayId;
    return r;
}

Matrix3 toMatrix(const std::array<float, 9>& m)
{
    return {{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}};
}

} // namespace

SimulatedQuelloR::SimulatedQuelloR(std::string serial)
    : FramedSensorSimulator(kQuelloRProduct, std::move(serial))
{
    // The parameter of the same name has already been moved from, so the stored serial has to be
    // read through this.
    const bool family61 = this->serial().rfind("61", 0) == 0;
    for (int d = 0; d < kDisplayTypes; ++d) {
        // The response turns light into counts, so its inverse is the matrix a host needs to turn
        // counts into XYZ.
        const Matrix3 m = inverse(responseFor(family61, d));
        QuelloRCalibration& c = calibrations_[d];
        for (int i = 0; i < 9; ++i)
            c.matrix[i] = float(m[i / 3][i % 3]);
        c.extra = std::uint8_t(d);
    }
    for (int g = 0; g < 4; ++g) {
        trim_[g] = {std::uint8_t(30 - g), std::uint8_t(31 - g), std::uint8_t(29 - g), std::uint8_t(32 - g)};
        dark_[g] = {std::uint8_t(3 * (g + 1)), std::uint8_t(2 * (g + 1) + 1), std::uint8_t(4 * (g + 1)), std::uint8_t(5 * (g + 1))};
    }
}

void SimulatedQuelloR::setCalibration(int displayId, const QuelloRCalibration& calibration)
{
    calibrations_.at(std::size_t(displayId)) = calibration;
}

void SimulatedQuelloR::setTrimAndDark(int gainIndex, const std::array<std::uint8_t, 4>& trim,
                                      const std::array<std::uint8_t, 4>& dark)
{
    // A bad gain index throws std::out_of_range here, before either table has changed.
    trim_.at(std::size_t(gainIndex)) = trim;
    dark_.at(std::size_t(gainIndex)) = dark;
}

void SimulatedQuelloR::setFixedCounts(std::optional<std::array<std::uint16_t, 4>> counts) { fixedCounts_ = counts; }

bool SimulatedQuelloR::hasChecksum(std::uint8_t code) const { return code == 0xC3 || code == 0xCB; }

std::array<std::uint16_t, 4> SimulatedQuelloR::countsFor(std::uint16_t time, int gainIndex) const
{
    if (fixedCounts_)
        return *fixedCounts_;
    // Counts the stored matrix turns back into the light: the matrix's inverse
    // applied to the light, plus the dark counts, at the stored settings.
    const QuelloRCalibration& c = calibrations_[std::size_t(lastDisplay_)];
    const qdisplay::XYZ xyz = currentXYZ();
    // A matrix that cannot be inverted, such as the default of all zeros, comes back as zeros, so
    // the first three channels then show their dark counts alone.
    const std::array<double, 3> signal = apply(inverse(toMatrix(c.matrix)), {xyz.X, xyz.Y, xyz.Z});
    const auto& dark = dark_[c.gainIndex < 4 ? c.gainIndex : 0];
    // The stored settings are the reference: doubling the time or going up one gain index doubles
    // every count until it reaches 65535.
    const double scale = c.time == 0 || gainOf(c.gainIndex) == 0
        ? 0.0
        : double(gainOf(gainIndex)) / gainOf(c.gainIndex) * double(time) / c.time;
    std::array<double, 4> stored{};
    for (int ch = 0; ch < 3; ++ch)
        stored[ch] = std::max(signal[ch], 0.0) + dark[ch];
    // The fourth channel has no matrix row and follows the other three, dark counts included. For
    // a "60" serial, type 0 and X = Y = Z = 100, they hold about 25209, 30007 and 22312, which
    // makes the fourth about 23258.
    stored[3] = 0.3 * (stored[0] + stored[1] + stored[2]);
    std::array<std::uint16_t, 4> counts{};
    for (int ch = 0; ch < 4; ++ch)
        counts[ch] = std::uint16_t(std::clamp(std::round(stored[ch] * scale), 0.0, 65535.0));
    return counts;
}

std::optional<std::vector<std::uint8_t>> SimulatedQuelloR::answer(std::uint8_t code, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> out;
    switch (code) {
    case 0xD9:
        out.assign(hardware_.begin(), hardware_.end());
        out.resize(23, 0);
        return out;
    case 0xC2:
        out.assign(hardware_.begin(), hardware_.end());
        // Padding or cutting the version to four characters keeps the serial at bytes 4 to 11
        // whatever setHardwareVersion was given.
        out.resize(4, ' ');
        out.insert(out.end(), serial().begin(), serial().end());
        out.resize(37, 0);
        return out;
    case 0xC3: {
        if (payload.size() != 1 || payload[0] > 3)
            return std::nullopt;
        const int g = payload[0];
        // Reserved up front (gain, trim, dark, checksum): otherwise GCC 12 at -O3 misreads
        // the regrowth path of libstdc++'s vector::insert as out of bounds (-Warray-bounds).
        out.reserve(1 + trim_[g].size() + dark_[g].size() + 1);
        out.push_back(std::uint8_t(g));
        out.insert(out.end(), trim_[g].begin(), trim_[g].end());
        out.insert(out.end(), dark_[g].begin(), dark_[g].end());
        appendChecksum(out);
        return out;
    }
    case 0xCB: {
        if (payload.size() != 1 || payload[0] >= kDisplayTypes)
            return std::nullopt;
        // Later 0xD2 measurements invert this type's matrix, so the calibration has to be read
        // before the counts it is meant for.
        lastDisplay_ = payload[0];
        const QuelloRCalibration& c = calibrations_[payload[0]];
        out.push_back(payload[0]);
        out.push_back(c.gainIndex);
        putBE16(out, c.time);
        for (float v : c.matrix)
            putFloatLE(out, v);
        out.push_back(c.extra);
        appendChecksum(out);
        return out;
    }
    case 0xD2: {
        if (payload.size() != 7)
            return std::nullopt;
        const std::uint16_t time = std::uint16_t(payload[0] << 8 | payload[1]);
        // The first two payload bytes are the time and the third is the gain index; the remaining
        // four are required but not read. The reply is four big-endian counts.
        for (std::uint16_t v : countsFor(time, payload[2]))
            putBE16(out, v);
        return out;
    }
    case 0xD4:
        if (payload.size() != 2 || payload[0] != 101 || payload[1] != 16)
            return std::nullopt;
        // This model reports one count per lux, so the rounded value needs no conversion.
        return ambientReply(std::round(currentRoomLight()));
    default: return std::nullopt;
    }
}

} // namespace qsensors
