// The tray icon while the utility's own windows are open. The profile browser and
// the settings dialog are application-modal; the icon in the tray (trayer, an
// XEmbed tray) must still take a click of either button, show the menu rebuilt
// with Quit the only entry that can be chosen, and Quit must end the utility
// once the user confirms it. The program runs from the defaults in a fresh
// private home; the menu is read as a screen reader reads it, the windows as the
// X server lists them.

#include "tests/utility/program/DisplayRecord.h"
#include "tests/utility/program/TrayedDefaults.h"

#include "platform/display/DisplayServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace utilitytest;
using testsupport::WaitUntil;

namespace {

struct OwnWindow {
    const char* command; // the menu entry that opens it
    QSize size;          // the window as the X server has it
};

const OwnWindow kProfileBrowser{"Profile Management...", QSize(1000, 592)};
const OwnWindow kSettingsDialog{"Preferences...", QSize(870, 300)};

std::optional<ShownWindow> Shown(const testsupport::XSession& x, QSize size)
{
    const auto windows =
        ProgramWindows(x, [&](const ShownWindow& w) { return w.width == size.width() && w.height == size.height(); });
    return windows.empty() ? std::nullopt : std::optional<ShownWindow>(windows.front());
}

std::string ProgramWindowsShown(const testsupport::XSession& x)
{
    std::string text;
    for (const ShownWindow& w : ProgramWindows(x, [](const ShownWindow&) { return true; }))
        text += "\n  " + w.id.toStdString() + " " + std::to_string(w.width) + " x " + std::to_string(w.height) + " at " +
                std::to_string(w.x) + ", " + std::to_string(w.y);
    return text;
}

// A shown window of the program that is neither the icon nor one of these.
bool MenuShown(const testsupport::XSession& x, const std::vector<QSize>& others)
{
    return !ProgramWindows(x, [&](const ShownWindow& w) {
                return w.width > 64 && w.height > 64 &&
                       std::find(others.begin(), others.end(), QSize(w.width, w.height)) == others.end();
            }).empty();
}

// Every entry of the menu dimmed but Quit, the last.
::testing::AssertionResult OnlyQuitCanBeChosen(const std::vector<Item>& items)
{
    if (items.empty() || items.back() != Item{QStringLiteral("Quit"), QStringLiteral("menu item"), true})
        return ::testing::AssertionFailure() << "the menu does not end with Quit, enabled:" << Describe(items);
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        if (items[i].role == QLatin1String("menu item") && items[i].enabled)
            return ::testing::AssertionFailure() << "\"" << items[i].text.toStdString()
                                                 << "\" can be chosen:" << Describe(items);
    return ::testing::AssertionSuccess();
}

// Opens the window through the menu, clicks the icon with the left and then the
// right button (each shows the menu, Escape closes it), chooses Quit and
// confirms it: the program ends, normally.
void QuitFromTheTrayOver(const OwnWindow& own, const char* prefix)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    TrayedDefaults run;
    ASSERT_TRUE(run.start(prefix));
    const auto items = run.openMenu();
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QString::fromLatin1(own.command), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});
    const auto window = WaitUntil([&] { return Shown(run.x, own.size); }, 60000);
    ASSERT_TRUE(window.has_value()) << own.command << " showed no window of " << own.size.width() << " x "
                                    << own.size.height() << " within 60 s; the program's windows:"
                                    << ProgramWindowsShown(run.x) << "\noutput:\n" << run.output();

    for (const int button : {1, 3}) {
        SCOPED_TRACE(button == 1 ? "left button" : "right button");
        const auto over = run.openMenu(button);
        ASSERT_TRUE(over.has_value()) << "no menu came up within 60 s of clicking the icon with " << own.command
                                      << " open; output:\n" << run.output();
        EXPECT_TRUE(OnlyQuitCanBeChosen(*over));
        run.x.Tool({"key", "Escape"});
        ASSERT_TRUE(WaitUntil([&] { return !MenuShown(run.x, {own.size}); }, 30000))
            << "Escape did not close the menu within 30 s";
        ASSERT_TRUE(Shown(run.x, own.size)) << "the window closed with the menu";
    }

    const auto quitMenu = run.openMenu();
    ASSERT_TRUE(quitMenu.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QStringLiteral("Quit"), *quitMenu)) << Describe(*quitMenu);
    run.x.Tool({"key", "Return"});
    const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 60000);
    ASSERT_TRUE(alert.has_value()) << "Quit asked nothing within 60 s; output:\n" << run.output();
    const auto [asked, said] = run.reader->waitForText(
        [](const QString& text) { return text.startsWith(QLatin1String("Are you sure that you want to quit?")); },
        30000);
    EXPECT_TRUE(asked) << "the shown windows say: " << said.join(QStringLiteral(" | ")).toStdString();
    run.x.Click(*alert, 492 + 44, 266 + 10); // OK
    ASSERT_TRUE(run.program.process.waitForFinished(60000))
        << "the utility did not end within 60 s of OK; output:\n" << run.output();
    EXPECT_EQ(run.program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.process.exitCode(), 0) << run.output();
}

} // namespace

