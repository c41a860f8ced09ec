#pragma once
// The number texts of the report's tables, on top of charts::FormatNumber.

#include "analysis/colormath/Types.h"

#include <QString>

#include <initializer_list>

namespace ReportNumbers {

// A table cell built from numbers: the text as given, or the dash alone when any
// of the values is not a finite number, so that no cell shows a unit or a
// separator around a number that cannot be written.
QString NumberCell(std::initializer_list<double> values, const QString& text);

// "+00.00", then the first "+0" made two blanks, the first "+" one blank and the
// first "-0" " -": values from -99.99 to 99.99 take six characters (1.5 gives
// "  1.50", -3.4 " -3.40", -12.5 "-12.50").
QString getFString(double value);
// getFString of L*, a* and b*, joined by one blank; the dash alone when one of
// them is not a finite number.
QString getLabString(const Types::LabColor& lab);
// The value with the pattern, its leading zeros as blanks ("000.00": 12.34 gives
// " 12.34", 0.5 "   .50", 101.5 "101.50").
QString MyFormat(double value, const QString& pattern);
// A rating on the 0 to 5 scale as shown: the nearest half step, an exact half
// going up (3.25 gives 3.5, 3.24 3.0); nothing is clamped.
double RoundToHalf(double rating);

} // namespace ReportNumbers
