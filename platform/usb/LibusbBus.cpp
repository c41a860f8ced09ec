// The real back end of the USB seam: a thin layer over libusb-1.0 in a context
// of our own.

#include "platform/usb/UsbServices.h"

#include "platform/account/RunAccount.h"

#include <libusb.h>

#include <set>

namespace qusb {

// Our codes are libusb's, so results pass through unchanged.
static constexpr bool same(int ours, int theirs) { return ours == theirs; }
// The check runs at compile time, because LibusbHandle returns libusb's codes without translating
// them and callers compare them with ours.
static_assert(same(kErrorIo, LIBUSB_ERROR_IO)
              && same(kErrorInvalidParam, LIBUSB_ERROR_INVALID_PARAM)
              && same(kErrorAccess, LIBUSB_ERROR_ACCESS)
              && same(kErrorNoDevice, LIBUSB_ERROR_NO_DEVICE)
              && same(kErrorNotFound, LIBUSB_ERROR_NOT_FOUND)
              && same(kErrorBusy, LIBUSB_ERROR_BUSY)
              && same(kErrorTimeout, LIBUSB_ERROR_TIMEOUT)
              && same(kErrorOverflow, LIBUSB_ERROR_OVERFLOW)
              && same(kErrorPipe, LIBUSB_ERROR_PIPE)
              && same(kErrorInterrupted, LIBUSB_ERROR_INTERRUPTED)
              && same(kErrorNoMem, LIBUSB_ERROR_NO_MEM)
              && same(kErrorNotSupported, LIBUSB_ERROR_NOT_SUPPORTED)
              && same(kErrorOther, LIBUSB_ERROR_OTHER),
              "error codes differ from libusb's");

namespace {

// Answers an empty string when there is no handle, when the index is 0 (USB's mark for "no
// string") or when the read fails. A string descriptor is at most 255 bytes, 2 of them header, so
// it holds at most 126 UTF-16 units and its one-byte-per-character form fits the buffer.
std::string stringDescriptor(libusb_device_handle* h, std::uint8_t index)
{
    if (!h || index == 0)
        return {};
    unsigned char buf[256] = {};
    const int n = libusb_get_string_descriptor_ascii(h, index, buf, sizeof buf);
    return n > 0 ? std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)) : std::string();
}

// The device's descriptors; strings only when handle is open.
DeviceInfo describe(libusb_device* dev, libusb_device_handle* handle)
{
    DeviceInfo info;
    info.busNumber = libusb_get_bus_number(dev);
    info.address = libusb_get_device_address(dev);
    libusb_device_descriptor dd{};
    // On failure the bus number and address are already set, and they are all that open()
    // compares.
    if (libusb_get_device_descriptor(dev, &dd) != 0)
        return info;
    info.vendorId = dd.idVendor;
    info.productId = dd.idProduct;
    info.bcdDevice = dd.bcdDevice;
    info.deviceClass = dd.bDeviceClass;
    info.deviceSubClass = dd.bDeviceSubClass;
    info.deviceProtocol = dd.bDeviceProtocol;
    info.manufacturer = stringDescriptor(handle, dd.iManufacturer);
    info.product = stringDescriptor(handle, dd.iProduct);
    info.serialNumber = stringDescriptor(handle, dd.iSerialNumber);
    // c is the position of a configuration, not its value: a device with one configuration has
    // position 0 but often value 1. setConfiguration takes the value.
    for (std::uint8_t c = 0; c < dd.bNumConfigurations; ++c) {
        libusb_config_descriptor* cd = nullptr;
        // An unreadable configuration is left out, so positions in info.configurations can differ
        // from the device's own.
        if (libusb_get_config_descriptor(dev, c, &cd) != 0 || !cd)
            continue;
        ConfigurationInfo ci;
        ci.value = cd->bConfigurationValue;
        for (int i = 0; i < cd->bNumInterfaces; ++i) {
            const libusb_interface& itf = cd->interface[i];
            // Each alternate setting becomes an entry of its own. Interface 1 with settings 0 and
            // 1 gives two entries numbered 1, so a number does not identify one entry.
            for (int a = 0; a < itf.num_altsetting; ++a) {
                const libusb_interface_descriptor& id = itf.altsetting[a];
                InterfaceInfo ii;
                ii.number = id.bInterfaceNumber;
                ii.alternateSetting = id.bAlternateSetting;
                ii.interfaceClass = id.bInterfaceClass;
                ii.interfaceSubClass = id.bInterfaceSubClass;
                ii.interfaceProtocol = id.bInterfaceProtocol;
                for (int e = 0; e < id.bNumEndpoints; ++e)
                    ii.endpoints.push_back({id.endpoint[e].bEndpointAddress, id.endpoint[e].bmAttributes,
                                            id.endpoint[e].wMaxPacketSize});
                ci.interfaces.push_back(std::move(ii));
            }
        }
        // Everything needed was copied into ci by value, so nothing points into cd once it is
        // freed.
        libusb_free_config_descriptor(cd);
        info.configurations.push_back(std::move(ci));
    }
    return info;
}

