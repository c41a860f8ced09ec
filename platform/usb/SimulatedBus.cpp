/*
 * Keeps a USB bus in memory: device models are attached at numbered addresses, and handles pass
 * calls on to them and answer with the same codes as the real bus. A slot joins a model to its
 * descriptors, claims and attached flag. The bus list and the open handles share the slot, so a
 * handle stays usable as an object after a detach, though its calls no longer reach the model.
 * mutex_ guards the list and the next address, a slot's callMutex guards the model and its claims,
 * and no function here holds both at once.
 */
#include "platform/usb/UsbServices.h"

#include <algorithm>
#include <map>

namespace qusb {

namespace {

// Searches all configurations, whichever was selected last, because setConfiguration below only
// checks the value and stores nothing.
bool hasInterface(const DeviceInfo& info, int number)
{
    for (const ConfigurationInfo& c : info.configurations)
        for (const InterfaceInfo& i : c.interfaces)
            if (i.number == number)
                return true;
    return false;
}

} // namespace

// Without a model's own handling, a bulk transfer moves nothing and answers like a stalled
// endpoint.
int SimulatedDevice::handleBulkOut(std::uint8_t, const std::uint8_t*, int, int* transferred, unsigned int)
{
    if (transferred)
        *transferred = 0;
    return kErrorPipe;
}

int SimulatedDevice::handleBulkIn(std::uint8_t, std::uint8_t*, int, int* transferred, unsigned int)
{
    if (transferred)
        *transferred = 0;
    return kErrorPipe;
}

int SimulatedDevice::setConfiguration(int configuration)
{
    if (configuration == -1 || configuration == 0)
        return kSuccess; // unconfigured
    for (const ConfigurationInfo& c : descriptor().configurations)
        if (c.value == configuration)
            return kSuccess;
    return kErrorNotFound;
}

int SimulatedDevice::claimInterface(int interfaceNumber)
{
    return hasInterface(descriptor(), interfaceNumber) ? kSuccess : kErrorNotFound;
}

int SimulatedDevice::releaseInterface(int)
{
    return kSuccess;
}

int SimulatedDevice::clearHalt(std::uint8_t)
{
    return kSuccess;
}

// One attachment of a device. info is filled in before the slot enters the list and not changed
// afterwards, so it is read without callMutex.
struct SimulatedBus::Slot {
    std::shared_ptr<SimulatedDevice> device;
    DeviceInfo info;
    // Serialises every call into the device model and guards the fields below.
    std::mutex callMutex;
    bool attached = true;
    std::map<int, const void*> claims; // interface -> the handle that claimed it
};

namespace {

class SimulatedHandle final : public DeviceHandle {
public:
    explicit SimulatedHandle(std::shared_ptr<SimulatedBus::Slot> slot) : slot_(std::move(slot)) {}

    ~SimulatedHandle() override
    {
        // The guard is a local, so it unlocks before the member slot_ is destroyed; that may be
        // the last reference to the slot and its mutex.
        std::lock_guard lock(slot_->callMutex);
        for (auto it = slot_->claims.begin(); it != slot_->claims.end();) {
            if (it->second == this) {
                // The claims are dropped either way, but a detached model gets no further calls,
                // neither releaseInterface nor close.
                if (slot_->attached)
                    slot_->device->releaseInterface(it->first);
                it = slot_->claims.erase(it);
            } else {
                ++it;
            }
        }
        if (slot_->attached)
            slot_->device->close();
    }

    const DeviceInfo& info() const override { return slot_->info; }

    int setConfiguration(int configuration) override
    {
        return withDevice([&](SimulatedDevice& d) { return d.setConfiguration(configuration); });
    }

    int claimInterface(int interfaceNumber) override
    {
        return withDevice([&](SimulatedDevice& d) {
            // The claim table is consulted before the model. Claiming again through the same
            // handle succeeds without asking the model; a claim held by another handle gives
            // kErrorBusy.
            auto it = slot_->claims.find(interfaceNumber);
            if (it != slot_->claims.end())
                return it->second == this ? int(kSuccess) : int(kErrorBusy);
            const int rc = d.claimInterface(interfaceNumber);
            if (rc == kSuccess)
                slot_->claims[interfaceNumber] = this;
            return rc;
        });
    }

    int releaseInterface(int interfaceNumber) override
    {
        return withDevice([&](SimulatedDevice& d) {
            auto it = slot_->claims.find(interfaceNumber);
            if (it == slot_->claims.end() || it->second != this)
                return int(kErrorNotFound);
            // The claim goes before the model is asked, so the interface is free for other handles
            // even if the model answers with an error.
            slot_->claims.erase(it);
            return d.releaseInterface(interfaceNumber);
        });
    }

    int controlTransfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) override
    {
        if (length > 0 && !data)
            return kErrorInvalidParam;
        return withDevice([&](SimulatedDevice& d) {
            // With length 8, an answer of 8 passes and 10 becomes kErrorOverflow; negative error
            // codes are below any length and pass unchanged.
            const int rc = d.handleControl(requestType, request, value, index, data, length, timeoutMs);
            // A model that claims more than the buffer holds has overrun it.
            return rc > length ? int(kErrorOverflow) : rc;
        });
    }

