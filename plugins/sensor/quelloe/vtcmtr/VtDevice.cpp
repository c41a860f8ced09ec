// Device access of the driver library: opening the device, vendor requests, EEPROM,
// count frames, ambient sensor, LED, gain and power, start-up and shut-down.

#include "plugins/sensor/quelloe/vtcmtr/VtCmtr.h"
#include "plugins/sensor/quelloe/vtcmtr/VtMath.h"
#include "plugins/sensor/quelloe/vtcmtr/VtState.h"

#include "platform/clock/Clock.h"
#include "platform/sensors/SensorBus.h"

#include <algorithm>
#include <cstring>

namespace vtcmtr {

namespace {

constexpr unsigned kTransferTimeoutMs = 5000;
// Before the first transfer has ever succeeded a failure is tried again (a device
// just plugged in may not answer at once); these many attempts in all.
constexpr int kStartAttempts = 3;
// Bit 7 marks the direction towards the host and the low bits give endpoint 1.
constexpr uint8_t kBulkIn = 0x81;
constexpr int kSeizeAttempts = 5;

// Transport errors are parked in their own two fields and reach VT_GetDetailedError only through
// failWithTransportError, so a caller may still replace them with a code of its own. A USB error
// of -7 is kept as 7.
void setTransportError(int usbError)
{
    // USB errors keep their magnitude in the low 14 bits, flagged as system errors.
    state().transportError = (-usbError) & 0x3FFF;
    state().transportSystem = 1;
}

void setTransportCode(int32_t code)
{
    state().transportError = code;
    state().transportSystem = 0;
}

bool retryable(int usbError)
{
    // closeDevice leaves anyTransferSucceeded set, so a device reopened after a working session
    // gets no start-up retries. A device that is gone is never retried.
    return !state().anyTransferSucceeded && usbError != qusb::kErrorNoDevice;
}

// A bulk read of up to length bytes: the bytes moved, or -1 with the transport error set.
int bulkRead(uint8_t* data, int length, unsigned timeoutMs)
{
    VtState& s = state();
    if (!s.device) {
        setTransportCode(kVtNotInitialised);
        return -1;
    }
    for (int attempt = 1;; ++attempt) {
        int moved = 0;
        const int result = s.device->bulkTransfer(kBulkIn, data, length, &moved, timeoutMs);
        if (result == qusb::kSuccess) {
            s.anyTransferSucceeded = true;
            // A transfer may succeed with fewer bytes than asked for, or none; the caller has to
            // check the length.
            return moved;
        }
        // A stalled endpoint refuses transfers until its halt is cleared. This is done even when
        // no retry follows, so that the next read can work.
        if (result == qusb::kErrorPipe)
            s.device->clearHalt(kBulkIn);
        if (!retryable(result) || attempt >= kStartAttempts) {
            setTransportError(result);
            return -1;
        }
    }
}

void closeDevice()
{
    VtState& s = state();
    if (s.device) {
        // The interface is released and the device reset while the handle still exists; dropping
        // the handle comes last. Without a device nothing happens, so failure paths can call this
        // freely.
        s.device->releaseInterface(s.interfaceNumber);
        s.device->resetDevice();
        s.device.reset();
    }
}

// The first vendor-specific interface (class 255, subclass 0) of the first configuration.
bool findInterface(const qusb::DeviceInfo& info, int& configuration, int& interfaceNumber)
{
    if (info.configurations.empty())
        return false;
    const qusb::ConfigurationInfo& config = info.configurations.front();
    for (const qusb::InterfaceInfo& itf : config.interfaces) {
        if (itf.interfaceClass == 255 && itf.interfaceSubClass == 0) {
            configuration = config.value;
            interfaceNumber = itf.number;
            return true;
        }
    }
    return false;
}

bool OpenDevice(uint16_t productId)
{
    VtState& s = state();
    // The handle stays local until the interface is claimed, so an early return destroys it and
    // the state never holds a half-opened device.
    std::unique_ptr<qusb::DeviceHandle> handle = qsensors::sensorBus().openDevice(qsensors::sensorVendorId(), productId);
    if (!handle)
        return false;
    int configuration = 1, interfaceNumber = 0;
    if (!findInterface(handle->info(), configuration, interfaceNumber))
        return false;
    if (handle->setConfiguration(configuration) != qusb::kSuccess)
        return false;
    // One immediate try, then up to five more with a second's wait before each. Only a busy
    // interface is waited for; other errors end the attempt at once.
    int claimed = handle->claimInterface(interfaceNumber);
    // Another program holds the device: wait for it a few seconds.
    for (int attempt = 0; claimed == qusb::kErrorBusy && attempt < kSeizeAttempts; ++attempt) {
        qclock::Clock::instance().sleepMs(1000);
        claimed = handle->claimInterface(interfaceNumber);
    }
    if (claimed != qusb::kSuccess)
        return false;
    s.device = std::move(handle);
    s.interfaceNumber = interfaceNumber;
    return true;
}

// VT__ReadEEPROM: four bytes read, the first kept.
int readByte(uint32_t address, uint8_t& value)
{
    uint8_t bytes[4];
    if (!readEEPROM(address, 4, bytes))
        return 0;
    value = bytes[0];
    return 1;
}

int ReadUINT16(uint32_t address, uint16_t& value)
{
    uint8_t high = 0, low = 0;
    // Two separate reads, high byte first: 0x07 at address 5 and 0x03 at address 6 give 0x0703.
    if (!readByte(address, high) || !readByte(address + 1, low))
        return 0;
    value = static_cast<uint16_t>(high << 8 | low);
    return 1;
}

// Opens the device, reads its identity, runs the preparation its version needs and tests the
// checksum of page 0. The order matters: the version read from the EEPROM decides the later steps,
// and each of them needs the open device.
int VT_Startup_(VT_VendorData_S* record, uint16_t productId)
{
    VtState& s = state();
    if (!record)
        return fail(kVtBadArgument);
    if (s.initialised)
        return fail(kVtAlreadyStarted);
    if (!OpenDevice(productId))
        return fail(kVtDeviceNotFound);

    // The failing step has set the detailed error already.
    auto abandon = [&]() {
        // closeDevice sets no detailed error of its own, so the code of the failing step survives
        // for the caller to read.
        closeDevice();
        s.initialised = false;
        return 0;
    };

    uint16_t hardware = 0;
    if (!ReadUINT16(5, hardware))
        return abandon();
    s.hardwareVersion = static_cast<uint8_t>(hardware >> 8);
    s.hardwareFlags = static_cast<uint8_t>(hardware);
    // Needed before any version-dependent step. The code is set explicitly here because no library
    // call has failed.
    if (s.hardwareVersion < 4 || s.hardwareVersion > 10) {
        fail(kVtNotSupported);
        return abandon();
    }
    char serial[8];
    if (!readEEPROM(8, 8, reinterpret_cast<uint8_t*>(serial)))
        return abandon();
    // Set before the version-specific steps because VT_SetGain, VT_PowerOnOff and
    // VT_UseCalibration refuse to run without it; abandon clears it again.
    s.initialised = true;

    // Version 5 needs its gain, trims and dark rates, version 9 its power, and versions 7 and 10 a
    // fitted table. Versions 4, 6 and 8 need nothing here and wait for VT_UseCalibration.
    bool ready = true;
    if (s.hardwareVersion == 5)
        ready = VT_SetGain(s.halvaneGain) == 1;
    else if (s.hardwareVersion == 9)
        ready = VT_PowerOnOff(255, true) == 1;
    else if (s.hardwareVersion == 7 || s.hardwareVersion == 10)
        ready = VT_UseCalibration(2) == 1;
    if (!ready)
        return abandon();

    // The caller's record is written only after the preparation has succeeded, so an abandoned
    // start leaves it as it was.
    record->libraryVersion = kLibraryVersion;
    record->hardware = hardware;
    std::memcpy(record->serial, serial, sizeof serial);
    return ValidateChecksum(0, s.hardwareVersion, s.hardwareFlags);
}

int GetDetectorCounts2(uint32_t integration, ChannelReadings& readings)
{
    uint8_t setup[8] = {};
    // The 24-bit integration time is spread over two request fields: value takes the middle byte
    // above the high byte, index the low byte. For 5,000,000 microseconds, 0x4C4B40, that makes
    // value 0x4B4C and index 0x0040.
    const uint16_t value = static_cast<uint16_t>(((integration >> 8) & 0xFF) << 8 | ((integration >> 16) & 0xFF));
    const uint16_t index = static_cast<uint16_t>(integration & 0xFF);
    if (vendorRequest(false, kReqStartCounts, value, index, setup, sizeof setup) < 0) {
        setTransportCode(kVtCountsUnreadable);
        return 0;
    }
    // The frame comes once the integration is over: wait that long on top of the
    // transfer time-out.
    const unsigned timeout = kTransferTimeoutMs + integration / 1000;
    auto readBlock = [&](uint8_t* block) {
        int moved = 0;
        // Only empty transfers are repeated, five reads at most. An error (-1) or a partial block
        // ends the loop and fails the length test.
        for (int attempt = 0; attempt < 5; ++attempt) {
            moved = bulkRead(block, 8, timeout);
            if (moved != 0)
                break;
        }
        return moved == 8;
    };
    uint8_t status[8];
    uint8_t frame[72];
    // The status block arrives ahead of the counts. Its content is not used, but it must be read
    // or the frame would start eight bytes early. Nine blocks of eight then fill the 72-byte
    // frame.
    bool ok = readBlock(status);
    for (int b = 0; ok && b < 9; ++b)
        ok = readBlock(frame + 8 * b);
    if (!ok) {
        setTransportCode(kVtCountsUnreadable);
        return 0;
    }
    readings = DecodeCounts(frame, state().hardwareVersion, integration);
    return 1;
}

int HV_Gain2Index(int gain)
{
    // The index runs from 0 to 3 and selects both the register value and the EEPROM group in
    // VT_SetGain; -1 marks a gain the device does not have.
    switch (gain) {
    case 1: return 0;
    case 4: return 1;
    case 16: return 2;
    case 64: return 3;
    default: return -1;
    }
}

int writeRegister(uint8_t reg, uint8_t value)
{
    // Register and value share one 16-bit field: value 16 for register 7 is sent as 0x0710.
    return vendorRequest(false, kReqRegisterWrite, static_cast<uint16_t>(reg << 8 | value), 0, nullptr, 0) < 0
        ? failWithTransportError()
        : 1;
}

int SetTrim(int channel, int trim)
{
    if (channel < 0 || channel > 3 || trim < -31 || trim > 31)
        return fail(kVtBadArgument);
    if (!writeRegister(5, 20))
        return 0;
    // The register holds a magnitude of up to 31, with 32 added for trims that are not negative:
    // -5 is written as 5, +5 as 37 and 0 as 32. Channels 0 to 3 use registers 28 to 31.
    return writeRegister(static_cast<uint8_t>(28 + channel), static_cast<uint8_t>(trim < 0 ? -trim : trim + 32));
}

} // namespace

// The one state shared by device access and calibration, created on the first call so that it
// exists whenever it is needed.
VtState& state()
{
    static VtState s;
    return s;
}

// Returns 0 so that a caller can record the code and leave in one statement. Clearing sysError5
// marks the code as the library's own rather than a USB error.
int fail(int32_t code)
{
    state().lastError5 = code;
    state().sysError5 = 0;
    return 0;
}

// Valid only after vendorRequest, bulkRead or GetDetectorCounts2 has failed, since it publishes
// whatever transport error was stored last.
int failWithTransportError()
{
    state().lastError5 = state().transportError;
    state().sysError5 = state().transportSystem;
    return 0;
}

// Returns the number of bytes moved or -1, and leaves lastError5 alone so that the caller chooses
// which error to report. The request type works out as 192 for reads and 64 for writes.
int vendorRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length)
{
    VtState& s = state();
    if (!s.device) {
        setTransportCode(kVtNotInitialised);
        return -1;
    }
    // direction x 128 + type (vendor) x 32 + recipient (device)
    const uint8_t requestType = static_cast<uint8_t>((deviceToHost ? 1 : 0) * 128 + 2 * 32 + 0);
    for (int attempt = 1;; ++attempt) {
        const int result = s.device->controlTransfer(requestType, request, value, index, data, length, kTransferTimeoutMs);
        if (result >= 0) {
            s.anyTransferSucceeded = true;
            return result;
        }
        // Retries are for a device that has not yet answered at all, three attempts in total;
        // after any success the first failure is final.
        if (!retryable(result) || attempt >= kStartAttempts) {
            setTransportError(result);
            return -1;
        }
    }
}

