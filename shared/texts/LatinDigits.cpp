#include "shared/texts/LatinDigits.h"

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

} // namespace quello::texts