TEST(TrayOverOwnWindows, WithTheProfileBrowserOpenTheMenuOffersOnlyQuitAndQuitEndsTheUtility)
{
    QuitFromTheTrayOver(kProfileBrowser, "utility-tray-over-browser");
}

TEST(TrayOverOwnWindows, WithTheSettingsDialogOpenTheMenuOffersOnlyQuitAndQuitEndsTheUtility)
{
    QuitFromTheTrayOver(kSettingsDialog, "utility-tray-over-settings");
}

// The status area restarts (its panel restarted) while the profile browser is
// open: the icon docks in the new one, and its menu still opens over the browser,
// with Quit alone to choose. On the X server's own displays, not a virtual world.
TEST(TrayOverOwnWindows, AfterTheStatusAreaRestartsTheMenuStillOpensOverTheBrowser)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    TrayedDefaults run;
    run.realWorld = true;
    ASSERT_TRUE(run.start("utility-tray-restart"));
    const auto items = run.openMenu();
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QString::fromLatin1(kProfileBrowser.command), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return Shown(run.x, kProfileBrowser.size); }, 60000))
        << "no profile browser within 60 s; the program's windows:" << ProgramWindowsShown(run.x) << "\noutput:\n"
        << run.output();

    ASSERT_TRUE(run.restartTray()) << "output:\n" << run.output();
    const auto over = run.openMenu();
    ASSERT_TRUE(over.has_value()) << "no menu came up within 60 s of clicking the icon in the restarted tray; "
                                     "the program's windows:"
                                  << ProgramWindowsShown(run.x) << "\noutput:\n" << run.output();
    EXPECT_TRUE(OnlyQuitCanBeChosen(*over));
    run.x.Tool({"key", "Escape"});
    EXPECT_TRUE(Shown(run.x, kProfileBrowser.size)) << "the browser closed";
}

// The recalibration reminder's box, a timer's own window, is open: the menu
// offers Quit alone, as over the utility's other windows, instead of entries
// that would do nothing.
TEST(TrayOverOwnWindows, WithTheRecalibrationRemindersBoxOpenTheMenuOffersOnlyQuit)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    // Displays last calibrated years ago, and boxes that wait for the user.
    testsupport::enterPrivateWorld("utility-reminder-world");
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    ASSERT_FALSE(displays.empty()) << "the default world has no display";
    const auto prepare = [&](const QString& root) {
        const QString folder = root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation");
        QDir().mkpath(folder);
        for (std::size_t i = 0; i < displays.size(); ++i) {
            QFile record(folder + QLatin1Char('/') + QString::fromStdString(displays[i].uuid) + QStringLiteral(".xml"));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly)) << record.fileName().toStdString();
            record.write(utilitytest::DisplayRecord(displays[i].uuid, QStringLiteral("Desk %1").arg(i + 1))
                             .replace("</Record>", "<LastCalibrated>2020-01-01 10:00:00</LastCalibrated></Record>"));
        }
        const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
        QDir().mkpath(settings);
        QFile prefs(settings + QStringLiteral("/Preferences.xml"));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write("<?xml version=\"1.0\"?>\n<Preferences App=\"test\">\n"
                    "    <DismissDialogs>0</DismissDialogs>\n</Preferences>\n");
    };
    TrayedDefaults run;
    ASSERT_TRUE(run.start("utility-reminder", prepare));
    const auto [reminded, said] = run.reader->waitForText(
        [](const QString& text) { return text.contains(QLatin1String("exceeded the reminder period")); }, kStartMs);
    ASSERT_TRUE(reminded) << "no recalibration reminder; the shown windows say: "
                          << said.join(QStringLiteral(" | ")).toStdString() << "\noutput:\n" << run.output();
    ASSERT_TRUE(ShownOfSize(run.x, kAlertSize)) << "the reminder's box is not shown";

    const auto over = run.openMenu();
    ASSERT_TRUE(over.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    EXPECT_TRUE(OnlyQuitCanBeChosen(*over));
    run.x.Tool({"key", "Escape"});
}
