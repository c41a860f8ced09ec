// The utility from the default settings: started as its own process in a fresh
// private home in the default virtual world, on a private X server with a system
// tray, and driven through its status menu with real clicks and keys. What the
// menu and the alerts say is read as a screen reader reads it, from the widgets
// the user sees (tests/support/ScreenReader). With the default "exactSensor" (no
// model named) the room-light reading must find the world's colorimeter; with the
// suite's analysis program as the only program beside the utility, the menu
// offers no one-click calibration. From a settings file that is not XML, the
// settings store says so in the utility's alert, which waits for the user; once it
// is closed the utility goes on to its icon in the tray. On a disk that filled up
// while the utility ran, the settings dialog's OK keeps the file and says so once.

#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/XSession.h"
#include "tests/utility/program/DisplayRecord.h"

#include "platform/display/DisplayServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

const QSize kAlertSize(600, 300);

using Item = testsupport::ScreenReader::Item;

// The utility from the defaults on a private X server with a tray, read by a
// screen reader: its icon in the tray at a steady place.
class TrayedDefaults {
public:
    TrayedDefaults() : x(1920, 1200) {}

    static QString missingTool()
    {
        if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
            return missing;
        for (const char* tool : {"trayer", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QString::fromLatin1(tool);
        return testsupport::ScreenReader::missingTool();
    }

    // prepare: what the home holds beyond the defaults, written into its root
    // before the program starts.
    ::testing::AssertionResult start(const char* prefix, const std::function<void(const QString&)>& prepare = {})
    {
        if (auto started = startProgram(prefix, prepare); !started)
            return started;
        return waitForIcon();
    }

    // The tray and the program, not waiting for its icon.
    ::testing::AssertionResult startProgram(const char* prefix, const std::function<void(const QString&)>& prepare)
    {
        if (!x.started())
            return ::testing::AssertionFailure() << "the X server " << x.display().toStdString() << " did not come up";
        reader = std::make_unique<testsupport::ScreenReader>(x.display());
        if (!reader->failure().isEmpty())
            return ::testing::AssertionFailure() << reader->failure().toStdString();
        tray.process.setProcessEnvironment(x.environment());
        tray.process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        if (!tray.process.waitForStarted(10000))
            return ::testing::AssertionFailure() << "trayer did not start";
        // A program that starts before the tray owns its selection finds no status area.
        testsupport::XWindowView view(x.display().toStdString());
        if (!view.connected())
            return ::testing::AssertionFailure() << "no connection to the X server " << x.display().toStdString();
        if (!WaitUntil([&] { return view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, kStartMs))
            return ::testing::AssertionFailure()
                   << "trayer took no tray selection (_NET_SYSTEM_TRAY_S0) within " << kStartMs / 1000 << " s";

        // Message boxes (not the utility's own alerts) are written to messages and answered at once.
        fresh = testsupport::MakeFreshHome(prefix, reader->environment(x.environment()));
        if (prepare)
            prepare(fresh.root);
        if (!testsupport::StartIn(program, kProgram, fresh, kStartMs))
            return ::testing::AssertionFailure() << "the program did not start";
        return ::testing::AssertionSuccess();
    }

    // The program's icon in the tray at a steady place.
    ::testing::AssertionResult waitForIcon()
    {
        // The tray grows and moves as the icon arrives: the icon counts once it is at
        // the same place in two looks a moment apart.
        const bool settled = WaitUntil(
            [&] {
                const auto now = Icon(x);
                const bool same = now && icon && now->x == icon->x && now->y == icon->y && now->width == icon->width;
                icon = now;
                return same;
            },
            kStartMs);
        if (!settled || !icon)
            return ::testing::AssertionFailure() << "no icon at a steady place in the tray within " << kStartMs / 1000
                                                 << " s; output:\n" << output();
        return ::testing::AssertionSuccess();
    }

    // Opens the menu with a click on the icon; answers its items as the screen
    // reader has them. On a loaded machine the icon may be embedded before the
    // program listens to it: then the user clicks again.
    std::optional<std::vector<Item>> openMenu()
    {
        return WaitUntil(
            [&]() -> std::optional<std::vector<Item>> {
                if (const auto now = Icon(x))
                    icon = now;
                x.Tool({"mousemove", QString::number(icon->x + icon->width / 2),
                        QString::number(icon->y + icon->height / 2), "click", "1"});
                return WaitUntil([&] { return reader->menuShown(); }, 20000);
            },
            60000);
    }

    // Walks the open menu with the Down key, as a screen-reader user does, until
    // the item of this text has the focus; at most once round the menu's items.
    ::testing::AssertionResult focusItem(const QString& text, const std::vector<Item>& items)
    {
        QStringList heard;
        for (std::size_t step = 0; step <= items.size(); ++step) {
            x.Tool({"key", "Down"});
            const auto taken = WaitUntil([&] { return reader->focusTaken(); }, 10000);
            if (!taken)
                return ::testing::AssertionFailure() << "Down moved the focus to no item within 10 s; heard so far: "
                                                     << heard.join(QStringLiteral(" | ")).toStdString();
            heard << *taken;
            if (*taken == text)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no item \"" << text.toStdString() << "\" once round the menu; heard: "
                                             << heard.join(QStringLiteral(" | ")).toStdString();
    }

    std::string output() const { return ReadAll(fresh.output()).toStdString(); }

    testsupport::XSession x;
    std::unique_ptr<testsupport::ScreenReader> reader;
    testsupport::ChildProcess tray;
    testsupport::FreshHome fresh;
    testsupport::ChildProcess program;
    std::optional<ShownWindow> icon;
};

std::string Describe(const std::vector<Item>& items)
{
    std::string text;
    for (const Item& item : items)
        text += "\n  " + item.role.toStdString() + ": " + item.text.toStdString();
    return text;
}

} // namespace

namespace testsupport {

void PrintTo(const ScreenReader::Item& item, std::ostream* out)
{
    *out << item.role.toStdString() << " \"" << item.text.toStdString() << "\"";
}

} // namespace testsupport

TEST(UtilityFromDefaults, TakeRoomLightMeasurementReadsTheWorldsColorimeter)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    TrayedDefaults run;
    ASSERT_TRUE(run.start("utility-defaults"));
    // The menu opened with a click on the icon, the Down key to the item the user
    // hears named, and Return.
    const auto items = run.openMenu();
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QStringLiteral("Take Room Light Measurement..."), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});

