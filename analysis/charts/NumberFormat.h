#pragma once
// Numbers written with the framework's digit patterns, as the report's texts use
// them: "#0.0", "#0.00", "#0.000", "#0", "#.0", "0.0", "000", "000.00", "-#0.0",
// "-#0%", "+00.00", "-00.00" and the like.
//
// A pattern is an optional sign character, then integer places and, after ".",
// decimal places, then an optional "%":
//   "0"  a digit that is always shown (leading zeros are kept);
//   "#"  a digit shown only where significant: "#.0" writes 0.5 as ".5" and 0 as
//        ".0"; a decimal "#" drops trailing zeros;
//   "-"  a minus sign for negative values, nothing for the others;
//   "+"  "+" or "-" always;
//   "%"  the value times 100, followed by "%";
//   ","  in the integer places: thousands separated.
// The "." and "," of a pattern stand for the decimal and thousands separators of
// the user's locale (QLocale()), as the framework's digit patterns have them: 2.2
// with "#0.0" is "2.2" in English and "2,2" in German. Nothing here goes through
// the C library's locale. Signs and "%" stay as written.
// Rules chosen once for every pattern:
//   - Rounding is to the nearest at the shown decimals, worked on the exact decimal
//     expansion of the double, an exact half going away from zero (2.5 with "#0"
//     gives 3, 0.125 with "0.00" gives 0.13).
//   - A pattern without a sign character still shows "-" for a negative value,
//     before the first place, so "000.00" writes -2.25 as "-002.25". A value that
//     rounds to zero is written without sign.
//   - Values below 1 keep their "0" places: "000.00" writes 0.5 as "000.50",
//     which wndReport.MyFormat turns into "   .50" (every leading zero becomes a
//     blank, see LeadingZerosAsBlanks).
//   - A value that is not a finite number (a reading of 0;0;0 divided by itself,
//     a ratio over a black of zero) is written as the dash kNoNumber, whatever the
//     pattern: the report's cells show the same mark for it as the rating table
//     does for a missing rating.

#include <QString>

namespace charts {

// U+2014, the report's mark for a number it cannot show.
inline const QString kNoNumber = QStringLiteral("\u2014");

QString FormatNumber(double value, const QString& pattern);

// A chart's scale value (an axis tick, a colour scale's step, a point's value):
// the shortest text of its value to ten significant digits, as the figures of the
// English report are written ("0.5", "1", "6500"), with the user's decimal mark
// ("0,5" in German) and no thousands separator, so that a chart beside a table
// writes its figures the same way.
QString FormatScaleValue(double value);

// What stands between the figures of a list ("6500 (0.313,0.329)", the L*, a*,
// b* of "117.83,    .08,    .37"): `written` where the user's decimal mark is
// ".", and "; " in every other language, where a "," between figures that hold a
// decimal comma (or a mark that reads like one) would make two figures one:
// "6500 (0,313; 0,329)".
QString FigureSeparator(const QString& written);

// The run of leading zeros of a formatted number replaced by as many blanks, up
// to the decimal point (the user's, as FormatNumber writes it); a number without
// decimals keeps its last digit, and a leading sign moves right to what is left:
// "012.34" -> " 12.34", "000.50" -> "   .50", "-002.25" -> "  -2.25", "000" -> "  0".
QString LeadingZerosAsBlanks(const QString& formatted);

} // namespace charts
