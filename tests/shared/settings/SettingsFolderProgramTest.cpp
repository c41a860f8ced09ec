// Both programs, started as processes of their own in a fresh private home, keep
// their settings and display records under ~/.config as the XDG rules have it,
// making the folder (0700) for a new account that has none. Where it cannot be
// made they say so once, in their alert on a private X server, and once the user
// has closed it keep the settings for the session; nothing is ever written beside
// the program, where every user of the installation would share it.
#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/XSession.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::WaitUntil;

constexpr int kStartMs = 120000; // a sanitized start-up loads both plug-ins
const QString kProgramFolder = QString::fromUtf8(QUELLO_BINARY_DIR) + QStringLiteral("/bin");

struct Program {
    const char* name;
    const char* ready; // what it prints once its start-up is done
    QStringList settingsFiles; // under ~/.config
    const char* records; // the display records' folder under ~/.config, or null
    QSize alert; // the program's alert, as the X server shows it
    QPoint alertOK; // the middle of its OK button (window coordinates)
};

const Program kPrograms[] = {
    // The analysis program's folder is its name without "Tarsel"; it writes the
    // display records at start-up and keeps a store on the utility's file too.
    {"QuelloTarsel", "QuelloTarsel running",
     {"Veltrano/Quello/Preferences.xml", "Veltrano/QuelloUtility/Preferences.xml"},
     "Veltrano/Quello/DisplayInformation", QSize(580, 270), QPoint(453 + 49, 232 + 10)},
    // Without a status area (offscreen) the utility says so once its start-up is done.
    {"QuelloUtility", "No status area on this desktop", {"Veltrano/QuelloUtility/Preferences.xml"}, nullptr,
     QSize(600, 300), QPoint(492 + 44, 266 + 10)},
};

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The program's folder as names with their times: what a run added or changed.
std::vector<std::string> ProgramFolderEntries()
{
    std::vector<std::string> entries;
    for (const QFileInfo& entry : QDir(kProgramFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        entries.push_back((entry.fileName() + QLatin1Char(' ') + entry.lastModified().toString(Qt::ISODateWithMs))
                              .toStdString());
    return entries;
}

struct ProgramRun {
    QString root;
    QString output;
    QString messages;
    bool ready = false;
    bool ended = false;
    int exitCode = -1; // -1: ended by a signal, or not at all
    // Per alert the user closed: what the program had said on standard error
    // while the alert was up.
    QStringList alerts;
};

// The program's alert when one is shown on the X server.
std::optional<QString> ShownAlert(const testsupport::XSession& x, const Program& program, qint64 pid)
{
    const QString shown = x.Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                  QString::number(pid)});
    for (const QString& window : shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (x.WindowSize(window) == program.alert)
            return window;
    return std::nullopt;
}

// The program in a fresh home without ~/.config (and no XDG_CONFIG_HOME), after
// prepare has put what the case needs into the home; started, waited for until
// its start-up is done and `alerts` alerts were shown, and ended. Offscreen, or on
// the X server x, where every alert the program shows meanwhile is closed with its
// OK button, as a user would. The utility holds its alerts until its start-up is
// done, so one may come after the start-up's last word.
ProgramRun StartAndEnd(const Program& program, const std::function<void(const QString& home)>& prepare,
                       const testsupport::XSession* x, int alerts)
{
    QProcessEnvironment base = x ? x->environment() : QProcessEnvironment::systemEnvironment();
    if (!x)
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    testsupport::FreshHome fresh = testsupport::MakeFreshHome("settings-folder", base);
    fresh.env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    QDir(fresh.root + QStringLiteral("/config")).removeRecursively();
    prepare(fresh.root);

    ProgramRun run;
    run.root = fresh.root;
    testsupport::ChildProcess child;
    if (!testsupport::StartIn(child, kProgramFolder + QLatin1Char('/') + QLatin1String(program.name), fresh, kStartMs))
        return run;
    run.ready = WaitUntil(
        [&] {
            if (x) {
                if (const auto alert = ShownAlert(*x, program, child.process.processId())) {
                    run.alerts << ReadAll(fresh.output());
                    x->Click(*alert, program.alertOK.x(), program.alertOK.y());
                    WaitUntil([&] { return !ShownAlert(*x, program, child.process.processId()); }, 20000);
                }
            }
            return (ReadAll(fresh.output()).contains(QLatin1String(program.ready)) && run.alerts.size() >= alerts) ||
                   child.process.state() != QProcess::Running;
        },
        kStartMs);
    run.ready = run.ready && child.process.state() == QProcess::Running;
    child.process.terminate();
    run.ended = child.process.waitForFinished(30000);
    if (run.ended && child.process.exitStatus() == QProcess::NormalExit)
        run.exitCode = child.process.exitCode();
    run.output = ReadAll(fresh.output());
    run.messages = ReadAll(fresh.messages());
    return run;
}

// Each program in turn, from a fresh home that prepare has readied; check then
// reads what the run left. Neither run may write beside the program.
void ForEachProgram(const std::function<void(const QString& home)>& prepare,
                    const std::function<void(const Program&, const ProgramRun&)>& check,
                    const testsupport::XSession* x = nullptr, int alerts = 0)
{
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        if (!QFileInfo(kProgramFolder + QLatin1Char('/') + QLatin1String(program.name)).isExecutable())
            GTEST_SKIP() << "the program is not built: " << program.name;
        const std::vector<std::string> before = ProgramFolderEntries();
        const ProgramRun run = StartAndEnd(program, prepare, x, alerts);
        ASSERT_TRUE(run.ready) << "no \"" << program.ready << "\" within " << kStartMs / 1000 << " s; output:\n"
                               << run.output.toStdString();
        EXPECT_TRUE(run.ended) << "no end within 30 s of SIGTERM";
        EXPECT_EQ(run.exitCode, 0) << "the status of the end by SIGTERM; output:\n" << run.output.toStdString();
        check(program, run);
        EXPECT_EQ(ProgramFolderEntries(), before) << "files were written beside the program";
    }
}

} // namespace

