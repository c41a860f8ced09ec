#include "analysis/charts/NumberFormat.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace charts {

namespace {

struct Pattern {
    QChar sign;           // '+', '-' or none
    QString prefix;       // literal text before the places
    QString suffix;       // literal text after them
    int integerZeros = 0; // "0" places before the point
    bool thousands = false;
    int decimals = 0;     // all places after the point
    int decimalZeros = 0; // the leading "0" among them
    bool percent = false;
};

bool isPlace(QChar c) { return c == u'0' || c == u'#' || c == u','; }

Pattern parse(const QString& text)
{
    Pattern p;
    int i = 0;
    const int n = text.size();
    while (i < n && !isPlace(text[i]) && text[i] != u'.') {
        if ((text[i] == u'+' || text[i] == u'-') && p.sign.isNull())
            p.sign = text[i];
        else if (text[i] == u'%')
            p.percent = true;
        else
            p.prefix += text[i];
        ++i;
    }
    while (i < n && isPlace(text[i])) {
        if (text[i] == u'0')
            ++p.integerZeros;
        else if (text[i] == u',')
            p.thousands = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        bool leading = true;
        while (i < n && (text[i] == u'0' || text[i] == u'#')) {
            ++p.decimals;
            if (text[i] == u'0' && leading)
                ++p.decimalZeros;
            else
                leading = false;
            ++i;
        }
    }
    for (; i < n; ++i) {
        if (text[i] == u'%')
            p.percent = true;
        else
            p.suffix += text[i];
    }
    return p;
}

// The magnitude as digit strings rounded to `decimals` places, an exact half going
// away from zero. The exact expansion of the double decides: only the first digit
// dropped matters, since a half and more both go up. Written with to_chars, which
// never looks at the locale: once the toolkit has started, printf writes the
// decimal mark of the user's language and the digits could not be found.
void roundedDigits(double magnitude, int decimals, std::string& integer, std::string& fraction)
{
    const int precision = decimals + 1 + 40;
    // The largest double has 309 integer digits.
    std::string all(static_cast<std::size_t>(320 + precision), '\0');
    const auto written =
        std::to_chars(all.data(), all.data() + all.size(), magnitude, std::chars_format::fixed, precision);
    all.resize(static_cast<std::size_t>(written.ptr - all.data()));
    const auto point = all.find('.');
    integer = all.substr(0, point);
    std::string digits = integer + all.substr(point + 1, decimals);
    const char next = all[point + 1 + decimals];
    if (next >= '5') {
        int k = static_cast<int>(digits.size()) - 1;
        while (k >= 0 && digits[k] == '9') {
            digits[k] = '0';
            --k;
        }
        if (k < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[k];
    }
    integer = digits.substr(0, digits.size() - decimals);
    fraction = digits.substr(digits.size() - decimals);
}

} // namespace

QString FormatNumber(double value, const QString& patternText)
{
    if (!std::isfinite(value))
        return kNoNumber;
    const Pattern p = parse(patternText);
    double v = p.percent ? value * 100.0 : value;
    std::string integer, fraction;
    roundedDigits(std::fabs(v), p.decimals, integer, fraction);

    const bool zero = integer.find_first_not_of('0') == std::string::npos
                      && fraction.find_first_not_of('0') == std::string::npos;
    const bool negative = v < 0 && !zero;

    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    while (static_cast<int>(integer.size()) < p.integerZeros)
        integer.insert(integer.begin(), '0');
    while (static_cast<int>(fraction.size()) > p.decimalZeros && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    QString out = p.prefix;
    if (negative)
        out += u'-';
    else if (p.sign == u'+')
        out += u'+';
    // The separators are the user's, as the framework's digit patterns give them:
    // "2.2" in English, "2,2" in German.
    const QLocale user;
    QString places = QString::fromStdString(integer);
    if (p.thousands) {
        for (int k = places.size() - 3; k > 0; k -= 3)
            places.insert(k, user.groupSeparator());
    }
    out += places;
    if (!fraction.empty())
        out += user.decimalPoint() + QString::fromStdString(fraction);
    if (p.percent)
        out += u'%';
    out += p.suffix;
    return out;
}

QString FormatScaleValue(double value)
{
    if (!std::isfinite(value))
        return kNoNumber;
    // The C locale's text, then the user's marks on it: QString::number never
    // groups thousands, where QLocale's "g" would write 6500 as "6,500".
    QString text = QString::number(value, 'g', 10);
    const QChar point = QLocale().decimalPoint();
    for (QChar& c : text)
        if (c == u'.')
            c = point;
    return text;
}

QString FigureSeparator(const QString& written)
{
    return QLocale().decimalPoint() == u'.' ? written : QStringLiteral("; ");
}

QString LeadingZerosAsBlanks(const QString& formatted)
{
    int i = 0;
    QString sign;
    if (!formatted.isEmpty() && (formatted[0] == u'-' || formatted[0] == u'+')) {
        sign = formatted[0];
        i = 1;
    }
    // Every zero up to the first other digit or the decimal point: "000.50" keeps
    // only its decimals. A whole number of zeros keeps its last digit.
    const QChar point = QLocale().decimalPoint();
    int zeros = 0;
    while (i + zeros + 1 < formatted.size() && formatted[i + zeros] == u'0'
           && (formatted[i + zeros + 1].isDigit() || formatted[i + zeros + 1] == point))
        ++zeros;
    if (zeros == 0)
        return formatted;
    return QString(zeros, u' ') + sign + formatted.mid(i + zeros);
}

} // namespace charts
