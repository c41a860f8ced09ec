#include "shared/settings/PreferencesUtils.h"

#include "platform/folders/Folders.h"
#include "shared/settings/MessageHook.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace PreferencesUtils {

namespace {

// Every store, log and record asks for its folder many times over: a user whose
// folder cannot be made is told once per configuration folder, not at each ask.
void SayOnceThatSettingsStayInMemory(const QString& preferences, const QString& folder, const QString& reason)
{
    static std::mutex mutex;
    static QSet<QString> told;
    {
        std::lock_guard lock(mutex);
        if (told.contains(preferences))
            return;
        told.insert(preferences);
    }
    quello::ShowMessage(NoFolderMessage(folder, reason).toStdString());
}

} // namespace

QString NoFolderMessage(const QString& folder, const QString& reason)
{
    return QStringLiteral("The settings folder %1 cannot be made (%2). Settings and display records are kept "
                          "for this session only and are lost when the program ends.")
        .arg(folder, reason);
}

QString UserPreferencesFolder()
{
    // The suite's XDG rules: $XDG_CONFIG_HOME when absolute, else ~/.config.
    return QDir::cleanPath(QString::fromStdString(qfolders::configHome()));
}

QString GetFolderItemForPreferencesFolderMacintosh(const QString& company, const QString& application)
{
    const QString preferences = UserPreferencesFolder();
    const QString applicationFolder = preferences + QLatin1Char('/') + company + QLatin1Char('/') + application;
    // Every read and write of a store asks for its folder, and after the first
    // time it is in place. A path only resolves through folders, so when the
    // innermost one is a folder the ones above it are too: one look answers.
    if (QFileInfo(applicationFolder).isDir())
        return applicationFolder;
    // As the XDG rules ask, a missing configuration folder is made, private
    // (0700), and so are the levels inside it. Each counts as there only when it
    // is a folder afterwards; one that the other program made meanwhile counts.
    errno = 0;
    if (qfolders::makeFolders(applicationFolder.toStdString(), 0700))
        return applicationFolder;
    const int error = errno;
    // Never the program's own folder: every user of the installation would share
    // its files, and a read-only installation would lose them.
    SayOnceThatSettingsStayInMemory(preferences, applicationFolder,
                                    QString::fromLocal8Bit(std::strerror(error != 0 ? error : ENOTDIR)));
    return QString();
}

QString GetFolderItemForPreferencesFolder(const QString& company, const QString& application)
{
    return GetFolderItemForPreferencesFolderMacintosh(company, application);
}

QString GetFolderItemForPreferencesFile(const QString& company, const QString& application, const QString& fileName)
{
    const QString folder = GetFolderItemForPreferencesFolder(company, application);
    if (folder.isEmpty())
        return QString();
    QString name = fileName;
    if (!name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        name += QStringLiteral(".xml");
    return folder + QLatin1Char('/') + name;
}

} // namespace PreferencesUtils
