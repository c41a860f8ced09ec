#pragma once
// Looks displays up in the maker's display list: the file "spectrum" in the
// maker's shared "Common" preferences folder, a 16-byte initialization vector
// followed by a body enciphered with AES-128 in CFB mode (128-bit feedback) that
// deciphers to UTF-8 XML. Every look-up reads, deciphers and parses the file anew.
//
// The deciphering key is a setting, never part of the program: the environment
// variable QUELLO_DISPLAY_LIST_KEY, else the first line of the file "spectrum.key"
// beside the list. Either holds 32 hexadecimal digits or 16 one-byte characters.

#include "shared/displays/DisplayObject.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace MonitorList {

inline constexpr const char* kKeyVariable = "QUELLO_DISPLAY_LIST_KEY";
inline constexpr const char* kKeyFileName = "spectrum.key";
inline constexpr const char* kListFileName = "spectrum";
// No list the maker ships comes near this; anything larger is refused unread.
inline constexpr qint64 kMaxListBytes = 4 * 1024 * 1024;

// 0 with the display's vendor and product ids as id texts when the display is
// active; 1 with both texts untouched otherwise.
std::int64_t GetMonitorVIDPID(std::uint32_t displayId, QString& vid, QString& pid);

// Upper-case hexadecimal, at least four digits.
QString Hex4(std::int64_t number);

// The 16-byte key from the settings; none when no usable key is set.
std::optional<QByteArray> DisplayListKey();

// The deciphered list text of the file; empty when it can't be read or deciphered.
QString StatCheck(const QString& path);

// The sensor mode of the first listed display whose ids match, with its make
// and model; -1 with both empty when none does or the list can't be had. A
// non-empty device id (three-letter code and product id) with empty vendor and
// product ids is looked up through the list's device-id table.
std::int64_t Lookup(const QString& deviceId, QString vid, QString pid, QString& make, QString& model);
std::int64_t LookupVIDPID(const QString& vid, const QString& pid);
// LookupVIDPID of the ids stored in the display's database record.
std::int64_t SensorMode(DisplayInfo::DisplayObject& display);

} // namespace MonitorList
