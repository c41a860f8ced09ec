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
#include <stdexcept>

namespace qsensors {

namespace {

std::mutex gWorldMutex;
bool gWorldAttached = false;
std::vector<std::shared_ptr<SimulatedSensor>> gWorldSensors;

WorldSensor sensorFromJson(const QJsonValue& value)
{
    WorldSensor sensor;
    if (value.isString()) {
        sensor.model = value.toString().toStdString();
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        sensor.model = o.value("model").toString().toStdString();
        sensor.serial = o.value("serial").toString().toStdString();
        sensor.product = static_cast<std::uint16_t>(o.value("product").toInt(0));
        sensor.hardwareVersion = o.value("hardwareVersion").toInt(0);
    }
    if (sensor.model != "QuelloR" && sensor.model != "QuelloM" && sensor.model != "QuelloE")
        throw std::runtime_error("unknown sensor model in the world file: " + sensor.model);
    return sensor;
}

void attachWorldSensorsOnce()
{
    std::lock_guard lock(gWorldMutex);
    if (gWorldAttached)
        return;
    gWorldAttached = true;
    try {
        for (const WorldSensor& sensor : worldSensors(qworld::worldFile())) {
            std::shared_ptr<SimulatedSensor> simulator = makeSimulator(sensor);
            qusb::SimulatedBus::instance().attach(simulator);
            gWorldSensors.push_back(std::move(simulator));
        }
    } catch (const std::exception& e) {
        // A world that cannot be read has no sensors; the drivers then find none.
        std::fprintf(stderr, "quello: no simulated sensors: %s\n", e.what());
    }
}

} // namespace

std::uint16_t sensorVendorId()
{
    if (const char* text = std::getenv(kVendorIdVariable); text && *text) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 0);
        if (end && *end == '\0' && value > 0 && value <= 0xFFFF)
            return static_cast<std::uint16_t>(value);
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
    if (bytes.size() > qworld::kMaxWorldFileBytes)
        throw std::runtime_error("cannot read the world file " + worldFile);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc.isObject())
        throw std::runtime_error("the world file " + worldFile + " is not a JSON object");
    std::vector<WorldSensor> sensors;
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
    if (sensor.model == "QuelloE")
        return std::make_shared<SimulatedQuelloE>(sensor.serial.empty() ? "E0012345" : sensor.serial,
                                                  sensor.hardwareVersion ? sensor.hardwareVersion : 10);
    return nullptr;
}

std::vector<std::shared_ptr<SimulatedSensor>> attachedWorldSensors()
{
    std::lock_guard lock(gWorldMutex);
    return gWorldSensors;
}

} // namespace qsensors