// Owns the open libusb handle and remembers which interfaces were claimed through it, so that
// destruction gives them back.
class LibusbHandle final : public DeviceHandle {
public:
    // The strings are read from the device here, once; info() later answers from the copy without
    // any transfer.
    explicit LibusbHandle(libusb_device_handle* h) : h_(h), info_(describe(libusb_get_device(h), h)) {}
    ~LibusbHandle() override
    {
        // Interfaces must be released before the handle is closed. Results are ignored, as the
        // device may already be unplugged.
        for (int i : claimed_)
            libusb_release_interface(h_, i);
        libusb_close(h_);
    }
    const DeviceInfo& info() const override { return info_; }
    int setConfiguration(int configuration) override { return libusb_set_configuration(h_, configuration); }
    int claimInterface(int interfaceNumber) override
    {
        const int rc = libusb_claim_interface(h_, interfaceNumber);
        // Only a successful claim is recorded. libusb accepts a repeated claim on the same handle,
        // and the set still holds the number once, so it is released once.
        if (rc == 0)
            claimed_.insert(interfaceNumber);
        return rc;
    }
    int releaseInterface(int interfaceNumber) override
    {
        // Forgotten even if the release fails, so the destructor does not try it again.
        claimed_.erase(interfaceNumber);
        return libusb_release_interface(h_, interfaceNumber);
    }
    int controlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) override
    {
        // Answers the number of bytes moved, or a negative error code. A timeout of 0 waits
        // without limit.
        return libusb_control_transfer(h_, requestType, request, value, index, data, length, timeoutMs);
    }
    int bulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                     unsigned int timeoutMs) override
    {
        // The count is reported on errors too: a read of 4096 bytes that times out after 512
        // answers kErrorTimeout with *transferred at 512. The local lets callers pass null for
        // transferred.
        int moved = 0;
        const int rc = libusb_bulk_transfer(h_, endpoint, data, length, &moved, timeoutMs);
        if (transferred)
            *transferred = moved;
        return rc;
    }
    int clearHalt(std::uint8_t endpoint) override { return libusb_clear_halt(h_, endpoint); }
    int resetDevice() override { return libusb_reset_device(h_); }

private:
    libusb_device_handle* h_;
    DeviceInfo info_;
    std::set<int> claimed_;
};

class LibusbBus final : public Bus {
public:
    LibusbBus()
    {
        // A null context must not reach libusb, which would take it for the default context; each
        // public method therefore checks ctx_ first.
        if (libusb_init(&ctx_) != 0)
            ctx_ = nullptr;
    }

    std::vector<DeviceInfo> devices() override
    {
        std::vector<DeviceInfo> out;
        if (!ctx_)
            return out;
        libusb_device** list = nullptr;
        // On an error n is negative and list stays null, so the loop is skipped and nothing is
        // freed.
        const ssize_t n = libusb_get_device_list(ctx_, &list);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_handle* h = nullptr;
            if (openWithRunRights(list[i], &h) != 0)
                h = nullptr; // no access: descriptors without strings
            out.push_back(describe(list[i], h));
            if (h)
                libusb_close(h);
        }
        if (list)
            libusb_free_device_list(list, 1);
        return out;
    }

    std::unique_ptr<DeviceHandle> openDevice(std::uint16_t vendorId, std::uint16_t productId) override
    {
        if (!ctx_)
            return nullptr;
        libusb_device_handle* h = nullptr;
        {
            const qaccount::WithRunRights runRights;
            // Takes the first device with these ids. Null means either that none is present or
            // that it could not be opened.
            h = libusb_open_device_with_vid_pid(ctx_, vendorId, productId);
        }
        return h ? std::make_unique<LibusbHandle>(h) : nullptr;
    }

    std::unique_ptr<DeviceHandle> open(const DeviceInfo& device) override
    {
        if (!ctx_)
            return nullptr;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &list);
        libusb_device_handle* h = nullptr;
        // Only bus number and address are compared, so the description must come from the current
        // connection; a replugged device usually has a new address. The loop ends at the first
        // successful open.
        for (ssize_t i = 0; i < n && !h; ++i)
            if (libusb_get_bus_number(list[i]) == device.busNumber
                && libusb_get_device_address(list[i]) == device.address && openWithRunRights(list[i], &h) != 0)
                h = nullptr;
        // Frees the list and drops its reference to each device. The opened handle holds a
        // reference of its own, so h stays valid.
        if (list)
            libusb_free_device_list(list, 1);
        return h ? std::make_unique<LibusbHandle>(h) : nullptr;
    }

private:
    // A device node is the run's own to open, with root's rights where the run has
    // them (a run as root with another account's folders does the rest as the
    // account): the node's name comes from the kernel's list, never from the user.
    static int openWithRunRights(libusb_device* device, libusb_device_handle** handle)
    {
        const qaccount::WithRunRights runRights;
        return libusb_open(device, handle);
    }

    libusb_context* ctx_ = nullptr;
};

} // namespace

Bus& Bus::libusb()
{
    // Never destroyed: handles may be closed during static destruction.
    static LibusbBus* bus = new LibusbBus;
    return *bus;
}

} // namespace qusb
