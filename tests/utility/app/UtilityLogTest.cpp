// The configuration flags file, the log file and the status log.
#include "UtilityFixture.h"

#include "utility/texts/UtilityTexts.h"
#include "tests/support/HostileFiles.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace utilitytest {
namespace {

using LogTest = UtilityFixture;

TEST_F(LogTest, FlagsFileTurnsOnExactlyTheWordsItHolds)
{
    const struct {
        const char* file; // nullptr: no file
        bool log, debug, sound;
        const char* summary; // nullptr: no message box
    } cases[] = {
        {nullptr, false, false, false, nullptr},
        {"", false, false, false, nullptr},
        {"LOG\nSound\n", true, false, true, "LogFile PlaySounds "},
        {" log\n", false, false, false, nullptr},
        {"debug", false, true, false, "DEBUG_  "},
        {"log\r\nlog\r\n", true, false, false, "LogFile "},
        {"sound\ndebug\nlog\nother\n", true, true, true, "LogFile DEBUG_  PlaySounds "},
        {"log now\nlogs\n", false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        Globals::ResetForTesting();
        messages.clear();
        titles.clear();
        QFile::remove(SettingsFolder() + "/QuelloUtility.config");
        if (c.file != nullptr)
            WriteFlags(c.file);
        app->FlagsInit();
        const std::string where = c.file ? c.file : "(no file)";
        EXPECT_EQ(Globals::gLogFile, c.log) << where;
        EXPECT_EQ(Globals::DEBUG_, c.debug) << where;
        EXPECT_EQ(Globals::gPlaySounds, c.sound) << where;
        if (c.summary == nullptr) {
            EXPECT_TRUE(messages.empty()) << where;
        } else {
            ASSERT_EQ(messages.size(), 1u) << where;
            EXPECT_EQ(messages[0], c.summary);
            EXPECT_EQ(titles[0], Utils::GetApplicationName() + " 3.5");
        }
    }
}

TEST_F(LogTest, LogWritesNothingWhileTheSwitchIsOff)
{
    app->LogWrite("line", true, 3, 3);
    app->StatusLogAdd("entry");
    EXPECT_FALSE(QFileInfo::exists(SettingsFolder() + "/QuelloUtility.log"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(app->fStatusLog.endsWith(" - entry\n")) << "the status log keeps its entries all the same";
}

TEST_F(LogTest, EmptyLinesBeforeAndAfterOnlyFromOneToSeven)
{
    Globals::gLogFile = true;
    QDir().mkpath(SettingsFolder());
    const struct {
        std::int64_t before, after;
        const char* expected;
    } cases[] = {
        {0, 0, "x\n"},
        {1, 0, "\nx\n"},
        {7, 0, "\n\n\n\n\n\n\nx\n"},
        {8, 0, "x\n"},
        {-1, 0, "x\n"},
        {0, 2, "x\n\n\n"},
        {0, 8, "x\n"},
    };
    for (const auto& c : cases) {
        QFile::remove(SettingsFolder() + "/QuelloUtility.log");
        app->LogWrite("x", false, c.before, c.after);
        EXPECT_EQ(ReadLog(), c.expected) << c.before << " " << c.after;
    }
}

TEST_F(LogTest, TimePrefixAndStatusEntriesAsWritten)
{
    Globals::gLogFile = true;
    QDir().mkpath(SettingsFolder());
    app->LogWrite("with time", true, 0, 0);
    app->StatusLogAdd("Something happened");
    const QStringList lines = ReadLog().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith('[') && lines[0].endsWith("] with time")) << lines[0].toStdString();
    // The entry carries its own date and time and goes to the file exactly as into the status log.
    EXPECT_EQ(lines[1] + '\n', app->fStatusLog);
    EXPECT_TRUE(lines[1].endsWith(" - Something happened"));
    EXPECT_FALSE(lines[1].startsWith('['));

    // Empty entries separate groups: one empty line in the status log, however
    // many come in a row, and no date with a dash and nothing after it.
    app->StatusLogAdd(QString());
    app->StatusLogAdd(QString());
    app->StatusLogAdd("Next");
    const QStringList shown = app->fStatusLog.split('\n');
    ASSERT_EQ(shown.size(), 4) << app->fStatusLog.toStdString();
    EXPECT_EQ(shown[1], QString());
    EXPECT_TRUE(shown[2].endsWith(" - Next"));
}

TEST_F(LogTest, AnUnwritableLogWarnsOnceAndTriesEveryLine)
{
    Globals::gLogFile = true;
    // A folder in the log file's place: the file cannot be opened for appending.
    QDir().mkpath(SettingsFolder() + "/QuelloUtility.log");
    for (int i = 0; i < 4; ++i)
        app->LogWrite("lost", false, 0, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "QuelloUtility - can't write to log file! (2) " + SettingsFolder() +
                               "/QuelloUtility.log: Is a directory");
    QDir(SettingsFolder() + "/QuelloUtility.log").removeRecursively();
    app->LogWrite("kept", false, 0, 0);
    EXPECT_EQ(ReadLog(), "kept\n") << "later lines are tried again";
    EXPECT_EQ(messages.size(), 1u);
}

// A log kept as a symbolic link (to a folder of the user's choice, say) is written
// through the link, as every other file of the suite is, and the link stays; a link
// to something that is no file is refused with the file and the reason.
TEST_F(LogTest, ALogKeptAsALinkIsWrittenThroughIt)
{
    const QString log = SettingsFolder() + "/QuelloUtility.log";
    const QString elsewhere = QString::fromStdString(gWorld->root) + "/config/logs";
    const struct {
        const char* what;
        QString linkTo;   // what the link names
        QString file;     // where the lines land; empty for none
        QString said;     // the warning; empty for none
    } cases[] = {
        {"a link to a file", elsewhere + "/utility.log", elsewhere + "/utility.log", {}},
        {"a relative link", "../../logs/relative.log", elsewhere + "/relative.log", {}},
        {"a link to a FIFO", elsewhere + "/fifo", {},
         "QuelloUtility - can't write to log file! (2) " + log + ": not a regular file"},
    };
    for (const auto& c : cases) {
        NewApp(); // a fresh settings folder, and a warning not yet given
        Globals::gLogFile = true;
        QDir().mkpath(SettingsFolder());
        QDir().mkpath(elsewhere);
        ASSERT_EQ(::mkfifo((elsewhere + "/fifo").toLocal8Bit().constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(c.linkTo, log)) << c.what;
        app->LogWrite("one", false, 0, 0);
        app->LogWrite("two", false, 0, 0);
        if (!c.file.isEmpty()) {
            QFile written(c.file);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_EQ(written.readAll(), "one\ntwo\n") << c.what;
        }
        EXPECT_TRUE(QFileInfo(log).isSymLink()) << c.what << ": the link was replaced";
        EXPECT_EQ(messages, c.said.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.said}) << c.what;
    }
}

// On a full disk the line cannot be appended: the user is told once, with the log's
// path and the system's reason, and the lines already in the log stay.
TEST_F(LogTest, ALineThatTheFullDiskRefusesIsSaidOnceWithTheFileAndTheReason)
{
    Globals::gLogFile = true;
    QDir().mkpath(SettingsFolder());
    testsupport::SmallDisk disk(SettingsFolder(), 256);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    app->LogWrite("kept", false, 0, 0);
    ASSERT_TRUE(disk.fill());
    for (int i = 0; i < 3; ++i)
        app->LogWrite(QString(8192, 'x'), false, 0, 0);
    const QString log = SettingsFolder() + "/QuelloUtility.log";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "QuelloUtility - can't write to log file " + log + ": No space left on device");
    // A line written in part is taken back: the log holds whole lines only.
    EXPECT_EQ(ReadLog(), "kept\n") << ReadLog().left(40).toStdString();
}

TEST_F(LogTest, TheLogIsCutBackOnceItPassesItsLimit)
{
    Globals::gLogFile = true;
    QDir().mkpath(SettingsFolder());
    {
        QFile f(SettingsFolder() + "/QuelloUtility.log");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line(99, 'a');
        for (int i = 0; i < 12000; ++i) // 1.2 MB of 100-byte lines
            f.write(line + '\n');
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFolder() + "/QuelloUtility.log").constData(), &before), 0);
    app->LogWrite("newest", false, 0, 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFolder() + "/QuelloUtility.log").constData(), &after), 0);
    // Cut through the checked writer: a new file in the log's place, with its mode.
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    const QString log = ReadLog();
    EXPECT_LT(log.size(), 600 * 1024);
    EXPECT_GT(log.size(), 400 * 1024);
    EXPECT_TRUE(log.endsWith("newest\n"));
    EXPECT_TRUE(log.startsWith(QString(99, 'a') + '\n')) << "cut at a line start";
}

