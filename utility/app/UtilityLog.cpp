// The configuration flags file, the log file and the status log.
#include "utility/app/UtilityApp.h"

#include "platform/folders/Folders.h"
#include "shared/settings/PreferencesUtils.h"
#include "shared/texts/LatinDigits.h"
#include "shared/texts/ReadingOrder.h"
#include "shared/texts/VisibleControls.h"
#include "shared/ui/MessageBox.h"
#include "utility/state/Globals.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The log is appended to for every run and never read by the program. So that
// it cannot fill the disk, a file that has grown past kLogLimit is cut back to
// its last kLogKeep bytes (from a line start) before the next line is added.
constexpr qint64 kLogLimit = 1024 * 1024;
constexpr qint64 kLogKeep = 512 * 1024;

// The flags file holds a few short words; anything larger is not one.
constexpr std::size_t kFlagsFileLimit = 64 * 1024;

// The log lies in a folder the user can write, so its name may stand for a FIFO,
// a device or a link to either. A link is written through to the file it names, as
// every other file of the suite is; the file there is appended to only when it is a
// regular file, opened without blocking. -1 otherwise, with the reason in words in
// cause. It is opened for reading too, so that a trim reads and cuts this same file.
int OpenLogForAppending(const QString& path, qint64& size, std::string& cause)
{
    std::string target;
    if (!qfolders::linkTarget(QFile::encodeName(path).toStdString(), target)) {
        cause = std::strerror(errno);
        return -1;
    }
    // Root's new log in the user's folder is the user's.
    const int fd = qfolders::openUserFile(target, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                          0644);
    if (fd < 0) {
        cause = errno == ELOOP ? std::string("a symbolic link that changed while it was followed") : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        cause = "not a regular file";
        ::close(fd);
        return -1;
    }
    size = static_cast<qint64>(st.st_size);
    return fd;
}

// Cuts the log back to its last kLogKeep bytes, from a line start. The tail is read
// through the descriptor that OpenLogForAppending checked (a regular file, no link)
// and replaces the log through the checked writer: on a full disk the old log stays
// whole. False, with the system's reason, when it could not be replaced.
bool TrimLog(int fd, qint64 size, const QString& path, std::string& cause)
{
    QByteArray tail(static_cast<int>(kLogKeep), '\0');
    qint64 got = 0;
    while (got < kLogKeep) {
        const ssize_t n = ::pread(fd, tail.data() + got, static_cast<size_t>(kLogKeep - got),
                                  static_cast<off_t>(size - kLogKeep + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            cause = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    tail.truncate(static_cast<int>(got));
    const int lineStart = tail.indexOf('\n');
    if (lineStart >= 0)
        tail.remove(0, lineStart + 1);
    qfolders::WriteFailure failure;
    if (qfolders::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                      std::string_view(tail.constData(), static_cast<std::size_t>(tail.size())),
                                      qfolders::kKeepMode, failure))
        return true;
    cause = failure.cause;
    return false;
}

// The language's order and words, the digits 0 to 9, as every figure the utility shows.
QString ShortDate(const QDateTime& when)
{
    return quello::texts::LatinDigits(QLocale::system().toString(when.date(), QLocale::ShortFormat));
}

QString ShortTime(const QDateTime& when)
{
    return quello::texts::LatinDigits(QLocale::system().toString(when.time(), QLocale::ShortFormat));
}

} // namespace

QString UtilityApp::SettingsFolder() const
{
    return PreferencesUtils::GetFolderItemForPreferencesFolder(UtilityAppTexts::kCompanyName(),
                                                               QStringLiteral("QuelloUtility"));
}

void UtilityApp::FlagsInit()
{
    const QString folder = SettingsFolder();
    if (!folder.isEmpty()) {
        // A FIFO, a device or an endless file of this name is no flags file.
        const qfolders::UserFile file = qfolders::readUserFile(
            QDir(folder).filePath(QStringLiteral("QuelloUtility.config")).toStdString(), kFlagsFileLimit);
        if (file.ok()) {
            const QString text = QString::fromUtf8(file.bytes.data(), static_cast<int>(file.bytes.size()));
            for (QString line : text.split(QLatin1Char('\n'))) {
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
                line = line.toLower();
                if (line == QLatin1String("log"))
                    Globals::gLogFile = true;
                else if (line == QLatin1String("debug"))
                    Globals::DEBUG_ = true;
                else if (line == QLatin1String("sound"))
                    Globals::gPlaySounds = true;
            }
        }
    }
    QString summary;
    if (Globals::gLogFile)
        summary += QStringLiteral("LogFile ");
    if (Globals::DEBUG_)
        summary += QStringLiteral("DEBUG_  ");
    if (Globals::gPlaySounds)
        summary += QStringLiteral("PlaySounds ");
    if (!summary.isEmpty())
        qui::MsgBox(summary, 0, Utils::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion());
}

void UtilityApp::LogInit()
{
    try {
        const QDateTime now = Now();
        LogWrite(QStringLiteral("------- Starting session, ") + ShortDate(now) + QStringLiteral(", ") + ShortTime(now) +
                     QStringLiteral(" -------"),
                 true, 1, 0);
        QDateTime created;
        QDateTime modified;
        if (hooks.executableTimes)
            std::tie(created, modified) = hooks.executableTimes();
        LogWrite(GetVersionString(QStringLiteral("------- ") + QStringLiteral("Linux") + QStringLiteral(" version, build")) +
                     QStringLiteral(", created ") + ShortDate(created) + QStringLiteral(", ") + ShortTime(created) +
                     QStringLiteral(", modified ") + ShortDate(modified) + QStringLiteral(", ") + ShortTime(modified) +
                     QStringLiteral(" -------"),
                 true, 0, 1);
        LogWrite(QStringLiteral(">>>> Starting application Open"), true, 0, 0);
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 280, true);
    }
}