int readEEPROM(uint32_t address, uint32_t count, uint8_t* buffer)
{
    if (count == 0 || !buffer)
        return fail(kVtBadArgument);
    while (count > 0) {
        // Long reads are split into pieces of 128 bytes at most: 300 bytes are fetched as 128, 128
        // and 44. The address travels in the value field, the length in the index.
        const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(count, kEEPROMPiece));
        const int moved = vendorRequest(true, kReqReadEEPROM, static_cast<uint16_t>(address), piece, buffer, piece);
        if (moved < 0)
            return failWithTransportError();
        // A short piece fails the whole read, though the buffer may already hold earlier pieces.
        if (moved < piece)
            return fail(kVtShortEEPROMRead);
        address += piece;
        buffer += piece;
        count -= piece;
    }
    return 1;
}

bool readFloatsBE(uint32_t address, int count, double* out)
{
    std::vector<uint8_t> bytes(std::size_t(count) * 4);
    if (!readEEPROM(address, static_cast<uint32_t>(bytes.size()), bytes.data()))
        return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + 4 * i;
        // The bytes are assembled high byte first, whatever the host's order, and then copied as a
        // float: 3F 80 00 00 becomes 1.0. Nothing is written to out unless the complete block was
        // read.
        const uint32_t bits = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        float f;
        std::memcpy(&f, &bits, sizeof f);
        out[i] = f;
    }
    return true;
}

