#pragma once
// The start-up hand-off file "tarsel_startup" that another program may leave in
// this program's preferences folder: one line "left,top,display name,sensor mode".
// Read with a bounded read, parsed without exceptions, deleted once read.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace wizard {

struct StartupHandOff {
    std::optional<int> left;
    std::optional<int> top;
    std::optional<QString> displayName; // compared with the displays' stored "DisplayName"
    std::optional<std::int64_t> sensorMode; // 0 to 6
    // Whether the backlight row is chosen again for the (possibly new) sensor mode:
    // a text without "," or one with all four fields.
    bool reselectBacklight = false;
};

// The file's text: trimmed, split at every ","; fields taken in order until the
// first missing one. Numbers are their leading decimal number cut toward zero, 0
// when the field does not begin with one.
StartupHandOff ParseStartupHandOff(const QString& text);

// The leading decimal number of a text ("." as the point, blanks before it
// skipped), cut toward zero and clamped to the 32-bit range; 0 when there is none.
std::int64_t LeadingWholeNumber(const QString& text);

// The file's place: "tarsel_startup" in the program's preferences folder.
std::string StartupHandOffPath();

// Reads and deletes the file. None when there is no file; a file that cannot be
// read gives an empty hand-off (nothing taken), and is deleted all the same.
std::optional<StartupHandOff> TakeStartupHandOff(const std::string& path);

} // namespace wizard
