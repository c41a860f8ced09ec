// The utility's settings file when the machine refuses to write it: the real program
// in a fresh private home on a private X server (without a tray, so the virtual
// world's status item stands in), its settings folder on a small disk filled to the
// last block, or made read-only and the program run as an ordinary user would run
// it. A file the user edited by hand survives the start byte for byte, the failure
// is said in the utility's alert, and a file that cannot be read is said once, not
// by every timer that reads it.

#include "tests/support/BuildPaths.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using testsupport::WaitUntil;

const QString kProgram = QString::fromUtf8(QUELLO_UTILITY_EXE);
constexpr int kStartMs = 120000;
const QSize kAlertSize(600, 300);
// The middle of the alert's OK button.
constexpr QPoint kAlertOK{492 + 44, 266 + 10};
// Printed once start-up has made the status item, after the settings were read and written.
const QString kCameUp = QStringLiteral("No status area on this desktop");
const QString kFolder = QStringLiteral("/config/Veltrano/QuelloUtility");

// A settings file as a user leaves it after editing it by hand.
const QByteArray kHandEdited = "<?xml version=\"1.0\"?>\n<Preferences App=\"by hand\">\n"
                               "    <helpURL>file:///home/me/help.html</helpURL>\n"
                               "    <DismissDialogs>0</DismissDialogs>\n</Preferences>\n";

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The utility on a private X server without a tray, in a fresh home, started as an
// ordinary user would start it.
class UtilityOnHostileDisk {
public:
    UtilityOnHostileDisk() : x(1280, 1024) {}
    ~UtilityOnHostileDisk()
    {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(20000)) {
                program.kill();
                program.waitForFinished(10000);
            }
        }
        disk.reset();
        if (!fresh.root.isEmpty()) {
            QFile::setPermissions(fresh.root + kFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
            QDir(fresh.root).removeRecursively();
        }
    }

    // Why the run cannot be made here; empty when it can.
    QString cannotRun() const
    {
        if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
            return missing + QStringLiteral(" is not installed");
        if (!QFileInfo(kProgram).isExecutable())
            return QStringLiteral("the program is not built: ") + kProgram;
        return {};
    }

    // The home with the settings folder on a small disk (prepare writes into the
    // folder before the disk is filled); false with why() set when no disk can be had.
    bool makeHome(const char* prefix, bool smallDisk)
    {
        // With a screen reader, the program is read by it.
        fresh = testsupport::MakeFreshHome(prefix, reader ? reader->environment(x.environment()) : x.environment());
        const QString settings = fresh.root + kFolder;
        if (smallDisk) {
            // The folder of both programs' settings, the utility's among them.
            disk = std::make_unique<testsupport::SmallDisk>(fresh.root + QStringLiteral("/config/Veltrano"), 1024);
            if (!disk->mounted()) {
                mWhy = disk->why();
                return false;
            }
        }
        return QDir().mkpath(settings);
    }

    QString settingsFile() const { return fresh.root + kFolder + QStringLiteral("/Preferences.xml"); }

    ::testing::AssertionResult start()
    {
        if (!x.started())
            return ::testing::AssertionFailure() << "the X server did not come up";
        program.setProcessEnvironment(fresh.env);
        program.setWorkingDirectory(fresh.root);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(fresh.output());
        program.start(kProgram, QStringList());
        if (!program.waitForStarted(kStartMs))
            return ::testing::AssertionFailure() << "the program did not start";
        return ::testing::AssertionSuccess();
    }

    QString output() const { return QString::fromUtf8(ReadBytes(fresh.output())); }

    std::optional<QString> alert() const
    {
        for (const QString& window : x.ShownWindows(QStringLiteral("QuelloUtility")))
            if (x.WindowSize(window) == kAlertSize)
                return window;
        return std::nullopt;
    }

    // Answers every alert that comes until start-up has made the status item and
    // at least `expected` alerts, which start-up holds until its end, were answered;
    // the number of alerts answered, or nullopt when that did not happen within the
    // limit.
    std::optional<int> answerAlertsUntilUp(int expected = 1)
    {
        int answered = 0;
        QDeadlineTimer deadline(kStartMs);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            if (answered >= expected && output().contains(kCameUp))
                return answered;
            if (const auto shown = alert()) {
                x.Click(*shown, kAlertOK.x(), kAlertOK.y());
                // One look: an alert can close between two.
                if (WaitUntil(
                        [&] {
                            const auto now = alert();
                            return !now || *now != *shown;
                        },
                        30000))
                    ++answered;
                continue;
            }
            testsupport::Pause(200);
        }
        return std::nullopt;
    }

    const QString& why() const { return mWhy; }

    testsupport::XSession x;
    // Made before makeHome() by a test that reads what the alerts say.
    std::unique_ptr<testsupport::ScreenReader> reader;
    testsupport::FreshHome fresh;
    std::unique_ptr<testsupport::SmallDisk> disk;
    testsupport::ModeBoundProcess program;

