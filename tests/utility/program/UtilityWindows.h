#pragma once
// The utility's windows as a test on a private X server sees them: its mapped
// windows with their places, the tray icon, the 600 x 300 alert and the lines of
// text the alert shows.

#include "tests/support/PrivateXServer.h"
#include "tests/support/XSession.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace utilitytest {

// The utility as the build makes it, started as a process of its own.
inline const QString kProgram = QStringLiteral(QUELLO_UTILITY_EXE);
// A sanitized start-up loads both plug-ins.
inline constexpr int kStartMs = 120000;

inline QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct ShownWindow {
    QString id;
    int width = 0, height = 0, x = 0, y = 0;
};

// The program's mapped windows in `xwininfo -root -tree` (menus included, which
// xdotool's search does not list), with their places on the screen.
inline std::vector<ShownWindow> ProgramWindows(const testsupport::XSession& x,
                                               const std::function<bool(const ShownWindow&)>& wanted)
{
    std::vector<ShownWindow> windows;
    static const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"QuelloUtility\": \\(\"QuelloUtility\" "
                                                        "\"QuelloUtility\"\\)\\s+(\\d+)x(\\d+)\\S*\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    const QString tree = x.Run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const ShownWindow window{m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                                 m.captured(5).toInt()};
        if (wanted(window) &&
            x.Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.id}).contains(QStringLiteral("IsViewable")))
            windows.push_back(window);
    }
    return windows;
}

// The icon in the tray.
inline std::optional<ShownWindow> Icon(const testsupport::XSession& x)
{
    const auto icon = ProgramWindows(x, [](const ShownWindow& w) { return w.width <= 32 && w.height <= 32 && w.width > 8; });
    return icon.empty() ? std::nullopt : std::optional<ShownWindow>(icon.front());
}

// A shown window of the program of this size, other than the tray icon.
inline std::optional<QString> ShownOfSize(const testsupport::XSession& x, QSize size)
{
    for (const QString& window : x.ShownWindows("QuelloUtility"))
        if (x.WindowSize(window) == size)
            return window;
    return std::nullopt;
}

// The alert and its text area (window coordinates).
inline const QRect kAlertText(96, 14, 484, 234);
inline const QSize kAlertSize(600, 300);
// The middle of its OK button (window coordinates).
inline constexpr int kAlertOKX = 492 + 44;
inline constexpr int kAlertOKY = 266 + 10;

// The lines of text an alert shows, as the right end of each line's letters in
// the alert's text area (window coordinates).
inline std::vector<int> TextLineEnds(const QImage& alert)
{
    std::vector<int> ends;
    bool inLine = false;
    for (int y = kAlertText.top(); y <= kAlertText.bottom(); ++y) {
        int right = -1;
        for (int x = kAlertText.left(); x <= kAlertText.right(); ++x)
            if (qGray(alert.pixel(x, y)) < 100)
                right = x;
        if (right >= 0 && !inLine)
            ends.push_back(right);
        else if (right >= 0)
            ends.back() = std::max(ends.back(), right);
        inLine = right >= 0;
    }
    return ends;
}

// A private X server with a system tray (trayer) that owns its selection, so that
// a program started on it finds a status area.
class TrayDesktop {
public:
    TrayDesktop(int width, int height) : x(width, height) {}

    // Why the utility cannot be tried on it here (a tool missing, the program not
    // built), or empty.
    static std::string CannotRun()
    {
        if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
            return missing.toStdString() + " is not installed; the tray cannot be tried here";
        for (const char* tool : {"trayer", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return std::string(tool) + " is not installed; the tray cannot be tried here";
        if (!QFileInfo(kProgram).isExecutable())
            return "the program is not built: " + kProgram.toStdString();
        return {};
    }

    // Starts the tray; answers why it could not, or empty once it owns its selection.
    std::string Start(int limitMs)
    {
        if (!x.started())
            return "the X server " + x.display().toStdString() + " did not come up";
        tray.process.setProcessEnvironment(x.environment());
        tray.process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        if (!tray.process.waitForStarted(10000))
            return "trayer did not start";
        testsupport::XWindowView view(x.display().toStdString());
        if (!view.connected())
            return "no connection to the X server " + x.display().toStdString();
        if (!testsupport::WaitUntil([&] { return view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, limitMs))
            return "trayer took no tray selection (_NET_SYSTEM_TRAY_S0) within " + std::to_string(limitMs / 1000) +
                   " s";
        return {};
    }

    testsupport::XSession x;
    testsupport::ChildProcess tray;
};

// The icon once it is embedded at a steady place: the tray grows and moves as the
// icon arrives, so it counts once it is at the same place in two looks a moment apart.
inline std::optional<ShownWindow> SettledIcon(const testsupport::XSession& x, int limitMs)
{
    std::optional<ShownWindow> icon;
    const bool settled = testsupport::WaitUntil(
        [&] {
            const auto now = Icon(x);
            const bool same = now && icon && now->x == icon->x && now->y == icon->y && now->width == icon->width;
            icon = now;
            return same;
        },
        limitMs);
    return settled ? icon : std::nullopt;
}

} // namespace utilitytest
