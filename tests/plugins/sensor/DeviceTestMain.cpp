#include "tests/plugins/sensor/SensorTestWorld.h"

// Every device test talks to simulators on the simulated bus of a world without
// sensors of its own.
static ::testing::Environment* const kWorld =
    ::testing::AddGlobalTestEnvironment(new sensortest::WorldEnvironment("world-no-sensors.json"));
