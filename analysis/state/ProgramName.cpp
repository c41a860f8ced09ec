// The program's name and the folder of its saved reports.

#include "analysis/state/globals.h"

#include "platform/folders/Folders.h"
#include "shared/settings/ApplicationName.h"
#include "shared/settings/PreferencesUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace globals {

namespace {
const QString kShortWord = QStringLiteral("Tarsel");

QString WithoutShortWord(const QString& name)
{
    QString result = name;
    const int at = result.indexOf(kShortWord);
    if (at >= 0)
        result.remove(at, kShortWord.size());
    return result;
}
} // namespace

QString ApplicationNameFromDisplayName(const QString& displayName)
{
    QString name = WithoutShortWord(quello::NameWithoutExtension(displayName));
    if (name.endsWith(QLatin1Char(' '))) {
        while (!name.isEmpty() && name.back().isSpace())
            name.chop(1);
    }
    return name;
}

QString GetApplicationName()
{
    return ApplicationNameFromDisplayName(quello::ExecutableDisplayName());
}

QString GetApplicationNameForTarselPrefsFolder()
{
    return GetApplicationName();
}

QString GetApplicationNameForTitle()
{
    return GetApplicationName();
}

QString GetFolderItemForTarselReports(const QString& company, const QString& application)
{
    const QString folder = PreferencesUtils::GetFolderItemForPreferencesFolder(company, WithoutShortWord(application));
    if (folder.isEmpty())
        return QString(); // no settings folder: the file dialogs start where they would
    const QString reports = folder + QLatin1Char('/') + kShortWord;
    // Private, as every folder the programs make in the user's configuration.
    if (!QFileInfo::exists(reports))
        qfolders::makeFolders(QFile::encodeName(reports).toStdString(), 0700);
    return reports;
}

} // namespace globals
