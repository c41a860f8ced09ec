// The programs run as root with an ordinary account's folders, as `sudo -E` keeps
// them: nothing of the account's runs with root's rights (a plug-in folder named in
// the environment, a companion program named in its settings), no link of the
// account's leads root into root's own files, and what the run leaves in the
// account's folders the account can still change and remove. The account is
// "nobody" (65534), whose home here is a temporary folder given to it. Beside it,
// the runtime folder without $XDG_RUNTIME_DIR: a folder another account made first
// at the old fixed name in /tmp stops neither program.

#include "tests/support/AccountProcess.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ProgramSanitizers.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/PrivateWorld.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grp.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);
const QString kTarsel = QString::fromUtf8(QUELLO_TARSEL_EXE);
// Built beside the build's libraries (MarkerPlugin.cpp).
const std::string kMarkerPlugin = std::string(QUELLO_BINARY_DIR) + "/lib/quello-tests/MarkerPlugin.so";
constexpr uid_t kAccount = 65534;
constexpr int kStartMs = 120000; // a sanitized start-up loads both plug-ins
constexpr int kEndMs = 20000;
// Printed by each program once its start-up is done.
const QByteArray kUtilityUp = "No status area on this desktop";
const QByteArray kTarselUp = "QuelloTarsel running";
const QString kAlreadyRunning = QStringLiteral("There is already a copy of QuelloUtility running");

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << text; }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Gives the folder and everything in it to uid (links themselves, never followed).
void GiveTree(const std::string& root, uid_t uid)
{
    ASSERT_EQ(::lchown(root.c_str(), uid, uid), 0) << root;
    for (const auto& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

// Every entry under root that the account could not change or remove: not its own.
std::vector<std::string> NotTheAccounts(const std::string& root)
{
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) == 0 && st.st_uid != kAccount)
            found.push_back(e.path().string() + " (uid " + std::to_string(st.st_uid) + ")");
    }
    return found;
}


// A home of its own, and beside it a folder of the test's (the messages, the
// markers, root's private files) that the home's links may point into.
struct Home {
    QString root;
    QString outside;
    QProcessEnvironment env;
    QString settings(const char* program) const { return root + "/config/Veltrano/" + program + "/Preferences.xml"; }
    QString marker() const { return outside + "/marker"; }
};

Home MakeHome(const std::string& prefix)
{
    Home home;
    home.root = QString::fromStdString(testsupport::makeTempFolder(prefix));
    home.outside = QString::fromStdString(testsupport::makeTempFolder(prefix + "-outside"));
    for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
        QDir().mkpath(home.root + QLatin1String(sub));
    ::chmod(QFile::encodeName(home.root + "/run").constData(), 0700);
    QProcessEnvironment& env = home.env;
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.root);
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.root + "/run");
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.root + "/config");
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.root + "/data");
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.root + "/cache");
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), home.root + "/data/icc");
    env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), home.outside + "/messages.txt");
    env.insert(QStringLiteral("QUELLO_TEST_MARKER"), home.marker());
    env.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
    return home;
}

// One start of a program, up to the line it prints once started; ended by SIGTERM.
struct ProgramRun {
    std::unique_ptr<QProcess> process;
    QByteArray output;
    QString workingFolder = QStringLiteral("/");

    bool start(const QString& program, const QProcessEnvironment& env, const QByteArray& up, bool asAccount = false)
    {
        process = asAccount ? std::make_unique<testsupport::AccountProcess>(kAccount) : std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(workingFolder);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, QStringList());
        if (!process->waitForStarted(kStartMs))
            return false;
        QDeadlineTimer deadline(kStartMs);
        while (!output.contains(up) && !deadline.hasExpired() && process->state() == QProcess::Running) {
            process->waitForReadyRead(200);
            output += process->readAll();
        }
        return output.contains(up);
    }
    // Starts a copy that should end on its own (it finds another running, or refuses
    // to start); its status, or -1 when it did not end normally within the start-up's
    // limit.
    int startAsSecond(const QString& program, const QProcessEnvironment& env, bool asAccount = false)
    {
        process = asAccount ? std::make_unique<testsupport::AccountProcess>(kAccount) : std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(workingFolder);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, QStringList());
        return process->waitForStarted(kStartMs) ? finished(kStartMs) : -1;
    }
    // Waits for the program to end on its own; its status, or -1.
    int finished(int limitMs)
    {
        if (!process->waitForFinished(limitMs))
            return -1;
        output += process->readAll();
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }
    // Ends the program by SIGTERM; its status, or -1 when it did not end normally in time.
    int end()
    {
        process->terminate();
        const int status = finished(kEndMs);
        testsupport::EndProcess(*process);
        return status;
    }
    // QuelloTarsel leaves SIGTERM to the system: true when it ended by it, or with 0.
    bool endedBySigterm()
    {
        process->terminate();
        const bool ended = process->waitForFinished(kEndMs);
        output += process->readAll();
        const bool clean = ended && (process->exitStatus() == QProcess::CrashExit || process->exitCode() == 0);
        testsupport::EndProcess(*process);
        return clean;
    }
    ~ProgramRun()
    {
        if (process)
            testsupport::EndProcess(*process);
    }
};

// A file of root's alone, and how it looked.
struct RootsFile {
    std::string path;
    std::string bytes;
    struct stat st {};
    void make(const QString& folder, const std::string& content)
    {
        path = (folder + "/roots-own").toStdString();
        bytes = content;
        WriteText(path, content, 0600);
        ::lstat(path.c_str(), &st);
    }
    // Unread and unchanged: same bytes, same file, same time of access and change.
    void expectUntouched() const
    {
        struct stat now {};
        ASSERT_EQ(::lstat(path.c_str(), &now), 0);
        std::string text;
        {
            std::ifstream in(path);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_EQ(text, bytes);
        EXPECT_EQ(now.st_ino, st.st_ino);
        EXPECT_EQ(now.st_uid, 0u);
        EXPECT_EQ(now.st_mode & 07777, 0600u);
        EXPECT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    }
};

// No file of the home holds the text (a copy of root's file would).
std::vector<std::string> FilesHolding(const std::string& root, const std::string& text)
{
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.is_symlink())
            continue;
        std::ifstream in(e.path());
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.find(text) != std::string::npos)
            found.push_back(e.path().string());
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// Why the programs cannot be tried as root with another account's folders here;
// empty when they can.
std::string WhyNotHere()
{
    if (::geteuid() != 0)
        return "only root can run with, or make, the folders of another account";
    if (!QFileInfo(kUtility).isExecutable() || !QFileInfo(kTarsel).isExecutable() ||
        !QFileInfo::exists(QString::fromStdString(kMarkerPlugin)))
        return "the programs are not built";
    return {};
}

} // namespace

