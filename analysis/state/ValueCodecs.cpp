#include "analysis/state/ValueCodecs.h"

#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace Utils {

namespace {

// Mask formatting: at least `integerDigits` integer digits, exactly `decimals`
// decimals, "-" for negative values, no grouping. Written with to_chars, which
// never looks at the locale. A negative value that rounds to zero is written
// without its sign; NaN and infinities as "nan", "inf" and "-inf".
QString FormatMask(double value, int decimals, int integerDigits)
{
    if (!std::isfinite(value))
        return QString::fromStdString(quello::FormatShortest(value));
    std::array<char, 400> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return QString();
    QString text = QString::fromLatin1(buffer.data(), static_cast<int>(end - buffer.data()));
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const int point = text.indexOf(QLatin1Char('.'));
    const int digits = point < 0 ? text.size() : point;
    if (digits < integerDigits)
        text.prepend(QString(integerDigits - digits, QLatin1Char('0')));
    const bool zero = std::none_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    if (negative && !zero)
        text.prepend(QLatin1Char('-'));
    // A formatter that followed the locale could give a decimal comma; the stored
    // form never has one.
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString FormatTriple(double first, double second, double third)
{
    return FormatMask(first, 4, 1) + QLatin1Char(';') + FormatMask(second, 4, 1) + QLatin1Char(';') +
           FormatMask(third, 4, 1);
}

// Field n (from 1) of a ";"-separated text as a number; missing fields give 0.
// A results document can hold hundreds of thousands of these, so the text is
// turned into bytes once and the fields are read in place. Only ASCII can belong
// to a number: any other character stands in as one byte that ends it, as its
// UTF-8 bytes would.
std::array<double, 3> ReadTriple(const QString& text)
{
    std::string bytes(static_cast<std::size_t>(text.size()), '\0');
    const QChar* units = text.constData();
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char16_t c = units[k].unicode();
        bytes[k] = c < 0x80 ? static_cast<char>(c) : '\x80';
    }
    std::array<double, 3> values{};
    std::string_view rest(bytes);
    for (double& value : values) {
        const std::size_t end = rest.find(';');
        value = quello::LeadingNumberOrZero(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return values;
}

} // namespace

QString XYZ2Str(XYZColor color)
{
    return FormatTriple(color.X, color.Y, color.Z);
}

XYZColor Str2XYZ(const QString& text)
{
    const auto v = ReadTriple(text);
    return {v[0], v[1], v[2]};
}

QString Lab2Str(Types::LabColor color)
{
    return FormatTriple(color.L, color.a, color.b);
}

Types::LabColor Str2Lab(const QString& text)
{
    const auto v = ReadTriple(text);
    return {v[0], v[1], v[2]};
}

QString RGB2Str(std::uint32_t color)
{
    const double red = static_cast<double>((color >> 16) & 255u);
    const double green = static_cast<double>((color >> 8) & 255u);
    const double blue = static_cast<double>(color & 255u);
    return FormatMask(red, 0, 3) + QLatin1Char(';') + FormatMask(green, 0, 3) + QLatin1Char(';') +
           FormatMask(blue, 0, 3);
}

std::int64_t Str2RGB(const QString& text)
{
    const auto v = ReadTriple(text);
    // Shifted as unsigned: a negative or huge field must not be undefined behaviour.
    const auto red = static_cast<std::uint64_t>(quello::TruncToInt<std::int64_t>(v[0]));
    const auto green = static_cast<std::uint64_t>(quello::TruncToInt<std::int64_t>(v[1]));
    const auto blue = static_cast<std::uint64_t>(quello::TruncToInt<std::int64_t>(v[2]));
    return static_cast<std::int64_t>((red << 16) | (green << 8) | blue);
}

QString DeltaE2Str(double deltaE)
{
    return FormatMask(deltaE, 4, 1);
}

double Str2DeltaE(const QString& text)
{
    QString dotted = text;
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    return quello::LeadingNumberOrZero(dotted.toStdString());
}

} // namespace Utils