void UtilityApp::LogWrite(const QString& text, bool addTime, std::int64_t linesBefore, std::int64_t linesAfter)
{
    try {
        const QDateTime now = Now();
        if (!Globals::gLogFile)
            return;
        if (hooks.logFault)
            hooks.logFault();
        const QString folder = SettingsFolder();
        if (folder.isEmpty())
            return;
        const QString path = QDir(folder).filePath(QStringLiteral("QuelloUtility.log"));
        auto warn = [this](const QString& which) {
            if (mLogWarningShown)
                return;
            mLogWarningShown = true;
            qui::MsgBox(QStringLiteral("QuelloUtility") + which);
        };
        // The codes the log's warnings always had, then the file and the reason in words.
        if (!QDir(folder).exists()) {
            warn(QStringLiteral(" - can't write to log file! (1) %1: its folder %2 does not exist").arg(path, folder));
            return;
        }
        qint64 size = 0;
        std::string openCause;
        int fd = OpenLogForAppending(path, size, openCause);
        if (fd < 0) {
            warn(QStringLiteral(" - can't write to log file! (2) %1: %2").arg(path, QString::fromLocal8Bit(openCause.c_str())));
            return;
        }
        if (size > kLogLimit) {
            // A log that cannot be cut back stays as it was, and the line goes to its end.
            std::string cause;
            if (!TrimLog(fd, size, path, cause)) {
                warn(QStringLiteral(" - can't write to log file %1: %2").arg(path, QString::fromLocal8Bit(cause.c_str())));
            } else {
                // The descriptor holds the old file, which the trimmed one has replaced.
                ::close(fd);
                fd = OpenLogForAppending(path, size, openCause);
                if (fd < 0) {
                    warn(QStringLiteral(" - can't write to log file! (2) %1: %2")
                             .arg(path, QString::fromLocal8Bit(openCause.c_str())));
                    return;
                }
            }
        }
        QString line;
        if (linesBefore >= 1 && linesBefore <= 7)
            line += QString(static_cast<int>(linesBefore), QLatin1Char('\n'));
        // One entry, one line, whatever its fields hold.
        const QString entry = quello::texts::VisibleControls(text);
        line += (addTime ? QLatin1Char('[') + ShortTime(now) + QStringLiteral("] ") + entry : entry) + QLatin1Char('\n');
        if (linesAfter >= 1 && linesAfter <= 7)
            line += QString(static_cast<int>(linesAfter), QLatin1Char('\n'));
        // Every byte is checked: on a full disk the line is lost, and the user is told
        // once, with the file and the reason. A line written in part is taken back,
        // so that the log holds whole lines only.
        const QByteArray bytes = line.toUtf8();
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const char* at = bytes.constData();
        qint64 left = bytes.size();
        int error = 0;
        while (left > 0) {
            const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            at += n;
            left -= n;
        }
        if (error != 0 && left < bytes.size() && end >= 0)
            (void)::ftruncate(fd, end);
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0)
            warn(QStringLiteral(" - can't write to log file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 28, true);
    }
}

void UtilityApp::StatusLogAdd(const QString& text)
{
    const QDateTime now = Now();
    const QString when = ShortDate(now) + QLatin1Char(' ') + ShortTime(now);
    LogWrite(when + QStringLiteral(" - ") + text, false, 0, 0);
    // An entry without words separates groups of entries: in Explain Status it is
    // an empty line, not a date and a dash that tell the user nothing.
    if (text.trimmed().isEmpty()) {
        if (!fStatusLog.isEmpty() && !fStatusLog.endsWith(QStringLiteral("\n\n")))
            fStatusLog += QLatin1Char('\n');
        return;
    }
    // Shown in Explain Status: an Arabic date and time, set right to left, would
    // draw a figure at the start of the text into itself.
    fStatusLog += quello::texts::Isolated(when) + QStringLiteral(" - ") + quello::texts::VisibleControls(text) +
                  QLatin1Char('\n');
}