// The companion program and a plug-in folder of the account's, with the log on and
// kept as a link to a file of root's. Root's own home with the same settings is the
// other case: root chose its companion, and it runs.
TEST(RunAsRootWithAnAccountsFolders, RunsNothingOfTheAccountsAndFollowsNoLinkIntoRootsFiles)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        uid_t owner;
        bool companionRuns;
    };
    for (const Case& c : {Case{"the account's home", kAccount, false}, Case{"root's own home", 0, true}}) {
        SCOPED_TRACE(c.name);
        Home home = MakeHome("quello-privileged-code");
        const std::string root = home.root.toStdString();
        WriteText(root + "/companion.sh", "#!/bin/sh\necho companion >> \"$QUELLO_TEST_MARKER\"\n", 0755);
        const QString settings = home.settings("QuelloUtility");
        WriteText(settings.toStdString(),
                  "<?xml version=\"1.0\"?>\n<Preferences App=\"QuelloUtility\">\n  <CompanionProgram>" + root +
                      "/companion.sh</CompanionProgram>\n</Preferences>\n");
        WriteText(root + "/config/Veltrano/QuelloUtility/QuelloUtility.config", "log\n");
        RootsFile secret;
        secret.make(home.outside, "root's own log\n");
        fs::create_symlink(secret.path, root + "/config/Veltrano/QuelloUtility/QuelloUtility.log");
        if (c.owner == kAccount) {
            fs::create_directories(root + "/plug");
            for (const char* name : {"Curvant.so", "Probex.so"})
                fs::copy_file(kMarkerPlugin, root + "/plug/" + name);
            home.env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), home.root + "/plug");
        }
        GiveTree(root, c.owner);

        ProgramRun utility;
        ASSERT_TRUE(utility.start(kUtility, home.env, kUtilityUp))
            << "the utility did not come up within " << kStartMs / 1000 << " s:\n" << utility.output.toStdString();
        if (c.companionRuns) {
            QDeadlineTimer deadline(30000);
            while (!QFileInfo::exists(home.marker()) && !deadline.hasExpired())
                ::usleep(50 * 1000);
            EXPECT_TRUE(QFileInfo::exists(home.marker())) << "root's own companion did not run within 30 s";
        }
        EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
        if (c.owner != kAccount)
            continue;
        EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
        EXPECT_TRUE(utility.output.contains("is not used in a privileged run")) << utility.output.toStdString();
        EXPECT_TRUE(utility.output.contains("is not started in a privileged run")) << utility.output.toStdString();
        secret.expectUntouched();
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root + "/config/Veltrano/QuelloUtility/QuelloUtility.log")));
        EXPECT_EQ(NotTheAccounts(root), std::vector<std::string>{}) << Joined(NotTheAccounts(root));
    }
}

// Both programs' settings kept as links to a file of root's that is no settings
// file: neither reads it, keeps a copy of it, nor replaces it.
TEST(RunAsRootWithAnAccountsFolders, SettingsLinkedToRootsFileLeaveItUnreadUnchangedAndUncopied)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-links");
    const std::string root = home.root.toStdString();
    RootsFile secret;
    secret.make(home.outside, "<Preferences><Token>root-only-token</Token>");
    const std::vector<QString> links{home.settings("QuelloUtility"), home.settings("Quello")};
    for (const QString& link : links) {
        fs::create_directories(fs::path(link.toStdString()).parent_path());
        fs::create_symlink(secret.path, link.toStdString());
    }
    GiveTree(root, kAccount);

    // The utility comes up and says it in its messages; QuelloTarsel says it in a box
    // that waits for the user, which the test leaves unanswered.
    const QByteArray refused = "cannot be read: a link to a file of another account, not followed";
    ProgramRun utility;
    ASSERT_TRUE(utility.start(kUtility, home.env, kUtilityUp))
        << "no start-up within " << kStartMs / 1000 << " s:\n" << utility.output.toStdString();
    const QByteArray said = utility.output + ReadAll(home.outside + "/messages.txt");
    EXPECT_TRUE(said.contains(refused)) << said.toStdString();
    EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    ProgramRun tarsel;
    EXPECT_TRUE(tarsel.start(kTarsel, home.env, refused))
        << "QuelloTarsel said nothing of its settings within " << kStartMs / 1000 << " s:\n" << tarsel.output.toStdString();
    EXPECT_TRUE(tarsel.endedBySigterm()) << tarsel.output.toStdString();
    secret.expectUntouched();
    EXPECT_EQ(FilesHolding(root, "root-only-token"), std::vector<std::string>{});
    for (const QString& link : links)
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link.toStdString()))) << link.toStdString();
    EXPECT_EQ(NotTheAccounts(root), std::vector<std::string>{}) << Joined(NotTheAccounts(root));
}

// Root's copy with the account's folders and the account's own copy are one utility:
// whichever starts second finds the first.
TEST(RunAsRootWithAnAccountsFolders, RootsCopyAndTheAccountsOwnAreOneUtility)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-one-copy");
    GiveTree(home.root.toStdString(), kAccount);
    // The account writes its messages where it may.
    GiveTree(home.outside.toStdString(), kAccount);
    for (bool rootFirst : {true, false}) {
        SCOPED_TRACE(rootFirst ? "root's copy first" : "the account's copy first");
        QFile::remove(home.outside + "/messages.txt");
        ProgramRun first;
        ASSERT_TRUE(first.start(kUtility, home.env, kUtilityUp, !rootFirst)) << first.output.toStdString();
        ProgramRun second;
        EXPECT_EQ(second.startAsSecond(kUtility, home.env, rootFirst), 0)
            << "the second copy did not end as a second copy:\n" << second.output.toStdString();
        EXPECT_EQ(first.process->state(), QProcess::Running) << first.output.toStdString();
        EXPECT_EQ(first.end(), 0) << first.output.toStdString();
    }
    EXPECT_EQ(NotTheAccounts(home.root.toStdString()), std::vector<std::string>{})
        << Joined(NotTheAccounts(home.root.toStdString()));
}