TEST(SettingsFolder, ANewAccountGetsItsConfigurationFolderAndNothingBesideTheProgram)
{
    ForEachProgram([](const QString&) {}, [](const Program& program, const ProgramRun& run) {
        const QString config = run.root + QStringLiteral("/.config");
        struct stat made {};
        ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &made), 0) << "no ~/.config was made";
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_mode & 0777, 0700u) << "~/.config is not private";
        for (const QString& file : program.settingsFiles)
            EXPECT_TRUE(ReadAll(config + QLatin1Char('/') + file).contains(QLatin1String("<Preferences")))
                << file.toStdString() << " was not written";
        if (program.records) {
            EXPECT_FALSE(QDir(config + QLatin1Char('/') + QLatin1String(program.records))
                             .entryList({QStringLiteral("*_Information.xml")}, QDir::Files)
                             .isEmpty())
                << "no display record in ~/.config/" << program.records;
        }
        EXPECT_FALSE(run.output.contains(QLatin1String("cannot be made"))) << run.output.toStdString();
        // Every folder the program made in the user's configuration is private.
        for (QDirIterator it(config, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString folder = it.next();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString() << " is not private";
        }
    });
}

TEST(SettingsFolder, AConfigurationFolderThatCannotBeMadeIsSaidOnceAndNothingIsWrittenBesideTheProgram)
{
    // A file stands where ~/.config should be.
    const auto blockConfig = [](const QString& home) {
        QFile blocked(home + QStringLiteral("/.config"));
        ASSERT_TRUE(blocked.open(QIODevice::WriteOnly));
        blocked.write("not a folder");
    };
    if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the alert cannot be closed here";
    const testsupport::XSession x(1920, 1080);
    ASSERT_TRUE(x.started()) << "the X server " << x.display().toStdString() << " did not come up";
    ForEachProgram(blockConfig, [](const Program&, const ProgramRun& run) {
        // One alert, up while the program had said it.
        ASSERT_EQ(run.alerts.size(), 1) << run.output.toStdString();
        EXPECT_TRUE(run.alerts[0].contains(QLatin1String("cannot be made"))) << run.alerts[0].toStdString();
        const QString said = run.output + run.messages;
        EXPECT_EQ(said.count(QLatin1String("cannot be made")), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(run.root + QStringLiteral("/.config/Veltrano/"))) << said.toStdString();
        EXPECT_EQ(ReadAll(run.root + QStringLiteral("/.config")), QStringLiteral("not a folder"));
        // Nor anywhere else in the home: no settings file was kept on disk.
        for (QDirIterator it(run.root, {QStringLiteral("Preferences*")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            ADD_FAILURE() << "a settings file on disk: " << it.next().toStdString();
    }, &x, 1);
}
