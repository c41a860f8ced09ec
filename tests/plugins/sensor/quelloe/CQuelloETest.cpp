/*
 * Drives CQuelloE and the vtcmtr library under it against a simulated colorimeter, checking both
 * the results and the control frames sent to the device. The library keeps its started state for
 * the whole process, so the fixture resets it around each test and attaches a fresh simulator
 * under a fake clock. A test sets light, counts or faults in the simulator, starts with VT_Startup
 * or Initialize, then reads. Expected colours come from a separate least-squares fit worked out
 * here, so the library is not compared with itself.
 */
#include "plugins/sensor/quelloe/CQuelloE.h"
#include "plugins/sensor/quelloe/vtcmtr/SpectralWeights.h"
#include "plugins/sensor/quelloe/vtcmtr/VtCmtr.h"
#include "plugins/sensor/quelloe/vtcmtr/XyzBarTable.h"

#include "platform/clock/Clock.h"
#include "platform/sensors/SimulatedQuelloE.h"
#include "tests/plugins/sensor/SensorTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

using namespace probex;
using qsensors::Fault;
using qsensors::Frame;
using qsensors::SimulatedQuelloE;
using sensortest::Attached;

namespace {

class ProbexQuelloE : public ::testing::Test {
protected:
    // A start left over from another test would make the next VT_Startup fail as already started.
    void SetUp() override { vtcmtr::resetLibraryForTests(); }
    void TearDown() override { vtcmtr::resetLibraryForTests(); }

    // Returns the control requests with this code in the order they were sent. Tests call
    // clearFrames after start-up, so that its own traffic is not counted.
    std::vector<Frame> requests(uint8_t code) const
    {
        std::vector<Frame> out;
        for (const Frame& f : device->frames())
            if (f.kind == Frame::Control && f.request == code)
                out.push_back(f);
        return out;
    }

    // Members are built in this order, so the fake clock is installed before the simulator is
    // attached. device points into attached and must be set again after each emplace.
    qclock::FakeClock clock;
    qclock::ScopedClock useClock{clock};
    std::optional<Attached<SimulatedQuelloE>> attached{std::in_place};
    SimulatedQuelloE* device = &**attached;
};

} // namespace

TEST_F(ProbexQuelloE, StartupReadsIdentityAndRefusesASecondStart)
{
    vtcmtr::VT_VendorData_S record;
    ASSERT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 1);
    EXPECT_EQ(record.libraryVersion, 0x0207);
    EXPECT_EQ(record.hardware, 0x0A0A);
    EXPECT_EQ(std::string(record.serial, 8), "E0012345");
    EXPECT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), 0x20001);
}

TEST_F(ProbexQuelloE, EEPROMIsReadInPiecesOf128)
{
    vtcmtr::VT_VendorData_S record;
    ASSERT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 1);
    device->clearFrames();
    std::vector<uint8_t> bytes(300);
    ASSERT_EQ(vtcmtr::VT__ReadEEPROMEx(100, 300, bytes.data()), 1);
    // 300 bytes from address 100 split into 128 + 128 + 44, starting at 100, 228 and 356. The
    // address travels in value and the length in index.
    const auto reads = requests(0xC4);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].value, 100);
    EXPECT_EQ(reads[0].index, 128);
    EXPECT_EQ(reads[1].value, 228);
    EXPECT_EQ(reads[1].index, 128);
    EXPECT_EQ(reads[2].value, 356);
    EXPECT_EQ(reads[2].index, 44);
    EXPECT_EQ(reads[0].requestType, 0xC0);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), device->eeprom().begin() + 100));
    EXPECT_EQ(vtcmtr::VT__ReadEEPROMEx(0, 0, bytes.data()), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtBadArgument);
}

