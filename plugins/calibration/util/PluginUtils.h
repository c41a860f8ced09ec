#pragma once
// Small helpers of the calibration plug-in: version numbers, byte order, file names,
// text encodings, locale codes and paths.

#include <cstdint>
#include <string>
#include <vector>

namespace curvant {

// 0x15 gives 15: the last hexadecimal digit as units, the value / 16 (8 bits) as tens.
int VersNumToDec(uint32_t value);
void BigToLittleEndian16(void* value);
void BigToLittleEndian32(void* value);

// The plug-in keeps no log.
inline void LogWrite(const char*) {}

// Replaces \ / : * ? " < > | by "-"; an empty result becomes "Utils.ValidateFileName".
// Works on a text of fewer than 1024 bytes; a longer one is cut first.
void ValidateFileName(std::string& name);
std::string LastPathComponent(const std::string& path);
// The path without its last extension ("name.icc" -> "name"; a leading dot is no extension).
std::string DeletePathExtension(const std::string& path);
// The last extension without the dot, in its own letter case; empty when none.
std::string PathExtension(const std::string& path);

// UTF-8 text to UTF-16 bytes, without loss (invalid sequences become U+FFFD).
std::vector<uint8_t> CFStringToUTF16LE(const std::string& text);
std::vector<uint8_t> CFStringToUTF16BE(const std::string& text);
// UTF-8 text to ASCII, each character ASCII lacks becoming '?'.
std::string CFStringToASCII(const std::string& text);
// The first count characters (code points) of a UTF-8 text.
std::string CFStringSubstringToIndex(const std::string& text, std::size_t count);
// Number of characters (code points) of a UTF-8 text.
std::size_t utf8Length(const std::string& text);
bool CFStringContains(const std::string& text, const std::string& part);

// The user's locale from LC_ALL, LC_MESSAGES or LANG ("en_US.UTF-8" gives "en" and
// "US"); the C locale gives "en" and no country.
std::string LanguageCode();
std::string CountryCode();

// A path made absolute and lexically normal (no "." or ".." components, no doubled
// slashes), the form in which the plug-in keeps file locations.
std::string POSIXPathToCFURL(const std::string& path);

} // namespace curvant
