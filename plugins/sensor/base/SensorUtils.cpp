/*
 * Converts between doubles and 8.8 fixed-point values, formats a time record as text and builds
 * file paths under the home folder. The functions are independent of each other and keep no state.
 */
#include "plugins/sensor/base/SensorUtils.h"

#include <cstdio>
#include <cstdlib>

namespace probex {

// For 0.5 the scaled value is 127.5, so 127 and 127 are packed into 32639 and the caller's
// variable is left at 127.5. Exactly 1.0 is not caught by the first test and gives 65280.
uint16_t FloatToFixed16(double& value)
{
    if (value > 1.0)
        return 65535;
    value *= 255.0;
    const auto whole = static_cast<int>(value);
    const auto fraction = static_cast<int>((value - whole) * 255.0);
    return static_cast<uint16_t>(whole * 256 + fraction);
}

// The bytes 1 and 128 give 1.5.
double Fixed16ToFloat(const uint8_t* bytes)
{
    return bytes[0] + bytes[1] / 256.0;
}

void DateTimeToString(const DateTimeRec& when, char* buffer)
{
    if (!buffer)
        return;
    constexpr std::size_t kSize = 64;
    const int month = when.month, day = when.day, year = when.year, minute = when.minute;
    int hour = when.hour;
    const char* half = "am";
    // Hour 0 becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm.
    if (hour >= 12) {
        half = "pm";
        if (hour > 12)
            hour -= 12;
    } else if (hour == 0) {
        hour = 12;
    }
    std::snprintf(buffer, kSize, minute < 10 ? "%d:0%d %s %d.%d.%d" : "%d:%d %s %d.%d.%d", hour, minute,
                  half, month, day, year);
}

namespace {
std::string inHome(const char* leaf)
{
    // A std::string must not be built from null, so a missing HOME counts as empty.
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + leaf;
}
} // namespace

std::string generic() { return inHome("/generic"); }
std::string gb_led() { return inHome("/gb_led"); }
std::string led_normal() { return inHome("/led_normal"); }
std::string led_wide() { return inHome("/led_wide"); }

} // namespace probex
