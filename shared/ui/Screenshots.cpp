/*
 * Turns windows into PNG files for a command-line run. screenshotFolder picks the target folder
 * out of the arguments; runScreenshots creates it and walks the table, handing each row the folder
 * and its name. saveWindowShot and the runner build the path from these two in the same way, and
 * must keep doing so, since the runner looks for that file to learn whether a row succeeded.
 */
#include "shared/ui/Screenshots.h"

#include "platform/folders/Folders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace qui {

bool saveWindowShot(QWidget* window, const QString& folder, const char* name)
{
    if (!window)
        return false;
    if (!window->isVisible())
        window->show();
    // Delivers the events that showing the window has queued before the picture is grabbed.
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromUtf8(name) + QStringLiteral(".png"));
    // Encoded whole, then put in place by the checked writer: a full disk leaves no
    // half picture, and the failure names the file.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !window->grab().save(&buffer, "PNG"))
        return false;
    std::string why;
    if (qfolders::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                      std::string_view(png.constData(), std::size_t(png.size())), 0644, &why))
        return true;
    std::fprintf(stderr, "screenshot %s: %s\n", name, why.c_str());
    return false;
}

std::optional<QString> screenshotFolder(const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--screenshots"));
    // The option as the last argument has no folder after it and counts as not given.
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
            // Only reported here: the file check below does the counting, so a failed row is
            // counted once.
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
