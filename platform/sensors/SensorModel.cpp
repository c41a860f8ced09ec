/*
 * Settles the colorimeter model number: a stored 1 to 3 wins without the bus being asked,
 * otherwise the first attached device with the vendor id in force and a numbered product decides.
 */
#include "platform/sensors/SensorModel.h"

#include "platform/sensors/SensorBus.h"

namespace qsensors {

std::int64_t sensorModelOfProduct(std::uint16_t productId)
{
    switch (productId) {
    case kQuelloRProduct:
        return 1;
    case kQuelloMProduct:
        return 2;
    case kQuelloMProductAlt:
        return 3;
    // The QuelloE's product id lands here too, so attachedSensorModel() passes over it and tries
    // the next device.
    default:
        return 0;
    }
}

std::int64_t attachedSensorModel(qusb::Bus& bus)
{
    const std::uint16_t vendor = sensorVendorId();
    for (const qusb::DeviceInfo& device : bus.devices())
        if (device.vendorId == vendor)
            if (const std::int64_t model = sensorModelOfProduct(device.productId))
                return model;
    return 0;
}

std::int64_t sensorModelInForce(std::int64_t stored, qusb::Bus& bus)
{
    if (stored >= 1 && stored <= 3)
        return stored;
    const std::int64_t attached = attachedSensorModel(bus);
    return attached != 0 ? attached : stored;
}

std::int64_t sensorModelInForce(std::int64_t stored)
{
    return sensorModelInForce(stored, sensorBus());
}

} // namespace qsensors