TEST_F(ProbexQuelloE, ChecksumOfTheEEPROM)
{
    // A wrong CRC with the check required: start-up reports the mismatch.
    std::vector<uint8_t> crc(device->eeprom().begin() + 1020, device->eeprom().end());
    // One flipped bit in the four CRC bytes, which begin at 1020, is enough.
    crc[3] ^= 1;
    device->writeEEPROM(1020, crc, false);
    vtcmtr::VT_VendorData_S record;
    EXPECT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtChecksumMismatch);
    // The library stays started all the same.
    EXPECT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtAlreadyStarted);
    // The failed check left the library started. Without this shutdown the next start would be
    // refused as a second one and never reach the checksum.
    vtcmtr::VT_Shutdown();

    // Without the check bit an erased CRC passes, a stored wrong one still fails.
    device->setHardwareFlags(0x02);
    device->writeEEPROM(1020, {0xFF, 0xFF, 0xFF, 0xFF}, false);
    EXPECT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 1);
    vtcmtr::VT_Shutdown();
    device->writeEEPROM(1020, {0x12, 0x34, 0x56, 0x78}, false);
    EXPECT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtChecksumMismatch);
}

TEST_F(ProbexQuelloE, IntegrationIsCarriedBigEndianInTheSetup)
{
    vtcmtr::VT_VendorData_S record;
    ASSERT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 1);
    device->setFixedXYZ({1, 1, 1});
    device->clearFrames();
    uint32_t counts[8], times[8];
    ASSERT_EQ(vtcmtr::VT_GetReadings(0x012345, counts, times, true), 1);
    const auto starts = requests(0xC1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].requestType, 0x40);
    // USB sends value low byte first, so 0x2301 puts 01 and then 23 on the wire, and index adds
    // 45. The device thus sees the bytes 01 23 45, high byte first.
    EXPECT_EQ(starts[0].value, 0x2301);
    EXPECT_EQ(starts[0].index, 0x45);
    EXPECT_EQ(starts[0].data, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(device->lastIntegration(), 0x012345u);
    EXPECT_EQ(vtcmtr::VT_GetReadings(0, counts, times, true), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtBadArgument);
}

TEST_F(ProbexQuelloE, SetGainOutsideTheTableNeedsNoTraffic)
{
    vtcmtr::VT_VendorData_S record;
    ASSERT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 1);
    device->clearFrames();
    // The range is checked before any transfer, which is why the frame list stays empty.
    EXPECT_EQ(vtcmtr::VT_SetGain(8), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtBadArgument);
    EXPECT_TRUE(device->frames().empty());
}

namespace {

// The coefficients a calibration fit of weight row `row` gives: per output, the
// mix of the seven channel sensitivities closest to the colour-matching function
// once both are multiplied by the row's weights (least squares over the weighted
// curves), in units of the channels' stored sensitivities. Solved here by plain
// Gaussian elimination.
using Fit = std::array<std::array<double, 7>, 3>;
Fit FitCoefficients(int row)
{
    constexpr int n = 7, m = SimulatedQuelloE::kSpectrumSamples;
    const double* w = vtcmtr::weight_val_[row];
    Fit fit{};
    for (int out = 0; out < 3; ++out) {
        // The normal equations of the fit, seven by seven, with the right-hand side in the extra
        // column.
        double a[n][n + 1] = {};
        for (int i = 0; i < n; ++i) {
            // The weight enters squared because both curves are multiplied by it before their
            // product is summed.
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < m; ++k)
                    a[i][j] += w[k] * w[k] * SimulatedQuelloE::channelSensitivity(i, k) *
                               SimulatedQuelloE::channelSensitivity(j, k);
            for (int k = 0; k < m; ++k)
                a[i][n] += w[k] * w[k] * SimulatedQuelloE::channelSensitivity(i, k) * vtcmtr::xyz_bar_[out][k];
        }
        for (int i = 0; i < n; ++i) {
            // The largest entry left in the column becomes the divisor, which keeps rounding
            // errors small and avoids a zero on the diagonal.
            int pivot = i;
            for (int r = i + 1; r < n; ++r)
                if (std::abs(a[r][i]) > std::abs(a[pivot][i]))
                    pivot = r;
            std::swap(a[i], a[pivot]);
            // Clears the column above the diagonal as well as below, so no back substitution is
            // needed and each coefficient takes one division.
            for (int r = 0; r < n; ++r) {
                if (r == i)
                    continue;
                const double f = a[r][i] / a[i][i];
                // Starts at column i because row i already holds zeros to the left of it.
                for (int c = i; c <= n; ++c)
                    a[r][c] -= f * a[i][c];
            }
        }
        for (int j = 0; j < n; ++j)
            fit[out][j] = a[j][n] / a[j][j];
    }
    return fit;
}

