/*
 * Checks the simulated USB bus through device handles, with a scripted fake device at the far end.
 * A call goes from the test to a handle, through the bus and into the fake, whose code or byte
 * count comes back the same way unless the bus answers by itself. The bus is one process-wide
 * object, so the fixture empties it around each test and keeps pointers to both fakes, through
 * which tests script failures and read counters. The last test leaves the fakes aside and checks
 * which back end the world variable selects.
 */
#include "platform/usb/UsbServices.h"
#include "tests/platform/world/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

using namespace qusb;

namespace {

// A tiny colorimeter-like device: vendor request 0xC4 reads "EEPROM" bytes
// (value = address, index = count), 0xF6 sets the LED, bulk IN 0x81 hands
// out queued frames. Tests script its failures.
class FakeDevice : public SimulatedDevice {
public:
    explicit FakeDevice(std::uint16_t pid) : pid_(pid) {}

    DeviceInfo descriptor() const override
    {
        DeviceInfo d;
        d.vendorId = 0x1234;
        d.productId = pid_;
        d.bcdDevice = 0x0102;
        d.product = "Fake meter";
        // The id is written in decimal, so product 0x0500 gives "SN1280".
        d.serialNumber = "SN" + std::to_string(pid_);
        InterfaceInfo itf;
        itf.number = 0;
        itf.interfaceClass = 255;
        itf.endpoints = {{0x81, 2, 64}};
        // One configuration with value 1, holding interface 0. The tests below ask for
        // configuration 7 and interface 3 to get "not found", so adding either here would break
        // them.
        d.configurations = {{1, {itf}}};
        return d;
    }

    int handleControl(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                      std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) override
    {
        enter();
        lastTimeout = timeoutMs;
        // A request without a branch below, or 0xC4 and 0xF6 sent in the wrong direction, keeps
        // this code, the one a stalled control request gives.
        int rc = kErrorPipe;
        if (request == 0xC4 && (requestType & kEndpointIn)) {
            // The smaller of the count asked for and the buffer's length, so the loop never writes
            // past the buffer.
            const int n = std::min<int>(index, length);
            for (int i = 0; i < n; ++i)
                data[i] = static_cast<std::uint8_t>(value + i);
            rc = n;
        } else if (request == 0xF6 && !(requestType & kEndpointIn)) {
            ledMode = value;
            ledRate = index;
            rc = 0;
        } else if (request == 0x99) {
            rc = length + 4; // a faulty model claiming more than it was given
        }
        leave();
        return rc;
    }

    int handleBulkIn(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred, unsigned int) override
    {
        enter();
        int rc = kSuccess;
        *transferred = 0;
        if (endpoint != 0x81) {
            rc = kErrorPipe;
        } else if (stallNext) {
            // The stall is used up by one transfer; the next one reads the queue again.
            stallNext = false;
            rc = kErrorPipe;
        } else if (frames.empty()) {
            rc = kErrorTimeout;
        } else {
            // A copy, because pop_front destroys the string that front() refers to.
            const std::string f = frames.front();
            frames.pop_front();
            const int n = std::min<int>(length, static_cast<int>(f.size()));
            std::copy(f.begin(), f.begin() + n, data);
            *transferred = n;
            // The frame has already left the queue, so the bytes that did not fit are lost, not
            // kept for the next read.
            rc = n < static_cast<int>(f.size()) ? kErrorOverflow : kSuccess;
        }
        leave();
        return rc;
    }

    // Only accepted opens are counted; a refused one leaves the counter as it was.
    int open() override { return refuseOpen ? kErrorAccess : (++opens, kSuccess); }
    void close() override { ++closes; }
    int clearHalt(std::uint8_t endpoint) override
    {
        haltsCleared.push_back(endpoint);
        return kSuccess;
    }
    int reset() override
    {
        ++resets;
        return kSuccess;
    }

