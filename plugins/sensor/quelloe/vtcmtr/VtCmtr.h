#pragma once
// The driver library of the EEPROM colorimeter. It keeps one global connection to one
// device, reads its identity and calibration data from the EEPROM, takes pulse counts
// from its channels and turns them into XYZ.
//
// Functions answer 1 for success and 0 for failure; VT_GetDetailedError then gives the
// reason (codes below, or a USB error with the system-error flag set).

#include <cstdint>

namespace vtcmtr {

enum DetailedError : int32_t {
    kVtNoError = 0,
    kVtNotInitialised = 65537,     // also: no device handle
    kVtBadArgument = 65538,
    kVtCountsUnreadable = 65540,   // a count frame or an ambient register
    kVtShortEEPROMRead = 65541,
    kVtNotSupported = 65546,       // hardware version or calibration data
    kVtAlreadyStarted = 0x20001,
    kVtNoCalibrationType1 = 0x20005,
    kVtNoCalibrationType2 = 0x20006,
    kVtNoCalibrationType3 = 0x20007,
    kVtNoCalibrationType4 = 0x20008,
    kVtChecksumMismatch = 0x20009,
    kVtCountOverflow = 0x2000A,
    kVtDeviceNotFound = 97333,
};

struct VT_VendorData_S {
    uint16_t libraryVersion = 0; // high byte major, low byte minor
    uint16_t hardware = 0;       // high byte version, low byte flags
    char serial[8] = {};
};

inline constexpr uint16_t kLibraryVersion = 0x0207;

// Vendor requests of the device.
enum VendorRequest : uint8_t {
    kReqStartCounts = 0xC1,
    kReqReadEEPROM = 0xC4,
    kReqAmbientTiming = 0xF4,
    kReqAmbientChannel0 = 0xF0,
    kReqAmbientChannel1 = 0xF1,
    kReqAmbientControl = 0xF3,
    kReqLED = 0xF6,
    kReqRegisterWrite = 0xE2,
    kReqReadEnables = 0xD2,
    kReqWriteEnable = 0xD3,
};

inline constexpr int kEEPROMPiece = 128;
inline constexpr uint32_t kMaxIntegration = 16777215;

int VT_Startup(VT_VendorData_S* record, uint16_t productId);
int VT_Shutdown();
int VT_ReadEEPROM(uint32_t address, uint8_t* value);
int VT__ReadEEPROMEx(uint32_t address, uint32_t count, uint8_t* buffer);
int VT_GetReadings(uint32_t n, uint32_t* counts, uint32_t* times, bool inMicroseconds);
int VT_GetRawUnfiltered(uint32_t n, uint32_t* count);
int VT_ReadAmbientLightLevel(uint16_t* lux);
int VT_WriteAmbientLightControlRegVal(uint8_t value);
int VT_SetLED(uint8_t mode, uint16_t rate);
int VT_SetGain(int gain);
int VT_PowerOnOff(int port, bool on);
int32_t VT_GetDetailedError(uint8_t* systemError = nullptr);

// Calibration and XYZ.
int VT_UseCalibration(int type);
int VT_GetXYZEx(uint32_t n, int64_t* X, int64_t* Y, int64_t* Z, bool secondLevel);
int VT_GetXYZ(uint32_t n, int64_t* X, int64_t* Y, int64_t* Z);

// The EEPROM checksum test of a 1024-byte page; 1 or 0.
int ValidateChecksum(int page, int hardwareVersion, int hardwareFlags);

// For tests: forgets the open device and every loaded table, as at load.
void resetLibraryForTests();

} // namespace vtcmtr
