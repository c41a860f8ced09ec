#pragma once
// Which colorimeter model the programs open. The setting "exactSensor" names the
// model (1 QuelloR, 2 QuelloM on its first product id, 3 QuelloM on its second);
// nothing in this suite writes it, so where it names none the model comes from
// the colorimeter attached to the bus. Both programs' sensor front ends ask here.

#include "platform/usb/UsbServices.h"

#include <cstdint>

namespace qsensors {

// The model number of a product id of the maker's vendor id; 0 for a product
// that has no model number.
std::int64_t sensorModelOfProduct(std::uint16_t productId);

// The model of the first suite colorimeter on the bus (in the bus's order);
// 0 when none is attached.
std::int64_t attachedSensorModel(qusb::Bus& bus);

// The model in force: a stored 1, 2 or 3 as it is; any other stored value names
// no model, so the attached colorimeter's model is taken, or the stored value
// when none is attached. The setting itself is never written.
std::int64_t sensorModelInForce(std::int64_t stored, qusb::Bus& bus);
// The same on the sensor bus of this process (sensorBus()).
std::int64_t sensorModelInForce(std::int64_t stored);

} // namespace qsensors