// What that fit reads for the light the device sees now.
std::array<double, 3> ExpectedReading(const SimulatedQuelloE& device, int row)
{
    // Works on ideal channel signals, the sum of sensitivity times light, with no pulse counts or
    // rounding. Comparisons with a real reading therefore need a small allowance.
    const Fit fit = FitCoefficients(row);
    const auto spectrum = device.lightSpectrum();
    std::array<double, 3> reading{};
    for (int out = 0; out < 3; ++out)
        for (int j = 0; j < 7; ++j)
            for (int k = 0; k < SimulatedQuelloE::kSpectrumSamples; ++k)
                reading[out] += fit[out][j] * SimulatedQuelloE::channelSensitivity(j, k) * spectrum[k];
    return reading;
}

} // namespace

TEST_F(ProbexQuelloE, XYZFromKnownCounts)
{
    CQuelloE sensor;
    ASSERT_EQ(sensor.Initialize(0, 0), 0);
    // Source channels 1, 0, 5, 2, 7, 6 and 4 feed the seven channels in order; a
    // channel with one pulse has frequency 0, one with none too.
    std::array<uint32_t, 8> counts = {50001, 100001, 7, 5, 3, 1, 0, 11};
    std::array<uint32_t, 8> times;
    times.fill(1000025); // a multiple of 65: carried exactly
    device->setFixedFrame(counts, times);
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(&color, 0, 0), 0);
    const double coefficient = device->spectralScale() * 683.0 / 100.0;
    const double t = double(float(1000025) / 1000000.0f);
    // Channel j of the fit reads counts[kSource[j]]: channel 0 takes 100001 and channel 1 takes
    // 50001. Source channel 3 feeds none of them.
    constexpr int kSource[7] = {1, 0, 5, 2, 7, 6, 4};
    const Fit fit = FitCoefficients(0); // start-up takes the standard type
    std::array<double, 3> expected{};
    for (int out = 0; out < 3; ++out) {
        for (int j = 0; j < 7; ++j) {
            const uint32_t count = counts[std::size_t(kSource[j])];
            // A train of n pulses spans n - 1 periods, so 50001 pulses in 1.000025 s give 50000 /
            // t, about 49998.75 per second. Zero is handled apart because the count is unsigned
            // and count - 1 would wrap to 4294967295.
            const double frequency = count == 0 ? 0.0 : (count - 1) / t;
            expected[std::size_t(out)] += fit[out][j] * coefficient * frequency;
        }
        // The result is in whole thousandths, the lowest reading 0.001.
        expected[std::size_t(out)] = std::max(std::floor(1000.0 * expected[std::size_t(out)]) / 1000.0, 0.001);
    }
    // Rounding down can land on either side of a thousandth, so one step of 0.001 is allowed, with
    // a little to spare.
    EXPECT_NEAR(color.X, expected[0], 0.0011);
    EXPECT_NEAR(color.Y, expected[1], 0.0011);
    EXPECT_NEAR(color.Z, expected[2], 0.0011);
    // Luminance comes from the y-bar channel alone.
    EXPECT_NEAR(color.Y, std::floor(1000.0 * coefficient * 50000 / t) / 1000.0, 0.0011);
}