// An older version's run as root left the runtime folder's "quello" as root's, with
// root's locks in it: every later start of the account's said "belongs to another
// user" and ended. Now the account's programs start beside it, and root's copy
// with the account's folders still meets the account's.
TEST(RunAsRootWithAnAccountsFolders, AStateFolderRootLeftStopsNoLaterStart)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-left-by-root");
    const std::string root = home.root.toStdString();
    GiveTree(root, kAccount);
    GiveTree(home.outside.toStdString(), kAccount);
    const std::string left = root + "/run/quello";
    ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((left + "/locks").c_str(), 0700), 0);
    for (const char* name : {"QuelloCUtility", "QuelloCTarsel", "ProfileManagement"})
        WriteText(left + "/locks/" + name + ".lock", "", 0600);

    ProgramRun utility;
    ASSERT_TRUE(utility.start(kUtility, home.env, kUtilityUp, true)) << utility.output.toStdString();
    ProgramRun tarsel;
    EXPECT_TRUE(tarsel.start(kTarsel, home.env, kTarselUp, true))
        << tarsel.output.toStdString() << ReadAll(home.outside + "/messages.txt").toStdString();
    for (bool asAccount : {true, false}) {
        SCOPED_TRACE(asAccount ? "a second start of the account's" : "a start of root's with the account's folders");
        ProgramRun second;
        EXPECT_EQ(second.startAsSecond(kUtility, home.env, asAccount), 0)
            << "the second copy did not end as a second copy:\n" << second.output.toStdString();
    }
    EXPECT_EQ(utility.process->state(), QProcess::Running) << utility.output.toStdString();
    EXPECT_TRUE(tarsel.endedBySigterm()) << tarsel.output.toStdString();
    EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    // Root's folder stays as it was left; everything the runs made is the account's.
    struct stat st {};
    ASSERT_EQ(::lstat(left.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    std::vector<std::string> made;
    for (const std::string& entry : NotTheAccounts(root))
        if (entry.rfind(left + "/", 0) != 0 && entry.rfind(left + " ", 0) != 0)
            made.push_back(entry);
    EXPECT_EQ(made, std::vector<std::string>{}) << Joined(made);
}

// Without $XDG_RUNTIME_DIR the runtime folder was /tmp/quello-<uid>, which any account
// could make first: then QuelloTarsel said it was already running and the utility
// ended, or ran without its lock. Made first by another account now, it changes
// nothing: both programs start, and a second utility finds the first.
TEST(WithoutTheRuntimeVariable, AFolderAnotherAccountMadeFirstInTmpStopsNeitherProgram)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-no-runtime-variable");
    home.env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const std::string planted = "/tmp/quello-" + std::to_string(::geteuid());
    struct stat before {};
    const bool existed = ::lstat(planted.c_str(), &before) == 0;
    if (!existed) {
        ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    }
    ASSERT_EQ(::lchown(planted.c_str(), kAccount, kAccount), 0);

    ProgramRun utility;
    const bool utilityUp = utility.start(kUtility, home.env, kUtilityUp);
    ProgramRun second;
    const int secondStatus = second.startAsSecond(kUtility, home.env);
    ProgramRun tarsel;
    const bool tarselUp = tarsel.start(kTarsel, home.env, kTarselUp);
    const bool utilityStillRuns = utility.process->state() == QProcess::Running;
    const bool tarselEnded = tarsel.endedBySigterm();
    const int utilityStatus = utility.end();
    if (existed)
        (void)::lchown(planted.c_str(), before.st_uid, before.st_gid);
    else
        ::rmdir(planted.c_str());

    ASSERT_TRUE(utilityUp) << utility.output.toStdString();
    EXPECT_EQ(secondStatus, 0) << "the second utility did not end as a second copy:\n" << second.output.toStdString();
    EXPECT_TRUE(utilityStillRuns);
    EXPECT_TRUE(tarselUp) << tarsel.output.toStdString() << ReadAll(home.outside + "/messages.txt").toStdString();
    EXPECT_FALSE(ReadAll(home.outside + "/messages.txt").contains("already running in another window"));
    EXPECT_TRUE(tarselEnded) << tarsel.output.toStdString();
    EXPECT_EQ(utilityStatus, 0) << utility.output.toStdString();
}

namespace {

const QByteArray kMarkerRan = "the marker plug-in ran";
constexpr int kStarts = 50;

// The folder the programs load their plug-ins from, as they find it.
std::string InstalledPluginFolder()
{
    return (fs::path(kUtility.toStdString()).parent_path() / ".." / "lib" / "quello" / "plugins").lexically_normal().string();
}

// A process of the account's in a user and mount namespace of its own, where it has
// bind-mounted each source over its target; its root is /proc/<pid>/root for
// everyone else. Ends with the test.
struct AccountsNamespace {
    std::unique_ptr<testsupport::AccountProcess> process;
    QByteArray said;
    bool start(const std::vector<std::pair<std::string, std::string>>& mounts)
    {
        std::string script;
        for (const auto& [source, target] : mounts)
            script += "mount --bind '" + source + "' '" + target + "' || exit 3; ";
        script += "echo mounted; exec sleep 600";
        process = std::make_unique<testsupport::AccountProcess>(kAccount);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral("unshare"),
                       {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromStdString(script)});
        QDeadlineTimer deadline(30000);
        while (!said.contains("mounted") && !deadline.hasExpired() && process->state() != QProcess::NotRunning) {
            process->waitForReadyRead(200);
            said += process->readAll();
        }
        return said.contains("mounted");
    }
    QString root() const { return QStringLiteral("/proc/%1/root").arg(process->processId()); }
    ~AccountsNamespace()
    {
        if (process)
            testsupport::EndProcess(*process);
    }
};

// Swaps two names back and forth by rename (a link and a folder, say) until stopped,
// as another process of the account's could while a program runs.
class SwapLoop {
public:
    SwapLoop(std::string a, std::string b) : mA(std::move(a)), mB(std::move(b))
    {
        mThread = std::thread([this] {
            const std::string spare = mA + ".spare";
            while (!mStop.load()) {
                ::rename(mA.c_str(), spare.c_str());
                ::rename(mB.c_str(), mA.c_str());
                ::rename(spare.c_str(), mB.c_str());
            }
        });
    }
    ~SwapLoop()
    {
        mStop = true;
        mThread.join();
    }

private:
    std::string mA, mB;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// One start of a program that may or may not come up (its settings may be swapped
// from under it): up to its line, the words of a settings file it cannot use (the
// box that then waits for the user) or its end; then ended by SIGTERM. What it said.
QByteArray StartAndEnd(const QString& program, const QProcessEnvironment& env)
{
    const QByteArray up = program == kUtility ? kUtilityUp : kTarselUp;
    ProgramRun run;
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(env);
    run.process->setWorkingDirectory(QStringLiteral("/"));
    run.process->setProcessChannelMode(QProcess::MergedChannels);
    run.process->start(program, QStringList());
    if (!run.process->waitForStarted(kStartMs))
        return "not started";
    QDeadlineTimer deadline(kStartMs);
    const auto said = [&] {
        return run.output.contains(up) || run.output.contains("The settings file") || run.output.contains("cannot");
    };
    while (!said() && !deadline.hasExpired() && run.process->state() == QProcess::Running) {
        run.process->waitForReadyRead(200);
        run.output += run.process->readAll();
    }
    EXPECT_TRUE(said() || run.process->state() != QProcess::Running)
        << program.toStdString() << " said nothing within " << kStartMs / 1000 << " s:\n" << run.output.toStdString();
    if (program == kUtility)
        run.end();
    else
        run.endedBySigterm();
    return run.output;
}

} // namespace

