#include "engine/text/FixedDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace trelmo {

namespace {

// The digits of "%.<precision>f" by scaled integer rounding, or 0 where that could differ
// from rounding the exact binary value (too large, or too close to a tie). Several
// times faster than to_chars on the long spectral lines of the CGATS writers.
int quickFixed(double v, int precision, char* out)
{
    static const double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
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
    char reversed[32];
    int count = 0;
    do {
        reversed[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0 || count <= precision);
    int length = 0;
    if (std::signbit(v))
        out[length++] = '-';
    for (int k = count - 1; k >= 0; --k) {
        out[length++] = reversed[k];
        if (k == precision && precision > 0)
            out[length++] = '.';
    }
    return length;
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
    // A finite double has at most 309 digits before the point.
    char digits[360];
    int length = quickFixed(v, precision, digits);
    if (length == 0)
        length = int(std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, precision).ptr -
                     digits);
    appendPadded(out, digits, length, width);
}

std::string fixedText(double v, int width, int precision)
{
    std::string text;
    appendFixed(text, v, width, precision);
    return text;
}

} // namespace trelmo
