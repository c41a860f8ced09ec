#pragma once
// The library's global state and the device access shared by its two halves
// (device access and calibration). Internal to the library.

#include "platform/usb/UsbServices.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vtcmtr {

struct VtState {
    bool initialised = false;
    std::unique_ptr<qusb::DeviceHandle> device;
    int interfaceNumber = 0;
    uint8_t hardwareVersion = 0;
    uint8_t hardwareFlags = 0;
    uint8_t halvaneGain = 16;
    double darkCPS[4] = {};
    bool anyTransferSucceeded = false;

    // Transport error of the last transfer, and the detailed error of the library.
    int32_t transportError = 0;
    uint8_t transportSystem = 0;
    int32_t lastError5 = 0;
    uint8_t sysError5 = 0;

    // Calibration in force.
    int coeffTab = 2;
    std::vector<double> coeff1;
    std::vector<double> coeff2;
    std::vector<double> coeffPerlmoor;
};

VtState& state();

// Sets the detailed error (system flag clear) and answers 0, for `return fail(code);`.
int fail(int32_t code);
// Copies the transport error into the detailed error and answers 0.
int failWithTransportError();

// Vendor request: answers the bytes moved, or -1 with the transport error set.
int vendorRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                  uint16_t length);

// EEPROM reads into a buffer; 1 or 0 with the detailed error set.
int readEEPROM(uint32_t address, uint32_t count, uint8_t* buffer);
// Big-endian helpers over EEPROM reads; false on a failed read.
bool readFloatsBE(uint32_t address, int count, double* out);

} // namespace vtcmtr
