/*
 * Turns doubles into fixed-point text by trying a fast integer-based writer first and falling back
 * to std::to_chars. Special values are handled before either, since neither path pads them. The
 * fast writer signals that it declines by returning 0, which is what sends a value on to the exact
 * conversion.
 */
#include "engine/text/FixedDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace trelmo {

std::size_t writeFixedQuick(char* out, double v, int width, int precision)
{
    switch (precision) {
    case 0:
        return writeFixedQuick<0>(out, v, width);
    case 1:
        return writeFixedQuick<1>(out, v, width);
    case 2:
        return writeFixedQuick<2>(out, v, width);
    case 3:
        return writeFixedQuick<3>(out, v, width);
    case 4:
        return writeFixedQuick<4>(out, v, width);
    case 5:
        return writeFixedQuick<5>(out, v, width);
    case 6:
        return writeFixedQuick<6>(out, v, width);
    default:
        return 0;
    }
}

namespace {

void appendPadded(std::string& out, const char* text, int length, int width)
{
    // A zero or negative width adds no padding, and longer text is never cut.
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
    // The quick text is at most 32 characters here, so the 48-character buffer holds it.
    if (width <= kQuickWidth) {
        char text[kQuickWidth + 16];
        if (const std::size_t length = writeFixedQuick(text, v, width, precision)) {
            out.append(text, length);
            return;
        }
    }
    // A finite double has at most 309 digits before the point.
    char digits[360];
    // The longest text is a sign, 309 digits, a point and 17 decimals, 328 characters, so the
    // conversion cannot run out of room.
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
