#include "shared/settings/PreferencesUtils.h"

#include "platform/folders/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace PreferencesUtils {

namespace {

// Counts as present only if it exists as a folder after the attempt; a folder
// that the other program created meanwhile counts too.
bool EnsureFolder(const QString& path)
{
    QFileInfo info(path);
    if (info.isDir())
        return true;
    if (!info.exists())
        QDir().mkdir(path);
    info.refresh();
    return info.isDir();
}

} // namespace

QString UserPreferencesFolder()
{
    // The suite's XDG rules: $XDG_CONFIG_HOME when absolute, else ~/.config.
    return QDir::cleanPath(QString::fromStdString(qfolders::configHome()));
}

QString ProgramFolder()
{
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationDirPath();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.symLinkTarget()).absolutePath();
}

QString GetFolderItemForPreferencesFolderMacintosh(const QString& company, const QString& application)
{
    const QString preferences = UserPreferencesFolder();
    if (preferences.isEmpty())
        return ProgramFolder();
    const QString companyFolder = preferences + QLatin1Char('/') + company;
    const QString applicationFolder = companyFolder + QLatin1Char('/') + application;
    // Every read and write of a store asks for its folder, and after the first
    // time it is in place. A path only resolves through folders, so when the
    // innermost one is a folder the ones above it are too: one look answers.
    if (QFileInfo(applicationFolder).isDir())
        return applicationFolder;
    if (!QFileInfo(preferences).isDir())
        return ProgramFolder();
    if (!EnsureFolder(companyFolder))
        return ProgramFolder();
    if (!EnsureFolder(applicationFolder))
        return ProgramFolder();
    return applicationFolder;
}

QString GetFolderItemForPreferencesFolder(const QString& company, const QString& application)
{
    return GetFolderItemForPreferencesFolderMacintosh(company, application);
}

QString GetFolderItemForPreferencesFile(const QString& company, const QString& application, const QString& fileName)
{
    QString name = fileName;
    if (!name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        name += QStringLiteral(".xml");
    return GetFolderItemForPreferencesFolder(company, application) + QLatin1Char('/') + name;
}

} // namespace PreferencesUtils
