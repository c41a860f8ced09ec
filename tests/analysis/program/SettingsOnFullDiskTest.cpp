// The program's start on a disk that holds its settings and is full to the last
// block: the real program in a fresh private home on its own X desktop. The settings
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
#include <memory>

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

TEST(TarselSettingsOnAFullDisk, AHandEditedSettingsFileSurvivesTheStartByteForByte)
{
    ProgramUnderTest program(QSize(1920, 1080));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    const QString settings = QStringLiteral("/config/Veltrano/Quello/Preferences.xml");
    std::unique_ptr<testsupport::SmallDisk> disk;
    const bool started = program.start([&](const QString& root) {
        // Both programs' settings folders lie on the small disk.
        disk = std::make_unique<testsupport::SmallDisk>(root + QStringLiteral("/config/Veltrano"), 1024);
        if (!disk->mounted())
            return;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + settings).path()));
        QFile file(root + settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kHandEdited);
        file.close();
        ASSERT_TRUE(disk->fill());
    });
    if (!disk || !disk->mounted())
        GTEST_SKIP() << (disk ? disk->why().toStdString() : std::string("no disk"));
    ASSERT_TRUE(started) << program.failure();

    // Each write the start makes on the full disk is said in an alert that holds the
    // start until the user closes it; then the main window comes.
    int alerts = 0;
    std::optional<XWindow> main;
    for (int round = 0; round < 20 && !main; ++round) {
        if (const auto alert = program.waitShown(kAlert, 2000)) {
            ++alerts;
            ASSERT_TRUE(program.click(*alert, kAlertOK)) << program.failure();
            ASSERT_TRUE(program.waitGone(*alert)) << program.failure();
            continue;
        }
        main = program.waitShown(kMainWindow, 10000);
    }
    ASSERT_TRUE(main) << program.failure() << "\n" << program.output().toStdString();
    const QString path = program.root() + settings;
    EXPECT_EQ(ReadBytes(path), kHandEdited);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.xml"})
        << "a temporary file was left";
    const QString said = program.output();
    EXPECT_GE(alerts, 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Preferences.WritePrefs\nerr=%1\nwhat=\nwhere=").arg(ENOSPC)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("cannot write ") + path + QStringLiteral(": No space left on device")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Preferences.ReadPrefs"))) << said.toStdString();
    program.stop();
    disk.reset();
}

} // namespace
