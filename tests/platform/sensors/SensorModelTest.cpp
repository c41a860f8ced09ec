// The model the sensor front ends open: the stored model, or where it names
// none the colorimeter found on the bus.
#include "platform/sensors/SensorBus.h"
#include "platform/sensors/SensorModel.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qsensors;

namespace {

// A bus that lists the given devices and opens none.
class ListedBus final : public qusb::Bus {
public:
    explicit ListedBus(std::vector<qusb::DeviceInfo> devices) : mDevices(std::move(devices)) {}
    std::vector<qusb::DeviceInfo> devices() override { return mDevices; }
    std::unique_ptr<qusb::DeviceHandle> openDevice(std::uint16_t, std::uint16_t) override { return nullptr; }
    std::unique_ptr<qusb::DeviceHandle> open(const qusb::DeviceInfo&) override { return nullptr; }

private:
    std::vector<qusb::DeviceInfo> mDevices;
};

qusb::DeviceInfo Device(std::uint16_t vendor, std::uint16_t product)
{
    qusb::DeviceInfo info;
    info.vendorId = vendor;
    info.productId = product;
    return info;
}

} // namespace

TEST(SensorModelInForce, StoredModelOrTheColorimeterOnTheBus)
{
    unsetenv(kVendorIdVariable);
    const std::uint16_t v = kDefaultVendorId;
    const struct {
        const char* bus;
        std::vector<qusb::DeviceInfo> devices;
        std::int64_t attached; // the model a stored "no model" turns into; 0: stays as stored
    } buses[] = {
        {"empty", {}, 0},
        {"QuelloR", {Device(v, kQuelloRProduct)}, 1},
        {"QuelloM", {Device(v, kQuelloMProduct)}, 2},
        {"QuelloM second id", {Device(v, kQuelloMProductAlt)}, 3},
        // A model with no model number, and the maker's ids under another vendor, are no colorimeter to open.
        {"QuelloE only", {Device(v, kQuelloEProduct)}, 0},
        {"other vendor", {Device(0x1234, kQuelloRProduct), Device(0x1234, kQuelloMProduct)}, 0},
        // The first colorimeter in the bus's order.
        {"hub, QuelloE, QuelloM, QuelloR",
         {Device(0x1d6b, 0x0002), Device(v, kQuelloEProduct), Device(v, kQuelloMProduct), Device(v, kQuelloRProduct)},
         2},
    };
    for (const auto& b : buses) {
        ListedBus bus(b.devices);
        EXPECT_EQ(attachedSensorModel(bus), b.attached) << b.bus;
        // 0 is the default and what the programs read from text that is no number; 4 and -1 name no model either.
        for (const std::int64_t none : {0, 4, -1})
            EXPECT_EQ(sensorModelInForce(none, bus), b.attached != 0 ? b.attached : none) << b.bus << ", stored " << none;
        for (const std::int64_t stored : {1, 2, 3})
            EXPECT_EQ(sensorModelInForce(stored, bus), stored) << b.bus << ", stored " << stored;
    }
}

TEST(SensorModelInForce, FollowsTheVendorIdSetting)
{
    ListedBus bus({Device(0x4321, kQuelloMProductAlt)});
    unsetenv(kVendorIdVariable);
    EXPECT_EQ(sensorModelInForce(0, bus), 0);
    setenv(kVendorIdVariable, "0x4321", 1);
    EXPECT_EQ(sensorModelInForce(0, bus), 3);
    unsetenv(kVendorIdVariable);
}