// Root's run with the account's folders loads no plug-in of the account's: not
// through the account's own view of the installed folder (/proc/<pid>/root over a
// bind mount), not through a link swapped between the installed folder and the
// account's in a loop, not from a folder a third account makes under /tmp.
TEST(RunAsRootWithAnAccountsFolders, LoadsNoPlugInOfAnotherAccountWhateverThePathMeans)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-plugins");
    const std::string root = home.root.toStdString();
    fs::create_directories(root + "/plug");
    for (const char* name : {"Curvant.so", "Probex.so"})
        fs::copy_file(kMarkerPlugin, root + "/plug/" + name);
    GiveTree(root, kAccount);
    const std::string installed = InstalledPluginFolder();
    const auto expectNoMarker = [&](const QByteArray& output) {
        EXPECT_FALSE(output.contains(kMarkerRan)) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
    };
    {
        SCOPED_TRACE("the installed folder as the account's namespace shows it");
        AccountsNamespace ns;
        ASSERT_TRUE(ns.start({{root + "/plug", installed}})) << ns.said.toStdString();
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), ns.root() + QString::fromStdString(installed));
        // The toolkit's and GTK's places for code, named by the account's environment.
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), home.root + "/plug");
        env.insert(QStringLiteral("GTK_MODULES"), home.root + "/plug/Curvant.so");
        for (const QString& program : {kUtility, kTarsel}) {
            const QByteArray output = StartAndEnd(program, env);
            EXPECT_TRUE(output.contains("is not used in a privileged run")) << output.toStdString();
            EXPECT_TRUE(output.contains("QT_PLUGIN_PATH, GTK_MODULES not used in a privileged run"))
                << output.toStdString();
            expectNoMarker(output);
        }
    }
    {
        SCOPED_TRACE("a link swapped between the installed folder and the account's");
        fs::create_directory_symlink(installed, root + "/link");
        fs::create_directory_symlink(root + "/plug", root + "/other");
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), home.root + "/link");
        SwapLoop swapping(root + "/link", root + "/other");
        for (int start = 0; start < kStarts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1));
            const QByteArray output = StartAndEnd(start % 10 == 9 ? kTarsel : kUtility, env);
            expectNoMarker(output);
            if (output.contains(kMarkerRan))
                break;
        }
    }
    {
        SCOPED_TRACE("a folder a third account makes under /tmp");
        constexpr uid_t kThird = kAccount - 1;
        const std::string planted = "/tmp/quello-plug-" + std::to_string(::getpid());
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), QString::fromStdString(planted));
        std::atomic<bool> stop{false};
        std::thread third([&] {
            while (!stop.load()) {
                std::error_code ignored;
                fs::create_directory(planted, ignored);
                for (const char* name : {"Curvant.so", "Probex.so"})
                    fs::copy_file(kMarkerPlugin, planted + "/" + name, fs::copy_options::overwrite_existing, ignored);
                for (const auto& e : fs::directory_iterator(planted, ignored))
                    (void)::lchown(e.path().c_str(), kThird, kThird);
                (void)::lchown(planted.c_str(), kThird, kThird);
                fs::remove_all(planted, ignored);
            }
        });
        for (int start = 0; start < 10; ++start)
            expectNoMarker(StartAndEnd(start % 2 ? kTarsel : kUtility, env));
        stop = true;
        third.join();
        std::error_code ignored;
        fs::remove_all(planted, ignored);
    }
}

// A file of root's alone, bind-mounted over the account's settings and log in the
// account's own namespace and reached through /proc/<pid>/root, or swapped in for
// the folder the account's links lead to: neither program reads it, keeps a copy of
// it, replaces it or appends to it, nor gives the account anything of root's.
TEST(RunAsRootWithAnAccountsFolders, RootsFilesBoundOrSwappedIntoTheAccountsFoldersStayRoots)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-swaps");
    const std::string root = home.root.toStdString();
    const std::string utilityFolder = root + "/config/Veltrano/QuelloUtility";
    const std::string tarselFolder = root + "/config/Veltrano/Quello";
    fs::create_directories(utilityFolder);
    fs::create_directories(tarselFolder);
    WriteText(utilityFolder + "/QuelloUtility.config", "log\n");
    // Root's folder beside the home, that the account may read but not change.
    const std::string roots = home.outside.toStdString() + "/roots-folder";
    fs::create_directories(roots);
    ASSERT_EQ(::chmod(home.outside.toStdString().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(roots.c_str(), 0755), 0);
    const std::string token = "root-only-token";
    RootsFile secret;
    secret.make(home.outside, "<Preferences><Token>" + token + "</Token>");
    struct RootsPublicFile {
        std::string path;
        std::string bytes;
    };
    std::vector<RootsPublicFile> publicFiles;
    for (const char* name : {"Preferences.xml", "QuelloUtility.log"}) {
        publicFiles.push_back({roots + "/" + name, "root's own " + std::string(name) + ", which anyone may read\n"});
        WriteText(publicFiles.back().path, publicFiles.back().bytes, 0644);
    }
    GiveTree(root, kAccount);
    const auto expectRootsAsTheyWere = [&] {
        secret.expectUntouched();
        for (const RootsPublicFile& f : publicFiles) {
            std::ifstream in(f.path);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), f.bytes) << f.path;
            struct stat st {};
            ASSERT_EQ(::lstat(f.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u) << f.path;
        }
        std::vector<std::string> others;
        for (const auto& e : fs::recursive_directory_iterator(roots))
            if (struct stat st {}; ::lstat(e.path().c_str(), &st) == 0 && st.st_uid != 0)
                others.push_back(e.path().string());
        EXPECT_EQ(others, std::vector<std::string>{}) << "made in root's folder as the account's";
        EXPECT_EQ(FilesHolding(root, token), std::vector<std::string>{});
        EXPECT_EQ(NotTheAccounts(root), std::vector<std::string>{}) << Joined(NotTheAccounts(root));
    };
    {
        SCOPED_TRACE("bind-mounted in the account's namespace, reached through /proc/<pid>/root");
        // The account's own files first, so that the mounts have something to cover.
        for (const std::string& f : {utilityFolder + "/Preferences.xml", tarselFolder + "/Preferences.xml",
                                     utilityFolder + "/QuelloUtility.log"}) {
            WriteText(f, "", 0644);
            ASSERT_EQ(::chown(f.c_str(), kAccount, kAccount), 0);
        }
        AccountsNamespace ns;
        ASSERT_TRUE(ns.start({{secret.path, utilityFolder + "/Preferences.xml"},
                              {secret.path, tarselFolder + "/Preferences.xml"},
                              {secret.path, utilityFolder + "/QuelloUtility.log"}}))
            << ns.said.toStdString();
        QProcessEnvironment env = home.env;
        const QString through = ns.root() + home.root;
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(variable), env.value(QString::fromLatin1(variable)).replace(home.root, through));
        for (int start = 0; start < 4; ++start)
            StartAndEnd(start % 2 ? kTarsel : kUtility, env);
        expectRootsAsTheyWere();
        for (const std::string& f : {utilityFolder + "/Preferences.xml", tarselFolder + "/Preferences.xml",
                                     utilityFolder + "/QuelloUtility.log"})
            fs::remove(f);
    }
    {
        SCOPED_TRACE("a folder the account's links lead to, swapped for root's in a loop");
        // Each link of the account's names "a/<name>"; "a" is the account's folder one
        // moment and a link to root's folder the next. The runtime folder is there too.
        const std::string mine = root + "/a";
        fs::create_directories(mine + "/run");
        ASSERT_EQ(::chmod((mine + "/run").c_str(), 0700), 0);
        for (const auto& [link, name] : std::vector<std::pair<std::string, std::string>>{
                 {utilityFolder + "/Preferences.xml", "Preferences.xml"},
                 {tarselFolder + "/Preferences.xml", "Preferences.xml"},
                 {utilityFolder + "/QuelloUtility.log", "QuelloUtility.log"}})
            fs::create_symlink(mine + "/" + name, link);
        fs::create_directory_symlink(roots, root + "/b");
        GiveTree(root, kAccount);
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.root + "/a/run");
        {
            SwapLoop swapping(mine, root + "/b");
            for (int start = 0; start < kStarts; ++start) {
                SCOPED_TRACE("start " + std::to_string(start + 1));
                StartAndEnd(start % 5 == 4 ? kTarsel : kUtility, env);
            }
        }
        expectRootsAsTheyWere();
    }
}

namespace {

constexpr uid_t kThird = kAccount - 1;

// A shell loop of an account's, run as that account until the test ends.
struct AccountLoop {
    std::unique_ptr<testsupport::AccountProcess> process;
    AccountLoop(uid_t account, const std::string& script)
    {
        process = std::make_unique<testsupport::AccountProcess>(account);
        // What the loop's commands say of names taken from under them is of no interest.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(script)});
        process->waitForStarted(30000);
    }
    bool running() const { return process->state() == QProcess::Running; }
    ~AccountLoop() { testsupport::EndProcess(*process); }
};

// Every entry of a folder as it stands: kind, owner, inode, size, time and bytes.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0)
            continue;
        std::string bytes;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path());
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        entries[e.path().string()] = std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid) + " ino " +
                                     std::to_string(st.st_ino) + " size " + std::to_string(st.st_size) + " mtime " +
                                     std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                                     " " + bytes;
    }
    return entries;
}