int VT_Startup(VT_VendorData_S* record, uint16_t productId) { return VT_Startup_(record, productId); }

int VT_Shutdown()
{
    VtState& s = state();
    // Power must go off while the device is open and still initialised, since VT_PowerOnOff checks
    // for both. Its result is ignored, so a device already unplugged does not prevent the close.
    if (s.initialised && s.hardwareVersion == 9)
        VT_PowerOnOff(255, false);
    closeDevice();
    s.initialised = false;
    return 1;
}

int VT_ReadEEPROM(uint32_t address, uint8_t* value)
{
    if (!state().initialised)
        return fail(kVtNotInitialised);
    if (!value)
        return fail(kVtBadArgument);
    return readByte(address, *value);
}

// Has no start-up test of its own; without an open device the request fails with
// kVtNotInitialised.
int VT__ReadEEPROMEx(uint32_t address, uint32_t count, uint8_t* buffer) { return readEEPROM(address, count, buffer); }

int getCounts(uint32_t n, uint32_t* counts, uint32_t* times, bool inMicroseconds)
{
    // Cycles are counted at a fixed 60 per second: 300 give 5,000,000 microseconds. The product
    // needs 64 bits, as it passes the 32-bit range from 4295 cycles on.
    uint64_t integration = inMicroseconds ? n : uint64_t(n) * 1000000 / 60;
    // The device takes a 24-bit time, so from 1007 cycles on each request is shortened to about
    // 16.8 s.
    integration = std::min<uint64_t>(integration, kMaxIntegration);
    ChannelReadings readings;
    if (!GetDetectorCounts2(static_cast<uint32_t>(integration), readings))
        return failWithTransportError();
    std::memcpy(counts, readings.counts, sizeof readings.counts);
    std::memcpy(times, readings.times, sizeof readings.times);
    return 1;
}

