/*
 * Passes a one-click request to the main calibration program: DoOneClick writes a small command
 * file into a folder and then starts the program. The fixture uses a temporary folder and swaps
 * the program launcher for one that notes the call and reports success, so no process starts.
 * Launcher and main program path are global and are restored after each test. The tests read the
 * files back and compare them with the launches noted.
 */
#include "utility/statusmenu/OneClick.h"

#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"
#include "tests/support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using statusmenu::OneClickCommand;

namespace {

class OneClick : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        app = std::make_unique<UtilityApp>();
        // Display 1 carries line ends and a control character, which would break a line-based file
        // if written as they are.
        app->fOneClickNames = QStringList{QStringLiteral("Studio"), QString::fromLatin1("Evil\r\nTrue\x01 name")};
        savedMainApp = Globals::gMainApp;
        Globals::gMainApp = QStringLiteral("/opt/main/MainCalibrator");
        savedLauncher = statusmenu::programLauncher();
        statusmenu::programLauncher() = [this](const QString& program, const QStringList& arguments) {
            launches << program + QStringLiteral("|") + arguments.join(QLatin1Char(' '));
            return true;
        };
    }
    void TearDown() override
    {
        statusmenu::programLauncher() = savedLauncher;
        Globals::gMainApp = savedMainApp;
        app.reset();
    }
    QByteArray read(const QString& name) const
    {
        // A missing file and an empty one both read as an empty array; tests that must tell them
        // apart list the folder.
        QFile f(folder.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    std::unique_ptr<UtilityApp> app;
    QString savedMainApp;
    statusmenu::ProgramLauncher savedLauncher;
    QStringList launches;
};

} // namespace

TEST_F(OneClick, CommandFilesHoldThreeLinesAndLaunchTheMainProgram)
{
    ASSERT_TRUE(statusmenu::DoOneClick(*app, OneClickCommand::Calibrate, 0, folder.path()));
    // The display's name sits between the fixed lines "1" and "True".
    EXPECT_EQ(read("oneclickcalibration.txt"), "1\nStudio\nTrue\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath("oneclickcalibration.txt")).constData(), &st), 0);
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing follows the bar: the program gets no arguments, and the request travels in the file
    // alone.
    EXPECT_EQ(launches, QStringList{"/opt/main/MainCalibrator|"});

    // Revanta has its own file; a second Calibrate replaces the first.
    ASSERT_TRUE(statusmenu::DoOneClick(*app, OneClickCommand::Recalibrate, 0, folder.path()));
    ASSERT_TRUE(statusmenu::DoOneClick(*app, OneClickCommand::Calibrate, 1, folder.path()));
    EXPECT_EQ(read("oneclickrecal.txt"), "1\nStudio\nTrue\n");
    // Line ends and control characters in a name cannot add lines.
    EXPECT_EQ(read("oneclickcalibration.txt"), "1\nEvilTrue name\nTrue\n");
    // Hidden files are listed too, so a temporary file left behind by the writing would show up
    // here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"oneclickcalibration.txt", "oneclickrecal.txt"}));
    // One launch for each of the three requests, including the one that replaced an earlier file.
    EXPECT_EQ(launches.size(), 3);
}

TEST_F(OneClick, NothingHappensForADisplayNotInTheList)
{
    // The list holds two names, so these are the nearest indexes outside the valid 0 and 1.
    for (const int index : {-1, 2})
        EXPECT_FALSE(statusmenu::DoOneClick(*app, OneClickCommand::Calibrate, index, folder.path()));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(launches.isEmpty());

    // Without a main calibration program the request is written and waits.
    Globals::gMainApp.clear();
    // Success means that the request was written; a launch is not required for it.
    EXPECT_TRUE(statusmenu::DoOneClick(*app, OneClickCommand::Recalibrate, 0, folder.path()));
    EXPECT_EQ(read("oneclickrecal.txt"), "1\nStudio\nTrue\n");
    EXPECT_TRUE(launches.isEmpty());
}

// A folder the user cannot write: nothing is written, the main program is not
// started to find no request, and the reason names the file.
TEST_F(OneClick, ACommandFileThatCannotBeWrittenSaysWhyAndLaunchesNothing)
{
    // Read and search permission stay, so the folder can still be listed while creating a file in
    // it fails.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QString why;
    {
        // Lives just for the inner block, so the checks below run without it.
        testsupport::ObeyFileModes asTheUser;
        EXPECT_FALSE(statusmenu::DoOneClick(*app, OneClickCommand::Calibrate, 0, folder.path(), &why));
    }
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(why, QStringLiteral("cannot write %1: Permission denied").arg(folder.filePath("oneclickcalibration.txt")));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(launches.isEmpty());
}
