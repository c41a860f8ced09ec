#pragma once
// The framed command transport of the libusb colorimeters. Every device operation
// opens a connection, runs its commands and closes it again, so no USB handle
// outlives an operation.
//
// Command frame (bulk OUT): code, two bytes of a pseudo-random number (low byte
// first; nothing compares them), payload length big-endian, payload.
// Response frame (bulk IN): two bytes, status (0 = success), two bytes, payload of a
// length fixed per command.

#include "platform/usb/UsbServices.h"

#include <cstdint>
#include <memory>

namespace probex {

inline constexpr int kInterface = 0;
inline constexpr uint8_t kBulkOut = 0x01;
inline constexpr uint8_t kBulkIn = 0x81;
inline constexpr unsigned kTransferTimeoutMs = 5000;
inline constexpr int kFrameHeader = 5;
inline constexpr int kLongestPayload = 108;

enum class Checksum {
    None,
    // Last byte = 8-bit sum of the bytes before it.
    Sum,
    // As Sum, and the bytes before it are not all equal to the first (an all-zero
    // payload does not pass).
    SumNotUniform,
};

bool ValidateChecksum(const uint8_t* bytes, int length, Checksum rule);

// One open connection. Destroying it releases the interface and closes the device.
class UsbLink {
public:
    // InitializeLibUSB: opens the device with the maker's vendor id and the product
    // id, claims interface 0 and sends the vendor request that wakes the sensor.
    // Answers 0 with the link, or 1 with none.
    static int open(uint16_t productId, std::unique_ptr<UsbLink>& link);
    ~UsbLink();

    // SendCommandAndReceivedResponse: writes the frame, reads 5 + m bytes back and
    // copies the payload to response. 0, or 1 for a wrong length, a refused status
    // or a bad checksum, 65539 when the write failed, 65541 when the read failed.
    int command(uint8_t code, const uint8_t* payload, int n, uint8_t* response, int m, Checksum rule);

private:
    explicit UsbLink(std::unique_ptr<qusb::DeviceHandle> handle) : handle_(std::move(handle)) {}
    std::unique_ptr<qusb::DeviceHandle> handle_;
    bool claimed_ = false;
};

// Runs a command on a link that may be absent (answers 1 then).
int sendCommand(UsbLink* link, uint8_t code, const uint8_t* payload, int n, uint8_t* response, int m,
                Checksum rule);

// Big-endian 16-bit pairs on the wire.
inline uint16_t Combine_msblsb(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline void Split_msblsb(uint16_t v, uint8_t* p)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
// Little-endian IEEE single.
float floatLE(const uint8_t* p);

} // namespace probex
