// The program's start on a disk that holds its settings and is full to the last
// block, or in a settings folder that is read-only: the real program in a fresh
// private home on its own X desktop. The settings
// file the user edited by hand (its helpURL, as the README invites) is not emptied
// by the start's rewrite: it stays byte for byte, the store's alert says the write
// failed, and once the user has closed the alerts the main window comes.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace programtest;

const WindowMatch kAlert = Sized("the alert", 580, 270);
const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
// The middle of the alert's OK button.
constexpr QPoint kAlertOK{453 + 49, 232 + 10};

const QByteArray kHandEdited = "<?xml version=\"1.0\"?>\n<Preferences App=\"by hand\">\n"
                               "    <helpURL>file:///home/me/help.html</helpURL>\n</Preferences>\n";

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder made read-only for everyone, root too: a read-only bind mount of it
// on itself. Unmounted (lazily) at the end; mounted() is false where it cannot be.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : mFolder(QFile::encodeName(folder))
    {
        if (::mount(mFolder.constData(), mFolder.constData(), nullptr, MS_BIND, nullptr) != 0) {
            mWhy = QStringLiteral("a folder cannot be mounted here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mMounted = true;
        if (::mount(nullptr, mFolder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            mWhy = QStringLiteral("the folder cannot be made read-only (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~ReadOnlyFolder()
    {
        if (mMounted)
            ::umount2(mFolder.constData(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    // Empty when the folder is read-only.
    const QString& why() const { return mWhy; }

private:
    QByteArray mFolder;
    QString mWhy;
    bool mMounted = false;
};

// Closes each alert that comes, with its OK, until the main window shows; alerts
// counts them.
::testing::AssertionResult AnswerAlertsUntilTheMainWindow(ProgramUnderTest& program, int& alerts)
{
    for (int round = 0; round < 20; ++round) {
        if (const auto alert = program.waitShown(kAlert, 2000)) {
            ++alerts;
            if (!program.click(*alert, kAlertOK) || !program.waitGone(*alert))
                return ::testing::AssertionFailure() << program.failure();
            continue;
        }
        if (program.waitShown(kMainWindow, 10000))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no main window after " << alerts << " alerts: " << program.failure()
                                         << "\n" << program.output().toStdString();
}

// On a full disk and in a read-only folder (both programs' settings folders), the
// start's rewrite of the settings file fails.
TEST(TarselSettingsOnAFullDisk, AHandEditedSettingsFileSurvivesTheStartByteForByte)
{
    const struct {
        const char* name;
        bool fullDisk;
        int error;
    } cases[] = {{"full disk", true, ENOSPC}, {"read-only folder", false, EROFS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramUnderTest program(QSize(1920, 1080));
        if (program.cannotRun())
            GTEST_SKIP() << program.cannotRun()->toStdString();
        const QString settings = QStringLiteral("/config/Veltrano/Quello/Preferences.xml");
        std::unique_ptr<testsupport::SmallDisk> disk;
        std::unique_ptr<ReadOnlyFolder> locked;
        // Where the disk or the read-only folder cannot be had, the skip comes
        // before the program is started.
        const bool started = program.start([&](const QString& root) {
            const QString folder = root + QStringLiteral("/config/Veltrano");
            if (c.fullDisk) {
                disk = std::make_unique<testsupport::SmallDisk>(folder, 1024);
                if (!disk->mounted())
                    GTEST_SKIP() << disk->why().toStdString();
            }
            ASSERT_TRUE(QDir().mkpath(QFileInfo(root + settings).path()));
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/QuelloUtility")));
            QFile file(root + settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kHandEdited);
            file.close();
            if (c.fullDisk) {
                ASSERT_TRUE(disk->fill());
            } else {
                locked = std::make_unique<ReadOnlyFolder>(folder);
                if (!locked->why().isEmpty())
                    GTEST_SKIP() << locked->why().toStdString();
            }
        });
        if (IsSkipped())
            return;
        ASSERT_TRUE(started) << program.failure();

        // Each write the start makes is said in an alert that holds the start until
        // the user closes it; then the main window comes.
        int alerts = 0;
        ASSERT_TRUE(AnswerAlertsUntilTheMainWindow(program, alerts));
        const QString path = program.root() + settings;
        EXPECT_EQ(ReadBytes(path), kHandEdited);
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.xml"})
            << "a temporary file was left";
        const QString said = program.output();
        EXPECT_GE(alerts, 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Preferences.WritePrefs\nerr=%1\nwhat=\nwhere=").arg(c.error)))
            << said.toStdString();
        // A full disk refuses the file's bytes; a read-only folder, which is named,
        // the new file itself.
        const QString reason = QString::fromLocal8Bit(std::strerror(c.error));
        const QString refusal = c.fullDisk ? reason
                                           : QStringLiteral("the folder %1 cannot be written (%2)")
                                                 .arg(QFileInfo(path).path(), reason);
        EXPECT_TRUE(said.contains(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + refusal))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Preferences.ReadPrefs"))) << said.toStdString();
        program.stop();
        locked.reset();
        disk.reset();
    }
}

// Settings kept in a dotfiles folder, the settings file a link into it: the start's
// write of the settings reaches the linked file, the link stays a link, and the main
// window comes without an alert.
TEST(TarselSettingsOnAFullDisk, ASettingsFileKeptAsALinkStaysALinkAndGetsTheStartsSettings)
{
    ProgramUnderTest program(QSize(1920, 1080));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    const QString settings = QStringLiteral("/config/Veltrano/Quello/Preferences.xml");
    const QString linked = QStringLiteral("/dotfiles/Quello/Preferences.xml");
    const bool started = program.start([&](const QString& root) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + settings).path()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + linked).path()));
        QFile file(root + linked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kHandEdited);
        file.close();
        ASSERT_TRUE(QFile::link(root + linked, root + settings));
    });
    ASSERT_TRUE(started) << program.failure();
    const auto main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure() << "\n" << program.output().toStdString();
    const QString path = program.root() + settings;
    EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), program.root() + linked);
    const QByteArray written = ReadBytes(program.root() + linked);
    EXPECT_NE(written, kHandEdited) << "the start's settings did not reach the linked file";
    EXPECT_FALSE(written.contains("App=\"by hand\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("<helpURL>file:///home/me/help.html</helpURL>")) << written.toStdString();
    for (const QString& folder : {QFileInfo(path).path(), QFileInfo(program.root() + linked).path()})
        EXPECT_EQ(QDir(folder).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList{})
            << "a temporary file was left in " << folder.toStdString();
    const QString said = program.stop();
    EXPECT_FALSE(said.contains(QStringLiteral("Preferences.WritePrefs"))) << said.toStdString();
}

// Settings files the user made read-only (chmod 444), the program's own and the
// utility's it reads: the start reads them, keeps them byte for byte with their
// mode, and says each file once, in words, before the main window comes. The tests
// run as root, who may write any file: only the files' mode can keep them.
TEST(TarselSettingsOnAFullDisk, SettingsFilesTheUserMadeReadOnlyAreKeptByteForByteAndSaidOnce)
{
    const QString own = QStringLiteral("/config/Veltrano/Quello/Preferences.xml");
    const QString utility = QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml");
    const QByteArray utilityMine = "<?xml version=\"1.0\"?>\n<Preferences App=\"by hand\">\n"
                                   "    <hasHighBrightness>False</hasHighBrightness>\n</Preferences>\n";
    const std::pair<QString, QByteArray> files[] = {{own, kHandEdited}, {utility, utilityMine}};
    ProgramUnderTest program(QSize(1920, 1080));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    const bool started = program.start([&](const QString& root) {
        for (const auto& [file, bytes] : files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(root + file).path()));
            QFile f(root + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(root + file).constData(), 0444), 0);
        }
    });
    ASSERT_TRUE(started) << program.failure();

    int alerts = 0;
    ASSERT_TRUE(AnswerAlertsUntilTheMainWindow(program, alerts));
    EXPECT_EQ(alerts, 2) << program.output().toStdString();
    const QString said = program.stop();
    for (const auto& [file, bytes] : files) {
        const QString path = program.root() + file;
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ReadBytes(path), bytes);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(said.count(QStringLiteral("The settings file %1 is read-only.").arg(path)), 1) << said.toStdString();
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                  QStringList{})
            << "a temporary file was left";
    }
    EXPECT_FALSE(said.contains(QStringLiteral("Preferences.ReadPrefs"))) << said.toStdString();
}

} // namespace

