#pragma once
// The EEPROM colorimeter (sensor type 1), driven through the vtcmtr library, which
// keeps the device open between calls. Durations are tenths of a second and become
// display refresh cycles at the refresh frequency.

#include "plugins/sensor/base/Sensor.h"
#include "plugins/sensor/quelloe/vtcmtr/VtCmtr.h"

namespace probex {

class CQuelloE : public Probex {
public:
    CQuelloE() = default;
    ~CQuelloE() override;

    bool IsDisplayTypeSupported(int32_t display) override;
    int32_t Release() override;
    int32_t Initialize(int32_t a, int32_t reportErrors) override;
    void ResetCalibration(int32_t type) override;
    int32_t ReadXYZ(xyzColor* color, int32_t display, int32_t mode) override;
    int32_t SetLED(uint8_t mode, uint16_t rate) override;
    int32_t ReadXYZ(int32_t duration, xyzColor* color, int32_t display, int32_t mode) override;
    int32_t ReadLuminance(double* luminance) override;
    int32_t GetSensorType() override;
    int32_t GetVersion_() override;
    int32_t GetParam(CS_Param* param) override;
    int32_t SetParam(CS_Param* param) override;
    int32_t GetFlags(int32_t selector, uint8_t* value) override;
    int32_t GetDeviceFlags(uint64_t* flags) override;
    int32_t GetDeviceInformation(char* version, char* serial) override;
    uint32_t GetPortType() override;
    void GetPortName(char* name) override;
    int32_t ReadAmbientLight(xyzColor* color) override;
    int32_t ReadUnfiltered(uint32_t* count) override;
    int32_t GetReadings(ReadingsBlock* block) override;
    int32_t GetXYZEx(XYZBlock* block) override;

    float refreshFrequency() const { return mRefreshFrequency; }
    int32_t sampleTime() const { return mSampleTime; }

private:
    // Refresh cycles in seconds x frequency, rounded, kept to 16 bits.
    uint16_t cyclesFor(double seconds) const;
    int32_t reportDriverError(int32_t textId, int line);

    vtcmtr::VT_VendorData_S mVendorData;
    float mRefreshFrequency = 60.0f;
    int32_t mSampleTime = 500; // hundredths of a second
};

} // namespace probex
