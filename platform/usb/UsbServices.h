#pragma once
// The USB seam under the sensor drivers: exactly the device operations they use,
// over libusb on the real machine or over the simulated bus in the virtual
// world and in tests. Results and error codes are libusb's: a transfer answers
// the byte count or 0, a failure a negative code below.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qusb {

// libusb's error codes, same values.
enum Error : int {
    kSuccess = 0,
    kErrorIo = -1,
    kErrorInvalidParam = -2,
    kErrorAccess = -3,
    kErrorNoDevice = -4,
    kErrorNotFound = -5,
    kErrorBusy = -6,
    kErrorTimeout = -7,
    kErrorOverflow = -8,
    kErrorPipe = -9,
    kErrorInterrupted = -10,
    kErrorNoMem = -11,
    kErrorNotSupported = -12,
    kErrorOther = -99,
};

// libusb's name for a code ("LIBUSB_ERROR_TIMEOUT"), for logs and messages.
const char* errorName(int code);

// Setup-packet request type bits, as in the USB specification.
inline constexpr std::uint8_t kEndpointIn = 0x80;
inline constexpr std::uint8_t kEndpointOut = 0x00;
inline constexpr std::uint8_t kRequestTypeStandard = 0x00;
inline constexpr std::uint8_t kRequestTypeClass = 0x20;
inline constexpr std::uint8_t kRequestTypeVendor = 0x40;
inline constexpr std::uint8_t kRecipientDevice = 0x00;
inline constexpr std::uint8_t kRecipientInterface = 0x01;
inline constexpr std::uint8_t kRecipientEndpoint = 0x02;

struct EndpointInfo {
    std::uint8_t address = 0;    // bit 7 set: IN
    std::uint8_t attributes = 0; // bits 0-1: 0 control, 1 isochronous, 2 bulk, 3 interrupt
    std::uint16_t maxPacketSize = 0;
};

struct InterfaceInfo {
    std::uint8_t number = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::vector<EndpointInfo> endpoints;
};

struct ConfigurationInfo {
    std::uint8_t value = 1; // bConfigurationValue
    std::vector<InterfaceInfo> interfaces;
};

// A device as the device list shows it.
struct DeviceInfo {
    std::uint8_t busNumber = 0;
    std::uint8_t address = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    // Descriptor strings; empty when the device has none or cannot be opened to read them.
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::vector<ConfigurationInfo> configurations;
};

// An open device. Closed (interfaces released) when destroyed. A handle is used
// by one thread at a time.
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;
    virtual const DeviceInfo& info() const = 0;
    virtual int setConfiguration(int configuration) = 0;
    virtual int claimInterface(int interfaceNumber) = 0;
    virtual int releaseInterface(int interfaceNumber) = 0;
    // Direction from bit 7 of requestType. Answers the bytes transferred or an error.
    virtual int controlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                                unsigned int timeoutMs) = 0;
    // Direction from bit 7 of endpoint. Answers 0 or an error; *transferred holds
    // the bytes moved in both cases (a timeout may have moved some).
    virtual int bulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                             unsigned int timeoutMs) = 0;
    virtual int clearHalt(std::uint8_t endpoint) = 0;
    // After a reset the handle stays usable unless the device went away
    // (kErrorNotFound, as libusb says it).
    virtual int resetDevice() = 0;
};

class Bus {
public:
    virtual ~Bus() = default;
    // libusb on the real machine, the simulated bus in the virtual world.
    static Bus& instance();
    // The simulated bus, whatever the world.
    static Bus& simulated();
    // The libusb bus, whatever the world.
    static Bus& libusb();

    virtual std::vector<DeviceInfo> devices() = 0;
    // The first device with these ids, opened; null when none or when it cannot
    // be opened.
    virtual std::unique_ptr<DeviceHandle> openDevice(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // The device at this bus number and address, opened; null when gone.
    virtual std::unique_ptr<DeviceHandle> open(const DeviceInfo& device) = 0;
};

// A device model on the simulated bus. The bus serialises calls into one
// device (one at a time, from whatever thread the driver runs on), so a model
// needs no locking of its own as long as only the bus calls it. Return codes
// are passed to the driver unchanged, so a model reports a timeout, a stall or
// a vanished device simply by answering kErrorTimeout, kErrorPipe or
// kErrorNoDevice.
class SimulatedDevice {
public:
    virtual ~SimulatedDevice() = default;
    virtual DeviceInfo descriptor() const = 0;

    // Control transfer; for IN requests fill up to length bytes of data. Answers
    // the byte count or an error.
    virtual int handleControl(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                              unsigned int timeoutMs) = 0;
    // Bulk OUT: consume data; set *transferred; answer 0 or an error.
    virtual int handleBulkOut(std::uint8_t endpoint, const std::uint8_t* data, int length,
                              int* transferred, unsigned int timeoutMs);
    // Bulk IN: fill up to length bytes; set *transferred; answer 0 or an error.
    virtual int handleBulkIn(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                             unsigned int timeoutMs);

    // Device-level operations; the defaults accept.
    virtual int open() { return kSuccess; } // kErrorAccess or kErrorBusy to refuse
    virtual void close() {}
    virtual int setConfiguration(int configuration);
    virtual int claimInterface(int interfaceNumber);
    virtual int releaseInterface(int interfaceNumber);
    virtual int clearHalt(std::uint8_t endpoint);
    virtual int reset() { return kSuccess; }
};

// The simulated bus: a registry of attached device models. Thread-safe.
class SimulatedBus : public Bus {
public:
    static SimulatedBus& instance();

    // Attaches a device and answers its address on bus 1.
    std::uint8_t attach(std::shared_ptr<SimulatedDevice> device);
    // Detaches it; open handles then answer kErrorNoDevice. Answers false when
    // the device was not attached.
    bool detach(const std::shared_ptr<SimulatedDevice>& device);
    void detachAll();
    std::size_t attachedCount() const;

    std::vector<DeviceInfo> devices() override;
    std::unique_ptr<DeviceHandle> openDevice(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<DeviceHandle> open(const DeviceInfo& device) override;

    struct Slot; // one attachment; shared with the handles opened on it

private:
    SimulatedBus() = default;
    std::unique_ptr<DeviceHandle> openSlot(const std::shared_ptr<Slot>& slot);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Slot>> slots_;
    std::uint8_t nextAddress_ = 1;
};

} // namespace qusb
