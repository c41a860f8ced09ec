// Letter case and character classes of ASCII text, the same in every locale.
//
// File extensions, declaration names, keys and settings words are ASCII by their
// format. The C library's tolower/strcasecmp/isalpha follow the locale Qt sets from
// LANG: under tr_TR "I" does not lower to "i", so "PROFILE.ICC" would not match
// ".icc". Bytes outside ASCII (UTF-8 sequences) are left as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qascii {

constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAlpha(char c) { return isUpper(c) || isLower(c); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
// The blanks of the "C" locale: space, tab, line feed, vertical tab, form feed, return.
constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr char toLower(char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; }
constexpr char toUpper(char c) { return isLower(c) ? char(c - 'a' + 'A') : c; }

inline std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = toLower(c);
    return out;
}

inline std::string uppered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = toUpper(c);
    return out;
}

// strcasecmp's order in the "C" locale: negative, zero or positive.
inline int compareIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(toLower(a[i]));
        const unsigned char y = static_cast<unsigned char>(toLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareIgnoringCase(a, b) == 0;
}

inline bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace qascii