    int bulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                     unsigned int timeoutMs) override
    {
        int moved = 0;
        int rc = kErrorInvalidParam;
        // A negative length, or a null buffer with a length above 0, is refused before the model
        // sees it, with 0 reported as moved.
        if (length >= 0 && (length == 0 || data)) {
            rc = withDevice([&](SimulatedDevice& d) {
                return (endpoint & kEndpointIn) ? d.handleBulkIn(endpoint, data, length, &moved, timeoutMs)
                                                : d.handleBulkOut(endpoint, data, length, &moved, timeoutMs);
            });
            // The caller must never see a count outside its buffer: with length 64, a reported 80
            // becomes 64 and success becomes kErrorOverflow. An error the model gave itself is
            // kept.
            if (moved < 0 || moved > length) {
                moved = std::clamp(moved, 0, length);
                if (rc == kSuccess)
                    rc = kErrorOverflow;
            }
        }
        if (transferred)
            *transferred = moved;
        return rc;
    }

    int clearHalt(std::uint8_t endpoint) override
    {
        return withDevice([&](SimulatedDevice& d) { return d.clearHalt(endpoint); });
    }

    int resetDevice() override
    {
        return withDevice([&](SimulatedDevice& d) {
            const int rc = d.reset();
            // As with libusb, kErrorNotFound after a reset tells the caller that the handle must
            // be opened anew.
            return rc == kErrorNoDevice ? int(kErrorNotFound) : rc;
        });
    }

private:
    // Every call to the model through a handle, except the destructor's, passes here, so calls
    // from several handles run one at a time. callMutex is not recursive: a model must not use a
    // handle to itself, or detach itself, from inside a call.
    template <class F>
    int withDevice(F&& f)
    {
        std::lock_guard lock(slot_->callMutex);
        if (!slot_->attached)
            return kErrorNoDevice;
        return f(*slot_->device);
    }

    std::shared_ptr<SimulatedBus::Slot> slot_;
};

} // namespace

SimulatedBus& SimulatedBus::instance()
{
    static SimulatedBus* bus = new SimulatedBus; // outlives every handle
    return *bus;
}

std::uint8_t SimulatedBus::attach(std::shared_ptr<SimulatedDevice> device)
{
    auto slot = std::make_shared<Slot>();
    // Must come before the move below, which leaves device null.
    slot->info = device->descriptor();
    slot->device = std::move(device);
    std::lock_guard lock(mutex_);
    // Addresses 1..127 as on a real bus, skipping ones still in use.
    for (int tries = 0; tries < 127; ++tries) {
        const std::uint8_t candidate = nextAddress_;
        // The next address moves on even when the candidate is taken, and 127 is followed by 1. A
        // device detached from 3 and attached again gets 4 if that is free, so an old description
        // does not soon match a newcomer.
        nextAddress_ = nextAddress_ >= 127 ? 1 : nextAddress_ + 1;
        const bool used = std::any_of(slots_.begin(), slots_.end(),
                                      [&](const auto& s) { return s->info.address == candidate; });
        if (!used) {
            slot->info.busNumber = 1;
            slot->info.address = candidate;
            slots_.push_back(slot);
            return candidate;
        }
    }
    return 0; // bus full
}

bool SimulatedBus::detach(const std::shared_ptr<SimulatedDevice>& device)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s->device == device; });
        if (it == slots_.end())
            return false;
        slot = *it;
        slots_.erase(it);
    }
    // mutex_ is already released, so a long transfer on this device does not hold up the rest of
    // the bus. Once this returns, no call is running in the model through this slot.
    std::lock_guard lock(slot->callMutex); // waits for a call in progress
    slot->attached = false;
    return true;
}

void SimulatedBus::detachAll()
{
    std::vector<std::shared_ptr<Slot>> gone;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list in one step stops new lookups before the wait for each device's
        // running call begins.
        gone.swap(slots_);
    }
    for (const auto& slot : gone) {
        std::lock_guard lock(slot->callMutex);
        slot->attached = false;
    }
}

std::size_t SimulatedBus::attachedCount() const
{
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::vector<DeviceInfo> SimulatedBus::devices()
{
    std::lock_guard lock(mutex_);
    std::vector<DeviceInfo> out;
    for (const auto& s : slots_)
        out.push_back(s->info);
    return out;
}

std::unique_ptr<DeviceHandle> SimulatedBus::openSlot(const std::shared_ptr<Slot>& slot)
{
    if (!slot)
        return nullptr;
    {
        std::lock_guard lock(slot->callMutex);
        // The device may have been detached between the lookup and this lock, so attached is
        // checked again. The model can also refuse by answering anything but kSuccess.
        if (!slot->attached || slot->device->open() != kSuccess)
            return nullptr;
    }
    return std::make_unique<SimulatedHandle>(slot);
}

std::unique_ptr<DeviceHandle> SimulatedBus::openDevice(std::uint16_t vendorId, std::uint16_t productId)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        // With several devices of the same ids, the one attached earliest wins; the others can be
        // reached through open().
        for (const auto& s : slots_)
            if (s->info.vendorId == vendorId && s->info.productId == productId) {
                slot = s;
                break;
            }
    }
    return openSlot(slot);
}

std::unique_ptr<DeviceHandle> SimulatedBus::open(const DeviceInfo& device)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : slots_)
            if (s->info.busNumber == device.busNumber && s->info.address == device.address) {
                slot = s;
                break;
            }
    }
    return openSlot(slot);
}

} // namespace qusb