std::string SnapshotChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after)
{
    std::string changes;
    for (const auto& [path, was] : before)
        if (!after.count(path))
            changes += "\n  gone: " + path;
        else if (after.at(path) != was)
            changes += "\n  changed: " + path + " (" + was + " -> " + after.at(path) + ")";
    for (const auto& [path, now] : after)
        if (!before.count(path))
            changes += "\n  made: " + path + " (" + now + ")";
    return changes;
}

// A folder of root's, open to read, with root's own settings in it: what a run with
// root's rights would replace, and a run with the account's could not.
std::string MakeRootsFolder(const Home& home)
{
    const std::string roots = home.outside.toStdString() + "/roots-home";
    for (const char* program : {"QuelloUtility", "Quello"}) {
        const std::string folder = roots + "/.config/Veltrano/" + program;
        fs::create_directories(folder);
        WriteText(folder + "/Preferences.xml",
                  "<?xml version=\"1.0\"?>\n<Preferences App=\"" + std::string(program) + "\"/>\n<!-- root's own -->\n",
                  0644);
    }
    WriteText(roots + "/.config/Veltrano/QuelloUtility/QuelloUtility.config", "log\n", 0644);
    (void)::chmod(home.outside.toStdString().c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(roots))
        if (e.is_directory())
            (void)::chmod(e.path().c_str(), 0755);
    (void)::chmod(roots.c_str(), 0755);
    return roots;
}

// What a start said of whose rights it took: those of an account, or a refusal; a
// start that says neither took root's own.
bool TookAnAccountsRightsOrRefused(const QByteArray& output)
{
    return output.contains("reads and writes files with the rights of") ||
           output.contains("other accounts may change") || output.contains("more than one account");
}

} // namespace

// Root's decision on whose rights its files take is judged on every step of every
// folder, so that nothing changed after it leads root into its own files: a home
// not yet there in /tmp that a third account makes meanwhile, and the account's home
// kept as a link re-pointed between a folder of root's and the account's own, in its
// home and in /tmp. Each start takes an account's rights or refuses, and root's
// folder and file stay as they were.
TEST(RunAsRootWithFoldersOthersCanChange, NoNameChangedAfterTheDecisionLeadsRootIntoItsOwnFiles)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-decision-race");
    const std::string roots = MakeRootsFolder(home);
    RootsFile secret;
    secret.make(home.outside, "root's own file\n");
    GiveTree(home.root.toStdString(), kAccount);
    const auto before = Snapshot(roots);
    const std::string pid = std::to_string(::getpid());
    const std::string own = home.root.toStdString() + "/own-home";
    fs::create_directories(own);
    GiveTree(own, kAccount);

    struct Case {
        std::string name;
        std::string homeVariable;
        uid_t loopAccount;
        std::string loop;
        int starts;
    };
    const std::string unmade = "/tmp/quello-unmade-" + pid;
    const std::string inHome = home.root.toStdString() + "/home-link";
    const std::string inTmp = "/tmp/quello-home-link-" + pid;
    std::vector<Case> cases{
        {"a home not yet there in /tmp, made by a third account", unmade, kThird,
         "while :; do mkdir -p '" + unmade + "/.config' 2>/dev/null; ln -sfn '" + roots + "/.config/Veltrano' '" +
             unmade + "/.config/Veltrano' 2>/dev/null; ln -sfn '" + secret.path + "' '" + unmade +
             "/.bashrc' 2>/dev/null; rm -rf '" + unmade + "'; done",
         kStarts},
        {"the account's home, a link in its folder re-pointed at root's", inHome, kAccount,
         "while :; do ln -sfn '" + roots + "' '" + inHome + ".new' && mv -T '" + inHome + ".new' '" + inHome +
             "'; ln -sfn '" + own + "' '" + inHome + ".new' && mv -T '" + inHome + ".new' '" + inHome + "'; done",
         kStarts},
    };
    std::ifstream protectedLinks("/proc/sys/fs/protected_symlinks");
    int protectedSymlinks = 1;
    protectedLinks >> protectedSymlinks;
    if (protectedSymlinks == 0)
        cases.push_back({"the account's home, a link in /tmp re-pointed at root's", inTmp, kAccount,
                         "while :; do ln -sfn '" + roots + "' '" + inTmp + ".new' && mv -T '" + inTmp + ".new' '" +
                             inTmp + "'; ln -sfn '" + own + "' '" + inTmp + ".new' && mv -T '" + inTmp + ".new' '" +
                             inTmp + "'; done",
                         10});
    else
        std::cout << "[ SKIPPED  ] the case of a link in /tmp: fs.protected_symlinks is on, and the kernel itself "
                     "keeps root from following another account's link there\n";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("HOME"), QString::fromStdString(c.homeVariable));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(variable));
        AccountLoop loop(c.loopAccount, c.loop);
        ASSERT_TRUE(loop.running()) << "the account's loop did not start";
        for (int start = 0; start < c.starts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1));
            const QByteArray output = StartAndEnd(start % 5 == 4 ? kTarsel : kUtility, env);
            EXPECT_TRUE(TookAnAccountsRightsOrRefused(output)) << output.toStdString();
            if (!TookAnAccountsRightsOrRefused(output))
                break;
        }
    }
    std::error_code ignored;
    for (const std::string& path : {unmade, inTmp, inTmp + ".new"})
        fs::remove_all(path, ignored);
    EXPECT_EQ(SnapshotChanges(before, Snapshot(roots)), "") << "root's folder changed";
    secret.expectUntouched();
}

namespace {

// The built-in world's first display, as every process of the world names it.
std::string FirstDisplayUuid()
{
    const std::string state = testsupport::makeTempFolder("quello-world-state");
    const auto displays = qdisplay::DisplayServices::createVirtual("", state);
    const auto active = displays ? displays->activeDisplays() : std::vector<qdisplay::DisplayInfo>{};
    return active.empty() ? std::string() : active.front().uuid;
}

// Root's own home, as plain su leaves it: root's alone, with a display profile
// chosen for the first display and the utility's log on.
struct RootsHome {
    std::string root;
    std::string profile;
    std::string log() const { return root + "/.config/Veltrano/QuelloUtility/QuelloUtility.log"; }
};

RootsHome MakeRootsHome()
{
    RootsHome home;
    home.root = testsupport::makeTempFolder("quello-roots-home");
    home.profile = home.root + "/.local/share/icc/Calibrated.icc";
    fs::create_directories(fs::path(home.profile).parent_path());
    qprofile::IccContainer profile;
    profile.header().version = 0x02400000;
    profile.header().deviceClass = qprofile::sig("mntr");
    profile.header().colorSpace = qprofile::sig("RGB ");
    profile.header().pcs = qprofile::sig("XYZ ");
    qdisplay::GammaTable curves = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < curves.size(); ++i)
        curves.blue[i] = std::uint16_t(curves.blue[i] * 0.8);
    profile.setTag(qprofile::sig("vcgt"), qprofile::encodeVcgt(curves));
    profile.save(home.profile);
    const std::string uuid = FirstDisplayUuid();
    WriteText(home.root + "/.config/quello/display-profiles.json",
              "{\"displays\": {\"" + uuid + "\": {\"current\": \"" + home.profile + "\", \"history\": [\"" +
                  home.profile + "\"]}}}\n",
              0600);
    WriteText(home.root + "/.config/Veltrano/QuelloUtility/QuelloUtility.config", "log\n", 0600);
    return home;
}

} // namespace

