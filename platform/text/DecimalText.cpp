#include "platform/text/DecimalText.h"

#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace qascii {

std::string fixedText(double v, int precision, int width)
{
    char digits[400]; // 309 digits of the largest double, 17 decimals, a sign and a point
    const auto result = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed,
                                      std::clamp(precision, 0, 17));
    std::string text(digits, result.ptr);
    if (int(text.size()) < width)
        text.insert(0, std::size_t(width) - text.size(), ' ');
    return text;
}

std::string generalText(double v, int precision)
{
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general,
                                      std::clamp(precision, 1, 17));
    return std::string(digits, result.ptr);
}

namespace {

template <typename T>
T parse(const char* text, char** end)
{
    const char* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const std::chars_format format = hex ? std::chars_format::hex : std::chars_format::general;
    const char* digits = hex ? p + 2 : p;
    T value = 0;
    // from_chars takes a "-" of its own; the sign was read above, so "+-5" is no number.
    const auto [stop, ec] = *digits == '-' ? std::from_chars_result{digits, std::errc::invalid_argument}
                                           : std::from_chars(digits, digits + std::strlen(digits), value, format);
    if (stop == digits) {
        // "0x" with no hexadecimal digit after it is the number 0 followed by "x".
        if (end)
            *end = const_cast<char*>(hex ? p + 1 : text);
        return hex && negative ? -T(0) : T(0);
    }
    if (end)
        *end = const_cast<char*>(stop);
    if (ec == std::errc::result_out_of_range) {
        errno = ERANGE;
        // Too small for T gives zero: a negative exponent, or no exponent and only
        // zeros before the point.
        const char mark = hex ? 'p' : 'e';
        const char* e = std::find_if(digits, stop, [&](char c) { return toLower(c) == mark; });
        const bool tiny = e != stop ? (e + 1 < stop && e[1] == '-')
                                    : std::all_of(digits, std::find(digits, stop, '.'), [](char c) { return c == '0'; });
        value = tiny ? T(0) : std::numeric_limits<T>::infinity();
    }
    return negative ? -value : value;
}

} // namespace

double toDouble(const char* text, char** end) { return parse<double>(text, end); }
float toFloat(const char* text, char** end) { return parse<float>(text, end); }

} // namespace qascii
