#pragma once
// The screenshot mode of both programs (--screenshots <folder>): a table of rows,
// each naming a picture and a function that opens one window, grabs it and saves
// <folder>/<name>.png. A development tool for checking the windows by eye; no
// test depends on it. Each program keeps its own table (analysis/app/Screenshots.cpp,
// utility/app/Screenshots.cpp); a window's author adds its row there.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qui {

struct ScreenshotRow {
    const char* name;
    std::function<void(const QString& folder, const char* name)> take;
};

// Grabs the widget (shown first when it is hidden) and saves <folder>/<name>.png.
// Answers false when the file could not be written.
bool saveWindowShot(QWidget* window, const QString& folder, const char* name);

// The folder given with --screenshots, or none.
std::optional<QString> screenshotFolder(const QStringList& arguments);

// Runs every row, each failure reported on standard error and the others still
// taken; answers the program's exit status (0 when every row saved its picture).
int runScreenshots(const std::vector<ScreenshotRow>& rows, const QString& folder);

} // namespace qui
