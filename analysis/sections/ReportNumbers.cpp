/*
 * Turns numbers into table texts of even width and rounds ratings to half steps. The sign and
 * padding work is done by textual replacement on the output of charts::FormatNumber, and
 * NumberCell decides whether a text or the dash is shown.
 */
#include "analysis/sections/ReportNumbers.h"

#include "analysis/charts/NumberFormat.h"

#include <cmath>

namespace ReportNumbers {

namespace {

void replaceFirst(QString& text, const QString& what, const QString& with)
{
    const int at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), with);
}

} // namespace

QString NumberCell(std::initializer_list<double> values, const QString& text)
{
    for (double value : values)
        if (!std::isfinite(value))
            return charts::kNoNumber;
    return text;
}

QString getFString(double value)
{
    QString text = charts::FormatNumber(value, QStringLiteral("+00.00"));
    // The order matters: "+0" has to go before the bare "+", or the leading zero would remain.
    // 12.5 has no "+0" and becomes " 12.50".
    replaceFirst(text, QStringLiteral("+0"), QStringLiteral("  "));
    replaceFirst(text, QStringLiteral("+"), QStringLiteral(" "));
    replaceFirst(text, QStringLiteral("-0"), QStringLiteral(" -"));
    return text;
}

QString getLabString(const Types::LabColor& lab)
{
    return NumberCell({lab.L, lab.a, lab.b}, getFString(lab.L) + u' ' + getFString(lab.a) + u' ' + getFString(lab.b));
}

QString MyFormat(double value, const QString& pattern)
{
    return charts::LeadingZerosAsBlanks(charts::FormatNumber(value, pattern));
}

double RoundToHalf(double rating)
{
    // Counts in tenths, where a half step is 5 and 2.5 is half of that: 4.8 gives 50.5 / 5 = 10.1,
    // floored to 10 steps, so 5.0.
    return std::floor((10.0 * rating + 2.5) / 5.0) * 5.0 / 10.0;
}

} // namespace ReportNumbers
