#include "platform/launch/UserEnvironment.h"

#include "platform/account/RunAccount.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qlaunch {

namespace {

std::mutex gMutex;

// An absolute path: nothing on the user's PATH stands in for it.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Each variable the suite set for itself, with the user's value (none: unset).
std::map<std::string, std::optional<std::string>>& userValues()
{
    static std::map<std::string, std::optional<std::string>> values;
    return values;
}

} // namespace

void setOwnVariable(const char* name, const char* value)
{
    std::lock_guard lock(gMutex);
    if (!userValues().count(name)) {
        const char* had = std::getenv(name);
        userValues().emplace(name, had ? std::optional<std::string>(had) : std::nullopt);
    }
    ::setenv(name, value, 1);
}

void unsetOwnVariable(const char* name)
{
    std::lock_guard lock(gMutex);
    if (!userValues().count(name)) {
        const char* had = std::getenv(name);
        userValues().emplace(name, had ? std::optional<std::string>(had) : std::nullopt);
    }
    ::unsetenv(name);
}

QProcessEnvironment userEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::lock_guard lock(gMutex);
    for (const auto& [name, value] : userValues()) {
        const QString key = QString::fromLocal8Bit(name.c_str());
        if (value)
            environment.insert(key, QString::fromLocal8Bit(value->c_str()));
        else
            environment.remove(key);
    }
    return environment;
}

QStringList commandForUser(const QString& program, const QStringList& arguments)
{
    if (!qaccount::worksWithAnothersFolders())
        return QStringList{program} + arguments;
    const qaccount::Rights& account = qaccount::foldersAccountRights();
    QStringList command{QString::fromLatin1(kSetpriv), QStringLiteral("--reuid=%1").arg(account.uid),
                        QStringLiteral("--regid=%1").arg(account.gid)};
    if (account.groups.empty()) {
        command << QStringLiteral("--clear-groups");
    } else {
        QStringList groups;
        for (const gid_t group : account.groups)
            groups << QString::number(group);
        command << QStringLiteral("--groups=") + groups.join(QLatin1Char(','));
    }
    return command << QStringLiteral("--") << program << arguments;
}

namespace {

// The credentials a run's environment names: root's own, in a privileged run with
// another account's folders, unless the account owns what they name.
constexpr const char* kCredentialFiles[] = {"SSH_AUTH_SOCK", "XAUTHORITY", "KRB5CCNAME", "GPG_AGENT_INFO",
                                            "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"};

// The file a credential variable names: a path, "FILE:path" (Kerberos), "path:pid:1"
// (the old GPG agent) or a D-Bus address whose first "unix:path=" names the socket;
// empty where it names no file (an abstract socket, a TCP address).
std::string namedFile(const QString& variable, const QString& value)
{
    if (variable.endsWith(QLatin1String("BUS_ADDRESS"))) {
        const QString entry = value.section(QLatin1Char(';'), 0, 0);
        if (!entry.startsWith(QLatin1String("unix:")))
            return {};
        for (const QString& pair : entry.mid(5).split(QLatin1Char(',')))
            if (pair.startsWith(QLatin1String("path=")))
                return QFile::encodeName(pair.mid(5)).toStdString();
        return {};
    }
    QString path = value;
    if (variable == QLatin1String("KRB5CCNAME") && path.startsWith(QLatin1String("FILE:")))
        path = path.mid(5);
    if (variable == QLatin1String("GPG_AGENT_INFO"))
        path = path.section(QLatin1Char(':'), 0, 0);
    return path.startsWith(QLatin1Char('/')) ? QFile::encodeName(path).toStdString() : std::string();
}

bool ownedBy(const std::string& path, uid_t uid)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && st.st_uid == uid;
}

// The user's environment for a program that runs as the account whose folders a
// privileged run works in: without what sudo says of root (SUDO_*), and without
// root's agent, X authority file, Kerberos cache and buses; the account's own
// session bus and runtime folder where the system made them.
QProcessEnvironment accountEnvironment(uid_t account)
{
    QProcessEnvironment environment = userEnvironment();
    for (const QString& key : environment.keys())
        if (key.startsWith(QLatin1String("SUDO_")))
            environment.remove(key);
    for (const char* name : kCredentialFiles) {
        const QString key = QString::fromLatin1(name);
        if (environment.contains(key) && !ownedBy(namedFile(key, environment.value(key)), account)) {
            environment.remove(key);
            if (key == QLatin1String("SSH_AUTH_SOCK"))
                environment.remove(QStringLiteral("SSH_AGENT_PID"));
        }
    }
    const std::string session = "/run/user/" + std::to_string(account);
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")) && ownedBy(session, account))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(session));
    if (!environment.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")) && ownedBy(session + "/bus", account))
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString("unix:path=" + session + "/bus"));
    return environment;
}

