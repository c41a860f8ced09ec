// The utility from the default settings: started as its own process in a fresh
// private home in the default virtual world, on a private X server with a system
// tray, and driven through its status menu with real clicks and keys. With the
// default "exactSensor" (no model named) the room-light reading must find the
// world's colorimeter.

#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/XSession.h"
#include "tests/utility/program/UtilityWindows.h"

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
using namespace utilitytest;


// The status menu, open: a mapped window of the program as wide as a menu.
std::optional<ShownWindow> OpenMenu(const testsupport::XSession& x)
{
    const auto menu = ProgramWindows(x, [](const ShownWindow& w) { return w.width > 100 && w.height > 100; });
    return menu.empty() ? std::nullopt : std::optional<ShownWindow>(menu.front());
}

} // namespace

TEST(UtilityFromDefaults, TakeRoomLightMeasurementReadsTheWorldsColorimeter)
{
    if (const std::string why = TrayDesktop::CannotRun(); !why.empty())
        GTEST_SKIP() << why;

    // A program that starts before the tray owns its selection finds no status area.
    TrayDesktop desktop(1920, 1200);
    const std::string notReady = desktop.Start(kStartMs);
    ASSERT_TRUE(notReady.empty()) << notReady;
    const testsupport::XSession& x = desktop.x;

    // Message boxes (not the utility's own alerts) are written to messages and answered at once.
    const testsupport::FreshHome fresh = testsupport::MakeFreshHome("utility-defaults", x.environment());
    const QString messages = fresh.messages();
    testsupport::ChildProcess program;
    ASSERT_TRUE(testsupport::StartIn(program, kProgram, fresh, kStartMs));
    const QString outputFile = fresh.output();
    const auto output = [&] { return ReadAll(outputFile).toStdString(); };

    const bool launchable =
        QFileInfo(QFileInfo(kProgram).absolutePath() + QStringLiteral("/QuelloTarsel")).isExecutable();
    std::optional<ShownWindow> icon = SettledIcon(x, kStartMs);
    ASSERT_TRUE(icon) << "no icon at a steady place in the tray within " << kStartMs / 1000 << " s; output:\n"
                      << output();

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
                                          std::string list;
                                          for (const QString& w : x.ShownWindows("."))
                                              if (const auto size = x.WindowSize(w))
                                                  list += " " + x.Tool({"getwindowname", w}).toStdString() + " " +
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
