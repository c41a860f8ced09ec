// Letter case of ASCII text, the same in every locale. The library's file formats
// name their keywords and extensions in ASCII; std::toupper follows the caller's
// locale (under tr_TR "i" does not upper to "I").
#pragma once

namespace trelmo {

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace trelmo