int VT_GetReadings(uint32_t n, uint32_t* counts, uint32_t* times, bool inMicroseconds)
{
    if (!state().initialised)
        return fail(kVtNotInitialised);
    if (!counts || !times || n == 0)
        return fail(kVtBadArgument);
    return getCounts(n, counts, times, inMicroseconds);
}

int VT_GetRawUnfiltered(uint32_t n, uint32_t* count)
{
    if (!count)
        return fail(kVtBadArgument);
    // VT_GetReadings fills arrays of eight, so full-size locals are needed although only channel 0
    // is returned. It also makes the start-up and zero-length checks.
    uint32_t counts[8], times[8];
    if (!VT_GetReadings(n, counts, times, false))
        return 0;
    *count = counts[0];
    return 1;
}

int VT_ReadAmbientLightLevel(uint16_t* lux)
{
    if (!state().initialised)
        return fail(kVtNotInitialised);
    if (!lux)
        return fail(kVtBadArgument);
    // The timing register is read along with the channels because the lux formula depends on it:
    // 0x12 passes 1 from bit 4 and 2 from the low two bits. Channel values come high byte first,
    // so 0x01 0x2C is 300.
    uint8_t timing = 0;
    uint8_t ch0[2] = {}, ch1[2] = {};
    if (vendorRequest(true, kReqAmbientTiming, 0, 0, &timing, 1) != 1
        || vendorRequest(true, kReqAmbientChannel0, 0, 0, ch0, 2) != 2
        || vendorRequest(true, kReqAmbientChannel1, 0, 0, ch1, 2) != 2)
        return fail(kVtCountsUnreadable);
    *lux = CalculateLux((timing >> 4) & 1, timing & 3, unsigned(ch0[0] << 8 | ch0[1]), unsigned(ch1[0] << 8 | ch1[1]), 0);
    return 1;
}