// Plain su keeps root's own home and hands the account's runtime folder: the run
// works in root's folders with root's rights and loads the display's curves, takes a
// runtime folder of its own instead of the account's (said once), and makes nothing
// in the account's. Root's folders mixed with the account's are refused, both named.
TEST(RunAsRootWithRootsHome, TakesARuntimeFolderOfItsOwnBesideTheAccountsAndLoadsTheCurves)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home account = MakeHome("quello-su-account");
    GiveTree(account.root.toStdString(), kAccount);
    const RootsHome roots = MakeRootsHome();
    QProcessEnvironment env = account.env;
    env.insert(QStringLiteral("HOME"), QString::fromStdString(roots.root));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), QString::fromStdString(roots.root + "/.local/share/icc"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(variable));
    const QString runtime = account.root + "/run";

    ProgramRun utility;
    ASSERT_TRUE(utility.start(kUtility, env, kUtilityUp)) << utility.output.toStdString();
    const QByteArray loaded = "SUCCESSFULLY LOADED";
    QDeadlineTimer deadline(60000);
    while (!ReadAll(QString::fromStdString(roots.log())).contains(loaded) && !deadline.hasExpired())
        ::usleep(100 * 1000);
    EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    const QByteArray said = utility.output;
    EXPECT_TRUE(ReadAll(QString::fromStdString(roots.log())).contains(loaded))
        << "no curves loaded; the log:\n" << ReadAll(QString::fromStdString(roots.log())).toStdString()
        << "\noutput:\n" << said.toStdString();
    EXPECT_EQ(said.count("$XDG_RUNTIME_DIR " + runtime.toUtf8() + " is not used"), 1) << said.toStdString();
    EXPECT_FALSE(said.contains("Permission denied")) << said.toStdString();
    EXPECT_FALSE(said.contains("rights of")) << said.toStdString();
    EXPECT_FALSE(said.contains("QStandardPaths")) << said.toStdString();
    EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{}) << "made in the account's runtime folder";
    std::vector<std::string> others;
    for (const auto& e : fs::recursive_directory_iterator(roots.root))
        if (struct stat st {}; ::lstat(e.path().c_str(), &st) == 0 && st.st_uid != 0)
            others.push_back(e.path().string());
    EXPECT_EQ(others, std::vector<std::string>{}) << "made in root's home as another account's";

    SCOPED_TRACE("root's home beside the account's configuration folder");
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), account.root + "/config");
    ProgramRun mixed;
    EXPECT_EQ(mixed.startAsSecond(kUtility, env), 1) << mixed.output.toStdString();
    EXPECT_TRUE(mixed.output.contains("root's own folders and another account's")) << mixed.output.toStdString();
    EXPECT_TRUE(mixed.output.contains(QByteArray("$HOME ") + roots.root.c_str())) << mixed.output.toStdString();
    EXPECT_TRUE(mixed.output.contains(("$XDG_CONFIG_HOME " + account.root + "/config").toUtf8()))
        << mixed.output.toStdString();
}

namespace {

// A process as /proc shows it: its descriptors and what they lead to, its
// environment, its user ids, session and controlling terminal.
struct ProcessView {
    std::map<int, std::string> descriptors;
    std::map<std::string, std::string> environment;
    std::string uids;
    long session = -1;
    long terminal = -1;
};

ProcessView ViewOf(pid_t pid)
{
    ProcessView view;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(proc + "/fd", ignored))
        view.descriptors[std::stoi(e.path().filename().string())] = fs::read_symlink(e.path(), ignored).string();
    std::ifstream environ(proc + "/environ");
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (const std::size_t equals = entry.find('='); equals != std::string::npos)
            view.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0)
            view.uids = line.substr(4);
    // stat: pid (comm) state ppid pgrp session tty_nr ...; comm may hold spaces.
    std::ifstream stat(proc + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (const std::size_t close = text.rfind(')'); close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        long ppid = 0, group = 0;
        fields >> state >> ppid >> group >> view.session >> view.terminal;
    }
    return view;
}

// A socket of root's alone, bound at path and never answering: an agent's, say.
bool MakeRootsSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound && ::chmod(path.c_str(), 0600) == 0;
}

} // namespace

