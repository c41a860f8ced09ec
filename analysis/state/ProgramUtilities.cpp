/*
 * Small helpers that mostly pass a question on to the clock, the host, the application object or
 * globals. They share no state.
 */
#include "analysis/state/ProgramUtilities.h"

#include "analysis/state/globals.h"
#include "platform/clock/Clock.h"
#include "shared/settings/NumericConversion.h"

#include <QCoreApplication>

#include <array>
#include <climits>
#include <ctime>
#include <utility>
#include <mutex>
#include <unistd.h>

namespace Utils {

double TickCountD()
{
    // For example, 1500000 microseconds give 90 ticks.
    const auto microseconds = static_cast<double>(qclock::Clock::instance().microseconds());
    return (microseconds * 60.0) / 1000000.0;
}

std::int32_t TickCount()
{
    return quello::TruncToInt<std::int32_t>(TickCountD());
}

void ValidateFileName(QString& name)
{
    static const QString kRemoved = QStringLiteral("\\/:*?\"<>|");
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : std::as_const(name)) {
        if (!kRemoved.contains(c) && c.category() != QChar::Other_Control)
            cleaned.append(c);
    }
    name = cleaned;
    // Tested after the removal, because cleaning can produce these names: "..:" becomes ".." and
    // then "_".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
}

QString GetComputerNameMacintosh()
{
    // The buffer starts zeroed and gethostname is offered one byte less than its size, so even a
    // name cut short ends in NUL.
    std::array<char, HOST_NAME_MAX + 1> buffer{};
    if (gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0')
        return QStringLiteral("-computerName-");
    return QString::fromUtf8(buffer.data());
}

QString GetComputerName()
{
    return GetComputerNameMacintosh();
}

QString GetApplicationVersion()
{
    return QCoreApplication::applicationVersion();
}

QString GetApplicationNameForPrefsFolder()
{
    return globals::GetApplicationName();
}

void DebugMsgBox(const QString&) {}

void DisplayHelpFile(const QString&) {}

} // namespace Utils
