// Decimal numbers in files, names and keys: "." as the decimal point and no grouping,
// whatever locale the program runs in. Qt sets the C library's locale from LANG, so
// under de_DE printf writes "2,2" and strtod stops at the "." of "2.2".
// What the user reads on screen goes through QLocale instead.
#pragma once

#include <string>

namespace qascii {

// printf's "%<width>.<precision>f" in the "C" locale (precision 0 to 17).
std::string fixedText(double v, int precision, int width = 0);

// printf's "%.<precision>g" in the "C" locale (precision 1 to 17).
std::string generalText(double v, int precision);

// strtod and strtof as in the "C" locale: leading blanks, an optional sign, a decimal
// or "0x" hexadecimal number, "inf" or "nan"; *end (when given) after the last
// character taken, at `text` when there is no number. Out of range: HUGE_VAL (or
// zero) with the sign and errno set to ERANGE.
double toDouble(const char* text, char** end);
float toFloat(const char* text, char** end);

} // namespace qascii
