/*
 * Covers the simulated colorimeters from the outside in: the vendor id setting, the list of
 * sensors a world file names, the bytes of a simulated EEPROM, and transfers over the simulated
 * bus. The vendor id tests change the environment of the whole process, and the bus is a single
 * shared instance, so each test that touches one of these puts it back to unset or detached at its
 * end. The script test runs bash from the source tree and compares its output with what the C++
 * functions answer for the same text.
 */
#include "tests/support/BuildPaths.h"
#include "platform/sensors/SensorBus.h"
#include "platform/sensors/SimulatedQuelloE.h"
#include "platform/sensors/SimulatedQuelloM.h"
#include "platform/sensors/SimulatedQuelloR.h"
#include "tests/platform/world/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

using namespace qsensors;

namespace {

// A folder of the test process's own, removed when it ends.
const std::string& worldFolder()
{
    // Built on the first call and kept until the process exits, so paths handed out earlier stay
    // valid across tests.
    static const qtest::TempFolder folder;
    return folder.path();
}

std::string writeWorld(const std::string& name, const std::string& json)
{
    const std::string path = worldFolder() + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path) << json;
    return path;
}

} // namespace

TEST(SensorSimVendorId, SettingOverridesTheDefault)
{
    // A value inherited from the shell that started the tests would otherwise hide the default.
    unsetenv(kVendorIdVariable);
    EXPECT_EQ(sensorVendorId(), kDefaultVendorId);
    // 4660 is 0x1234 in decimal. The casts to int give every pair the same type, without which the
    // braced list could not be deduced.
    for (auto [text, id] : {std::pair{"0x1234", 0x1234}, std::pair{"4660", 0x1234}, std::pair{"0x12345", int(kDefaultVendorId)},
                            std::pair{"12ab", int(kDefaultVendorId)}, std::pair{"0", int(kDefaultVendorId)}}) {
        setenv(kVendorIdVariable, text, 1);
        EXPECT_EQ(sensorVendorId(), id) << text;
    }
    setenv(kVendorIdVariable, "0x4321", 1);
    EXPECT_EQ(SimulatedQuelloR().descriptor().vendorId, 0x4321); // the simulators follow the setting
    unsetenv(kVendorIdVariable);
}

// scripts/run.sh looks for the colorimeter by the vendor id before the program
// starts, and the programs open it by theirs: both read the setting by one rule.
// A text that could be read more than one way ("010": 10, 8 or 0x0010?) names no
// id, and both say so in the same words and keep the default.
TEST(SensorSimVendorId, ScriptAndProgramsReadTheSettingAlike)
{
    const std::string script = std::string(QUELLO_SOURCE_DIR) + "/scripts/run.sh";
    const struct {
        const char* text;
        int id; // -1: no id
    } cases[] = {
        {"4660", 0x1234},   {"0x1234", 0x1234}, {"0X0a0D", 0x0A0D}, {"0xFFFF", 0xFFFF}, {"65535", 0xFFFF},
        {"1", 0x0001},      {"0x1", 0x0001},    {"010", -1},        {"011064", -1},     {" 4660", -1},
        {"4660 ", -1},      {"+4660", -1},      {"-1", -1},         {"0x00001234", -1}, {"0x12345", -1},
        {"65536", -1},      {"99999", -1},      {"0", -1},          {"0x0", -1},        {"0x", -1},
        {"12ab", -1},       {"0x12g4", -1},     {"4660\n", -1},     {"4660x", -1},      {"0b101", -1},
        {"\xef\xbc\x91", -1}, // a full-width digit one
    };
    // Four lower-case digits and a newline, the form the script prints: 0x0001 becomes "0001\n".
    const auto hex = [](unsigned id) {
        char text[16];
        std::snprintf(text, sizeof text, "%04x\n", id);
        return std::string(text);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const std::optional<std::uint16_t> read = vendorIdFromText(c.text);
        EXPECT_EQ(read.has_value(), c.id >= 0);
        // Guards the dereference when the check above has already failed, so one wrong case does
        // not stop the rest.
        if (read && c.id >= 0) {
            EXPECT_EQ(*read, c.id);
        }
        setenv(kVendorIdVariable, c.text, 1);
        EXPECT_EQ(sensorVendorId(), c.id >= 0 ? c.id : kDefaultVendorId);

        // The child process inherits this process's environment, so the setenv above is how the
        // script gets the text.
        QProcess run;
        run.start("bash", {QString::fromStdString(script), "--print-sensor-vendor"});
        ASSERT_TRUE(run.waitForFinished(30000)) << "scripts/run.sh --print-sensor-vendor did not end within 30 s";
        // A rejected text is not a failure of the script: it prints the default id, explains
        // itself on standard error and still exits with 0.
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_EQ(run.readAllStandardOutput().toStdString(), hex(c.id >= 0 ? unsigned(c.id) : kDefaultVendorId));
        EXPECT_EQ(run.readAllStandardError().toStdString(), c.id >= 0 ? "" : vendorIdRejection(c.text) + "\n");
    }
    // Unset or empty, the default is taken without a word.
    for (const bool empty : {false, true}) {
        if (empty)
            setenv(kVendorIdVariable, "", 1);
        else
            unsetenv(kVendorIdVariable);
        EXPECT_EQ(sensorVendorId(), kDefaultVendorId);
        QProcess run;
        run.start("bash", {QString::fromStdString(script), "--print-sensor-vendor"});
        ASSERT_TRUE(run.waitForFinished(30000)) << "scripts/run.sh --print-sensor-vendor did not end within 30 s";
        // Spelled out here rather than taken from the constant; the check after the loop ties the
        // two together.
        EXPECT_EQ(run.readAllStandardOutput().toStdString(), "0a0d\n");
        EXPECT_EQ(run.readAllStandardError().toStdString(), "");
    }
    unsetenv(kVendorIdVariable);
    EXPECT_EQ(hex(kDefaultVendorId), "0a0d\n");
}