    const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 60000);
    ASSERT_TRUE(alert.has_value()) << "no alert within 60 s of Take Room Light Measurement; output:\n" << run.output();
    // What the alert says: the reading, not one of the sensor's error messages
    // ("Unexpected error while trying to use the Quello sensor! ...", "Sensor not found! ...").
    static const QRegularExpression reading(
        QStringLiteral("^Current Room Light Level: (Very Low|Moderately Low|Medium|High|Very High)$"));
    const auto [read, said] =
        run.reader->waitForText([](const QString& text) { return reading.match(text).hasMatch(); }, 30000);
    EXPECT_TRUE(read) << "the shown windows say: " << said.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(QFileInfo::exists(run.fresh.messages())) << ReadAll(run.fresh.messages()).toStdString();
}

// With the suite's analysis program as the only program beside the utility,
// nothing can carry out a one-click calibration: the menu shows no "Calibrate"
// or "Revanta" item for any display, only the items that do something. The home
// holds the display records that program leaves, each display marked as one to
// calibrate, so that a calibrating main program would be offered the items.
TEST(UtilityFromDefaults, TheMenuOffersNoCalibrationBesideTheAnalysisProgramAlone)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();
    if (!QFileInfo(QFileInfo(kProgram).absolutePath() + QStringLiteral("/QuelloTarsel")).isExecutable())
        GTEST_SKIP() << "the analysis program is not built beside the utility";

    testsupport::enterPrivateWorld("utility-no-calibrate-world");
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    ASSERT_FALSE(displays.empty()) << "the default world has no display";
    const auto writeRecords = [&](const QString& root) {
        const QString folder = root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation");
        QDir().mkpath(folder);
        for (std::size_t i = 0; i < displays.size(); ++i) {
            QFile record(folder + QLatin1Char('/') + QString::fromStdString(displays[i].uuid) + QStringLiteral(".xml"));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly)) << record.fileName().toStdString();
            record.write(utilitytest::DisplayRecord(displays[i].uuid, QStringLiteral("Desk %1").arg(i + 1)));
        }
    };
    TrayedDefaults run;
    ASSERT_TRUE(run.start("utility-no-calibrate", writeRecords));
    const auto items = run.openMenu();
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    const Item separator{QString(), QStringLiteral("separator")};
    const auto entry = [](const char* text) { return Item{QString::fromLatin1(text), QStringLiteral("menu item")}; };
    const std::vector<Item> expected{entry("Explain Status..."),
                                     entry("Launch Quello"),
                                     separator,
                                     entry("Preferences..."),
                                     entry("About QuelloUtility..."),
                                     entry("Take Room Light Measurement..."),
                                     separator,
                                     entry("What's New..."),
                                     separator,
                                     entry("Profile Management..."),
                                     separator,
                                     entry("Quit")};
    EXPECT_EQ(*items, expected);
    for (const Item& item : *items)
        EXPECT_FALSE(item.text.startsWith(QLatin1String("Calibrate")) || item.text.startsWith(QLatin1String("Revanta")))
            << item.text.toStdString();
    run.x.Tool({"key", "Escape"});
}