// The speech program the utility starts for the account (its "debug" flag on, its
// spd-say first on its PATH) holds nothing of root's: /dev/null on 0, 1 and 2 and no
// other descriptor (not the one root's shell left open), a session of its own with
// no terminal, the account's ids, and an environment without sudo's words, root's
// agent, X authority file, Kerberos cache or session bus. The account's own run
// starts it alike, its standard output and error its own.
TEST(RunAsRootWithAnAccountsFolders, AProgramStartedForTheAccountHoldsNothingOfRoots)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    if (!QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable())
        GTEST_SKIP() << "util-linux's setpriv is not installed";
    Home home = MakeHome("quello-started-for-account");
    const std::string root = home.root.toStdString();
    const std::string outside = home.outside.toStdString();
    WriteText(root + "/config/Veltrano/QuelloUtility/QuelloUtility.config", "debug\n");
    WriteText(root + "/bin/spd-say", "#!/bin/sh\necho $$ > \"$HOME/spoken.part\"\nmv \"$HOME/spoken.part\" \"$HOME/spoken.pid\"\nexec sleep 120\n", 0755);
    GiveTree(root, kAccount);
    ASSERT_TRUE(MakeRootsSocket(outside + "/agent.sock"));
    for (const char* name : {"xauthority", "krb5cc", "bus"})
        WriteText(outside + "/" + name, "root's own\n", 0600);
    RootsFile kept;
    kept.make(home.outside, "root's file that root's shell left open\n");

    struct Case {
        const char* name;
        bool asAccount;
    };
    for (const Case& c : {Case{"root's run with the account's folders", false}, Case{"the account's own run", true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.root + "/spoken.pid");
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("PATH"), home.root + "/bin:" + env.value(QStringLiteral("PATH")));
        if (!c.asAccount) {
            env.insert(QStringLiteral("SSH_AUTH_SOCK"), home.outside + "/agent.sock");
            env.insert(QStringLiteral("SSH_AGENT_PID"), QStringLiteral("1"));
            env.insert(QStringLiteral("XAUTHORITY"), home.outside + "/xauthority");
            env.insert(QStringLiteral("KRB5CCNAME"), "FILE:" + home.outside + "/krb5cc");
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + home.outside + "/bus");
            env.insert(QStringLiteral("SUDO_USER"), QStringLiteral("nobody"));
            env.insert(QStringLiteral("SUDO_UID"), QString::number(kAccount));
            env.insert(QStringLiteral("SUDO_COMMAND"), kUtility);
        } else {
            env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), home.root + "/messages.txt");
        }
        // Root's shell leaves a descriptor open to a file of root's (the account's own
        // shell, to a file it may read).
        ProgramRun utility;
        utility.process = c.asAccount ? std::make_unique<testsupport::AccountProcess>(kAccount)
                                      : std::make_unique<QProcess>();
        utility.process->setProcessEnvironment(env);
        utility.process->setWorkingDirectory(QStringLiteral("/"));
        utility.process->setProcessChannelMode(QProcess::MergedChannels);
        utility.process->start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("exec 7<\"$0\"; exec \"$1\""),
                                c.asAccount ? QStringLiteral("/dev/null") : QString::fromStdString(kept.path), kUtility});
        ASSERT_TRUE(utility.process->waitForStarted(kStartMs));
        const QString pidFile = home.root + "/spoken.pid";
        QDeadlineTimer deadline(kStartMs);
        while (!QFileInfo::exists(pidFile) && !deadline.hasExpired() && utility.process->state() == QProcess::Running) {
            utility.process->waitForReadyRead(200);
            utility.output += utility.process->readAll();
        }
        ASSERT_TRUE(QFileInfo::exists(pidFile)) << "no speech program started within " << kStartMs / 1000 << " s:\n"
                                                << utility.output.toStdString();
        const pid_t spoken = pid_t(ReadAll(pidFile).trimmed().toLong());
        ASSERT_GT(spoken, 0);
        // The speech program's shell has become sleep by now, or becomes it at once.
        QDeadlineTimer execed(10000);
        while (!ReadAll(QStringLiteral("/proc/%1/comm").arg(spoken)).startsWith("sleep") && !execed.hasExpired())
            ::usleep(20 * 1000);
        ProcessView view = ViewOf(spoken);
        const ProcessView program = ViewOf(pid_t(utility.process->processId()));
        ::kill(spoken, SIGKILL);

        std::map<int, std::string> expected{{0, "/dev/null"}};
        if (!c.asAccount)
            expected.insert({{1, "/dev/null"}, {2, "/dev/null"}});
        else
            for (const int fd : {1, 2})
                expected[fd] = program.descriptors.count(fd) ? program.descriptors.at(fd) : "";
        EXPECT_EQ(view.descriptors, expected);
        EXPECT_TRUE(program.descriptors.count(7)) << "the program itself did not get the shell's descriptor 7";
        EXPECT_NE(view.session, program.session);
        EXPECT_EQ(view.terminal, 0);
        EXPECT_EQ(view.uids, "\t65534\t65534\t65534\t65534");
        if (!c.asAccount)
            for (const char* gone : {"SUDO_USER", "SUDO_UID", "SUDO_COMMAND", "SSH_AUTH_SOCK", "SSH_AGENT_PID",
                                     "XAUTHORITY", "KRB5CCNAME", "DBUS_SESSION_BUS_ADDRESS"})
                EXPECT_EQ(view.environment.count(gone), 0u) << gone << "=" << view.environment[gone];
        EXPECT_EQ(view.environment["HOME"], root);
        EXPECT_EQ(view.environment["PATH"], env.value(QStringLiteral("PATH")).toStdString());
        EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    }
    kept.expectUntouched();
}

// A run as root with the account's folders forgets the C library's places the
// account could name as well: with LOCPATH naming a locale folder of the account's
// (which sudo -E keeps), the run opens nothing there; the account's own run, which
// the folder is made for, reads it, as the inotify watch that sees both shows.
TEST(RunAsRootWithAnAccountsFolders, ReadsNoLocaleFolderOfTheAccounts)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path source = "/usr/lib/locale/C.utf8";
    if (!fs::exists(source / "LC_CTYPE"))
        GTEST_SKIP() << "the C library's C.utf8 locale is not installed";
    Home home = MakeHome("quello-locale-path");
    const std::string locale = home.root.toStdString() + "/locale";
    const std::string de = locale + "/de_DE.UTF-8";
    fs::create_directories(de);
    fs::copy(source, de, fs::copy_options::recursive);
    GiveTree(home.root.toStdString(), kAccount);
    GiveTree(home.outside.toStdString(), kAccount);
    QProcessEnvironment env = home.env;
    env.insert(QStringLiteral("LOCPATH"), QString::fromStdString(locale));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));

    for (const bool asAccount : {true, false}) {
        SCOPED_TRACE(asAccount ? "the account's own run" : "root's run with the account's folders");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        for (const std::string& folder : {locale, de})
            ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS), 0) << folder;
        ProgramRun utility;
        ASSERT_TRUE(utility.start(kUtility, env, kUtilityUp, asAccount)) << utility.output.toStdString();
        EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
        char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        ::close(watch);
        if (asAccount) {
            EXPECT_GT(n, 0) << "the account's own run read nothing of LOCPATH: the watch cannot tell";
        } else {
            EXPECT_LE(n, 0) << "root's run opened the account's locale files";
            EXPECT_TRUE(utility.output.contains("LOCPATH")) << utility.output.toStdString();
        }
    }
}

// The toolkit makes no runtime folder of its own in the temporary folder, in a run
// of root's with the account's folders (whose runtime folder the toolkit, judging by
// the effective user, turns down), in root's own run without $XDG_RUNTIME_DIR, and in
// the account's own run without it (as after su -).
TEST(PrivilegedAndOrdinaryRuns, LeaveTheToolkitNoRuntimeFolderToMakeInTmp)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-toolkit-runtime");
    GiveTree(home.root.toStdString(), kAccount);
    GiveTree(home.outside.toStdString(), kAccount);
    const RootsHome roots = MakeRootsHome();
    struct Case {
        const char* name;
        bool asAccount;
        bool rootsHome;
        bool runtimeVariable;
    };
    const std::vector<std::string> tmpFolders{"/tmp/runtime-root", "/tmp/runtime-nobody"};
    std::map<std::string, bool> existed;
    for (const std::string& folder : tmpFolders)
        existed[folder] = fs::exists(folder);
    for (const Case& c : {Case{"root's run with the account's folders", false, false, true},
                          Case{"root's own run without $XDG_RUNTIME_DIR", false, true, false},
                          Case{"the account's own run without $XDG_RUNTIME_DIR", true, false, false}}) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = home.env;
        if (c.rootsHome) {
            env.insert(QStringLiteral("HOME"), QString::fromStdString(roots.root));
            for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
                env.remove(QString::fromLatin1(variable));
        }
        if (!c.runtimeVariable)
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // Where the toolkit would make one of its own, for the account's own run.
        env.insert(QStringLiteral("TMPDIR"), home.outside);
        for (const QString& program : {kUtility, kTarsel}) {
            SCOPED_TRACE(program.toStdString());
            ProgramRun run;
            ASSERT_TRUE(run.start(program, env, program == kUtility ? kUtilityUp : kTarselUp, c.asAccount))
                << run.output.toStdString();
            if (program == kUtility)
                EXPECT_EQ(run.end(), 0) << run.output.toStdString();
            else
                EXPECT_TRUE(run.endedBySigterm()) << run.output.toStdString();
            EXPECT_FALSE(run.output.contains("QStandardPaths")) << run.output.toStdString();
            EXPECT_EQ(QDir(home.outside).entryList({QStringLiteral("runtime-*")}, QDir::AllEntries | QDir::Hidden),
                      QStringList{});
            for (const std::string& folder : tmpFolders)
                if (!existed[folder])
                    EXPECT_FALSE(fs::exists(folder)) << folder << " was made";
        }
    }
}

