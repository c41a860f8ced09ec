#pragma once
// Where the colorimeter drivers find their devices, and the ids they look for.
//
// On the real machine the drivers use libusb. In the virtual world they use the
// simulated bus, with the simulators the world names attached the first time a
// driver asks (once per process). A world file names its sensors with
//     "sensors": [ "QuelloR", {"model": "QuelloM", "serial": "M1234567"}, "QuelloE" ]
// ("model" QuelloR, QuelloM or QuelloE; optional "serial", "product" for the QuelloM
// product id, "hardwareVersion" 7 or 10 for the QuelloE). A world file without the
// "sensors" key has no sensor (worldSensorsMissing() says so); the built-in default
// world has one of each model.

#include "platform/usb/UsbServices.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qsensors {

// The environment variable that overrides the maker's USB vendor id, and the id
// used without it.
inline constexpr const char* kVendorIdVariable = "QUELLO_SENSOR_VENDOR_ID";
inline constexpr std::uint16_t kDefaultVendorId = 0x0A0D;

// The id a text of the variable names: 1 to 65535 in decimal without a leading
// zero ("4660"), or "0x" (or "0X") and one to four hexadecimal digits ("0x1234").
// Nothing else is an id: no sign, blank, octal or longer form, since "010" may be
// meant as 10, 8 or 0x0010. scripts/run.sh reads the variable by the same rule.
std::optional<std::uint16_t> vendorIdFromText(std::string_view text);
// What the user is told about a text that names no id.
std::string vendorIdRejection(std::string_view text);

// The maker's vendor id in force: the variable when it names an id, else the
// default; a text that names none is said once on standard error.
std::uint16_t sensorVendorId();

// Product ids of the three models.
inline constexpr std::uint16_t kQuelloRProduct = 0x0A00;
inline constexpr std::uint16_t kQuelloMProduct = 0x0A0A;
inline constexpr std::uint16_t kQuelloMProductAlt = 0x0A0B;
inline constexpr std::uint16_t kQuelloEProduct = 0x0500;

// The bus the drivers use: libusb, or in the virtual world the simulated bus with
// the world's sensors attached. Never throws: an unreadable world has no sensors.
qusb::Bus& sensorBus();

// One sensor a world names.
struct WorldSensor {
    std::string model; // "QuelloR", "QuelloM", "QuelloE"
    std::string serial;
    std::uint16_t product = 0;   // 0: the model's default
    int hardwareVersion = 0;     // QuelloE only; 0: the default
};

// The sensors of a world file ("" = the built-in world); throws std::runtime_error
// on a file that cannot be read or a sensor entry it cannot use.
std::vector<WorldSensor> worldSensors(const std::string& worldFile);
// The same for a world file's bytes already in memory; worldFile only names the
// file in the messages.
std::vector<WorldSensor> worldSensorsOf(std::string_view bytes, const std::string& worldFile);

class SimulatedSensor;

// Builds the simulator of a world sensor reading the given world's light; null for
// an unknown model.
std::shared_ptr<SimulatedSensor> makeSimulator(const WorldSensor& sensor);

// The simulators attached for the virtual world of this process (empty outside it,
// or before the first sensorBus() call).
std::vector<std::shared_ptr<SimulatedSensor>> attachedWorldSensors();

// Why the virtual world of this process has no sensor, in words naming the world
// file and its "sensors" key (missing, empty, or the file unreadable); empty
// where it has one, outside the virtual world, or before the first sensorBus() call.
std::string worldSensorsMissing();

} // namespace qsensors
