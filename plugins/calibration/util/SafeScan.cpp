/*
 * Reads numbers from a text in two passes over the format. The first checks the conversions
 * against the expected kinds before any of the text is read; the second walks format and text side
 * by side and stops at the first mismatch, keeping what it has converted. Integers and doubles
 * alike end up as doubles in the caller's vector.
 */
#include "plugins/calibration/util/SafeScan.h"

#include "platform/text/AsciiCase.h"
#include "platform/text/DecimalText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace curvant {

namespace {

struct Conversion {
    ScanKind kind;
    std::size_t width; // 0: none
    bool base0;        // %i
};

// Parses one conversion after '%'; false when it is not one we take.
bool parseConversion(const std::string& f, std::size_t& i, Conversion& c)
{
    // The cap is applied at each digit, so a long run of digits cannot overflow the width.
    c.width = 0;
    while (i < f.size() && qascii::isDigit(f[i]))
        c.width = std::min<std::size_t>(c.width * 10 + (f[i++] - '0'), 4096);
    // Length letters are skipped without effect, since results are stored as double anyway.
    while (i < f.size() && (f[i] == 'l' || f[i] == 'L' || f[i] == 'h'))
        ++i;
    if (i >= f.size())
        return false;
    const char k = f[i++];
    c.base0 = k == 'i';
    if (k == 'f' || k == 'e' || k == 'g' || k == 'a' || k == 'E' || k == 'G' || k == 'F' || k == 'A')
        c.kind = ScanKind::Double;
    else if (k == 'd' || k == 'i')
        c.kind = ScanKind::Integer;
    else
        return false;
    return true;
}

} // namespace

int SafeScan(const std::string& text, const std::string& format, const std::vector<ScanKind>& kinds,
             std::vector<double>& values)
{
    // Cleared before the format is checked, so a refusal also leaves zeros of the expected count.
    values.assign(kinds.size(), 0.0);
    // First pass: the format must hold exactly the expected conversions.
    std::vector<Conversion> conversions;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            ++i;
            continue;
        }
        Conversion c;
        if (!parseConversion(format, i, c))
            return -1;
        conversions.push_back(c);
    }
    if (conversions.size() != kinds.size())
        return -1;
    for (std::size_t k = 0; k < kinds.size(); ++k)
        if (conversions[k].kind != kinds[k])
            return -1;

    const char* s = text.c_str();
    const char* end = s + text.size();
    int made = 0;
    std::size_t next = 0;
    auto skipBlanks = [&] {
        while (s < end && qascii::isSpace(*s))
            ++s;
    };
    for (std::size_t i = 0; i < format.size();) {
        const char fc = format[i];
        if (qascii::isSpace(fc)) {
            skipBlanks();
            ++i;
            continue;
        }
        if (fc == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            // A percent sign in the text may have blanks before it, unlike other literal
            // characters, which must match at once.
            skipBlanks();
            if (s >= end || *s != '%')
                return made;
            ++s;
            i += 2;
            continue;
        }
        if (fc != '%') {
            if (s >= end || *s != fc)
                return made;
            ++s;
            ++i;
            continue;
        }
        ++i;
        Conversion c;
        // The answer can be ignored: the first pass has accepted this same conversion.
        parseConversion(format, i, c);
        // Leading blanks do not count towards the field width.
        skipBlanks();
        if (s >= end)
            return made;
        // The field, cut to its width, in a buffer of our own.
        std::size_t avail = std::size_t(end - s);
        // The width separates adjoining numbers: "%2d%2d" reads "1234" as 12 and 34.
        if (c.width && c.width < avail)
            avail = c.width;
        const std::string field(s, avail);
        char* stop = nullptr;
        errno = 0;
        double v = 0.0;
        if (c.kind == ScanKind::Double) {
            // "." whatever the locale: strtod would stop at the point of "2.2" under de_DE.
            v = qascii::toDouble(field.c_str(), &stop);
        } else {
            // Base 0 lets %i take prefixes: "0x1F" is 31 and "010" is 8. Only the low 32 bits are
            // kept, so 4294967295 becomes -1.
            long long n = std::strtoll(field.c_str(), &stop, c.base0 ? 0 : 10);
            v = double(static_cast<int32_t>(static_cast<uint32_t>(n)));
        }
        // No character consumed means no number here, which ends the scan.
        if (stop == field.c_str())
            return made;
        values[next++] = v;
        ++made;
        // Goes on where the number ended, not where the field ended: "%4d" on "12ab" leaves "ab"
        // for the rest of the format.
        s += stop - field.c_str();
    }
    return made;
}

} // namespace curvant
