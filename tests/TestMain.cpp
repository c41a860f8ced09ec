// The main of every test program. CTest cannot hand a list of environment
// variables through test discovery, so each test program sets its own: the
// build's folders, Qt's offscreen platform, and the extra variables its
// CMakeLists.txt names. Variables already set by the caller win, but for the
// runtime folder, which is always the test program's own.
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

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

// A runtime folder of the test process's own in the temporary folder, removed when
// it ends, whatever the caller hands. The caller's may be the user's session folder,
// where the tests' locks, sockets and bus service files do not belong (the session's
// bus reads services from it); and a folder Qt turns down (none, another account's as
// `su` leaves it, one open to others, one not there) would have Qt make
// runtime-<account> in the temporary folder, which it never removes. A test program
// started by one of ours (a death test's child) keeps the folder the one that started
// it hands, which that one made (its own, or its private world's) and removes: the
// child may end without running its exit handlers.
void usePrivateRuntimeFolder()
{
    constexpr const char* kOwnFolder = "QUELLO_TEST_RUNTIME_DIR";
    const char* handed = std::getenv("XDG_RUNTIME_DIR");
    const char* own = std::getenv(kOwnFolder);
    if (handed && own)
        return;
    const char* temporary = std::getenv("TMPDIR");
    static std::string folder =
        std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/quello-test-run-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv(kOwnFolder, folder.c_str(), 1);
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