TEST_F(ProbexQuelloE, DurationBecomesRefreshCycles)
{
    CQuelloE sensor;
    ASSERT_EQ(sensor.Initialize(0, 0), 0);
    device->setFixedXYZ({10, 10, 10});
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(10, &color, 0, 0), 0);
    EXPECT_EQ(device->lastIntegration(), 1000000u); // 60 cycles of 1/60 s

    color = {0, 0, 0};
    // A duration of zero is refused, yet the colour is still overwritten with 123.
    EXPECT_EQ(sensor.ReadXYZ(0, &color, 0, 0), vtcmtr::kVtBadArgument);
    EXPECT_EQ(color.X, 123.0);
    EXPECT_EQ(color.Z, 123.0);

    CS_Param param;
    param.selector = 2;
    ASSERT_EQ(sensor.GetParam(&param), 0);
    EXPECT_EQ(param.realValue, 60.0f);
    param.selector = 0;
    // This parameter counts in tenths of the duration argument: 200 here is 20 there. Since
    // duration 10 gave 60 cycles, 20 gives 120, or two seconds. The ReadXYZ without a duration
    // uses it.
    param.value = 200;
    ASSERT_EQ(sensor.SetParam(&param), 0);
    ASSERT_EQ(sensor.ReadXYZ(&color, 0, 0), 0);
    EXPECT_EQ(device->lastIntegration(), 2000000u); // duration 20: 120 cycles
}

// Each calibration type fits the channels with its own spectral weights, so each
// reads the same light a little differently. The readings show which weight row
// was used: the simulated channels are not the colour-matching functions, so a
// wrong row gives another type's reading.
TEST_F(ProbexQuelloE, EachCalibrationTypeReadsWithItsOwnWeights)
{
    struct Case {
        int version;
        int type;
        int row; // the weight row the type stands for: type 2 is row 0
    };
    // The later generation reads types 3 and 5 with the standard weights.
    const Case cases[] = {
        {10, 0, 0}, {10, 2, 0}, {10, 3, 0}, {10, 4, 2}, {10, 5, 0}, {10, 6, 4}, {10, 7, 5},
        {7, 0, 0}, {7, 2, 0}, {7, 3, 1}, {7, 4, 2}, {7, 5, 3}, {7, 6, 4}, {7, 7, 5},
    };
    const qdisplay::XYZ light{824.0, 869.0, 931.0};
    std::map<int, std::array<double, 3>> byRow;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " type " << c.type);
        // Each case starts afresh: the library state is dropped, the old simulator detached, and
        // one of the wanted version attached. device must follow, since it pointed into the old
        // one.
        vtcmtr::resetLibraryForTests();
        attached.reset();
        attached.emplace("E0000007", c.version);
        device = &**attached;
        device->setFixedXYZ(light);
        CQuelloE sensor;
        ASSERT_EQ(sensor.Initialize(0, 0), 0);
        sensor.ResetCalibration(c.type);
        xyzColor color;
        ASSERT_EQ(sensor.ReadXYZ(&color, 0, 0), 0);
        const std::array<double, 3> expected = ExpectedReading(*device, c.row);
        EXPECT_NEAR(color.X, expected[0], 0.01);
        EXPECT_NEAR(color.Y, expected[1], 0.01);
        EXPECT_NEAR(color.Z, expected[2], 0.01);
        // Close to the light in every case; luminance exact, as y-bar is a channel.
        EXPECT_NEAR(color.X, light.X, light.X * 1e-3);
        EXPECT_NEAR(color.Y, light.Y, 0.01);
        EXPECT_NEAR(color.Z, light.Z, light.Z * 1e-3);
        // Types that share a row overwrite one another after each has been checked, which leaves
        // one reading for each of the six rows.
        byRow[c.row] = {color.X, color.Y, color.Z};
    }
    // The rows differ enough for a mix-up to show.
    for (const auto& [row, reading] : byRow)
        for (const auto& [other, otherReading] : byRow)
            if (row < other) {
                // Y is left out because every row reads it almost exactly. 0.02 is what the checks
                // above allow on X and Z together, 0.01 each.
                EXPECT_GT(std::abs(reading[0] - otherReading[0]) + std::abs(reading[2] - otherReading[2]), 0.02)
                    << "rows " << row << " and " << other;
            }
}

