#pragma once
// Small conversions the sensor plug-in keeps for its hosts' tools.

#include <cstdint>
#include <string>

namespace probex {

// A 0..1 value to the 8.8 form of the devices' colour registers. Values above 1
// give 65535 and stay as they are; otherwise the value is scaled to 0..255 in place
// and its integer part and 255ths of the fraction are packed.
uint16_t FloatToFixed16(double& value);

// A big-endian 8.8 value to a double.
double Fixed16ToFloat(const uint8_t* bytes);

struct DateTimeRec {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    int16_t dayOfWeek = 0;
};

// "h:mm am month.day.year" in twelve-hour form; nothing when buffer is null.
// The buffer must hold at least 64 bytes.
void DateTimeToString(const DateTimeRec& when, char* buffer);

// The default locations of the sensor correction files, in the user's home folder.
std::string generic();
std::string gb_led();
std::string led_normal();
std::string led_wide();

} // namespace probex
