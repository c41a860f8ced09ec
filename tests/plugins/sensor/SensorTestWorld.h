#pragma once
// Test set-up shared by the sensor tests: the process lives in a virtual world of its
// own (a private runtime folder and a world file), so the drivers find the
// simulated bus, and each test attaches the simulators it needs.

#include "tests/support/BuildPaths.h"
#include "platform/sensors/SensorBus.h"
#include "platform/usb/UsbServices.h"
#include "tests/support/PrivateWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace sensortest {

// Sets QUELLO_VIRTUAL_WORLD to tests/plugins/sensor/data/<worldFile> and
// XDG_RUNTIME_DIR to a fresh private folder, removed when the process ends. Call
// before anything asks the world.
inline void enterWorld(const std::string& worldFile)
{
    const char* source = std::getenv("QUELLO_SOURCE_DIR");
    const std::string path = std::string(source && *source ? source : QUELLO_SOURCE_DIR)
        + "/tests/plugins/sensor/data/" + worldFile;
    setenv("QUELLO_VIRTUAL_WORLD", path.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", testsupport::makeTempFolder("quello-sensor-test").c_str(), 1);
}

class WorldEnvironment : public ::testing::Environment {
public:
    explicit WorldEnvironment(std::string worldFile) : worldFile_(std::move(worldFile)) {}
    void SetUp() override { enterWorld(worldFile_); }

private:
    std::string worldFile_;
};

// Attaches a simulator for the life of a test.
template <class Simulator>
class Attached {
public:
    template <class... Args>
    explicit Attached(Args&&... args) : device_(std::make_shared<Simulator>(std::forward<Args>(args)...))
    {
        qusb::SimulatedBus::instance().attach(device_);
    }
    ~Attached() { qusb::SimulatedBus::instance().detach(device_); }
    Simulator* operator->() const { return device_.get(); }
    Simulator& operator*() const { return *device_; }

private:
    std::shared_ptr<Simulator> device_;
};

} // namespace sensortest
