#include "engine/text/FixedDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace trelmo {

namespace {

constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// Appends "%<width>.<precision>f" of v by scaled integer rounding and answers true, or
// answers false and appends nothing where that could differ from rounding the exact
// binary value (too large, or too close to a tie). Several times faster than to_chars
// on the long spectral lines of the CGATS writers.
bool appendQuick(std::string& out, double v, int width, int precision)
{
    if (precision > 6)
        return false;
    const double scaled = std::fabs(v) * kScale[precision];
    if (!(scaled < 1e12))
        return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-9 + scaled * 4e-16)
        return false;
    unsigned long long n = (unsigned long long)whole + (fraction > 0.5 ? 1 : 0);
    // The field from its last character back to its first, in one buffer, then one
    // append: the decimals, the point, the whole part, the sign, the padding.
    char text[48];
    char* const end = text + sizeof text;
    char* p = end;
    for (int i = 0; i < precision; i++) {
        *--p = char('0' + n % 10);
        n /= 10;
    }
    if (precision > 0)
        *--p = '.';
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    if (std::signbit(v))
        *--p = '-';
    while (end - p < width && p > text)
        *--p = ' ';
    if (end - p < width)
        return false;
    out.append(p, std::size_t(end - p));
    return true;
}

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
    if (appendQuick(out, v, width, precision))
        return;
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