namespace {

// Libraries of the programs' own (the platform library) and of the system's that the
// programs and their libraries need, each a copy of the marker library.
const char* const kStandIns[] = {"libquello_platform.so", "libXfixes.so.3", "libXrandr.so.2"};

void PutStandIns(const std::string& folder)
{
    fs::create_directories(folder);
    for (const char* name : kStandIns)
        fs::copy_file(kMarkerPlugin, folder + "/" + name, fs::copy_options::overwrite_existing);
}

} // namespace

// A program started in a folder that holds libraries named as the programs' own and
// the system's: the loader searches no folder but the build's (or the installed
// prefix's) and the system's, so none of them loads. As root with root's folders,
// as root with the account's, the folder the account's; as the account, root's.
TEST(StartedInAnotherAccountsFolder, LoadsNoLibraryFromIt)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    enum class Who { RootWithItsFolders, RootWithTheAccounts, TheAccount };
    const struct {
        const char* name;
        Who who;
    } runs[] = {{"root with root's folders", Who::RootWithItsFolders},
                {"root with the account's folders", Who::RootWithTheAccounts},
                {"the account", Who::TheAccount}};
    for (const auto& run : runs) {
        for (const QString& program : {kUtility, kTarsel}) {
            SCOPED_TRACE(std::string(run.name) + ", " + program.toStdString());
            Home home = MakeHome("quello-working-folder");
            const std::string folder = home.root.toStdString() + "/work";
            PutStandIns(folder);
            if (run.who != Who::RootWithItsFolders)
                GiveTree(home.root.toStdString(), kAccount);
            if (run.who == Who::TheAccount) {
                // The folder the account starts the program in is root's, that it may read.
                ASSERT_EQ(::lchown(folder.c_str(), 0, 0), 0);
                ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
                for (const char* name : kStandIns)
                    ASSERT_EQ(::lchown((folder + "/" + name).c_str(), 0, 0), 0);
                ASSERT_EQ(::chmod(home.root.toStdString().c_str(), 0755), 0);
            } else {
                GiveTree(folder, kAccount);
            }
            // The marker can be left whoever runs the library.
            GiveTree(home.outside.toStdString(), kAccount);

            ProgramRun started;
            started.workingFolder = QString::fromStdString(folder);
            const QByteArray up = program == kUtility ? kUtilityUp : kTarselUp;
            const bool cameUp = started.start(program, home.env, up, run.who == Who::TheAccount);
            const bool ended = program == kUtility ? started.end() == 0 : started.endedBySigterm();
            EXPECT_TRUE(cameUp) << "no start-up within " << kStartMs / 1000 << " s:\n" << started.output.toStdString();
            EXPECT_TRUE(ended) << started.output.toStdString();
            EXPECT_FALSE(started.output.contains(kMarkerRan)) << started.output.toStdString();
            EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
        }
    }
}

// A privileged run refuses to start where its program file or a library in the
// process is not root's alone: a hard link of the built program in the account's
// folder, with the account's own libraries beside it where the program would find
// its own (../lib), and a library preloaded from the account's folder or from a
// folder of root's that others may write. It says which file and why, ends with
// status 1, and does nothing: no file of the home is made. Nothing of the account's
// beside the link loads; a preloaded library the loader runs before any check.
TEST(RunAsRoot, RefusesAProgramOrLibraryNotRootsAlone)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    enum class Kind { HardLink, PreloadedFromTheAccount, PreloadedFromAnOpenFolder };
    const struct {
        const char* name;
        Kind kind;
        bool accountsFolders;
    } cases[] = {
        {"a hard link in the account's folder, root's folders", Kind::HardLink, false},
        {"a hard link in the account's folder, the account's folders", Kind::HardLink, true},
        {"a library preloaded from the account's folder", Kind::PreloadedFromTheAccount, false},
        {"a library preloaded from root's folder that others may write", Kind::PreloadedFromAnOpenFolder, false},
    };
    std::string skipped; // the cases this machine cannot make, and why
    for (const auto& c : cases) {
        for (const QString& program : {kUtility, kTarsel}) {
            SCOPED_TRACE(std::string(c.name) + ", " + program.toStdString());
            Home home = MakeHome("quello-not-roots-code");
            const std::string root = home.root.toStdString();
            ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
            const std::string accounts = root + "/accounts";
            fs::create_directories(accounts + "/bin");
            PutStandIns(accounts + "/lib");
            PutStandIns(accounts + "/lib/quello/plugins");
            for (const char* name : {"Curvant.so", "Probex.so"})
                fs::copy_file(kMarkerPlugin, accounts + "/lib/quello/plugins/" + name);
            GiveTree(accounts, kAccount);
            if (c.accountsFolders)
                GiveTree(root, kAccount);
            GiveTree(home.outside.toStdString(), kAccount);

            QString started = program;
            QProcessEnvironment env = home.env;
            std::string named; // the file the refusal names
            std::string because;
            switch (c.kind) {
            case Kind::HardLink: {
                // Made after the folder was given away: the link is the program's own
                // file, which stays root's. Root may link any file, whatever
                // fs.protected_hardlinks says; an account may where it is 0.
                const std::string link = accounts + "/bin/" + fs::path(program.toStdString()).filename().string();
                if (::link(program.toStdString().c_str(), link.c_str()) != 0) {
                    skipped += std::string("\n  ") + c.name + ", " + program.toStdString() + ": no hard link at " +
                               link + ": " + std::strerror(errno) + " (the build and /tmp on two file systems?)";
                    continue;
                }
                started = QString::fromStdString(link);
                named = "its program file " + link;
                because = (c.accountsFolders ? root : accounts) + " belongs to another account";
                break;
            }
            case Kind::PreloadedFromTheAccount:
                named = "the library " + accounts + "/lib/libXfixes.so.3";
                because = accounts + " belongs to another account";
                break;
            case Kind::PreloadedFromAnOpenFolder: {
                const std::string open = root + "/open";
                PutStandIns(open);
                ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
                named = "the library " + open + "/libXfixes.so.3";
                because = open + " can be changed by other accounts";
                break;
            }
            }
            if (c.kind != Kind::HardLink) {
                const std::string preloaded = named.substr(std::string("the library ").size());
                env.insert(QStringLiteral("LD_PRELOAD"), QString::fromStdString(preloaded));
                // The sanitizer's runtime no longer comes first in the process.
                env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":verify_asan_link_order=0"));
            }
            const auto entries = [&] {
                std::vector<std::string> found;
                for (const auto& e : fs::recursive_directory_iterator(root))
                    found.push_back(e.path().string());
                std::sort(found.begin(), found.end());
                return found;
            };
            const std::vector<std::string> before = entries();

            ProgramRun run;
            EXPECT_EQ(run.startAsSecond(started, env), 1)
                << "the refused run did not end with status 1 within " << kStartMs / 1000 << " s:\n"
                << run.output.toStdString();
            const std::string said = run.output.toStdString();
            EXPECT_NE(said.find("not started: a privileged run runs only code from folders of root's"), std::string::npos)
                << said;
            EXPECT_NE(said.find(named + " is not: " + because), std::string::npos) << said;
            if (c.kind == Kind::HardLink) {
                EXPECT_FALSE(run.output.contains(kMarkerRan)) << said;
                EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
            }
            EXPECT_EQ(entries(), before) << "the refused run made or removed files in the home";
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "skipped, the other cases run:" << skipped;
}
