#include "utility/statusmenu/Companion.h"

#include "platform/clock/Clock.h"
#include "platform/account/RunAccount.h"
#include "shared/settings/Preferences.h"
#include "utility/statusmenu/OneClick.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace statusmenu {

namespace {

// Whether /proc/<pid> runs the file target. A process that has ended (a zombie
// included) has no executable left and answers false.
bool RunsFile(const QByteArray& procDir, const struct stat& target)
{
    struct stat exe {};
    return ::stat((procDir + "/exe").constData(), &exe) == 0 && exe.st_dev == target.st_dev &&
           exe.st_ino == target.st_ino;
}

// How long a running copy has to end on SIGTERM before it is killed.
constexpr std::int64_t kCompanionGraceMs = 3000;
// How long a killed copy may take to go. SIGKILL cannot be caught, but the copy
// ends only once the system runs it again, which on a busy machine takes a while;
// one stuck in an uninterruptible wait may never go.
constexpr std::int64_t kKilledCopyLimitMs = 10000;

// Waits through the suite's clock until the process of procDir no longer runs
// the file target; false when it still does after limitMs.
bool EndsWithin(const QByteArray& procDir, const struct stat& target, std::int64_t limitMs)
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + limitMs * 1000;
    while (RunsFile(procDir, target)) {
        if (clock.microseconds() >= deadline)
            return false;
        clock.sleepMs(20);
    }
    return true;
}

} // namespace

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
        if (RunsFile(dir, target) && (!first || pid < *first))
            first = pid_t(pid);
    }
    return first;
}

void EndProcess(pid_t pid, const QString& path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return;
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    if (!RunsFile(dir, target))
        return;
    // A copy that ignores or blocks SIGTERM, or is still busy with it when the new
    // one starts, would keep running beside the new copy; after a grace period it
    // is killed.
    ::kill(pid, SIGTERM);
    if (EndsWithin(dir, target, kCompanionGraceMs))
        return;
    ::kill(pid, SIGKILL);
    // The new copy is started only once this one has gone.
    EndsWithin(dir, target, kKilledCopyLimitMs);
}

bool DoLaunchCompanion(Preferences& settings)
{
    const QString path = settings.GetValue(QString::fromLatin1(kCompanionProgramKey)).trimmed();
    if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile())
        return false;
    // Run as root with a user's settings, the program they name would run as root.
    if (qaccount::worksWithAnothersFolders()) {
        std::fprintf(stderr,
                     "QuelloUtility: the companion program %s is not started in a privileged run: the settings that "
                     "name it are another account's\n",
                     QFile::encodeName(path).constData());
        return false;
    }
    if (const std::optional<pid_t> running = FindOwnProcessOf(path))
        EndProcess(*running, path);
    QString word = QStringLiteral("Quello");
    word.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return programLauncher() && programLauncher()(path, {QStringLiteral("productLine=") + word});
}

} // namespace statusmenu