TEST_F(ProbexQuelloE, CalibrationTypeOneMeasuresLuminanceAlone)
{
    for (int version : {10, 7}) {
        vtcmtr::resetLibraryForTests();
        attached.reset();
        attached.emplace("E0000007", version);
        device = &**attached;
        device->setFixedXYZ({82.4, 86.9, 93.1});
        CQuelloE sensor;
        ASSERT_EQ(sensor.Initialize(0, 0), 0) << version;
        sensor.ResetCalibration(1);
        xyzColor color;
        ASSERT_EQ(sensor.ReadXYZ(&color, 0, 0), 0);
        EXPECT_NEAR(color.Y, 86.9, 0.01);
        // X and Z come out at 0.001, the lowest reading, and not at 0.
        EXPECT_EQ(color.X, 0.001);
        EXPECT_EQ(color.Z, 0.001);
    }
}

TEST_F(ProbexQuelloE, CalibrationTypeOneNeedsItsFlag)
{
    attached.reset();
    attached.emplace("E0000007", 7);
    device = &**attached;
    device->setHardwareFlags(0x08); // check bit only
    vtcmtr::VT_VendorData_S record;
    // Start-up loads type 2, which needs nothing more than the sensitivities.
    ASSERT_EQ(vtcmtr::VT_Startup(&record, 0x0500), 1);
    // Type 1 exists but its flag is missing, while 9 is no type at all, so the two refusals carry
    // different codes.
    EXPECT_EQ(vtcmtr::VT_UseCalibration(1), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtNoCalibrationType3);
    EXPECT_EQ(vtcmtr::VT_UseCalibration(9), 0);
    EXPECT_EQ(vtcmtr::VT_GetDetailedError(), vtcmtr::kVtBadArgument);
}

TEST_F(ProbexQuelloE, SecondLevelCorrectionApplies)
{
    // X' = X + 0.5 Y.
    std::vector<uint8_t> half = {0x3F, 0x00, 0x00, 0x00};
    // The bytes 3F 00 00 00 are 0.5 as a four-byte float, high byte first. Offset 4 skips one
    // float, so the value lands on the factor of Y in the X row. With X = 10 and Y = 20 the
    // reading is 10 + 0.5 * 20 = 20.
    device->writeEEPROM(60 + 4, half);
    device->setFixedXYZ({10, 20, 30});
    CQuelloE sensor;
    ASSERT_EQ(sensor.Initialize(0, 0), 0);
    xyzColor color;
    ASSERT_EQ(sensor.ReadXYZ(&color, 0, 0), 0);
    EXPECT_NEAR(color.X, 20.0, 0.01);
    XYZBlock block;
    block.cycles = 60;
    // Zero asks for the reading without the second-level correction, so X is back at 10.
    block.secondLevel = 0;
    ASSERT_EQ(sensor.GetXYZEx(&block), 0);
    EXPECT_NEAR(block.X, 10.0, 0.01);
}

