#include "engine/text/FixedDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace trelmo {

namespace {

constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

} // namespace

std::size_t writeFixedQuick(char* out, double v, int width, int precision)
{
    if (precision < 0 || precision > 6)
        return 0;
    const double scaled = std::fabs(v) * kScale[precision];
    if (!(scaled < 1e12))
        return 0;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-9 + scaled * 4e-16)
        return 0;
    unsigned long long n = (unsigned long long)whole + (fraction > 0.5 ? 1 : 0);
    // The length first (the digits, at least precision + 1 of them, the point, the
    // sign, the padding), then the field from its last character back to its first.
    static constexpr unsigned long long kPowers[] = {
        10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
        1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull};
    int digits = 1;
    while (digits <= int(std::size(kPowers)) && n >= kPowers[digits - 1])
        digits++;
    digits = std::max(digits, precision + 1);
    const bool negative = std::signbit(v);
    const int length = digits + (precision > 0 ? 1 : 0) + (negative ? 1 : 0);
    const int total = std::max(length, width);
    char* p = out + total;
    for (int i = 0; i < precision; i++) {
        *--p = char('0' + n % 10);
        n /= 10;
    }
    if (precision > 0)
        *--p = '.';
    for (int i = 0; i < digits - precision; i++) {
        *--p = char('0' + n % 10);
        n /= 10;
    }
    if (negative)
        *--p = '-';
    while (p > out)
        *--p = ' ';
    return std::size_t(total);
}

namespace {

void appendPadded(std::string& out, const char* text, int length, int width)
{
    if (length < width)
        out.append(std::size_t(width - length), ' ');
    out.append(text, std::size_t(length));
}

} // namespace

void appendFixed(std::string& out, double v, int width, int precision)
{
    precision = std::clamp(precision, 0, 17);
    if (std::isnan(v)) {
        appendPadded(out, std::signbit(v) ? "-nan" : "nan", std::signbit(v) ? 4 : 3, width);
        return;
    }
    if (std::isinf(v)) {
        appendPadded(out, v < 0 ? "-inf" : "inf", v < 0 ? 4 : 3, width);
        return;
    }
    if (width <= kQuickWidth) {
        char text[kQuickWidth + 16];
        if (const std::size_t length = writeFixedQuick(text, v, width, precision)) {
            out.append(text, length);
            return;
        }
    }
    // A finite double has at most 309 digits before the point.
    char digits[360];
    const int length =
        int(std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, precision).ptr - digits);
    appendPadded(out, digits, length, width);
}

std::string fixedText(double v, int width, int precision)
{
    std::string text;
    appendFixed(text, v, width, precision);
    return text;
}

} // namespace trelmo
