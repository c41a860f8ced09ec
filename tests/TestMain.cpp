// The main of every test program. CTest cannot hand a list of environment
// variables through test discovery, so each test program sets its own: the
// build's folders, Qt's offscreen platform, and the extra variables its
// CMakeLists.txt names. Variables already set by the caller win.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef QUELLO_TEST_ENV
#define QUELLO_TEST_ENV ""
#endif

namespace {

void setDefault(const std::string& assignment)
{
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        return;
    ::setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    setDefault("QT_QPA_PLATFORM=offscreen");
    setDefault(std::string("QUELLO_SOURCE_DIR=") + QUELLO_SOURCE_DIR);
    setDefault(std::string("QUELLO_BINARY_DIR=") + QUELLO_BINARY_DIR);
    setDefault(std::string("QUELLO_PLUGIN_DIR=") + QUELLO_PLUGIN_DIR);
    // Extra variables, separated by '|'.
    const std::string extra = QUELLO_TEST_ENV;
    std::string::size_type start = 0;
    while (start <= extra.size()) {
        const auto end = extra.find('|', start);
        setDefault(extra.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
