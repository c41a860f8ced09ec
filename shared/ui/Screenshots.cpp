#include "shared/ui/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace qui {

bool saveWindowShot(QWidget* window, const QString& folder, const char* name)
{
    if (!window)
        return false;
    if (!window->isVisible())
        window->show();
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromUtf8(name) + QStringLiteral(".png"));
    return window->grab().save(path, "PNG");
}

std::optional<QString> screenshotFolder(const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--screenshots"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

int runScreenshots(const std::vector<ScreenshotRow>& rows, const QString& folder)
{
    QDir().mkpath(folder);
    int failures = 0;
    for (const ScreenshotRow& row : rows) {
        try {
            row.take(folder, row.name);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "screenshot %s: %s\n", row.name, e.what());
        }
        const QString path = QDir(folder).filePath(QString::fromUtf8(row.name) + QStringLiteral(".png"));
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "screenshot %s was not saved\n", row.name);
            ++failures;
        }
    }
    std::fprintf(stderr, "%zu screenshot(s) in %s, %d missing\n", rows.size(), qPrintable(folder), failures);
    return failures == 0 ? 0 : 1;
}

} // namespace qui
