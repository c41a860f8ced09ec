/*
 * Adapts the plugin's sensor interface to the vtcmtr driver library, which holds the device
 * connection and the calibration tables. Initialize has to succeed first: it opens the device,
 * fills mVendorData and selects calibration 2, and the library refuses measurements until then.
 * Timed readings go from mSampleTime or a given duration through cyclesFor to a library call, and
 * the counts or XYZ that come back are scaled for the caller. A failed library call is turned into
 * its detailed error code, usually displayed on the way, while 0 stands for success.
 */
#include "plugins/sensor/quelloe/CQuelloE.h"

#include "plugins/sensor/base/HostCallbacks.h"
#include "platform/clock/Clock.h"
#include "platform/sensors/SensorBus.h"

#include <cstdio>
#include <cstring>

namespace probex {

namespace {
constexpr const char* kUnit = "QuelloE";
} // namespace

CQuelloE::~CQuelloE()
{
    // The library has one connection for the whole process, so an object that did not start it
    // leaves it alone.
    if (DeviceIsPresent()) {
        vtcmtr::VT_Shutdown();
        setPresent(false);
    }
}

// Call this straight after the failing library call, because the library keeps just one detailed
// error and the next failure overwrites it.
int32_t CQuelloE::reportDriverError(int32_t textId, int line)
{
    const int32_t code = vtcmtr::VT_GetDetailedError();
    DisplayStrError(textId, static_cast<uint32_t>(code), kUnit, line, 0, 0);
    return code;
}

uint16_t CQuelloE::cyclesFor(double seconds) const
{
    // Adding 0.5 before the cut to an integer rounds to the nearest cycle: 5.0 s at 60 Hz gives
    // 300.5, hence 300.
    return static_cast<uint16_t>(static_cast<int64_t>(mRefreshFrequency * seconds + 0.5));
}

bool CQuelloE::IsDisplayTypeSupported(int32_t display)
{
    // The calibration type, not the display type, decides how this model measures;
    // it reads every display type alike.
    return display >= 0;
}

int32_t CQuelloE::Initialize(int32_t, int32_t reportErrors)
{
    ReadTestData("CQuelloE");
    int ok = vtcmtr::VT_Startup(&mVendorData, qsensors::kQuelloEProduct);
    // A second start is refused while the global connection is open. Closing it lets the retry
    // reopen the device and fill mVendorData, which the refused call left untouched.
    if (!ok && vtcmtr::VT_GetDetailedError() == vtcmtr::kVtAlreadyStarted) {
        vtcmtr::VT_Shutdown();
        ok = vtcmtr::VT_Startup(&mVendorData, qsensors::kQuelloEProduct);
    }
    if (!ok) {
        const int32_t code = vtcmtr::VT_GetDetailedError();
        if (reportErrors)
            DisplayStrError(kTextStartupFailed, static_cast<uint32_t>(code), kUnit, __LINE__, 0, 0);
        return code;
    }
    // Calibration needs an initialised library, so it follows the start-up. Its failure is
    // reported but does not change the result of Initialize.
    ResetCalibration(2);
    setPresent(true);
    return 0;
}

int32_t CQuelloE::Release()
{
    vtcmtr::VT_Shutdown();
    setPresent(false);
    return 0;
}

void CQuelloE::ResetCalibration(int32_t type)
{
    clearCalibrationFlags();
    if (!vtcmtr::VT_UseCalibration(type))
        reportDriverError(kTextCalibrationFailed, __LINE__);
}

int32_t CQuelloE::ReadXYZ(xyzColor* color, int32_t, int32_t)
{
    // Hundredths become the tenths the overload expects: the default 500 gives 50, which becomes
    // 5.0 s and 300 cycles.
    return ReadXYZ(mSampleTime / 10, color, 0, 0);
}

int32_t CQuelloE::ReadXYZ(int32_t duration, xyzColor* color, int32_t, int32_t)
{
    // These placeholder values are what the caller finds in color if the measurement fails.
    if (color)
        *color = {123.0, 123.0, 123.0};
    const uint16_t cycles = cyclesFor(duration / 10.0);
    int64_t X = 0, Y = 0, Z = 0;
    if (!vtcmtr::VT_GetXYZ(cycles, &X, &Y, &Z))
        return reportDriverError(kTextMeasurementFailed, __LINE__);
    // The library delivers thousandths, so 12345 becomes 12.345. Zero and negative results,
    // possible after dark-rate subtraction, are raised to 0.001.
    const xyzColor reading{(X < 1 ? 1 : X) / 1000.0, (Y < 1 ? 1 : Y) / 1000.0, (Z < 1 ? 1 : Z) / 1000.0};
    if (color)
        *color = reading;
    AddXYZ(reading);
    return 0;
}

int32_t CQuelloE::ReadLuminance(double* luminance)
{
    // A result other than 0 from the base falls through to a direct measurement.
    if (baseReadLuminance(luminance) == 0)
        return 0;
    const uint16_t cycles = cyclesFor(mSampleTime / 100.0);
    uint32_t counts[8], times[8];
    if (!vtcmtr::VT_GetReadings(cycles, counts, times, false))
        return reportDriverError(kTextMeasurementFailed, __LINE__);
    const double seconds = times[2] / 1000000.0;
    // N pulses enclose N - 1 periods: 301 counts over 5,000,000 microseconds give 300 / 5 = 60 per
    // second. Without the test, a zero count would yield a negative rate and a zero time a
    // division by zero. No calibration table is applied here.
    const double value = counts[2] == 0 || seconds <= 0.0 ? 0.0 : (counts[2] - 1.0) / seconds;
    if (luminance)
        *luminance = value;
    AddLuminance(value);
    return 0;
}

int32_t CQuelloE::ReadUnfiltered(uint32_t* count)
{
    if (!vtcmtr::VT_GetRawUnfiltered(cyclesFor(mSampleTime / 100.0), count))
        return reportDriverError(kTextMeasurementFailed, __LINE__);
    return 0;
}

int32_t CQuelloE::ReadAmbientLight(xyzColor* color)
{
    // X and Z keep these zeros on success too, since the ambient sensor delivers a single lux
    // value that goes into Y.
    if (color)
        *color = {0.0, 0.0, 0.0};
    // Holds the message format of the first step that failed. Every format takes the error code
    // and the system flag in that order, so one snprintf serves them all.
    const char* failedStep = nullptr;
    uint16_t lux = 0;
    if (!vtcmtr::VT_WriteAmbientLightControlRegVal(3)) {
        failedStep = "VT_WriteAmbientLightControlRegVal1 failed err 0x%08X, sysErr %d\n";
    } else {
        // The ambient sensor needs a second after power-up for its first conversion.
        qclock::Clock::instance().sleepTicks(60);
        if (!vtcmtr::VT_ReadAmbientLightLevel(&lux))
            failedStep = "VT_ReadAmbientLightLevel failed err 0x%08X, sysErr %d\n";
        else if (!vtcmtr::VT_WriteAmbientLightControlRegVal(0))
            failedStep = "VT_WriteAmbientLightControlRegVal2 failed err 0x%08X, sysErr %d\n";
    }
    if (failedStep) {
        uint8_t system = 0;
        const int32_t code = vtcmtr::VT_GetDetailedError(&system);
        char message[128];
        std::snprintf(message, sizeof message, failedStep, static_cast<unsigned>(code), system);
        if (code != 0)
            DisplayError(message, static_cast<uint32_t>(code), kUnit, __LINE__, 0, 0);
        return code;
    }
    if (color)
        color->Y = lux;
    return 0;
}

int32_t CQuelloE::SetLED(uint8_t mode, uint16_t rate)
{
    if (vtcmtr::VT_SetLED(mode, rate))
        return 0;
    uint8_t system = 0;
    const int32_t code = vtcmtr::VT_GetDetailedError(&system);
    char message[128];
    std::snprintf(message, sizeof message, "VT_SetLED failed err 0x%08X, sysErr %d\n", static_cast<unsigned>(code), system);
    if (code != 0)
        DisplayError(message, static_cast<uint32_t>(code), kUnit, __LINE__, 0, 0);
    return code;
}

int32_t CQuelloE::GetReadings(ReadingsBlock* block)
{
    // The amount means cycles at 60 per second, or microseconds when the flag is set: 300 cycles
    // and 5,000,000 microseconds ask for the same integration.
    if (!block || !vtcmtr::VT_GetReadings(block->amount, block->counts, block->times, block->inMicroseconds != 0))
        return reportDriverError(kTextMeasurementFailed, __LINE__);
    return 0;
}

int32_t CQuelloE::GetXYZEx(XYZBlock* block)
{
    int64_t X = 0, Y = 0, Z = 0;
    if (!block || !vtcmtr::VT_GetXYZEx(static_cast<uint32_t>(block->cycles), &X, &Y, &Z, block->secondLevel != 0))
        return reportDriverError(kTextMeasurementFailed, __LINE__);
    // Unlike ReadXYZ, this applies no lower limit, so zero and negative values reach the caller.
    block->X = static_cast<float>(X / 1000.0);
    block->Y = static_cast<float>(Y / 1000.0);
    block->Z = static_cast<float>(Z / 1000.0);
    return 0;
}

int32_t CQuelloE::GetParam(CS_Param* param)
{
    if (!param)
        return kSensorNotSupported;
    switch (param->selector) {
    case 0:
    case 1: param->value = mSampleTime; return 0;
    case 2: param->realValue = mRefreshFrequency; return 0;
    // This selector takes a real measurement and so blocks for the sample time; param->value
    // changes only on success.
    case 3: {
        uint32_t count = 0;
        const int32_t status = ReadUnfiltered(&count);
        if (status == 0)
            param->value = static_cast<int32_t>(count);
        return status;
    }
    case 4: return GetReadings(static_cast<ReadingsBlock*>(param->block));
    default: return kSensorNotSupported;
    }
}

int32_t CQuelloE::SetParam(CS_Param* param)
{
    if (!param || (param->selector != 0 && param->selector != 1))
        return kSensorNotSupported;
    // Takes effect with the next reading, since cycles are worked out anew for each one.
    mSampleTime = param->value;
    return 0;
}

int32_t CQuelloE::GetFlags(int32_t selector, uint8_t* value)
{
    uint32_t address;
    if (selector == 1)
        address = 17;
    else if (selector == 2)
        address = 16;
    else
        return -1;
    if (!vtcmtr::VT_ReadEEPROM(address, value))
        return reportDriverError(kTextCalibrationFailed, __LINE__);
    return 0;
}

int32_t CQuelloE::GetDeviceInformation(char* version, char* serial)
{
    if (version)
        std::snprintf(version, kSensorTextSize, "sw %d.%d/hw %02X%02X", mVendorData.libraryVersion >> 8,
                      mVendorData.libraryVersion & 0xFF, mVendorData.hardware >> 8, mVendorData.hardware & 0xFF);
    if (serial) {
        // The stored serial has eight characters and no terminator, so the caller's buffer needs
        // nine bytes.
        std::memset(serial, 0, 9);
        std::memcpy(serial, mVendorData.serial, 8);
    }
    return 0;
}

// The high byte is the hardware version: 0x0703 gives 7.
int32_t CQuelloE::GetVersion_() { return mVendorData.hardware >> 8; }

int32_t CQuelloE::GetDeviceFlags(uint64_t* flags)
{
    if (flags)
        *flags = 0;
    return 0;
}

int32_t CQuelloE::GetSensorType() { return kQuelloEUSB; }
uint32_t CQuelloE::GetPortType() { return fourCharCode("USB "); }
void CQuelloE::GetPortName(char* name) { copySensorText(name, "USB"); }

} // namespace probex
