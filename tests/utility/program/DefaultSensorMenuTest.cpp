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
#include "tests/utility/program/DisplayRecord.h"
#include "tests/utility/program/TrayedDefaults.h"

#include "platform/display/DisplayServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using namespace utilitytest;
using testsupport::WaitUntil;

namespace {

// Opens the settings dialog from the status menu, by the keys a screen-reader user
// presses, and presses its OK, the default button: every control's setting is written.
::testing::AssertionResult PressOKInTheSettingsDialog(TrayedDefaults& run)
{
    const auto items = run.openMenu();
    if (!items)
        return ::testing::AssertionFailure() << "no menu came up within 60 s of clicking the icon; output:\n"
                                             << run.output();
    if (auto found = run.focusItem(QStringLiteral("Preferences..."), *items); !found)
        return found << Describe(*items);
    run.x.Tool({"key", "Return"});
    const auto dialog = WaitUntil([&] { return ShownOfSize(run.x, QSize(870, 300)); }, 60000);
    if (!dialog)
        return ::testing::AssertionFailure() << "no settings dialog within 60 s; output:\n" << run.output();
    run.x.Tool({"windowactivate", "--sync", *dialog});
    run.x.Tool({"key", "--window", *dialog, "Return"});
    return ::testing::AssertionSuccess();
}

} // namespace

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
    const Item separator{QString(), QStringLiteral("separator"), false}; // nothing to choose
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

TEST(UtilityFromDefaults, ABrokenSettingsFileIsSaidInTheAlertWhileTheIconComesWithoutWaitingForTheUser)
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
    // What the alert says: the store's lines, as on standard error too, then the file
    // and the reason in words.
    const QString words = QStringLiteral("\nwhere=4\nname=Preferences.xml\nThe settings file %1 cannot be read: it "
                                         "holds no settings the program can read (")
                              .arg(run.fresh.root + settings);
    const auto [read, said] = run.reader->waitForText(
        [&](const QString& text) {
            return text.startsWith(QLatin1String("Preferences.ReadPrefs\nerr=")) && text.contains(words) &&
                   text.endsWith(QLatin1String(").\n"));
        },
        30000);
    EXPECT_TRUE(read) << "the shown windows say: " << said.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(QString::fromStdString(run.output()).contains(QStringLiteral("Preferences.ReadPrefs\n")))
        << run.output();
    // Start-up does not wait for the user: the alert comes once start-up is done,
    // and the icon is in the tray while it is up.
    ASSERT_TRUE(run.waitForIcon());
    EXPECT_TRUE(ShownOfSize(run.x, kAlertSize)) << "the alert closed by itself";

    run.x.Click(*alert, 492 + 44, 266 + 10); // OK
    ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, kAlertSize); }, 30000)) << "OK did not close the alert";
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

    ASSERT_TRUE(PressOKInTheSettingsDialog(run));

    const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 60000);
    ASSERT_TRUE(alert.has_value()) << "no alert within 60 s of OK; output:\n" << run.output();
    const auto [read, said] = run.reader->waitForText(
        [&](const QString& text) {
            return text.startsWith(QStringLiteral("Preferences.WritePrefs\nerr=%1\nwhat=\nwhere=").arg(ENOSPC)) &&
                   text.endsWith(QStringLiteral("\nThe settings were not saved: cannot write %1: No space left on "
                                                "device.\n")
                                     .arg(path));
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

// A settings file the user made read-only (chmod 444): the utility reads it, keeps it
// byte for byte with its mode through the start and through the settings dialog's
// OK, and says so once, in words, at the start. The tests run as root, who may write
// any file: only the file's mode can keep it.
TEST(UtilityFromDefaults, ASettingsFileTheUserMadeReadOnlyIsKeptByteForByteAndSaidOnce)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    const QString settings = QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml");
    // A value the dialog shows as off: its OK would write "False" in its place.
    const QByteArray mine = "<?xml version=\"1.0\"?>\n<Preferences App=\"by hand\">\n"
                            "    <NotificationsOnStartup>maybe</NotificationsOnStartup>\n</Preferences>\n";
    TrayedDefaults run;
    ASSERT_TRUE(run.startProgram("utility-settings-read-only", [&](const QString& root) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + settings).path()));
        QFile file(root + settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mine);
        file.close();
        ASSERT_TRUE(QFile::setPermissions(root + settings,
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }));
    const QString path = run.fresh.root + settings;
    const auto kept = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 07777) == 0444 &&
               ReadAll(path).toUtf8() == mine;
    };

    // The start's write of the settings meets the file: said in the alert, in words.
    const auto startAlert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, kStartMs);
    ASSERT_TRUE(startAlert.has_value()) << "no alert about the read-only file at the start; output:\n" << run.output();
    const auto [read, said] = run.reader->waitForText(
        [&](const QString& text) {
            return text.contains(QStringLiteral("The settings file %1 is read-only.").arg(path));
        },
        30000);
    EXPECT_TRUE(read) << "the shown windows say: " << said.join(QStringLiteral(" | ")).toStdString();
    run.x.Click(*startAlert, 492 + 44, 266 + 10); // OK
    ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, kAlertSize); }, 30000)) << "OK did not close the alert";
    ASSERT_TRUE(run.waitForIcon());
    EXPECT_TRUE(kept()) << ReadAll(path).toStdString();

    // A change of the settings: the dialog's OK writes every control's setting.
    ASSERT_TRUE(PressOKInTheSettingsDialog(run));
    ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, QSize(870, 300)); }, 60000)) << "OK did not close the dialog";
    EXPECT_FALSE(WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 5000)) << "the file was said again";

    EXPECT_TRUE(kept()) << ReadAll(path).toStdString();
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.xml"});
    const QString output = QString::fromStdString(run.output());
    EXPECT_EQ(output.count(QStringLiteral("The settings file %1 is read-only.").arg(path)), 1) << run.output();
}
