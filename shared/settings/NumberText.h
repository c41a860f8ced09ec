#pragma once
// Numbers as text in the settings files and the results document: always "." as
// the decimal point, never grouping, whatever the user's locale.

#include <optional>
#include <string>
#include <string_view>

namespace quello {

// The decimal number at the start of the text: an optional sign, digits with an
// optional "." and fraction, and an optional exponent ("e" or "E", optional sign,
// digits). Reading stops at the first character that cannot continue the number.
// No leading blanks, no "inf", "nan" or radix prefixes. Nothing when the text does
// not start with a number. A magnitude beyond the double range gives an infinity,
// one below it gives zero.
std::optional<double> ParseLeadingNumber(std::string_view text);

// ParseLeadingNumber, or 0 when the text does not start with a number.
double LeadingNumberOrZero(std::string_view text);

// The shortest text that reads back as exactly the same double, e.g. "0.5", "30",
// "-2.25", "1e+300". Non-finite values give "inf", "-inf" or "nan".
std::string FormatShortest(double value);

} // namespace quello
