/*
 * Replaces control characters by readable escapes in two passes: the first only looks for one, so
 * that ordinary text is returned without building a new string. A backslash already in the text is
 * not escaped, so the result cannot be turned back reliably.
 */
#include "shared/texts/VisibleControls.h"

namespace quello::texts {

QString VisibleControls(const QString& text)
{
    const auto isControl = [](char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; };
    bool any = false;
    for (QChar c : text)
        any = any || isControl(c.unicode());
    if (!any)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u)) {
            out += c;
            continue;
        }
        switch (u) {
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case 0x1b: out += QLatin1String("\\e"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        // Two hex digits, padded with zero: 0x07 becomes \x07 and 0x85 becomes \x85.
        default: out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0')); break;
        }
    }
    return out;
}

} // namespace quello::texts
