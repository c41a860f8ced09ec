#include "analysis/measure/ReferenceData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>

#include <dirent.h>

namespace ReferenceData {

QString DataFolder()
{
    if (const char* dir = std::getenv("QUELLO_DATA_DIR"); dir && *dir)
        return QDir(QString::fromLocal8Bit(dir)).absolutePath();
    const QString programFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                               : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QDir(programFolder + QStringLiteral("/../share/quello")).absolutePath();
}

QString ReferenceFolder()
{
    return DataFolder() + QStringLiteral("/Tarsel");
}

bool ListReferenceFiles(const QString& folder, QStringList& names)
{
    names.clear();
    // The folder listing's own order: no sorting.
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (name.size() >= 4 && name.right(4).compare(QLatin1String(".txt"), Qt::CaseInsensitive) == 0)
            names << name;
    }
    closedir(dir);
    return true;
}

bool IsReferenceLine(const QString& line)
{
    // Fields are taken by splitting at tabs, so the check admits tabs only: a line
    // separated by blanks would otherwise pass and then read as one name and zeros.
    static const QRegularExpression check(
        QStringLiteral("^\\w+\\t-?\\d+\\.?\\d*\\t-?\\d+\\.?\\d*\\t-?\\d+\\.?\\d*$"));
    return check.match(line).hasMatch();
}

Entries Parse(const QString& text)
{
    Entries entries;
    const QLocale c = QLocale::c();
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (!IsReferenceLine(line)) {
            entries.badLine = true;
            break;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        entries.names.push_back(fields[0]);
        // "50." is a number of the format; the converter wants a digit after the point.
        auto number = [&c](QString field) {
            if (field.endsWith(QLatin1Char('.')))
                field.append(QLatin1Char('0'));
            return c.toDouble(field);
        };
        entries.labs.push_back({number(fields[1]), number(fields[2]), number(fields[3])});
    }
    return entries;
}

} // namespace ReferenceData
