#pragma once
// Instants as the utility counts them: seconds since 1 January 1904, 00:00, on the
// local wall clock. Differences of such numbers are differences of wall-clock
// readings, so across a summer-time change a day of 23 or 25 hours still counts
// 86,400 s. The display database keeps its dates as SQL date-time texts in local time.

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace UtilityMonitors {

inline constexpr std::int64_t kSecondsPerDay = 86400;

// The instant's local wall-clock reading in seconds since 1904.
std::int64_t LocalSeconds(std::chrono::system_clock::time_point instant);
// The same with the fraction of the second kept.
double LocalSecondsExact(std::chrono::system_clock::time_point instant);
// Now, from the suite's clock.
std::int64_t NowLocalSeconds();
// "year-month-day hours:minutes:seconds" (the time may be left out); none for a
// text that is no such date.
std::optional<std::int64_t> SqlDateTimeSeconds(const QString& text);

} // namespace UtilityMonitors
