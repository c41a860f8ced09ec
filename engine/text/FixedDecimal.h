// Decimal numbers for the files the library writes (.cube rows, CGATS data): the text
// printf's "%<width>.<precision>f" gives in the "C" locale, whatever locale the calling
// program has set. A German caller's printf would write "0,50" where every reader
// expects "0.50".
#pragma once

#include <cstddef>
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

// The same text on its own.
std::string fixedText(double v, int width, int precision);

} // namespace trelmo