private:
    QString mWhy;
};

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The hidden files beside the settings file: a temporary file left by a failed write.
QStringList HiddenFiles(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// On a full disk and in a read-only folder, the start-up's write of the settings
// fails: the hand-edited file stays as it was, the user is told once in the
// utility's alert, and start-up goes on.
TEST(UtilitySettingsOnHostileDisk, AHandEditedFileSurvivesTheStartByteForByte)
{
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
        UtilityOnHostileDisk run;
        if (const QString cannot = run.cannotRun(); !cannot.isEmpty())
            GTEST_SKIP() << cannot.toStdString();
        if (!run.makeHome("utility-settings-hostile", fullDisk))
            GTEST_SKIP() << run.why().toStdString();
        ASSERT_TRUE(WriteBytes(run.settingsFile(), kHandEdited));
        const QString folder = QFileInfo(run.settingsFile()).path();
        if (fullDisk)
            ASSERT_TRUE(run.disk->fill());
        else
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        ASSERT_TRUE(run.start());
        const auto alerts = run.answerAlertsUntilUp();
        ASSERT_TRUE(alerts.has_value()) << "start-up did not end within " << kStartMs / 1000 << " s; output:\n"
                                        << run.output().toStdString();
        EXPECT_EQ(ReadBytes(run.settingsFile()), kHandEdited);
        EXPECT_EQ(HiddenFiles(folder), QStringList{}) << "a temporary file was left";
        // Said once, in the store's own words, with the system's error number; the
        // file and the reason in words on the program's output.
        const QString said = run.output();
        EXPECT_EQ(*alerts, 1) << said.toStdString();
        EXPECT_EQ(said.count(QStringLiteral("Preferences.WritePrefs\n")), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Preferences.WritePrefs\nerr=%1\nwhat=\nwhere=")
                                      .arg(fullDisk ? ENOSPC : EACCES)))
            << said.toStdString();
        EXPECT_TRUE(said.contains(run.settingsFile())) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Preferences.ReadPrefs"))) << said.toStdString();
    }
}

// A settings file that cannot be read, on a disk too full to keep a copy of it or
// to replace it: the alert says so once at start-up, and the timers that read the
// settings afterwards say nothing more; the file is left as it was.
TEST(UtilitySettingsOnHostileDisk, ABrokenFileOnAFullDiskIsSaidOnce)
{
    UtilityOnHostileDisk run;
    if (const QString cannot = run.cannotRun(); !cannot.isEmpty())
        GTEST_SKIP() << cannot.toStdString();
    if (!run.makeHome("utility-settings-broken-full", true))
        GTEST_SKIP() << run.why().toStdString();
    const QByteArray broken = "<?xml version=\"1.0\"?><Preferences><helpURL>file:///x</helpURL><Cut";
    ASSERT_TRUE(WriteBytes(run.settingsFile(), broken));
    ASSERT_TRUE(run.disk->fill());

    ASSERT_TRUE(run.start());
    const auto alerts = run.answerAlertsUntilUp();
    ASSERT_TRUE(alerts.has_value()) << "start-up did not end within " << kStartMs / 1000 << " s; output:\n"
                                    << run.output().toStdString();
    EXPECT_EQ(*alerts, 1) << run.output().toStdString();
    // The timers read the settings every few seconds: for half a minute no further alert.
    const auto another = WaitUntil([&] { return run.alert(); }, 30000);
    EXPECT_FALSE(another.has_value()) << "a second alert came; output:\n" << run.output().toStdString();
    if (another)
        run.x.Click(*another, kAlertOK.x(), kAlertOK.y());
    const QString said = run.output();
    EXPECT_EQ(said.count(QStringLiteral("Preferences.ReadPrefs\n")), 1) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("Preferences.WritePrefs\n")), 0) << said.toStdString();
    EXPECT_EQ(ReadBytes(run.settingsFile()), broken);
}

