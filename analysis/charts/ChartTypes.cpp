/*
 * Turns packed colour values into Qt colours and builds the text lines of the call log. Callers
 * format each argument with a Log function first, and add() only joins the finished pieces.
 */
#include "analysis/charts/ChartTypes.h"

#include <QStringBuilder>

namespace charts {

QColor ResolveColor(Color color, QColor fallback)
{
    // The named colours must be matched first: decoded as plain numbers, their top byte FF would
    // make them fully transparent.
    switch (color) {
    case DefaultColor:
        return fallback;
    case BackgroundColor:
        return QColor(255, 255, 255);
    case LineColor:
    case TextColor:
        return QColor(0, 0, 0);
    default:
        break;
    }
    if (color < 0 || color > 0xFFFFFFFFLL)
        return fallback;
    // Alpha is inverted for Qt: 0x80FF0000 has top byte 128 and becomes red with alpha 127.
    const int alpha = 255 - static_cast<int>((color >> 24) & 0xFF);
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF), alpha);
}

void CallLog::add(const QString& object, const QString& method, const QStringList& arguments)
{
    mLines.append(object % u'.' % method % u'(' % arguments.join(QStringLiteral(", ")) % u')');
}

QString LogText(const QString& text)
{
    QString escaped = text;
    // Backslashes go first, or those added before quotes would be doubled.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' % escaped % u'"';
}

QString LogColor(Color color)
{
    if (color == DefaultColor)
        return QStringLiteral("-1");
    // Padding keeps leading zeros: 255 gives 0x0000FF.
    const int digits = color > 0xFFFFFF ? 8 : 6;
    return QStringLiteral("0x") % QString::number(color, 16).toUpper().rightJustified(digits, u'0');
}

QString LogNumber(double value)
{
    // Fifteen digits hide binary rounding, so 0.1 + 0.2 logs as 0.3.
    return QString::number(value, 'g', 15);
}

QString LogNumbers(const std::vector<double>& values)
{
    QStringList parts;
    for (double v : values)
        parts << LogNumber(v);
    return u'[' % parts.join(u',') % u']';
}

QString LogColors(const std::vector<Color>& values)
{
    QStringList parts;
    for (Color c : values)
        parts << LogColor(c);
    return u'[' % parts.join(u',') % u']';
}

QString LogTexts(const QStringList& texts)
{
    QStringList parts;
    for (const QString& t : texts)
        parts << LogText(t);
    return u'[' % parts.join(u',') % u']';
}

QString LogBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace charts
