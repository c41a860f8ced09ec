// The program itself, started as separate processes in the test's private world.
#include "tests/support/BuildPaths.h"
#include "tests/support/ProgramSanitizers.h"
#include "ShellFixture.h"

#include "platform/sync/NamedMutex.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace {

constexpr int kStartMs = 120000; // a sanitized start-up loads both plug-ins

class SingleInstanceTest : public ShellTest {
protected:
    // A copy of the program whose messages go to a log instead of a box.
    std::unique_ptr<QProcess> start(const QString& log, const QStringList& extraEnvironment = {},
                                    const QString& program = QString::fromUtf8(QUELLO_TARSEL_EXE))
    {
        auto process = std::make_unique<QProcess>();
        // The log holds this copy's messages only, not an earlier run's.
        QFile::remove(log);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QUELLO_MESSAGE_LOG", log);
        environment.insert("ASAN_OPTIONS", testsupport::ProgramAsanOptions());
        for (const QString& assignment : extraEnvironment)
            environment.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, QStringList());
        EXPECT_TRUE(process->waitForStarted(kStartMs));
        return process;
    }
    // Waits for the line the program prints once its start-up is done.
    static bool running(QProcess& process)
    {
        while (process.state() == QProcess::Running) {
            if (process.canReadLine() || process.waitForReadyRead(kStartMs)) {
                if (process.readLine().startsWith("QuelloTarsel running"))
                    return true;
            } else {
                return false;
            }
        }
        return false;
    }
    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString logPath(const char* name) const { return QString::fromStdString(gRoot) + "/" + name + ".log"; }
};

TEST_F(SingleInstanceTest, SecondCopyTellsTheUserAndEndsWhileTheFirstKeepsTheMutex)
{
    auto first = start(logPath("first"));
    ASSERT_TRUE(running(*first)) << read(logPath("first")).toStdString();
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel"));

    auto second = start(logPath("second"));
    ASSERT_TRUE(second->waitForFinished(kStartMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(read(logPath("second")), "0||The application is already running in another window\n");
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel")) << "the utility still sees it running";

    // A copy killed outright leaves no stale lock behind.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(kStartMs));
    auto third = start(logPath("third"));
    EXPECT_TRUE(running(*third)) << read(logPath("third")).toStdString();
    EXPECT_TRUE(read(logPath("third")).isEmpty());
    third->kill();
    third->waitForFinished(kStartMs);
}

TEST_F(SingleInstanceTest, FailedStartUpEndsInTheReportAndAFailureStatus)
{
    // Without its plug-ins the start-up cannot make the display tracker. A copy of the
    // program installed without them: a privileged run (the tests' own as root) takes
    // its plug-ins from beside the program alone, whatever the environment names.
    const std::filesystem::path installed = gRoot + "/installed";
    const std::filesystem::path built = std::filesystem::path(QUELLO_TARSEL_EXE).parent_path().parent_path();
    std::filesystem::remove_all(installed); // what a repeat of the test installed before
    std::filesystem::create_directories(installed / "bin");
    std::filesystem::create_directories(installed / "lib");
    std::filesystem::copy_file(QUELLO_TARSEL_EXE, installed / "bin" / "QuelloTarsel");
    for (const auto& entry : std::filesystem::directory_iterator(built / "lib"))
        if (entry.path().filename() != "quello")
            std::filesystem::create_symlink(entry.path(), installed / "lib" / entry.path().filename());
    // An ordinary run takes its plug-ins from the environment's folder: none there.
    auto broken = start(logPath("broken"), {"QUELLO_PLUGIN_DIR=" + QString::fromStdString(gRoot) + "/no-plugins"},
                        QString::fromStdString((installed / "bin" / "QuelloTarsel").string()));
    ASSERT_TRUE(broken->waitForFinished(kStartMs));
    EXPECT_EQ(broken->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(broken->exitCode(), 1);
    EXPECT_TRUE(read(logPath("broken")).startsWith("0||App.UnhandledException\\n")) << read(logPath("broken")).toStdString();
    EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel")) << "the report's DoQuit left the mutex";
}

} // namespace
