#include "utility/statusmenu/Companion.h"

#include "shared/settings/Preferences.h"
#include "utility/app/UtilityApp.h"
#include "utility/statusmenu/OneClick.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace statusmenu {

std::optional<pid_t> FindOwnProcessOf(const QString& path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return std::nullopt;
    const pid_t self = ::getpid();
    const uid_t me = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::optional<pid_t> first;
    for (const QString& entry : entries) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number || pid == self)
            continue;
        struct stat owner {};
        const QByteArray dir = "/proc/" + entry.toLatin1();
        if (::stat(dir.constData(), &owner) != 0 || owner.st_uid != me)
            continue;
        // The same file as the companion, whatever name the process gave itself.
        struct stat exe {};
        if (::stat((dir + "/exe").constData(), &exe) != 0)
            continue;
        if (exe.st_dev == target.st_dev && exe.st_ino == target.st_ino && (!first || pid < *first))
            first = pid_t(pid);
    }
    return first;
}

bool DoLaunchCompanion(Preferences& settings)
{
    const QString path = settings.GetValue(QString::fromLatin1(kCompanionProgramKey)).trimmed();
    if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile())
        return false;
    if (const std::optional<pid_t> running = FindOwnProcessOf(path))
        ::kill(*running, SIGTERM);
    QString word = QStringLiteral("Quello");
    word.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return programLauncher() && programLauncher()(path, {QStringLiteral("productLine=") + word});
}

void OnSystemWake(UtilityApp& app)
{
    if (!app.fTimerLUTLoad || app.fTimerLUTLoad->IsRunning())
        return;
    app.fWakingFromSleep = true;
    app.fTimerLUTLoad->Start(10000);
}

} // namespace statusmenu
