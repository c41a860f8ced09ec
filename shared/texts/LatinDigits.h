#pragma once
// Both programs write the figures the user reads with the digits 0 to 9 in every
// language, with the language's own decimal and thousands marks ("2.2" in English,
// "2,2" in German, "2٫2" in Arabic and Persian). The toolkit's number, date and
// time texts follow the language's digits instead (Arabic-Indic in an Arabic
// session), which read as one number with the figures beside them; they pass
// through here before they are shown.

#include <QString>

namespace quello::texts {

// Every decimal digit of any script (Arabic-Indic, Persian, full-width, ...) as
// the digit 0 to 9 of the same value; every other character as it is: the
// language's marks, its words and its order stay.
QString LatinDigits(QString text);

// The value with `decimals` places, as the user reads it: the digits 0 to 9, the
// decimal mark of the user's language (QLocale()), no thousands separator:
// 2.45 with 1 is "2.5" in English, "2,5" in German, "2٫5" in Arabic.
QString FixedFigure(double value, int decimals);

} // namespace quello::texts
