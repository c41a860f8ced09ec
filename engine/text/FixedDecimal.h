// Decimal numbers for the files the library writes (.cube rows, CGATS data): the text
// printf's "%<width>.<precision>f" gives in the "C" locale, whatever locale the calling
// program has set. A German caller's printf would write "0,50" where every reader
// expects "0.50".
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace trelmo {

// Appends v with `precision` decimals (0 to 17), "." as the decimal point, no grouping,
// right-aligned in `width` characters (no padding when the text is longer).
// Not-a-number and infinities read "nan", "inf" and "-inf", as printf writes them.
void appendFixed(std::string& out, double v, int width, int precision);

// The widest field the quick writer below takes; longer ones go the exact way.
constexpr int kQuickWidth = 32;

// The text of appendFixed written at `out` for most values (at most 6 decimals, well
// within range, not near a tie): answers its length, at most the larger of `width` and
// 15 characters, or 0 and writes nothing where the exact conversion must decide. For
// writers that fill a long line in place.
std::size_t writeFixedQuick(char* out, double v, int width, int precision);

// The same for a precision the writer knows when it is compiled: every division is by
// a constant, and a long row of values costs no call per value.
template <int Precision>
inline std::size_t writeFixedQuick(char* out, double v, int width)
{
    static_assert(Precision >= 0 && Precision <= 6);
    constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    constexpr unsigned kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const double scaled = std::fabs(v) * kScale[Precision];
    if (!(scaled < 1e12))
        return 0;
    // Truncation is the floor here (scaled is not negative), without a call into libm.
    const long long truncated = (long long)scaled;
    const double fraction = scaled - double(truncated);
    if (std::fabs(fraction - 0.5) < 1e-9 + scaled * 4e-16)
        return 0;
    const unsigned long long n = (unsigned long long)truncated + (fraction > 0.5 ? 1 : 0);
    unsigned long long whole = n / kPowers[Precision];
    unsigned decimals = unsigned(n - whole * kPowers[Precision]);
    int wholeDigits = 1;
    for (unsigned long long t = whole; t >= 10; t /= 10)
        wholeDigits++;
    const bool negative = std::signbit(v);
    const int length = wholeDigits + (Precision > 0 ? Precision + 1 : 0) + (negative ? 1 : 0);
    const int total = std::max(length, width);
    // The field from its last character back to its first, straight into place.
    char* p = out + total;
    for (int i = Precision; i >= 2; i -= 2) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (decimals % 100), 2);
        decimals /= 100;
    }
    if (Precision & 1)
        *--p = char('0' + decimals);
    if (Precision > 0)
        *--p = '.';
    while (whole >= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (whole % 100), 2);
        whole /= 100;
    }
    if (whole >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * whole, 2);
    } else {
        *--p = char('0' + whole);
    }
    if (negative)
        *--p = '-';
    while (p > out)
        *--p = ' ';
    return std::size_t(total);
}

// The same text on its own.
std::string fixedText(double v, int width, int precision);

} // namespace trelmo
