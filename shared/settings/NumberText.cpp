/*
 * Reads a decimal number from the start of a text and writes doubles in their shortest form, using
 * from_chars and to_chars because they ignore the locale. The reader first scans by hand to find
 * where the number ends, noting its sign and rough size, and then converts just that stretch. The
 * rough size matters only when the conversion reports a value out of range.
 */
#include "shared/settings/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quello {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<double> ParseLeadingNumber(std::string_view text)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t mantissaStart = pos;
    std::size_t digits = 0;
    // Decimal position of the first significant digit, used only to tell overflow
    // from underflow when the value is out of range.
    long long magnitude = 0;
    bool seenSignificant = false;
    while (pos < text.size() && IsDigit(text[pos])) {
        if (text[pos] != '0')
            seenSignificant = true;
        if (seenSignificant)
            ++magnitude;
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        std::size_t after = pos + 1;
        std::size_t fractionDigits = 0;
        while (after < text.size() && IsDigit(text[after])) {
            // Zeros between the point and the first significant digit lower the magnitude: "0.005"
            // gives -2, while "123.4" gives 3.
            if (!seenSignificant) {
                if (text[after] != '0')
                    seenSignificant = true;
                else
                    --magnitude;
            }
            ++after;
            ++fractionDigits;
        }
        // The point needs a digit on at least one side: "5." and ".5" are numbers, "." is not.
        if (digits + fractionDigits > 0) {
            digits += fractionDigits;
            pos = after;
        }
    }
    if (digits == 0)
        return std::nullopt;
    const std::size_t mantissaEnd = pos;

    long long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t after = pos + 1;
        bool expNegative = false;
        if (after < text.size() && (text[after] == '+' || text[after] == '-')) {
            expNegative = text[after] == '-';
            ++after;
        }
        // An "e" with no digits after it is left unread, so "2em" gives 2.
        if (after < text.size() && IsDigit(text[after])) {
            while (after < text.size() && IsDigit(text[after])) {
                // Growth stops at six digits, so a long run of exponent digits cannot overflow;
                // the rest are still consumed.
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[after] - '0');
                ++after;
            }
            if (expNegative)
                exponent = -exponent;
            pos = after;
        }
    }

    // from_chars takes no leading "+", so parse from the first digit and apply the
    // sign ourselves.
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + mantissaStart, text.data() + pos, value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // "1e400" has magnitude 1, and 1 + 400 is positive, so it becomes infinity; "1e-400" sums
        // to -399 and becomes zero.
        value = (seenSignificant && magnitude + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != text.data() + pos) {
        // The scan above and from_chars disagree only for a mantissa like "5." that
        // from_chars may stop short of; fall back to the mantissa alone.
        const auto retry = std::from_chars(text.data() + mantissaStart, text.data() + mantissaEnd, value,
                                           std::chars_format::fixed);
        if (retry.ec != std::errc())
            value = 0.0;
    }
    // "-0" comes back as negative zero.
    return negative ? -value : value;
}

double LeadingNumberOrZero(std::string_view text)
{
    // A result of 0 does not tell a written zero from a missing number.
    return ParseLeadingNumber(text).value_or(0.0);
}

std::string FormatShortest(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc())
        return "0";
    // to_chars writes no terminating NUL, so the length comes from end.
    return std::string(buffer.data(), end);
}

} // namespace quello
