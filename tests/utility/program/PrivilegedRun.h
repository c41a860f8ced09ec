#pragma once
// What the tests of privileged runs share: the programs, the account the runs
// work for ("nobody", 65534), its home in a temporary folder, a program start up to
// its first line and its end, files of root's that must stay as they were.

#include "tests/support/AccountProcess.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/ProgramSanitizers.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/PrivateWorld.h"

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
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace privileged {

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

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << text; }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Gives the folder and everything in it to uid (links themselves, never followed).
inline void GiveTree(const std::string& root, uid_t uid)
{
    ASSERT_EQ(::lchown(root.c_str(), uid, uid), 0) << root;
    for (const auto& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

// Every entry under root that the account could not change or remove: not its own.
inline std::vector<std::string> NotTheAccounts(const std::string& root)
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

inline Home MakeHome(const std::string& prefix)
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
inline std::vector<std::string> FilesHolding(const std::string& root, const std::string& text)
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

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// Why the programs cannot be tried as root with another account's folders here;
// empty when they can.
inline std::string WhyNotHere()
{
    if (::geteuid() != 0)
        return "only root can run with, or make, the folders of another account";
    if (!QFileInfo(kUtility).isExecutable() || !QFileInfo(kTarsel).isExecutable() ||
        !QFileInfo::exists(QString::fromStdString(kMarkerPlugin)))
        return "the programs are not built";
    return {};
}


const QByteArray kMarkerRan = "the marker plug-in ran";
constexpr int kStarts = 50;

// The folder the programs load their plug-ins from, as they find it.
inline std::string InstalledPluginFolder()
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
// from under it): up to its line, the words of a settings file it cannot use, of a
// folder it cannot write or of a display record it listed but could not read (the
// folder's name led elsewhere by then), the boxes that then wait for the user, or its
// end; then ended by SIGTERM. What it said.
inline QByteArray StartAndEnd(const QString& program, const QProcessEnvironment& env)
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
        return run.output.contains(up) || run.output.contains("The settings file") || run.output.contains("cannot") ||
               run.output.contains("what=") || // the error report of a folder the run cannot write
               run.output.contains("there was an issue parsing the XML file");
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

} // namespace privileged