// A log past its limit on a full disk: the trim cannot write the shorter log, so the
// old one stays byte for byte, nothing is left beside it, and the user is told once,
// with the log's path and the reason.
TEST_F(LogTest, ATrimThatTheFullDiskRefusesKeepsTheOldLog)
{
    Globals::gLogFile = true;
    QDir().mkpath(SettingsFolder());
    testsupport::SmallDisk disk(SettingsFolder(), 2048);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString log = SettingsFolder() + "/QuelloUtility.log";
    QByteArray old;
    {
        // 300 whole pages of 100-byte lines: no room is left at the end of the last one.
        for (int i = 0; i < 12288; ++i)
            old += QByteArray::number(i).rightJustified(99, '.') + '\n';
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    ASSERT_TRUE(disk.fill());
    for (int i = 0; i < 3; ++i)
        app->LogWrite("newest", false, 0, 0);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == old) << "the old log is not as it was";
    EXPECT_EQ(QDir(SettingsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{".filler", "QuelloUtility.log"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "QuelloUtility - can't write to log file " + log + ": No space left on device");
    // With room again, the next line trims the log and is added.
    disk.release();
    app->LogWrite("after", false, 0, 0);
    const QString trimmed = ReadLog();
    EXPECT_LT(trimmed.size(), 600 * 1024);
    EXPECT_TRUE(trimmed.endsWith("after\n"));
}

} // namespace
} // namespace utilitytest
