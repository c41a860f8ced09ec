// The utility from the default settings: started as its own process in a fresh
// private home in the default virtual world, on a private X server with a system
// tray, and driven through its status menu with real clicks and keys. With the
// default "exactSensor" (no model named) the room-light reading must find the
// world's colorimeter.

#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::WaitUntil;

const QString kProgram = QStringLiteral(QUELLO_UTILITY_EXE);
constexpr int kStartMs = 120000;

QString ReadAll(const QString& path)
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
std::vector<ShownWindow> ProgramWindows(const testsupport::XSession& x,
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

std::optional<ShownWindow> Icon(const testsupport::XSession& x)
{
    const auto icon = ProgramWindows(x, [](const ShownWindow& w) { return w.width <= 32 && w.height <= 32 && w.width > 8; });
    return icon.empty() ? std::nullopt : std::optional<ShownWindow>(icon.front());
}

// A shown window of the program of this size, other than the tray icon.
std::optional<QString> ShownOfSize(const testsupport::XSession& x, QSize size)
{
    for (const QString& window : x.ShownWindows("QuelloUtility"))
        if (x.WindowSize(window) == size)
            return window;
    return std::nullopt;
}

// The status menu, open: a mapped window of the program as wide as a menu.
std::optional<ShownWindow> OpenMenu(const testsupport::XSession& x)
{
    const auto menu = ProgramWindows(x, [](const ShownWindow& w) { return w.width > 100 && w.height > 100; });
    return menu.empty() ? std::nullopt : std::optional<ShownWindow>(menu.front());
}

// The lines of text an alert shows, as the right end of each line's letters in
// the alert's text area (window coordinates).
const QRect kAlertText(96, 14, 484, 234);
const QSize kAlertSize(600, 300);
std::vector<int> TextLineEnds(const QImage& alert)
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

} // namespace

TEST(UtilityFromDefaults, TakeRoomLightMeasurementReadsTheWorldsColorimeter)
{
    if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried here";
    for (const char* tool : {"trayer", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed; the tray cannot be tried here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    testsupport::XSession x(1920, 1200);
    ASSERT_TRUE(x.started()) << "the X server " << x.display().toStdString() << " did not come up";
    testsupport::ChildProcess tray;
    tray.process.setProcessEnvironment(x.environment());
    tray.process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    ASSERT_TRUE(tray.process.waitForStarted(10000)) << "trayer did not start";
    // A program that starts before the tray owns its selection finds no status area.
    testsupport::XWindowView view(x.display().toStdString());
    ASSERT_TRUE(view.connected()) << "no connection to the X server " << x.display().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, kStartMs))
        << "trayer took no tray selection (_NET_SYSTEM_TRAY_S0) within " << kStartMs / 1000 << " s";

    // Message boxes (not the utility's own alerts) are written to messages and answered at once.
    const testsupport::FreshHome fresh = testsupport::MakeFreshHome("utility-defaults", x.environment());
    const QString messages = fresh.messages();
    testsupport::ChildProcess program;
    ASSERT_TRUE(testsupport::StartIn(program, kProgram, fresh, kStartMs));
    const QString outputFile = fresh.output();
    const auto output = [&] { return ReadAll(outputFile).toStdString(); };

    const bool launchable =
        QFileInfo(QFileInfo(kProgram).absolutePath() + QStringLiteral("/QuelloTarsel")).isExecutable();
    // The tray grows and moves as the icon arrives: the icon counts once it is at
    // the same place in two looks a moment apart.
    std::optional<ShownWindow> icon;
    const bool settled = WaitUntil(
        [&] {
            const auto now = Icon(x);
            const bool same = now && icon && now->x == icon->x && now->y == icon->y && now->width == icon->width;
            icon = now;
            return same;
        },
        kStartMs);
    ASSERT_TRUE(settled && icon) << "no icon at a steady place in the tray within " << kStartMs / 1000
                                 << " s; output:\n" << output();

    // The menu opened with a click on the icon, the arrow keys down to the item
    // and Return, as a user would. On a loaded machine the icon may be embedded
    // before the program listens to it, or the keys may come before the menu
    // takes the keyboard: then, with no alert shown, the user tries again.
    const auto openAndChoose = [&] {
        const auto menu = WaitUntil(
            [&]() -> std::optional<ShownWindow> {
                if (ShownOfSize(x, kAlertSize))
                    return std::nullopt;
                // Clicked where the icon is now.
                if (const auto now = Icon(x))
                    icon = now;
                x.Tool({"mousemove", QString::number(icon->x + icon->width / 2),
                        QString::number(icon->y + icon->height / 2), "click", "1"});
                return WaitUntil([&] { return OpenMenu(x); }, 30000);
            },
            60000);
        if (!menu)
            return;
        // Its items are drawn: dark letters on the menu.
        const QRect menuArea(menu->x, menu->y, menu->width, menu->height);
        WaitUntil(
            [&] {
                const QImage shown = x.ScreenImage(menuArea);
                for (int y = 0; y < shown.height(); ++y)
                    for (int i = 0; i < shown.width(); ++i)
                        if (qGray(shown.pixel(i, y)) < 80)
                            return true;
                return false;
            },
            20000);
        // Explain Status, Launch (on while the suite's analysis program sits beside
        // the utility, skipped by the keys when off), Preferences, About, Take Room
        // Light Measurement.
        QStringList keys{"key"};
        for (int i = 0; i < (launchable ? 5 : 4); ++i)
            keys << "Down";
        x.Tool(keys << "Return");
    };
    const auto alert = WaitUntil(
        [&]() -> std::optional<QString> {
            if (const auto shown = ShownOfSize(x, kAlertSize))
                return shown;
            if (!OpenMenu(x))
                openAndChoose();
            return WaitUntil([&] { return ShownOfSize(x, kAlertSize); }, 30000);
        },
        kStartMs);
    ASSERT_TRUE(alert.has_value()) << "no alert after Take Room Light Measurement; shown windows:"
                                   << [&] {
                                          std::string list;   // ' ' as a char: GCC 12 bug 105329 (-Wrestrict)
                                          for (const QString& w : x.ShownWindows("."))
                                              if (const auto size = x.WindowSize(w))
                                                  list += ' ' + x.Tool({"getwindowname", w}).toStdString() + " " +
                                                          std::to_string(size->width()) + "x" +
                                                          std::to_string(size->height());
                                          return list;
                                      }()
                                   << "\noutput:\n" << output();
    // The alert is drawn once its text is: wait for letters in its text area.
    std::vector<int> lines;
    WaitUntil(
        [&] {
            lines = TextLineEnds(x.WindowImage(*alert));
            return !lines.empty();
        },
        30000);
    // "Current Room Light Level: <level>" is one short line; the sensor's error
    // messages ("Unexpected error while trying to use the Quello sensor! Please
    // try again.", "Sensor not found! ...") run past the middle of the area.
    ASSERT_EQ(lines.size(), 1u) << "the alert shows " << lines.size() << " lines";
    EXPECT_LT(lines[0], kAlertText.left() + kAlertText.width() / 2) << "a long message instead of the reading";
    EXPECT_FALSE(QFileInfo::exists(messages)) << ReadAll(messages).toStdString();
}