int VT_WriteAmbientLightControlRegVal(uint8_t value)
{
    if (!state().initialised)
        return fail(kVtNotInitialised);
    return vendorRequest(false, kReqAmbientControl, value, 0, nullptr, 0) < 0 ? failWithTransportError() : 1;
}

int VT_SetLED(uint8_t mode, uint16_t rate)
{
    if (!state().initialised)
        return fail(kVtNotInitialised);
    return vendorRequest(false, kReqLED, mode, rate, nullptr, 0) < 0 ? failWithTransportError() : 1;
}

// Sets the gain register, then loads the trims and dark rates stored for that gain. CalcXYZ
// divides by halvaneGain and VT_GetXYZEx subtracts darkCPS, so these values belong together.
int VT_SetGain(int gain)
{
    VtState& s = state();
    if (!s.initialised)
        return fail(kVtNotInitialised);
    const int index = HV_Gain2Index(gain);
    if (index < 0)
        return fail(kVtBadArgument);
    s.halvaneGain = static_cast<uint8_t>(gain);
    static constexpr uint8_t kGainRegister[4] = {0, 16, 32, 48};
    if (!writeRegister(7, kGainRegister[index]))
        return 0;
    for (int channel = 0; channel < 4; ++channel) {
        uint8_t trim = 0;
        // Each gain has a group of four bytes, and higher gains lie lower: gain 1 uses 53 to 56,
        // gain 64 uses 41 to 44. The byte is signed, so 0xFB is a trim of -5.
        if (!VT_ReadEEPROM(static_cast<uint32_t>(53 - 4 * index + channel), &trim))
            return 0;
        if (!SetTrim(channel, static_cast<int8_t>(trim)))
            return 0;
    }
    uint8_t divisor = 0;
    if (!VT_ReadEEPROM(186, &divisor))
        return 0;
    for (int channel = 0; channel < 4; ++channel) {
        uint8_t rate = 0;
        // The dark rates follow the same pattern below the divisor at 186: gain 1 uses 182 to 185,
        // gain 64 uses 170 to 173. A rate of 5 with a divisor of 100 means 0.05 per second.
        if (!VT_ReadEEPROM(static_cast<uint32_t>(182 - 4 * index + channel), &rate))
            return 0;
        // A blank divisor would make every rate infinite; it means no dark rate.
        s.darkCPS[channel] = divisor != 0 ? double(rate) / divisor : 0.0;
    }
    return 1;
}

int VT_PowerOnOff(int port, bool on)
{
    if (!state().initialised)
        return fail(kVtNotInitialised);
    int enable;
    // Ports 1 to 7 map to enables 0 to 6; 0 and 255 also select enable 0.
    if (port == 255 || port == 0)
        enable = 0;
    else if (port >= 1 && port <= 7)
        enable = port - 1;
    else
        return fail(kVtBadArgument);
    uint8_t enables[8] = {};
    if (vendorRequest(true, kReqReadEnables, static_cast<uint16_t>(enable), 0, enables, 8) != 8)
        return failWithTransportError();
    // Only bit 0 is changed and the rest of the byte just read is written back: switching on turns
    // 0x06 into 0x07.
    const uint8_t byte = static_cast<uint8_t>(on ? enables[enable] | 1 : enables[enable] & ~1);
    return vendorRequest(false, kReqWriteEnable, static_cast<uint16_t>(enable), byte, nullptr, 0) < 0
        ? failWithTransportError()
        : 1;
}

// Successful calls do not clear the stored error, so the answer has meaning only right after a
// failure.
int32_t VT_GetDetailedError(uint8_t* systemError)
{
    if (systemError)
        *systemError = state().sysError5;
    return state().lastError5;
}

void resetLibraryForTests()
{
    // Closing comes first because the reset state no longer knows the interface number needed to
    // release the device.
    closeDevice();
    state() = VtState{};
}

} // namespace vtcmtr
