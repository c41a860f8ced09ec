#include "shared/texts/LatinDigits.h"

#include <QLocale>

namespace quello::texts {

QString LatinDigits(QString text)
{
    for (QChar& c : text) {
        // Decimal digits only: a superscript or a circled figure is no digit of a number.
        if (c.category() == QChar::Number_DecimalDigit && c.unicode() > 0x7F)
            c = QChar(u'0' + c.digitValue());
    }
    return text;
}

QString FixedFigure(double value, int decimals)
{
    QLocale user;
    user.setNumberOptions(QLocale::OmitGroupSeparator);
    return LatinDigits(user.toString(value, 'f', decimals));
}

} // namespace quello::texts
