/*
 * Decides by the direction class of each character whether a field needs isolating; one
 * right-to-left character is enough, while "12:30" in plain digits comes back unchanged.
 */
#include "shared/texts/ReadingOrder.h"

namespace quello::texts {

namespace {

bool setRightToLeft(QChar c)
{
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

} // namespace

QString Isolated(const QString& field)
{
    for (const QChar c : field) {
        if (setRightToLeft(c))
            return QChar(0x2068) + field + QChar(0x2069);
    }
    return field;
}

} // namespace quello::texts
