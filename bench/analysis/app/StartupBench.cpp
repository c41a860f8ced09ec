// The display-analysis program's start-up: from the process start to its main
// window shown (the program says "QuelloTarsel running" once App.Event_Open has
// shown and placed the main window), plug-in loading included. Each iteration
// starts the program in the default virtual world on Qt's offscreen platform, in
// a private set of folders, and ends it once the window is up. Target: under 0.5 s
// in a Release build.
#include "bench/BuiltPrograms.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Private folders for the program's state, removed at the end.
struct Folders {
    Folders()
    {
        std::string pattern = "/tmp/quello-startup-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        root = pattern;
        for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
            std::filesystem::create_directories(root + sub);
        std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    }
    ~Folders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
};

// Starts the program and answers the seconds until it reported its main window;
// negative when it ended or fell silent first.
double TimeToMainWindow(const Folders& folders)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen",
        "QUELLO_VIRTUAL_WORLD=default",
        "XDG_RUNTIME_DIR=" + folders.root + "/run",
        "XDG_CONFIG_HOME=" + folders.root + "/config",
        "XDG_DATA_HOME=" + folders.root + "/data",
        "XDG_CACHE_HOME=" + folders.root + "/cache",
        "QUELLO_PROFILE_FOLDERS=" + folders.root + "/data/icc",
        std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/tmp"),
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
    };
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = benchTarselProgram;
    char* argv[] = {program.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    std::string seen;
    double seconds = -1;
    pollfd fd{out[0], POLLIN, 0};
    while (poll(&fd, 1, 20000) > 0) {
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, std::size_t(n));
        if (seen.find("QuelloTarsel running") != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    close(out[0]);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

void BM_StartToMainWindow(benchmark::State& state)
{
    Folders folders;
    for (auto _ : state) {
        const double seconds = TimeToMainWindow(folders);
        if (seconds < 0) {
            state.SkipWithError("the program did not show its main window");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
