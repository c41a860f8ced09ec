#pragma once
// The value lists behind the settings dialog's pop-up menus: row k of a pop-up
// stands for the k-th value of its list, and the setting is stored as the decimal
// text of that value. Values rise strictly; row 0 is 0, "Never".

#include <QString>

#include <cstdint>
#include <span>

namespace settingslists {

// List A, seconds: the alerts' automatic dismissal.
inline constexpr std::int64_t kDismissSeconds[] = {0, 30, 60, 120, 180, 300, 600, 1200, 1800, 3600, 7200, 14400, 28800};
// List B, minutes: room-light and curve-reload periods.
inline constexpr std::int64_t kPeriodMinutes[] = {0, 1, 5, 10, 30, 60};
// List C, days: the certification's maximum ages.
inline constexpr std::int64_t kAgeDays[] = {0, 1, 7, 14, 30, 60, 90, 180, 360};
// List D, hours: certification and recalibration-reminder periods.
inline constexpr std::int64_t kCheckHours[] = {0, 1, 2, 4, 8, 24, 48, 96, 168, 336, 504, 720, 1440, 4320};
// List E, days: the recalibration reminder's age.
inline constexpr std::int64_t kRecalDays[] = {0, 7, 14, 30, 180};

// The row a stored text opens at: the first row whose value is not smaller than
// the text's number truncated toward zero (text that is no number reads as 0);
// the last row for a number above every value.
int RowForStoredText(std::span<const std::int64_t> values, const QString& stored);

// The value of a row; a row outside the list (none selected) counts as the last.
std::int64_t ValueForRow(std::span<const std::int64_t> values, int row);

} // namespace settingslists
