#pragma once
// The sensor base class. Every registered member of the plug-in reaches a model
// through these virtual operations; a bare Probex answers the defaults below, which
// mark readings it cannot make (-9898, -8989, -7676) and parameters it does not
// serve (-43).

#include "plugins/sensor/base/SensorTypes.h"

#include <cstdint>
#include <memory>

namespace probex {

class Probex {
public:
    Probex();
    virtual ~Probex();
    Probex(const Probex&) = delete;
    Probex& operator=(const Probex&) = delete;

    // Non-virtual state access.
    bool NeedsDetectFrequency() const { return mNeedsFrequency != 0; }
    bool NeedsBlackCalibration() const { return mNeedsBlackCal != 0; }
    bool Attached() const { return mAttached != 0; }
    void SetAttached(int32_t value) { mAttached = value; }
    void SetColor(const RGBColour& colour) { mCurrentColor = colour; }
    const RGBColour& currentColor() const { return mCurrentColor; }

    // Hooks the models call around readings; they keep nothing.
    void AddXYZ(const xyzColor&) {}
    void AddLuminance(double) {}
    void WriteTestData() {}
    void ReadTestData(const char*) {}

    virtual int32_t DeviceIsPresent();
    virtual bool IsDisplayTypeSupported(int32_t display);
    virtual int32_t Release();
    virtual int32_t Initialize(int32_t a, int32_t b);
    virtual void ResetCalibration(int32_t type);
    virtual int32_t DoDetectFrequency();
    virtual int32_t DoBlackCalibration();
    virtual int32_t SetSampleTime(int16_t time);
    virtual int32_t ReadXYZ(xyzColor* color, int32_t display, int32_t mode);
    virtual int32_t SetLED(uint8_t mode, uint16_t rate);
    virtual int32_t ReadXYZ(int32_t duration, xyzColor* color, int32_t display, int32_t mode);
    virtual int32_t ReadLuminance(double* luminance);
    virtual int32_t ReadXYZAdaptive(xyzColor* color);
    virtual int32_t GetSensorType();
    virtual int32_t GetSensorPort();
    virtual int32_t GetVersion_();
    virtual int32_t GetParam(CS_Param* param);
    virtual int32_t SetParam(CS_Param* param);
    virtual int32_t GetFlags(int32_t selector, uint8_t* value);
    virtual int32_t GetDeviceFlags(uint64_t* flags);
    // Both buffers hold kSensorTextSize bytes.
    virtual int32_t GetDeviceInformation(char* version, char* serial);
    virtual uint32_t GetPortType();
    virtual void GetPortName(char* name);
    virtual int32_t ReadAmbientLight(xyzColor* color);
    // Appended by the models; the base serves none of them.
    virtual int32_t ReadUnfiltered(uint32_t* count);
    virtual int32_t GetReadings(ReadingsBlock* block);
    virtual int32_t GetXYZEx(XYZBlock* block);

protected:
    void setPresent(bool present) { mPresent = present ? 1 : 0; }
    void clearCalibrationFlags() { mNeedsBlackCal = 0; mNeedsFrequency = 0; }

    // The base forms, for models that call them explicitly.
    int32_t baseReadXYZ(int32_t duration, xyzColor* color, int32_t display, int32_t mode);
    int32_t baseReadLuminance(double* luminance);

private:
    void resetBase();

    int32_t mAttached = 0;
    // Part of the shared state in its declared order; nothing reads or writes it.
    [[maybe_unused]] int32_t mReserved = 0;
    int16_t mPresent = 0;
    int16_t mNeedsBlackCal = 0;
    int16_t mNeedsFrequency = 0;
    RGBColour mCurrentColor;
    // Reading logs the hosts may come to use; nothing fills them today.
    static constexpr int kLogSize = 128;
    std::unique_ptr<RGBColour[]> mColor;
    std::unique_ptr<xyzColor[]> mReading;
    std::unique_ptr<int32_t[]> mReadingType;
    // Goes with the logs above, which nothing fills yet.
    [[maybe_unused]] int32_t mCount = 0;
};

// Copies text into a sensor text buffer of kSensorTextSize bytes, cut to fit.
void copySensorText(char* buffer, const char* text);

} // namespace probex
