/*
 * Supplies the answers a sensor gives when its model does not override an operation: fixed marker
 * readings, zero results or a not-supported status. Construction allocates the logs and clears the
 * calibration flags. Both ReadXYZ overloads end in the non-virtual baseReadXYZ, whereas luminance
 * is taken from the virtual three-argument ReadXYZ, so a model overriding that one gets a matching
 * luminance without further code.
 */
#include "plugins/sensor/base/Sensor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace probex {

namespace {

// The entries start zeroed. A failed allocation ends the process, so the logs are never null in a
// constructed sensor.
template <typename T>
std::unique_ptr<T[]> allocateLog(int count, const char* field)
{
    std::unique_ptr<T[]> log(new (std::nothrow) T[count]());
    if (!log) {
        std::fprintf(stderr, "Probex: cannot allocate %s\n", field);
        std::abort();
    }
    return log;
}

} // namespace

Probex::Probex()
    : mColor(allocateLog<RGBColour>(kLogSize, "mColor"))
    , mReading(allocateLog<xyzColor>(kLogSize, "mReading"))
    , mReadingType(allocateLog<int32_t>(kLogSize, "mReadingType"))
{
    // The object is still a bare Probex here, so this is the base reset whatever
    // model is being built.
    resetBase();
}

Probex::~Probex()
{
    WriteTestData();
}

// Also clears the attached mark, so the base ResetCalibration does too; presence and the current
// colour are kept.
void Probex::resetBase()
{
    mAttached = 0;
    clearCalibrationFlags();
}

int32_t Probex::DeviceIsPresent() { return mPresent; }

bool Probex::IsDisplayTypeSupported(int32_t) { return false; }

int32_t Probex::Release()
{
    mPresent = 0;
    return 1;
}

int32_t Probex::Initialize(int32_t, int32_t)
{
    mPresent = 0;
    return 1;
}

void Probex::ResetCalibration(int32_t) { resetBase(); }

int32_t Probex::DoDetectFrequency() { return 0; }
int32_t Probex::DoBlackCalibration() { return 0; }
int32_t Probex::SetSampleTime(int16_t) { return 0; }

// Calls the base form directly, so a model that overrides only the four-argument overload is not
// reached from here. The base form ignores the 50 and both zeros.
int32_t Probex::ReadXYZ(xyzColor* color, int32_t, int32_t)
{
    return baseReadXYZ(50, color, 0, 0);
}

int32_t Probex::SetLED(uint8_t, uint16_t) { return 0; }

int32_t Probex::ReadXYZ(int32_t duration, xyzColor* color, int32_t display, int32_t mode)
{
    return baseReadXYZ(duration, color, display, mode);
}

int32_t Probex::baseReadXYZ(int32_t, xyzColor* color, int32_t, int32_t)
{
    if (color)
        *color = {123.0, 123.0, 123.0};
    return -9898;
}

int32_t Probex::ReadLuminance(double* luminance) { return baseReadLuminance(luminance); }

// The luminance is written even when the reading fails, so callers must look at the status: a bare
// Probex gives 123.0 with -9898. If a model fails without filling the colour, the result is 0.
int32_t Probex::baseReadLuminance(double* luminance)
{
    xyzColor color;
    const int32_t status = ReadXYZ(&color, 0, 0);
    if (luminance)
        *luminance = color.Y;
    return status;
}

int32_t Probex::ReadXYZAdaptive(xyzColor* color)
{
    if (color)
        *color = {123.0, 123.0, 123.0};
    return -8989;
}

int32_t Probex::GetSensorType() { return kNoSensor; }
int32_t Probex::GetSensorPort() { return 0; }
int32_t Probex::GetVersion_() { return 0; }
// The record is left untouched, so a caller's preset values survive the refusal.
int32_t Probex::GetParam(CS_Param*) { return -43; }
int32_t Probex::SetParam(CS_Param*) { return -43; }
int32_t Probex::GetFlags(int32_t, uint8_t*) { return 0; }

int32_t Probex::GetDeviceFlags(uint64_t* flags)
{
    if (flags)
        *flags = 0;
    return 0;
}

int32_t Probex::GetDeviceInformation(char* version, char* serial)
{
    copySensorText(version, "???");
    copySensorText(serial, "???");
    return 0;
}

uint32_t Probex::GetPortType() { return fourCharCode("XXXX"); }

void Probex::GetPortName(char* name) { copySensorText(name, "???"); }

int32_t Probex::ReadAmbientLight(xyzColor* color)
{
    if (color)
        *color = {123.0, 123.0, 123.0};
    return -7676;
}

int32_t Probex::ReadUnfiltered(uint32_t*) { return kSensorNotSupported; }
int32_t Probex::GetReadings(ReadingsBlock*) { return kSensorNotSupported; }
int32_t Probex::GetXYZEx(XYZBlock*) { return kSensorNotSupported; }

// The "%s" format copies percent signs in the text literally. The result is terminated and holds
// at most 255 characters; a null text gives an empty one.
void copySensorText(char* buffer, const char* text)
{
    if (!buffer)
        return;
    std::snprintf(buffer, kSensorTextSize, "%s", text ? text : "");
}

} // namespace probex
