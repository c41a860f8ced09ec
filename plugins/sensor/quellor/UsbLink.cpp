/*
 * Carries one command and its answer at a time over a claimed USB interface. UsbLink::open must
 * succeed first: it claims the interface and wakes the sensor, and hands out a link only when both
 * worked. Each command then builds a frame, writes it, reads the reply into the same buffer and
 * checks it before the caller's memory is touched. Destroying the link ends the connection.
 */
#include "plugins/sensor/quellor/UsbLink.h"

#include "platform/sensors/SensorBus.h"

#include <atomic>
#include <cstring>

namespace probex {

namespace {

// Wakes the sensor: vendor request to the interface, no data.
constexpr uint8_t kWakeRequestType = 0x41;
constexpr uint8_t kWakeRequest = 2;
constexpr uint16_t kWakeValue = 2;

// Steps a shared generator; the compare-exchange loop keeps two threads from taking the same step.
// Bits 8 to 23 are used because the lowest bits of such a generator repeat quickly.
uint16_t nextFrameTag()
{
    static std::atomic<uint32_t> state{0x2545F491u};
    uint32_t x = state.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = x * 1664525u + 1013904223u;
    } while (!state.compare_exchange_weak(x, next, std::memory_order_relaxed));
    return static_cast<uint16_t>(next >> 8);
}

} // namespace

// The sum wraps at 256: 200, 100 needs a last byte of 44. The bytes 5, 5, 10 pass Sum but not
// SumNotUniform.
bool ValidateChecksum(const uint8_t* bytes, int length, Checksum rule)
{
    if (rule == Checksum::None)
        return true;
    if (length < 1)
        return false;
    uint8_t sum = 0;
    bool uniform = true;
    for (int i = 0; i < length - 1; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
        uniform = uniform && bytes[i] == bytes[0];
    }
    if (sum != bytes[length - 1])
        return false;
    return rule == Checksum::Sum || !uniform;
}

int UsbLink::open(uint16_t productId, std::unique_ptr<UsbLink>& link)
{
    link.reset();
    std::unique_ptr<qusb::DeviceHandle> handle = qsensors::sensorBus().openDevice(qsensors::sensorVendorId(), productId);
    if (!handle)
        return 1;
    std::unique_ptr<UsbLink> opened(new UsbLink(std::move(handle)));
    if (opened->handle_->claimInterface(kInterface) != qusb::kSuccess)
        return 1;
    // Set before the wake request, so that a failure there still releases the interface when
    // opened is destroyed.
    opened->claimed_ = true;
    if (opened->handle_->controlTransfer(kWakeRequestType, kWakeRequest, kWakeValue, 0, nullptr, 0,
                                         kTransferTimeoutMs) < 0)
        return 1;
    link = std::move(opened);
    return 0;
}

UsbLink::~UsbLink()
{
    // Runs before handle_ is destroyed, so the device is still open here.
    if (claimed_)
        handle_->releaseInterface(kInterface);
}

int UsbLink::command(uint8_t code, const uint8_t* payload, int n, uint8_t* response, int m, Checksum rule)
{
    // Keeps both directions inside the 113-byte frame buffer below.
    if (n < 0 || m < 0 || n > kLongestPayload || m > kLongestPayload)
        return 1;
    uint8_t frame[kFrameHeader + kLongestPayload] = {};
    const uint16_t tag = nextFrameTag();
    frame[0] = code;
    frame[1] = static_cast<uint8_t>(tag);
    frame[2] = static_cast<uint8_t>(tag >> 8);
    Split_msblsb(static_cast<uint16_t>(n), frame + 3);
    if (n > 0)
        std::memcpy(frame + kFrameHeader, payload, static_cast<size_t>(n));

    int moved = 0;
    if (handle_->bulkTransfer(kBulkOut, frame, kFrameHeader + n, &moved, kTransferTimeoutMs) != qusb::kSuccess
        || moved != kFrameHeader + n)
        return 65539;

    // Clears the sent command, so none of its bytes can pass for part of the reply.
    std::memset(frame, 0, sizeof frame);
    moved = 0;
    if (handle_->bulkTransfer(kBulkIn, frame, kFrameHeader + m, &moved, kTransferTimeoutMs) != qusb::kSuccess)
        return 65541;
    if (moved != kFrameHeader + m || frame[2] != 0)
        return 1;
    // m counts the checksum byte too, so it is copied to response with the rest.
    if (!ValidateChecksum(frame + kFrameHeader, m, rule))
        return 1;
    if (m > 0)
        std::memcpy(response, frame + kFrameHeader, static_cast<size_t>(m));
    return 0;
}

int sendCommand(UsbLink* link, uint8_t code, const uint8_t* payload, int n, uint8_t* response, int m, Checksum rule)
{
    return link ? link->command(code, payload, n, response, m, rule) : 1;
}

float floatLE(const uint8_t* p)
{
    // Shifts make the result independent of the host's byte order: 00 00 80 3F gives 0x3F800000,
    // which is 1.0.
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace probex
