// The programs the utility starts run in the user's session, not in the suite's:
// the real utility, in a fresh home with its icon in a tray, starts the companion
// program of its settings, the analysis program by Launch Quello and the file
// manager by Show On Disk, and each gets the environment the user started the
// utility with, word for word. The user here has no QT_QPA_PLATFORM and no
// QT_XCB_GL_INTEGRATION, which the utility sets for its own toolkit.
#include "tests/utility/program/TrayedDefaults.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <signal.h>

using namespace utilitytest;

namespace {

using Environment = QMap<QString, QString>;

const QSize kBrowserSize(1000, 592);

Environment EnvironmentOf(const QProcessEnvironment& env)
{
    Environment map;
    for (const QString& key : env.keys())
        map.insert(key, env.value(key));
    return map;
}

// The environment a process was started with, as /proc keeps it: what the shell of
// a stand-in wrote, or what the kernel holds for a process of ours.
std::optional<Environment> EnvironmentFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    Environment map;
    for (const QByteArray& entry : bytes.split('\0')) {
        const int equals = entry.indexOf('=');
        if (equals > 0)
            map.insert(QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return map;
}

// Every difference between what the user had and what the program got.
std::string Differences(const Environment& user, const Environment& got)
{
    std::string text;
    for (auto it = user.cbegin(); it != user.cend(); ++it)
        if (!got.contains(it.key()) || got.value(it.key()) != it.value())
            text += "\n  " + it.key().toStdString() + ": the user's \"" + it.value().toStdString() + "\", got " +
                    (got.contains(it.key()) ? "\"" + got.value(it.key()).toStdString() + "\"" : "none");
    for (auto it = got.cbegin(); it != got.cend(); ++it)
        if (!user.contains(it.key()))
            text += "\n  " + it.key().toStdString() + ": the user has none, got \"" + it.value().toStdString() + "\"";
    return text;
}

// A stand-in that writes the environment it was started with to a file and ends.
void WriteStandIn(const QString& path, const QString& writes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\ncat /proc/$$/environ > '%1.part'\nmv '%1.part' '%1'\n").arg(writes).toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The process of the analysis program started in this home, found by its file and
// its HOME (other tests may run the program beside this one).
std::optional<pid_t> TarselOfHome(const QString& home)
{
    const QString tarsel = QFileInfo(QString::fromUtf8(QUELLO_TARSEL_EXE)).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != tarsel)
            continue;
        const auto env = EnvironmentFile(QStringLiteral("/proc/%1/environ").arg(pid));
        if (env && env->value(QStringLiteral("HOME")) == home)
            return pid_t(pid);
    }
    return std::nullopt;
}

TEST(StartedPrograms, TheCompanionTheAnalysisProgramAndTheFileManagerGetTheUsersEnvironment)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable() || !QFileInfo(QString::fromUtf8(QUELLO_TARSEL_EXE)).isExecutable())
        GTEST_SKIP() << "the programs are not built";

    TrayedDefaults run;
    QString standIns;
    run.environment = [&](QProcessEnvironment& env) {
        standIns = env.value(QStringLiteral("HOME")) + QStringLiteral("/stand-ins");
        // The file manager's opener, first on the user's path.
        env.insert(QStringLiteral("PATH"), standIns + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    };
    ASSERT_TRUE(run.start("utility-started-programs", [&](const QString& root) {
        ASSERT_TRUE(QDir().mkpath(standIns));
        WriteStandIn(standIns + QStringLiteral("/companion"), root + QStringLiteral("/companion.env"));
        WriteStandIn(standIns + QStringLiteral("/xdg-open"), root + QStringLiteral("/file-manager.env"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config/Veltrano/QuelloUtility")));
        QFile settings(root + QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(("<?xml version=\"1.0\"?>\n<Preferences App=\"QuelloUtility\">\n  <CompanionProgram>" + standIns +
                        "/companion</CompanionProgram>\n</Preferences>\n")
                           .toUtf8());
        settings.close();
        // One profile in the folder the browser lists, to be shown on disk.
        ASSERT_TRUE(WriteListedProfile(root, "office.icc"));
    }));
    const Environment user = EnvironmentOf(run.fresh.env);

    // The companion, at the start.
    const QString companion = run.fresh.root + QStringLiteral("/companion.env");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(companion); }, 60000))
        << "the companion program was not started within 60 s; output:\n" << run.output();
    const auto companionGot = EnvironmentFile(companion);
    ASSERT_TRUE(companionGot);
    EXPECT_EQ(*companionGot, user) << "the companion program:" << Differences(user, *companionGot);

    // The analysis program, by Launch Quello.
    {
        const auto items = run.openMenuOffering(QStringLiteral("Launch Quello"));
        ASSERT_TRUE(items.has_value()) << "no menu with Launch Quello came up; output:\n" << run.output();
        ASSERT_TRUE(run.focusItem(QStringLiteral("Launch Quello"), *items)) << Describe(*items);
        run.x.Tool({"key", "Return"});
        const auto tarsel = WaitUntil([&] { return TarselOfHome(run.fresh.root); }, 60000);
        ASSERT_TRUE(tarsel) << "Launch Quello started no analysis program within 60 s; output:\n" << run.output();
        const auto got = EnvironmentFile(QStringLiteral("/proc/%1/environ").arg(*tarsel));
        ::kill(*tarsel, SIGTERM);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, user) << "the analysis program:" << Differences(user, *got);
        EXPECT_TRUE(WaitUntil([&] { return !TarselOfHome(run.fresh.root); }, 30000))
            << "the analysis program did not end within 30 s of SIGTERM";
    }

    // The file manager, by Show On Disk in the profile browser.
    {
        const auto items = run.openMenuOffering(QStringLiteral("Profile Management..."));
        ASSERT_TRUE(items.has_value()) << "no menu with Profile Management came up; output:\n" << run.output();
        ASSERT_TRUE(run.focusItem(QStringLiteral("Profile Management..."), *items)) << Describe(*items);
        run.x.Tool({"key", "Return"});
        const auto browser = WaitForWindowOfSize(run.x, kBrowserSize, 60000);
        ASSERT_TRUE(browser) << "the profile browser did not show within 60 s; output:\n" << run.output();
        const QString fileManager = run.fresh.root + QStringLiteral("/file-manager.env");
        // The profile's row, then Show On Disk; a click the window takes before it
        // listens is given again.
        const bool opened = WaitUntil(
            [&] {
                run.x.Tool({"mousemove", QString::number(browser->x + 120), QString::number(browser->y + 152), "click",
                            "1"});
                run.x.Tool({"mousemove", QString::number(browser->x + 738 + 122),
                            QString::number(browser->y + 353 + 10), "click", "1"});
                return WaitUntil([&] { return QFileInfo::exists(fileManager); }, 10000);
            },
            60000);
        ASSERT_TRUE(opened) << "Show On Disk started no file manager within 60 s; output:\n" << run.output();
        const auto got = EnvironmentFile(fileManager);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, user) << "the file manager:" << Differences(user, *got);
    }
}

} // namespace
