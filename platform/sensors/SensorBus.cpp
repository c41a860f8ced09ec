/*
 * Chooses the USB bus the colorimeter drivers talk to and works out the vendor id to match devices
 * against. In the virtual world, the first sensorBus() call reads the world file into WorldSensor
 * records, builds a simulator from each and attaches it to the simulated bus; later calls just
 * return that bus. The simulators, and the reason when there are none, sit in globals behind one
 * mutex, so the two queries at the end stay empty until sensorBus() has run. Parsing reports bad
 * input by throwing, and the attach step turns that into a stored message.
 */
#include "platform/sensors/SensorBus.h"

#include "platform/sensors/SimulatedQuelloE.h"
#include "platform/sensors/SimulatedQuelloM.h"
#include "platform/sensors/SimulatedQuelloR.h"
#include "platform/folders/Folders.h"
#include "platform/world/World.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>

namespace qsensors {

namespace {

// Held for the whole attach step, so a second thread waits in sensorBus() until the simulators are
// on the bus.
std::mutex gWorldMutex;
bool gWorldAttached = false;
std::vector<std::shared_ptr<SimulatedSensor>> gWorldSensors;
std::string gWorldSensorsMissing;

// What a world file that gave no sensor lacks.
std::string MissingSensorsText(const std::string& worldFile)
{
    // Reads the file again because an empty sensor list no longer tells a missing key from an
    // empty one. If this read fails, the object is empty and the first message results.
    const qfolders::UserFile file = qfolders::readUserFile(worldFile, qworld::kMaxWorldFileBytes);
    const QJsonObject world =
        file.ok() ? QJsonDocument::fromJson(QByteArray::fromStdString(file.bytes)).object() : QJsonObject();
    if (!world.contains(QLatin1String("sensors")))
        return "the world file " + worldFile + " has no \"sensors\" list, so the virtual world has no sensor";
    return "the \"sensors\" list of the world file " + worldFile + " names no sensor";
}

// A plain string gives only the model and leaves the other fields at their defaults. A value that
// is neither string nor object leaves the model empty, which the check below refuses.
WorldSensor sensorFromJson(const QJsonValue& value)
{
    WorldSensor sensor;
    if (value.isString()) {
        sensor.model = value.toString().toStdString();
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        sensor.model = o.value("model").toString().toStdString();
        sensor.serial = o.value("serial").toString().toStdString();
        // A missing or non-numeric entry gives 0, which makeSimulator() takes as the default.
        sensor.product = static_cast<std::uint16_t>(o.value("product").toInt(0));
        sensor.hardwareVersion = o.value("hardwareVersion").toInt(0);
    }
    // One unknown model discards the whole list, since the exception leaves worldSensorsOf()
    // before it returns.
    if (sensor.model != "QuelloR" && sensor.model != "QuelloM" && sensor.model != "QuelloE")
        throw std::runtime_error("unknown sensor model in the world file: " + sensor.model);
    return sensor;
}

void attachWorldSensorsOnce()
{
    std::lock_guard lock(gWorldMutex);
    if (gWorldAttached)
        return;
    // Set before the work, so a failed attempt is not repeated and its message is printed once.
    gWorldAttached = true;
    try {
        // The full list is parsed before the first attach, so a bad entry leaves no sensor
        // attached.
        for (const WorldSensor& sensor : worldSensors(qworld::worldFile())) {
            std::shared_ptr<SimulatedSensor> simulator = makeSimulator(sensor);
            qusb::SimulatedBus::instance().attach(simulator);
            gWorldSensors.push_back(std::move(simulator));
        }
    } catch (const std::exception& e) {
        // A world that cannot be read has no sensors; the drivers then find none.
        std::fprintf(stderr, "quello: no simulated sensors: %s\n", e.what());
        gWorldSensorsMissing = e.what();
        return;
    }
    if (gWorldSensors.empty())
        gWorldSensorsMissing = MissingSensorsText(qworld::worldFile());
}

} // namespace

std::optional<std::uint16_t> vendorIdFromText(std::string_view text)
{
    // Gives -1 for a character outside the base: 'a' is 10, refused in decimal and accepted in
    // hexadecimal.
    const auto digit = [](char c, unsigned base) -> int {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        return d < int(base) ? d : -1;
    };
    unsigned base = 10;
    // Five digits are enough for 65535 and keep the sum below at 99999 or less, so it cannot
    // overflow.
    std::size_t maxDigits = 5;
    // Needs a character after the prefix; a bare "0x" falls to the next branch and is refused for
    // its leading zero.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        maxDigits = 4;
        text.remove_prefix(2);
    } else if (text.empty() || text[0] == '0') {
        // A leading zero may mean octal, a hexadecimal id without its 0x, or a
        // slip: no guess is made.
        return std::nullopt;
    }
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const int d = digit(c, base);
        if (d < 0)
            return std::nullopt;
        value = value * base + unsigned(d);
    }
    // "0x0000" arrives here as 0 and "70000" as 70000; both are refused.
    if (value == 0 || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string vendorIdRejection(std::string_view text)
{
    char fallback[8];
    std::snprintf(fallback, sizeof fallback, "0x%04x", unsigned(kDefaultVendorId));
    return std::string(kVendorIdVariable) + " \"" + std::string(text) +
           "\" is no USB vendor id: write 1 to 65535 in decimal without a leading zero, or 0x and one to "
           "four hexadecimal digits. The default " + fallback + " is used.";
}

std::uint16_t sensorVendorId()
{
    const char* text = std::getenv(kVendorIdVariable);
    if (!text || !*text)
        return kDefaultVendorId;
    if (const std::optional<std::uint16_t> id = vendorIdFromText(text))
        return *id;
    // Asked at every look for a sensor: said once for each text.
    static std::mutex mutex;
    // Holds the last refused text, so repeated calls with the same one stay quiet.
    static std::string told;
    std::lock_guard lock(mutex);
    if (told != text) {
        told = text;
        std::fprintf(stderr, "%s\n", vendorIdRejection(text).c_str());
    }
    return kDefaultVendorId;
}

qusb::Bus& sensorBus()
{
    if (!qworld::isVirtual())
        return qusb::Bus::libusb();
    attachWorldSensorsOnce();
    return qusb::SimulatedBus::instance();
}

std::vector<WorldSensor> worldSensors(const std::string& worldFile)
{
    if (worldFile.empty())
        return {{"QuelloR", "60012345", 0, 0}, {"QuelloM", "M0012345", 0, 0}, {"QuelloE", "E0012345", 0, 0}};
    const qfolders::UserFile file = qfolders::readUserFile(worldFile, qworld::kMaxWorldFileBytes);
    if (!file.ok())
        throw std::runtime_error("cannot read the world file " + worldFile);
    return worldSensorsOf(file.bytes, worldFile);
}

std::vector<WorldSensor> worldSensorsOf(std::string_view bytes, const std::string& worldFile)
{
    // Repeats the limit worldSensors() reads with, for bytes that did not come through it.
    if (bytes.size() > qworld::kMaxWorldFileBytes)
        throw std::runtime_error("cannot read the world file " + worldFile);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc.isObject())
        throw std::runtime_error("the world file " + worldFile + " is not a JSON object");
    std::vector<WorldSensor> sensors;
    // A missing key or a value that is no array gives an empty list, not an error.
    for (const QJsonValue& value : doc.object().value("sensors").toArray())
        sensors.push_back(sensorFromJson(value));
    return sensors;
}