// The utility's settings file, whole, as the utility writes it: the program reads it
// and changes none of it, so it writes none of it. Two starts in a row leave it byte
// for byte with the utility's name in it, and when the user made it read-only no
// start says it cannot be saved: there was nothing to save.
TEST(TarselSettingsOnAFullDisk, TheUtilitysSettingsFileIsLeftByteForByteByStartsThatChangeNoneOfIt)
{
    const QString utility = QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml");
    const QByteArray utilityWrote =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preferences App=\"QuelloUtility\">\n"
        "  <RecalDays>30</RecalDays>\n  <AmbientLevel>0</AmbientLevel>\n  <ActivityIndicator>1</ActivityIndicator>\n"
        "  <StartupDialogs>Always</StartupDialogs>\n  <DismissDialogs>30</DismissDialogs>\n"
        "  <MeasureAmbient>10</MeasureAmbient>\n  <CheckCertification>1</CheckCertification>\n"
        "  <CheckRecalibration>1</CheckRecalibration>\n  <LoadLookUpTables>1</LoadLookUpTables>\n"
        "  <CertifyVericor>7</CertifyVericor>\n  <CertifyPlenova>180</CertifyPlenova>\n"
        "  <CalibrationOn>True</CalibrationOn>\n  <NotificationsOnStartup>True</NotificationsOnStartup>\n"
        "  <AllowWhatsNewChecking>True</AllowWhatsNewChecking>\n"
        "  <WhatsNewVersionLastSeen>0.0</WhatsNewVersionLastSeen>\n"
        "  <WhatsNewVersionCurrent>0.0</WhatsNewVersionCurrent>\n  <WhatsNewExpiration>0.0</WhatsNewExpiration>\n"
        "  <WhatsNewURL/>\n  <WhatsNewReason/>\n  <hasHighBrightness>False</hasHighBrightness>\n"
        "  <exactSensor>0</exactSensor>\n  <lutRes>1</lutRes>\n  <lutColorSpace>2</lutColorSpace>\n"
        "  <lutUseCalibration>True</lutUseCalibration>\n  <lutUseLightness>True</lutUseLightness>\n"
        "  <lutChromaPercent>10</lutChromaPercent>\n</Preferences>\n";
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        // Each start in a fresh home, given what the one before left.
        QByteArray held = utilityWrote;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            ProgramUnderTest program(QSize(1920, 1080));
            if (program.cannotRun())
                GTEST_SKIP() << program.cannotRun()->toStdString();
            const bool started = program.start([&](const QString& root) {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(root + utility).path()));
                QFile f(root + utility);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(held);
                f.close();
                if (readOnly)
                    ASSERT_EQ(::chmod(QFile::encodeName(root + utility).constData(), 0444), 0);
            });
            ASSERT_TRUE(started) << program.failure();
            int alerts = 0;
            ASSERT_TRUE(AnswerAlertsUntilTheMainWindow(program, alerts));
            EXPECT_EQ(alerts, 0) << program.output().toStdString();
            const QString said = program.stop();
            held = ReadBytes(program.root() + utility);
            EXPECT_EQ(held, utilityWrote);
            EXPECT_FALSE(said.contains(QStringLiteral("read-only"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("Preferences.WritePrefs"))) << said.toStdString();
        }
    }
}
