#pragma once
// Runs a short-lived tool (xdotool, xwininfo, xprop) for a test and gathers what it
// printed. The tool is started with posix_spawn, which shares the test program's memory
// until the tool's own program replaces it: a fork, as QProcess starts its programs,
// first copies the whole page table of the test program, and under AddressSanitizer
// that table is large. The program tests start tens of tools a second, and those copies
// took a good part of the whole suite's CPU time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

struct ToolResult {
    bool started = false;
    // Whether the tool ended by itself within the limit (it is killed otherwise).
    bool ended = false;
    // Its exit status where it exited; -1 where a signal ended it.
    int exitCode = -1;
    QByteArray out;

    bool succeeded() const { return ended && exitCode == 0; }
};

// How a tool's standard error is handled: dropped, or taken with its output.
enum class ToolErrors { Dropped, WithOutput };

// Runs program (looked up on PATH) with args in the given environment ("NAME=value"
// entries). Waits at most limitMs for the tool to end, reading its standard output
// meanwhile; its standard input is empty.
inline ToolResult RunToolIn(const QString& program, const QStringList& args, const QStringList& environment,
                            int limitMs, ToolErrors errors = ToolErrors::Dropped)
{
    ToolResult result;
    // The texts as posix_spawn takes them: a list of pointers that ends with none. The
    // strings own the characters until the tool has started.
    const auto spawnList = [](const QStringList& texts, std::vector<std::string>& owned) {
        for (const QString& t : texts)
            owned.push_back(t.toStdString());
        std::vector<char*> list;
        for (std::string& o : owned)
            list.push_back(o.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<std::string> words, entries;
    std::vector<char*> argv = spawnList(QStringList{program} + args, words);
    std::vector<char*> envp = spawnList(environment, entries);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    // Reads never block: a process the tool left behind may hold the pipe open.
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (errors == ToolErrors::WithOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The tool starts with the default signal dispositions and mask, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(limitMs);
    bool open = true;
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        if (left <= 0)
            break;
        if (open) {
            pollfd p{pipeFds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::min<long long>(left, 50)));
            if (ready > 0) {
                char buffer[8192];
                const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
                if (n > 0)
                    result.out.append(buffer, int(n));
                else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    open = false;
            }
        } else {
            // Everything is read; the tool has closed its output and ends about now.
            ::usleep(1000);
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            reaped = true;
    }
    if (reaped) {
        // What the tool wrote before it ended and was not read yet.
        char buffer[8192];
        ssize_t n;
        while (open && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            result.out.append(buffer, int(n));
        result.ended = true;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipeFds[0]);
    return result;
}

// The test's own environment with the given entries ("NAME=value") in place of any of
// the same names.
inline QStringList ToolEnvironment(const QStringList& replaced)
{
    QStringList environment;
    for (char** e = environ; *e; e++) {
        const QString entry = QString::fromLocal8Bit(*e);
        const QString name = entry.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        if (std::none_of(replaced.begin(), replaced.end(), [&](const QString& r) { return r.startsWith(name); }))
            environment << entry;
    }
    return environment + replaced;
}

// A tool run on the X display (its DISPLAY) in the test's own environment.
inline ToolResult RunTool(const QString& program, const QStringList& args, const QString& display, int limitMs)
{
    return RunToolIn(program, args, ToolEnvironment({QStringLiteral("DISPLAY=") + display}), limitMs);
}

} // namespace testsupport
