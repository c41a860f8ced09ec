// The configuration flags file, the log file and the status log.
#include "utility/app/UtilityApp.h"

#include "shared/settings/PreferencesUtils.h"
#include "shared/ui/MessageBox.h"
#include "utility/state/Globals.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

namespace {

// The log is appended to for every run and never read by the program. So that
// it cannot fill the disk, a file that has grown past kLogLimit is cut back to
// its last kLogKeep bytes (from a line start) before the next line is added.
constexpr qint64 kLogLimit = 1024 * 1024;
constexpr qint64 kLogKeep = 512 * 1024;

void TrimLog(const QString& path)
{
    QFile file(path);
    if (file.size() <= kLogLimit || !file.open(QIODevice::ReadOnly))
        return;
    file.seek(file.size() - kLogKeep);
    QByteArray tail = file.readAll();
    file.close();
    const int lineStart = tail.indexOf('\n');
    if (lineStart >= 0)
        tail.remove(0, lineStart + 1);
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(tail);
        out.commit();
    }
}

QString ShortDate(const QDateTime& when)
{
    return QLocale::system().toString(when.date(), QLocale::ShortFormat);
}

QString ShortTime(const QDateTime& when)
{
    return QLocale::system().toString(when.time(), QLocale::ShortFormat);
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
        QFile file(QDir(folder).filePath(QStringLiteral("QuelloUtility.config")));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&file);
            do {
                const QString line = in.readLine().toLower();
                if (line == QLatin1String("log"))
                    Globals::gLogFile = true;
                else if (line == QLatin1String("debug"))
                    Globals::DEBUG_ = true;
                else if (line == QLatin1String("sound"))
                    Globals::gPlaySounds = true;
            } while (!in.atEnd());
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
        LogWrite(GetVersionString(QStringLiteral("------- ") + QStringLiteral("OSX") + QStringLiteral(" version, build")) +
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
        auto warn = [this](const char* which) {
            if (mLogWarningShown)
                return;
            mLogWarningShown = true;
            qui::MsgBox(QStringLiteral("QuelloUtility") + QString::fromLatin1(which));
        };
        if (!QDir(folder).exists()) {
            warn(" - can't write to log file! (1)");
            return;
        }
        TrimLog(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            warn(" - can't write to log file! (2)");
            return;
        }
        QTextStream out(&file);
        out.setCodec("UTF-8");
        if (linesBefore >= 1 && linesBefore <= 7)
            out << QString(static_cast<int>(linesBefore), QLatin1Char('\n'));
        out << (addTime ? QLatin1Char('[') + ShortTime(now) + QStringLiteral("] ") + text : text) << '\n';
        if (linesAfter >= 1 && linesAfter <= 7)
            out << QString(static_cast<int>(linesAfter), QLatin1Char('\n'));
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 28, true);
    }
}

void UtilityApp::StatusLogAdd(const QString& text)
{
    const QDateTime now = Now();
    const QString entry = ShortDate(now) + QLatin1Char(' ') + ShortTime(now) + QStringLiteral(" - ") + text;
    LogWrite(entry, false, 0, 0);
    fStatusLog += entry + QLatin1Char('\n');
}