// A settings file the user cannot read (their own at mode 0000; as root, another
// account's private file): one alert the user sees on the screen says that it
// cannot be read, why, and that it is kept as it is with changes not saved; it
// calls the file neither read-only nor read from. The file keeps its bytes and
// its mode.
TEST(UtilitySettingsOnHostileDisk, AFileTheUserCannotReadIsSaidInOneAlertOnTheScreenAndKept)
{
    UtilityOnHostileDisk run;
    if (const QString cannot = run.cannotRun(); !cannot.isEmpty())
        GTEST_SKIP() << cannot.toStdString();
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the alert cannot be read here";
    run.reader = std::make_unique<testsupport::ScreenReader>(run.x.display());
    ASSERT_TRUE(run.reader->failure().isEmpty()) << run.reader->failure().toStdString();
    ASSERT_TRUE(run.makeHome("utility-settings-unreadable", false));
    ASSERT_TRUE(WriteBytes(run.settingsFile(), kHandEdited));
    if (!testsupport::MakeUnreadableFile(run.settingsFile()))
        GTEST_SKIP() << "no file the user cannot read can be made here";
    const QFileDevice::Permissions mode = QFileInfo(run.settingsFile()).permissions();

    ASSERT_TRUE(run.start());
    const auto shown = WaitUntil([&] { return run.alert(); }, kStartMs);
    ASSERT_TRUE(shown.has_value()) << "no alert came on the screen; output:\n" << run.output().toStdString();
    const auto [said, texts] = run.reader->waitForText(
        [&](const QString& text) {
            return text.contains(run.settingsFile()) && text.contains(QLatin1String("cannot be read")) &&
                   text.contains(QLatin1String("Permission denied")) &&
                   text.contains(QLatin1String("kept as it is")) && text.contains(QLatin1String("not saved"));
        },
        kStartMs);
    EXPECT_TRUE(said) << "the shown windows say: " << texts.join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(QLatin1String("read-only"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("read from it"))) << text.toStdString();
    }
    // Answered, it is the only one: start-up ends, and no second alert follows.
    const auto alerts = run.answerAlertsUntilUp();
    ASSERT_TRUE(alerts.has_value()) << "start-up did not end within " << kStartMs / 1000 << " s; output:\n"
                                    << run.output().toStdString();
    EXPECT_EQ(*alerts, 1) << run.output().toStdString();
    const auto another = WaitUntil([&] { return run.alert(); }, 10000);
    EXPECT_FALSE(another.has_value()) << "a second alert came; output:\n" << run.output().toStdString();
    const QString output = run.output();
    EXPECT_EQ(output.count(QStringLiteral("Preferences.ReadPrefs\n")), 1) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("Preferences.WritePrefs\n")), 0) << output.toStdString();
    EXPECT_EQ(QFileInfo(run.settingsFile()).permissions(), mode);
    ASSERT_TRUE(QFile::setPermissions(run.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(ReadBytes(run.settingsFile()), kHandEdited);
}

// Settings kept in a dotfiles folder, the settings file a link into it: the start's
// write of the settings reaches the linked file, the link stays a link, and nothing
// is said.
TEST(UtilitySettingsOnHostileDisk, ASettingsFileKeptAsALinkStaysALinkAndGetsTheStartsSettings)
{
    UtilityOnHostileDisk run;
    if (const QString cannot = run.cannotRun(); !cannot.isEmpty())
        GTEST_SKIP() << cannot.toStdString();
    ASSERT_TRUE(run.makeHome("utility-settings-link", false));
    const QString dots = run.fresh.root + QStringLiteral("/dotfiles/QuelloUtility");
    ASSERT_TRUE(QDir().mkpath(dots));
    const QString linked = dots + QStringLiteral("/Preferences.xml");
    ASSERT_TRUE(WriteBytes(linked, kHandEdited));
    ASSERT_TRUE(QFile::link(linked, run.settingsFile()));

    ASSERT_TRUE(run.start());
    const auto alerts = run.answerAlertsUntilUp(0);
    ASSERT_TRUE(alerts.has_value()) << "start-up did not end within " << kStartMs / 1000 << " s; output:\n"
                                    << run.output().toStdString();
    EXPECT_EQ(*alerts, 0) << run.output().toStdString();
    EXPECT_TRUE(QFileInfo(run.settingsFile()).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(QFileInfo(run.settingsFile()).symLinkTarget(), linked);
    const QByteArray written = ReadBytes(linked);
    EXPECT_NE(written, kHandEdited) << "the start's settings did not reach the linked file";
    EXPECT_FALSE(written.contains("App=\"by hand\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("<helpURL>file:///home/me/help.html</helpURL>")) << written.toStdString();
    EXPECT_EQ(HiddenFiles(dots), QStringList{}) << "a temporary file was left";
    EXPECT_EQ(HiddenFiles(QFileInfo(run.settingsFile()).path()), QStringList{}) << "a temporary file was left";
    EXPECT_FALSE(run.output().contains(QStringLiteral("Preferences.WritePrefs"))) << run.output().toStdString();
}