TEST(UtilityFromDefaults, ABrokenSettingsFileIsSaidInTheAlertAndTheIconComesOnceTheUserClosesIt)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    const QString settings = QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml");
    TrayedDefaults run;
    ASSERT_TRUE(run.startProgram("utility-broken-settings", [&](const QString& root) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + settings).path()));
        QFile broken(root + settings);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("<?xml version=\"1.0\"?><Preferences><Cut");
    }));
    const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, kStartMs);
    ASSERT_TRUE(alert.has_value()) << "no alert within " << kStartMs / 1000 << " s; output:\n" << run.output();
    EXPECT_EQ(run.x.Tool({"getwindowname", *alert}), QStringLiteral("QuelloUtility 3.5"));
    // What the alert says: the store's lines, as on standard error too.
    const auto [read, said] = run.reader->waitForText(
        [](const QString& text) {
            return text.startsWith(QLatin1String("Preferences.ReadPrefs\nerr=")) &&
                   text.endsWith(QLatin1String("\nwhere=4\nname=Preferences.xml\n"));
        },
        30000);
    EXPECT_TRUE(read) << "the shown windows say: " << said.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(QString::fromStdString(run.output()).contains(QStringLiteral("Preferences.ReadPrefs\n")))
        << run.output();
    // Start-up waits for the user: no icon in the tray while the alert is up.
    EXPECT_FALSE(Icon(run.x)) << "the icon came with the alert still up";

    run.x.Click(*alert, 492 + 44, 266 + 10); // OK
    ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, kAlertSize); }, 30000)) << "OK did not close the alert";
    ASSERT_TRUE(run.waitForIcon());
    EXPECT_FALSE(ShownOfSize(run.x, kAlertSize)) << "a second alert";
    EXPECT_EQ(QString::fromStdString(run.output()).count(QStringLiteral("Preferences.ReadPrefs")), 1) << run.output();
    EXPECT_TRUE(ReadAll(run.fresh.root + settings).contains(QStringLiteral("</Preferences>")))
        << "the defaults were not written back";
    EXPECT_FALSE(QFileInfo::exists(run.fresh.messages())) << ReadAll(run.fresh.messages()).toStdString();
}

// The settings dialog's OK when the disk holding the settings has filled up since
// start-up: every control's setting is written as the dialog closes, each write
// fails, and the user is told once, in the store's alert; the file stays as it
// was, byte for byte, with no temporary file beside it.
TEST(UtilityFromDefaults, TheSettingsDialogsOKOnAFullDiskKeepsTheFileAndSaysSo)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    const QString settings = QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml");
    std::unique_ptr<testsupport::SmallDisk> disk;
    TrayedDefaults run;
    // A value the dialog shows as off: its OK writes "False" in its place.
    ASSERT_TRUE(run.start("utility-settings-dialog-full", [&](const QString& root) {
        disk = std::make_unique<testsupport::SmallDisk>(root + QStringLiteral("/config/Veltrano"), 1024);
        if (!disk->mounted())
            return;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + settings).path()));
        QFile file(root + settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<Preferences><NotificationsOnStartup>maybe</NotificationsOnStartup></Preferences>\n");
    }));
    if (!disk->mounted())
        GTEST_SKIP() << disk->why().toStdString();
    const QString path = run.fresh.root + settings;
    const QString before = ReadAll(path);
    ASSERT_TRUE(before.contains(QStringLiteral("<NotificationsOnStartup>maybe</NotificationsOnStartup>")))
        << before.toStdString();
    ASSERT_TRUE(disk->fill());

    const auto items = run.openMenu();
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QStringLiteral("Preferences..."), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});
    const auto dialog = WaitUntil([&] { return ShownOfSize(run.x, QSize(870, 300)); }, 60000);
    ASSERT_TRUE(dialog.has_value()) << "no settings dialog within 60 s; output:\n" << run.output();
    // OK is the default button.
    run.x.Tool({"windowactivate", "--sync", *dialog});
    run.x.Tool({"key", "--window", *dialog, "Return"});

    const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 60000);
    ASSERT_TRUE(alert.has_value()) << "no alert within 60 s of OK; output:\n" << run.output();
    const auto [read, said] = run.reader->waitForText(
        [](const QString& text) {
            return text.startsWith(QStringLiteral("Preferences.WritePrefs\nerr=%1\nwhat=\nwhere=").arg(ENOSPC));
        },
        30000);
    EXPECT_TRUE(read) << "the shown windows say: " << said.join(QStringLiteral(" | ")).toStdString();
    run.x.Click(*alert, 492 + 44, 266 + 10); // OK
    ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, kAlertSize); }, 30000)) << "OK did not close the alert";
    EXPECT_FALSE(WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 5000)) << "a second alert";
    EXPECT_FALSE(ShownOfSize(run.x, QSize(870, 300))) << "the dialog is still open";
    const QString output = QString::fromStdString(run.output());
    EXPECT_EQ(output.count(QStringLiteral("Preferences.WritePrefs\n")), 1) << run.output();
    EXPECT_TRUE(output.contains(QStringLiteral("cannot write ") + path + QStringLiteral(": No space left on device")))
        << run.output();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.xml"});
}
