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
    // Truncation is the floor here (scaled is not negative), without a call into libm.
    const long long truncated = (long long)scaled;
    const double fraction = scaled - double(truncated);
    if (std::fabs(fraction - 0.5) < 1e-9 + scaled * 4e-16)
        return 0;
    const unsigned long long n = (unsigned long long)truncated + (fraction > 0.5 ? 1 : 0);
    static constexpr unsigned kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    unsigned long long whole = n / kPowers[precision];
    unsigned decimals = unsigned(n - whole * kPowers[precision]);
    int wholeDigits = 1;
    for (unsigned long long t = whole; t >= 10; t /= 10)
        wholeDigits++;
    const bool negative = std::signbit(v);
    const int length = wholeDigits + (precision > 0 ? precision + 1 : 0) + (negative ? 1 : 0);
    const int total = std::max(length, width);
    // The field from its last character back to its first, straight into place.
    char* p = out + total;
    for (int i = precision; i >= 2; i -= 2) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (decimals % 100), 2);
        decimals /= 100;
    }
    if (precision & 1)
        *--p = char('0' + decimals);
    if (precision > 0)
        *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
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