std::shared_ptr<SimulatedSensor> makeSimulator(const WorldSensor& sensor)
{
    if (sensor.model == "QuelloR")
        return std::make_shared<SimulatedQuelloR>(sensor.serial.empty() ? "60012345" : sensor.serial);
    if (sensor.model == "QuelloM")
        return std::make_shared<SimulatedQuelloM>(sensor.serial.empty() ? "M0012345" : sensor.serial,
                                                  sensor.product ? sensor.product : kQuelloMProduct);
    // The constructor takes any version but 7 as 10, so an 8 in a world file also gives a version
    // 10 device.
    if (sensor.model == "QuelloE")
        return std::make_shared<SimulatedQuelloE>(sensor.serial.empty() ? "E0012345" : sensor.serial,
                                                  sensor.hardwareVersion ? sensor.hardwareVersion : 10);
    return nullptr;
}

std::vector<std::shared_ptr<SimulatedSensor>> attachedWorldSensors()
{
    // The copied list still points to the same simulators, so changes made through it reach the
    // attached ones.
    std::lock_guard lock(gWorldMutex);
    return gWorldSensors;
}

std::string worldSensorsMissing()
{
    std::lock_guard lock(gWorldMutex);
    return gWorldSensorsMissing;
}

} // namespace qsensors