TEST_F(ProbexQuelloE, AmbientLightInLux)
{
    device->setFixedRoomLight(250);
    CQuelloE sensor;
    ASSERT_EQ(sensor.Initialize(0, 0), 0);
    device->clearFrames();
    const int64_t before = clock.microseconds();
    xyzColor color{5, 5, 5};
    ASSERT_EQ(sensor.ReadAmbientLight(&color), 0);
    EXPECT_NEAR(color.Y, 250.0, 1.0);
    EXPECT_EQ(color.X, 0.0);
    EXPECT_EQ(color.Z, 0.0);
    // The wait runs on the fake clock, so it can be compared exactly and takes no real second.
    EXPECT_EQ(clock.microseconds() - before, 1000000); // one second for the sensor to wake
    std::vector<std::pair<int, int>> sequence;
    // Only request 0xF3 has its value compared; -1 stands in for the others. The sequence must end
    // with 0xF3 and value 0, which leaves the ambient control at 0.
    for (const Frame& f : device->frames())
        sequence.emplace_back(f.request, f.request == 0xF3 ? f.value : -1);
    EXPECT_EQ(sequence, (std::vector<std::pair<int, int>>{{0xF3, 3}, {0xF4, -1}, {0xF0, -1}, {0xF1, -1}, {0xF3, 0}}));
    EXPECT_EQ(device->ambientControl(), 0);

    // Bright rooms switch the sensor to low gain.
    device->setFixedRoomLight(5000);
    ASSERT_EQ(sensor.ReadAmbientLight(&color), 0);
    EXPECT_NEAR(color.Y, 5000.0, 16.0);
}

TEST_F(ProbexQuelloE, DeviceInformationFromTheStartupRecord)
{
    device->setHardwareFlags(0x03);
    CQuelloE sensor;
    ASSERT_EQ(sensor.Initialize(0, 0), 0);
    device->clearFrames();
    char version[kSensorTextSize] = {}, serial[kSensorTextSize] = {};
    ASSERT_EQ(sensor.GetDeviceInformation(version, serial), 0);
    // Library version 0x0207 shows as 2.7. The hardware word holds the version, 10 or 0x0A, in its
    // high byte and the flags in its low byte, so flags 0x03 give 0A03.
    EXPECT_STREQ(version, "sw 2.7/hw 0A03");
    EXPECT_STREQ(serial, "E0012345");
    // The text comes from what start-up read, without asking the device again.
    EXPECT_TRUE(device->frames().empty());
    EXPECT_EQ(sensor.GetVersion_(), 10);
    uint8_t flag = 0;
    ASSERT_EQ(sensor.GetFlags(1, &flag), 0);
    EXPECT_EQ(flag, 0xA5);
    ASSERT_EQ(sensor.GetFlags(2, &flag), 0);
    EXPECT_EQ(flag, 0x5A);
    EXPECT_EQ(sensor.GetFlags(3, &flag), -1);
}

TEST_F(ProbexQuelloE, FaultsAnswerTheirCodesAndNeverHang)
{
    {
        device->injectFault(Fault::ShortReply); // the hardware word
        // Each failing sensor has its own scope, so it is destroyed before the next one starts the
        // shared library.
        CQuelloE sensor;
        EXPECT_EQ(sensor.Initialize(0, 0), vtcmtr::kVtShortEEPROMRead);
        EXPECT_EQ(sensor.DeviceIsPresent(), 0);
    }
    {
        device->clearFaults();
        device->injectFault(Fault::Absent);
        CQuelloE sensor;
        EXPECT_EQ(sensor.Initialize(0, 0), vtcmtr::kVtDeviceNotFound);
        device->clearFaults();
    }
    // After two failed starts a normal one must still succeed.
    CQuelloE sensor;
    ASSERT_EQ(sensor.Initialize(0, 0), 0);
    device->setFixedXYZ({10, 10, 10});
    xyzColor color;
    device->injectFault(Fault::Timeout, 3); // a data block of the count frame
    EXPECT_EQ(sensor.ReadXYZ(&color, 0, 0), vtcmtr::kVtCountsUnreadable);
    EXPECT_EQ(color.Y, 123.0);
    device->injectFault(Fault::Unplug);
    EXPECT_EQ(sensor.ReadXYZ(&color, 0, 0), vtcmtr::kVtCountsUnreadable);
    color = {5, 5, 5};
    EXPECT_NE(sensor.ReadAmbientLight(&color), 0);
    // A failed ambient reading leaves zero in Y, whereas a failed ReadXYZ leaves 123.
    EXPECT_EQ(color.Y, 0.0);
}