TEST(SensorSimWorld, SensorsNamedByTheWorld)
{
    // An empty path gives the built-in set of three, while a world file without a "sensors" key,
    // as below, gives no sensors at all.
    const std::vector<WorldSensor> builtIn = worldSensors("");
    ASSERT_EQ(builtIn.size(), 3u);
    EXPECT_EQ(builtIn[0].model, "QuelloR");

    const std::string none = writeWorld("none.json", R"({"displays": []})");
    EXPECT_TRUE(worldSensors(none).empty());

    // An entry is either an object with its own serial and product or a bare model name, which
    // takes the model's usual product id. JSON has no hexadecimal, so 0x0A0B is written as 2571.
    const std::string some = writeWorld(
        "some.json", R"({"sensors": [{"model": "QuelloM", "serial": "M1111111", "product": 2571}, "QuelloE"]})");
    const std::vector<WorldSensor> sensors = worldSensors(some);
    ASSERT_EQ(sensors.size(), 2u);
    EXPECT_EQ(sensors[0].product, 0x0A0B);
    const auto m = makeSimulator(sensors[0]);
    EXPECT_EQ(m->productId(), 0x0A0B);
    EXPECT_EQ(m->serial(), "M1111111");
    EXPECT_EQ(makeSimulator(sensors[1])->productId(), kQuelloEProduct);

    // An unknown model and a missing file both throw, so a mistyped world does not pass for one
    // without sensors.
    EXPECT_THROW(worldSensors(writeWorld("bad.json", R"({"sensors": ["Spectro"]})")), std::runtime_error);
    EXPECT_THROW(worldSensors(worldFolder() + "/missing.json"), std::runtime_error);
}

TEST(SensorSimQuelloE, EEPROMCarriesItsCrcAndIdentity)
{
    SimulatedQuelloE device("E7654321", 7);
    // A reference, so later reads see what writeEEPROM changed. The CRC in the last four bytes,
    // 1020 to 1023, therefore has to be copied out before each write to be compared.
    const auto& e = device.eeprom();
    EXPECT_EQ(e[5], 7);
    EXPECT_EQ(std::string(e.begin() + 8, e.begin() + 16), "E7654321");
    // Changing a byte keeps the CRC in step unless told otherwise.
    const std::array<uint8_t, 4> before = {e[1020], e[1021], e[1022], e[1023]};
    device.writeEEPROM(16, {0x11});
    const std::array<uint8_t, 4> after = {e[1020], e[1021], e[1022], e[1023]};
    EXPECT_NE(before, after);
    // With false the CRC bytes stay as they were after the previous write, though byte 17 has
    // changed.
    device.writeEEPROM(17, {0x22}, false);
    EXPECT_EQ(after, (std::array<uint8_t, 4>{e[1020], e[1021], e[1022], e[1023]}));
}

TEST(SensorSimFaults, RecordAndAbsence)
{
    // Shared with the bus: the test keeps its own pointer to read the recorded frames and to
    // inject faults while the device is attached.
    auto device = std::make_shared<SimulatedQuelloR>();
    qusb::SimulatedBus& bus = qusb::SimulatedBus::instance();
    bus.attach(device);
    {
        auto handle = bus.openDevice(device->descriptor().vendorId, kQuelloRProduct);
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->controlTransfer(0x41, 2, 2, 0, nullptr, 0, 5000), 0);
        uint8_t frame[6] = {0xD4, 0x34, 0x12, 0, 1, 0}; // ambient with a wrong payload
        int moved = 0;
        // Sends five of the array's six bytes; the recorded frame is compared with the same five
        // further down.
        EXPECT_EQ(handle->bulkTransfer(0x01, frame, 5, &moved, 5000), 0);
        uint8_t reply[16] = {};
        EXPECT_EQ(handle->bulkTransfer(0x81, reply, 11, &moved, 5000), 0);
        // The read offers room for 11 bytes, but a refusal is shorter, so the count has to be
        // taken from moved.
        EXPECT_EQ(moved, 5);       // refused: status only
        EXPECT_EQ(reply[2], 1);
        EXPECT_EQ(reply[0], 0x34); // the tag comes back
        // One record for each transfer so far: the control transfer at index 0, the frame sent at
        // 1, and the read of the reply.
        EXPECT_EQ(device->frames().size(), 3u);
        EXPECT_EQ(device->frames()[1].data, std::vector<uint8_t>(frame, frame + 5));
        // Nothing pending: the read times out rather than hangs.
        EXPECT_EQ(handle->bulkTransfer(0x81, reply, 11, &moved, 5000), qusb::kErrorTimeout);
    }
    // The device stays attached but can't be opened, as if unplugged; clearing the fault brings it
    // back without a second attach.
    device->injectFault(Fault::Absent);
    EXPECT_FALSE(bus.openDevice(device->descriptor().vendorId, kQuelloRProduct));
    device->clearFaults();
    EXPECT_TRUE(bus.openDevice(device->descriptor().vendorId, kQuelloRProduct));
    // The bus outlives this test, and a device left on it would be found by later ones.
    bus.detach(device);
}