// The program's file: a path as it is, a bare name looked up on the PATH the program
// is started with.
std::string programFile(const QString& program, const QProcessEnvironment& environment)
{
    if (program.contains(QLatin1Char('/')))
        return QFile::encodeName(program).toStdString();
    for (const QString& folder : environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'))) {
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        const std::string candidate = QFile::encodeName(folder + QLatin1Char('/') + program).toStdString();
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Starts file detached: in a session of its own, with /dev/null on standard input
// (and, where quiet, on standard output and error too), no other descriptor of
// ours, the signals as a new program has them, and the given environment. Everything
// the child needs is made before the fork; the child itself calls only what a forked
// child of a threaded process may. True once the program runs.
bool spawnDetached(const std::string& file, const QStringList& arguments, const QProcessEnvironment& environment,
                   bool quiet)
{
    std::vector<std::string> argv{file};
    for (const QString& argument : arguments)
        argv.push_back(QFile::encodeName(argument).toStdString());
    std::vector<std::string> envp;
    for (const QString& entry : environment.toStringList())
        envp.push_back(entry.toLocal8Bit().toStdString());
    std::vector<char*> argPointers, envPointers;
    for (std::string& a : argv)
        argPointers.push_back(a.data());
    argPointers.push_back(nullptr);
    for (std::string& e : envp)
        envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    // Where the kernel has no close_range, every descriptor up to the process's limit.
    struct rlimit files {};
    const int openLimit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                              ? int(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                              : 1 << 16;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        ::close(null);
        return false;
    }
    // Above the three standard descriptors, so that putting /dev/null on them
    // leaves it open.
    const int report = ::fcntl(status[1], F_DUPFD_CLOEXEC, 3);
    ::close(status[1]);
    const pid_t child = report < 0 ? -1 : ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(null, 0);
        if (quiet) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Every other descriptor goes, but for the one that reports a failed start,
        // which the program's start closes.
        if (report > 3 && ::syscall(SYS_close_range, 3u, unsigned(report - 1), 0u) != 0)
            for (int fd = 3; fd < report; ++fd)
                ::close(fd);
        if (::syscall(SYS_close_range, unsigned(report + 1), ~0u, 0u) != 0)
            for (int fd = report + 1; fd < openLimit; ++fd)
                ::close(fd);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &standard, nullptr);
        // The grandchild is no session leader, so it never takes a terminal.
        const pid_t program = ::fork();
        if (program != 0)
            ::_exit(program < 0 ? 127 : 0);
        ::execve(argPointers[0], argPointers.data(), envPointers.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
    ::close(null);
    if (report >= 0)
        ::close(report);
    bool started = false;
    if (child > 0) {
        int childStatus = 0;
        while (::waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t n;
        do
            n = ::read(status[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
        started = WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0 && n == 0;
    }
    ::close(status[0]);
    return started;
}

} // namespace

bool startDetached(const QString& program, const QStringList& arguments)
{
    const bool forAccount = qaccount::worksWithAnothersFolders();
    if (forAccount && ::access(kSetpriv, X_OK) != 0) {
        static std::once_flag said;
        std::call_once(said, [] {
            std::fprintf(stderr, "%s is missing: a run with another account's folders starts no program for that "
                                 "account.\n",
                         kSetpriv);
        });
        return false;
    }
    const QStringList command = commandForUser(program, arguments);
    const QProcessEnvironment environment =
        forAccount ? accountEnvironment(qaccount::foldersAccountRights().uid) : userEnvironment();
    const std::string file = programFile(command.front(), environment);
    if (file.empty())
        return false;
    // A program started for another account reads and writes nothing of root's
    // terminal or log; one of the user's own run keeps the user's output.
    return spawnDetached(file, command.mid(1), environment, forAccount);
}

bool openUrl(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // The toolkit's own way would run the desktop's opener with root's rights.
    if (opener.isEmpty() && !qaccount::worksWithAnothersFolders())
        return QDesktopServices::openUrl(url);
    return startDetached(opener.isEmpty() ? QStringLiteral("xdg-open") : opener, {QString::fromLatin1(url.toEncoded())});
}

} // namespace qlaunch
