/*
 * Converts between seconds since 1970, local seconds since 1904 and 12-character local time
 * stamps. The results depend on the time zone of the process, and 0 stands for no time in both
 * text conversions.
 */
#include "plugins/calibration/model/MacTime.h"

#include <cctype>
#include <cstring>

namespace curvant {

uint32_t unix2mac(uint32_t t)
{
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&when, &local);
    // tm_gmtoff is negative west of Greenwich, and the unsigned sum wraps to the right result:
    // -18000 becomes 4294949296, and adding that subtracts 18000 modulo 2^32.
    return t + kSeconds1904To1970 + static_cast<uint32_t>(local.tm_gmtoff);
}

std::string TimeStampText(int64_t t)
{
    if (t == 0)
        return std::string(12, ' ');
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
    std::string result(text);
    result.resize(12, ' ');
    return result;
}

int64_t TimeStampFromText(const char* text)
{
    int fields[6];
    for (int k = 0; k < 6; ++k) {
        const unsigned char a = static_cast<unsigned char>(text[2 * k]);
        const unsigned char b = static_cast<unsigned char>(text[2 * k + 1]);
        // Twelve spaces fail at the first pair and so give 0, the value TimeStampText turns into
        // spaces.
        if (!std::isdigit(a) || !std::isdigit(b))
            return 0;
        fields[k] = (a - '0') * 10 + (b - '0');
    }
    std::tm local{};
    // Two-digit years as strptime reads them: 69..99 are 1969..1999, 00..68 2000..2068.
    local.tm_year = fields[0] < 69 ? fields[0] + 100 : fields[0];
    local.tm_mon = fields[1] - 1;
    local.tm_mday = fields[2];
    local.tm_hour = fields[3];
    local.tm_min = fields[4];
    local.tm_sec = fields[5];
    // A negative value makes mktime work out whether daylight saving applies on that date.
    local.tm_isdst = -1;
    // Checked first because mktime would carry month 13 into the next year instead of refusing it.
    // Second 60 is allowed for a leap second.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31 || fields[3] > 23 ||
        fields[4] > 59 || fields[5] > 60)
        return 0;
    const std::time_t t = std::mktime(&local);
    return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

} // namespace curvant
