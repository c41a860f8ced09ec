#pragma once
// Time forms of the calibration plug-in. Inside, times are seconds since 1970;
// they leave the plug-in as unsigned 32-bit seconds since 1904 in local time, and
// ramps carry 12-character local time stamps "%y%m%d%H%M%S" (12 spaces = none).

#include <cstdint>
#include <ctime>
#include <string>

namespace curvant {

inline constexpr uint32_t kSeconds1904To1970 = 2082844800u;

// t + 2082844800 + the local offset from UTC in force at t, in unsigned 32-bit arithmetic.
uint32_t unix2mac(uint32_t t);

// The 12 characters of t in local time; 12 spaces for 0.
std::string TimeStampText(int64_t t);
// The local time that 12 characters spell (daylight saving as the time zone gives
// it for that date); 0 for 12 spaces or anything that is not such a date.
int64_t TimeStampFromText(const char* text);

} // namespace curvant
