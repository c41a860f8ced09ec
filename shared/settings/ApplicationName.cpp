/*
 * Takes the file name of the running executable and strips its last dot-separated field.
 */
#include "shared/settings/ApplicationName.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace quello {

QString ExecutableDisplayName()
{
    // applicationFilePath needs the application object; before one exists, the /proc/self/exe link
    // names the executable.
    if (QCoreApplication::instance() != nullptr)
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName();
}

QString NameWithoutExtension(const QString& displayName)
{
    const QStringList fields = displayName.split(QLatin1Char('.'));
    if (fields.size() == 1)
        return displayName;
    // "Name." gives "Name", and ".app" gives an empty name.
    QString name;
    for (qsizetype i = 0; i + 1 < fields.size(); ++i)
        name += fields[i];
    return name;
}

} // namespace quello