    std::deque<std::string> frames;
    bool stallNext = false;
    bool refuseOpen = false;
    int opens = 0, closes = 0, resets = 0;
    std::vector<std::uint8_t> haltsCleared;
    std::uint16_t ledMode = 0, ledRate = 0;
    unsigned lastTimeout = 0;
    std::atomic<int> overlaps{0};
    std::atomic<long> calls{0};

private:
    void enter()
    {
        // exchange returns the old value, so true means another call was still inside. Nothing is
        // blocked here: the overlap is only counted, and keeping calls apart is left to the bus.
        if (inside_.exchange(true))
            ++overlaps;
        ++calls;
    }
    void leave() { inside_ = false; }
    std::uint16_t pid_;
    std::atomic<bool> inside_{false};
};

constexpr std::uint8_t kVendorIn = kEndpointIn | kRequestTypeVendor | kRecipientDevice;
constexpr std::uint8_t kVendorOut = kEndpointOut | kRequestTypeVendor | kRecipientDevice;

class SimulatedUsb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Devices left on the shared bus would shift the list positions and counts the tests rely
        // on.
        bus.detachAll();
        meter = std::make_shared<FakeDevice>(0x0500);
        other = std::make_shared<FakeDevice>(0x0600);
        // The order matters: the list test expects the meter, attached second, at index 1.
        bus.attach(other);
        bus.attach(meter);
    }
    void TearDown() override { bus.detachAll(); }

    SimulatedBus& bus = SimulatedBus::instance();
    std::shared_ptr<FakeDevice> meter, other;
};

TEST_F(SimulatedUsb, ListsAndOpensDevicesByIdsAndByAddress)
{
    const auto list = bus.devices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].productId, 0x0500);
    EXPECT_EQ(list[1].serialNumber, "SN1280");
    EXPECT_EQ(list[1].configurations.at(0).interfaces.at(0).endpoints.at(0).address, 0x81);
    EXPECT_NE(list[0].address, list[1].address);

    auto h = bus.openDevice(0x1234, 0x0500);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->info().productId, 0x0500);
    EXPECT_EQ(meter->opens, 1);
    EXPECT_FALSE(bus.openDevice(0x1234, 0x0700));
    auto byAddress = bus.open(list[0]);
    ASSERT_TRUE(byAddress);
    EXPECT_EQ(byAddress->info().productId, 0x0600);

    // The meter stays attached, so this failure comes from the model's own refusal and not from a
    // missing device, as with 0x0700 above.
    meter->refuseOpen = true;
    EXPECT_FALSE(bus.openDevice(0x1234, 0x0500));
    h.reset();
    EXPECT_EQ(meter->closes, 1);
}

TEST_F(SimulatedUsb, TransfersReachTheModelAndItsCodesComeBack)
{
    auto h = bus.openDevice(0x1234, 0x0500);
    ASSERT_TRUE(h);
    ASSERT_EQ(h->setConfiguration(1), kSuccess);
    EXPECT_EQ(h->setConfiguration(7), kErrorNotFound);
    ASSERT_EQ(h->claimInterface(0), kSuccess);

    std::uint8_t buf[128] = {};
    // Index 4 is below the 128 bytes of room, so four bytes come back, counting up from value 20:
    // 20, 21, 22, 23.
    EXPECT_EQ(h->controlTransfer(kVendorIn, 0xC4, 20, 4, buf, sizeof buf, 1000), 4);
    EXPECT_EQ(buf[0], 20);
    EXPECT_EQ(buf[3], 23);
    EXPECT_EQ(meter->lastTimeout, 1000u);
    EXPECT_EQ(h->controlTransfer(kVendorOut, 0xF6, 2, 300, nullptr, 0, 500), 0);
    EXPECT_EQ(meter->ledMode, 2);
    EXPECT_EQ(meter->ledRate, 300);
    EXPECT_EQ(h->controlTransfer(kVendorIn, 0x42, 0, 0, buf, 1, 500), kErrorPipe);
    // The fake never returns this code, so it has to come from the bus, which checks the null
    // buffer with a non-zero length.
    EXPECT_EQ(h->controlTransfer(kVendorIn, 0xC4, 0, 4, nullptr, 4, 500), kErrorInvalidParam);
    // The model claims 8 + 4 = 12 bytes for an 8-byte buffer; the caller must see an overflow,
    // never a count larger than its buffer.
    EXPECT_EQ(h->controlTransfer(kVendorIn, 0x99, 0, 0, buf, 8, 500), kErrorOverflow);

    meter->frames = {"ABCDEFGH", "0123456789"};
    int got = -1;
    EXPECT_EQ(h->bulkTransfer(0x81, buf, 64, &got, 100), kSuccess);
    EXPECT_EQ(got, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "ABCDEFGH");
    // Ten bytes are queued and eight fit. The two left over are gone, so the next read finds an
    // empty queue and times out with a count of 0.
    EXPECT_EQ(h->bulkTransfer(0x81, buf, 8, &got, 100), kErrorOverflow);
    EXPECT_EQ(got, 8);
    EXPECT_EQ(h->bulkTransfer(0x81, buf, 8, &got, 100), kErrorTimeout);
    EXPECT_EQ(got, 0);

    meter->stallNext = true;
    EXPECT_EQ(h->bulkTransfer(0x81, buf, 8, &got, 100), kErrorPipe);
    EXPECT_EQ(h->clearHalt(0x81), kSuccess);
    EXPECT_EQ(meter->haltsCleared, std::vector<std::uint8_t>{0x81});
    EXPECT_EQ(h->resetDevice(), kSuccess);
    EXPECT_EQ(meter->resets, 1);
}

