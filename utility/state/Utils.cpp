/*
 * Supplies the utility's name, version, help-text rewrite and tick count; the version data lives
 * in one static that AppVersion reads and SetAppVersionData overwrites.
 */
#include "utility/state/Utils.h"

#include "platform/clock/Clock.h"
#include "shared/settings/ApplicationName.h"

namespace Utils {

QString GetApplicationName()
{
    return quello::NameWithoutExtension(quello::ExecutableDisplayName());
}

QString GetApplicationNameForPrefsFolder()
{
    return GetApplicationName();
}

QString GetApplicationVersion()
{
    return QString::fromUtf8(AppVersion().ShortVersion);
}

bool Load5orXHelpStringScanAndUpdate(QString& text)
{
    QString changed = text;
    // A space on either side is enough for a match, but a text that is just "QuelloE" stays
    // unchanged.
    changed.replace(QStringLiteral("QuelloE "), QStringLiteral("QuelloS "), Qt::CaseSensitive);
    changed.replace(QStringLiteral(" QuelloE"), QStringLiteral(" QuelloS"), Qt::CaseSensitive);
    if (changed == text)
        return false;
    text = changed;
    return true;
}

void DebugMsgBox(const QString&) {}

// Multiplying first keeps fractions of a second: 50000 microseconds give 3 ticks. The count
// outgrows 32 bits after about 414 days.
std::int32_t TickCount()
{
    // Truncated to 32 bits as the framework's function is; waits use the 64-bit
    // timer service, so only this answer can wrap.
    return static_cast<std::int32_t>(qclock::Clock::instance().microseconds() * 60 / 1000000);
}

} // namespace Utils

namespace {
AppVersionData& VersionData()
{
    static AppVersionData data;
    return data;
}
} // namespace

const AppVersionData& AppVersion()
{
    return VersionData();
}

void SetAppVersionData(const AppVersionData& data)
{
    // Copies the text pointers, not the texts, so the strings must outlive their use here.
    VersionData() = data;
}
