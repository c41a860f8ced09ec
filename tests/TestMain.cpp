// The main of every test program. CTest cannot hand a list of environment
// variables through test discovery, so each test program sets its own: the
// build's folders, Qt's offscreen platform, and the extra variables its
// CMakeLists.txt names. Variables already set by the caller win, but for a runtime
// folder Qt would not use.
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// The extra variables of one test program, separated by '|'; each test program
// defines it in a small generated source of its own.
extern const char* const quelloTestEnvironment;

// Leaks inside system libraries the tests cannot free (Qt's platform plug-in and
// fonts, D-Bus), so that a plain `ctest` run under LeakSanitizer agrees with
// scripts/test.sh. Read by LeakSanitizer at start; unused in other builds.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libQt5Core\n"
           "leak:libQt5Gui\n"
           "leak:libQt5Widgets\n"
           "leak:libQt5DBus\n"
           "leak:libqoffscreen\n"
           "leak:libX11\n"
           "leak:libdbus\n"
           "leak:libglib\n";
}

// Test programs draw with the machine's own fonts and load Qt's plug-ins, which
// brings in libraries with dynamic thread-local storage. AddressSanitizer's tracking
// of those blocks can record a bogus range (seen with a fresh, empty home), and
// LeakSanitizer's check at exit then crashes scanning it ("Tracer caught signal 11")
// after every test has passed. Without the tracking the check scans no dynamic TLS:
// leaks are still found, at worst a block held only from such storage is reported
// too. Read by the sanitizer at start, before ASAN_OPTIONS (which can still set
// anything else); unused in other builds.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace {

void setDefault(const std::string& assignment)
{
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        return;
    ::setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 0);
}

// Whether Qt takes the folder as the runtime folder: a folder of this account's that
// no one else may enter. Any other (none, another account's as `su` leaves it, one
// open to others, one not there) Qt turns down for runtime-<account> in the
// temporary folder, which it makes and never removes.
bool isOwnRuntimeFolder(const char* path)
{
    struct stat st {};
    return path && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

// A runtime folder of the test process's own in the temporary folder, removed when
// it ends, where the caller has none Qt would take: without one the suite's state and
// Qt's runtime files would land in fixed folders there, left by every test program.
void usePrivateRuntimeFolder()
{
    if (isOwnRuntimeFolder(std::getenv("XDG_RUNTIME_DIR")))
        return;
    const char* temporary = std::getenv("TMPDIR");
    static std::string folder =
        std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/quello-test-run-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

} // namespace

int main(int argc, char** argv)
{
    setDefault("QT_QPA_PLATFORM=offscreen");
    setDefault(std::string("QUELLO_SOURCE_DIR=") + qtestbuild::sourceDir());
    setDefault(std::string("QUELLO_BINARY_DIR=") + qtestbuild::binaryDir());
    setDefault(std::string("QUELLO_PLUGIN_DIR=") + qtestbuild::pluginDir());
    const std::string extra = quelloTestEnvironment;
    std::string::size_type start = 0;
    while (start <= extra.size()) {
        const auto end = extra.find('|', start);
        setDefault(extra.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    usePrivateRuntimeFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
