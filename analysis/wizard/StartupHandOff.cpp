/*
 * Reads the one-line start-up file, deletes it and turns its text into optional fields.
 * TakeStartupHandOff passes the bytes to ParseStartupHandOff, which uses LeadingWholeNumber for
 * the numeric fields. Malformed text gives zeros or unset fields rather than an error, and the
 * deletion makes a hand-off count for one start.
 */
#include "analysis/wizard/StartupHandOff.h"

#include "analysis/state/globals.h"
#include "platform/folders/Folders.h"

#include <QStringList>

#include <cmath>
#include <unistd.h>
#include <limits>

namespace wizard {

namespace {

// The file holds one short line; anything longer is not ours.
constexpr std::size_t kMaxHandOffBytes = 4096;

} // namespace

std::int64_t LeadingWholeNumber(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t whole = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        // The value stops at 2147483648, one above the positive limit, so a long run of digits
        // cannot overflow and a negative number can still reach the 32-bit minimum: "3000000000"
        // gives 2147483647 and "-3000000000" gives -2147483648.
        whole = std::min<std::int64_t>(whole * 10 + (text[i].unicode() - '0'), kLimit + 1);
        ++i;
    }
    // The fraction is cut off: the number is truncated toward zero.
    if (negative)
        return std::max<std::int64_t>(-whole, std::numeric_limits<std::int32_t>::min());
    return std::min(whole, kLimit);
}

StartupHandOff ParseStartupHandOff(const QString& text)
{
    StartupHandOff handOff;
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(QLatin1Char(','))) {
        handOff.reselectBacklight = true;
        return handOff;
    }
    const QStringList fields = trimmed.split(QLatin1Char(','));
    handOff.left = int(LeadingWholeNumber(fields[0]));
    handOff.top = int(LeadingWholeNumber(fields[1])); // two fields at least: the text holds a ","
    if (fields.size() < 3)
        return handOff;
    handOff.displayName = fields[2];
    if (fields.size() < 4)
        return handOff;
    std::int64_t mode = LeadingWholeNumber(fields[3]);
    // A mode out of range counts as 0 rather than as missing: "10,20,Left,9" sets mode 0 and still
    // asks for the backlight row to be chosen again.
    if (mode < 0 || mode > 6)
        mode = 0;
    handOff.sensorMode = mode;
    handOff.reselectBacklight = true;
    return handOff;
}

std::string StartupHandOffPath()
{
    return qfolders::preferencesFolder(globals::kCompanyName,
                                       globals::GetApplicationNameForTarselPrefsFolder().toStdString()) +
           "/tarsel_startup";
}

std::optional<StartupHandOff> TakeStartupHandOff(const std::string& path)
{
    const qfolders::UserFile file = qfolders::readUserFile(path, kMaxHandOffBytes, false);
    // NotFound is the one status that returns before the delete; another failure goes on with an
    // empty hand-off.
    if (file.status == qfolders::UserFileStatus::NotFound)
        return std::nullopt;
    StartupHandOff handOff;
    if (file.ok())
        handOff = ParseStartupHandOff(QString::fromUtf8(file.bytes.data(), int(file.bytes.size())));
    ::unlink(path.c_str()); // a file only: never a folder of that name
    return handOff;
}

} // namespace wizard