TEST_F(SimulatedUsb, InterfaceClaimsBelongToOneHandle)
{
    auto a = bus.openDevice(0x1234, 0x0500);
    auto b = bus.openDevice(0x1234, 0x0500);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->claimInterface(0), kSuccess);
    // Claiming again through the handle that already holds the interface succeeds.
    EXPECT_EQ(a->claimInterface(0), kSuccess);
    EXPECT_EQ(b->claimInterface(0), kErrorBusy);
    // A handle can release only what it holds itself, so this attempt leaves the first handle's
    // claim standing.
    EXPECT_EQ(b->releaseInterface(0), kErrorNotFound);
    EXPECT_EQ(a->claimInterface(3), kErrorNotFound);
    a.reset(); // closing releases the claim
    EXPECT_EQ(b->claimInterface(0), kSuccess);
}

TEST_F(SimulatedUsb, UnpluggedDeviceAnswersNoDevice)
{
    auto h = bus.openDevice(0x1234, 0x0500);
    ASSERT_TRUE(h);
    EXPECT_TRUE(bus.detach(meter));
    // The second detach finds nothing to remove and says so.
    EXPECT_FALSE(bus.detach(meter));
    std::uint8_t buf[8];
    // Starts at a non-zero value so that the 0 expected below proves the failed transfer wrote the
    // count.
    int got = 5;
    EXPECT_EQ(h->controlTransfer(kVendorIn, 0xC4, 0, 4, buf, 8, 100), kErrorNoDevice);
    EXPECT_EQ(h->bulkTransfer(0x81, buf, 8, &got, 100), kErrorNoDevice);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(h->claimInterface(0), kErrorNoDevice);
    EXPECT_FALSE(bus.openDevice(0x1234, 0x0500));
    EXPECT_EQ(bus.devices().size(), 1u);
    h.reset();
    EXPECT_EQ(meter->closes, 0); // nothing is called on a device that is gone
}

TEST_F(SimulatedUsb, CallsIntoOneDeviceAreSerialisedAcrossThreads)
{
    std::vector<std::thread> workers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            // Each thread has a handle of its own, so a lock kept per handle would not be enough:
            // calls have to be serialised per device.
            auto h = bus.openDevice(0x1234, 0x0500);
            std::uint8_t buf[16];
            // The last byte is i + 15 cut to eight bits: for i = 299 that is 314 - 256 = 58. A
            // reply mixed up with another thread's would show here.
            for (int i = 0; i < 300; ++i)
                if (!h || h->controlTransfer(kVendorIn, 0xC4, static_cast<std::uint16_t>(i), 16, buf, 16, 100) != 16
                    || buf[15] != static_cast<std::uint8_t>(i + 15))
                    ++wrong;
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong, 0);
    // Four threads of 300 transfers each, with none lost or repeated.
    EXPECT_EQ(meter->calls, 1200);
    EXPECT_EQ(meter->overlaps, 0);
}

TEST(UsbBusChoice, TheWorldVariablePicksTheBackEnd)
{
    qtest::ScopedVariable world("QUELLO_VIRTUAL_WORLD", "default");
    // The same process gets both answers in turn, so the choice has to follow the variable at each
    // call and not be fixed at the first.
    EXPECT_EQ(&Bus::instance(), &Bus::simulated());
    world.set("");
    EXPECT_EQ(&Bus::instance(), &Bus::libusb());
}

} // namespace
