// The RandR back end against a private Xvfb server started for the test.

#include "platform/display/DisplayServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace qdisplay;

namespace {

// An Xvfb on a display number it picks itself (-displayfd), ended with the test.
class Xvfb {
public:
    Xvfb()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                              "+extension", "RANDR", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0) {
            char buf[16];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, std::size_t(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
            number.pop_back();
        if (!number.empty())
            name_ = ":" + number;
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace

TEST(PlatformRandRDisplays, ListsXvfbScreenAndRoundTripsGamma)
{
    Xvfb server;
    if (server.name().empty())
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    auto services = DisplayServices::createRandR(server.name());
    if (!services)
        GTEST_SKIP() << "the Xvfb server offers no RandR 1.3";
    EXPECT_FALSE(services->isVirtual());
    EXPECT_EQ(services->virtualWorld(), nullptr);

    const auto displays = services->activeDisplays();
    ASSERT_FALSE(displays.empty()) << "Xvfb lists no output with a CRTC";
    const DisplayInfo& d = displays.front();
    EXPECT_TRUE(d.isMain);
    EXPECT_EQ(d.bounds, (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(d.uuid.size(), 36u);
    EXPECT_EQ(d.productName, "UNKNOWN"); // Xvfb's output has no EDID
    // A second connection names the display alike.
    auto again = DisplayServices::createRandR(server.name());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->activeDisplays().front().uuid, d.uuid);
    EXPECT_EQ(again->activeDisplays().front().id, d.id);
    EXPECT_EQ(services->displaysAtPoint(640, 512), std::vector<uint32_t>{d.id});

    if (services->hardwareGammaSize(d.id) < 2)
        GTEST_SKIP() << "the Xvfb server offers no gamma ramp";
    GammaTable t;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        t.red.push_back(uint16_t(std::lround(std::pow(x, 0.8) * 65535)));
        t.green.push_back(uint16_t(std::lround(x * 60000)));
        t.blue.push_back(uint16_t(std::lround(std::pow(x, 1.3) * 65535)));
    }
    ASSERT_EQ(services->setGammaTable(d.id, t), kDisplaySuccess);
    const auto back = again->gammaTable(d.id); // read over the other connection
    ASSERT_TRUE(back);
    for (int i = 0; i < 256; ++i) {
        EXPECT_NEAR(back->red[i], t.red[i], 300) << i;
        EXPECT_NEAR(back->green[i], t.green[i], 2) << i;
        EXPECT_NEAR(back->blue[i], t.blue[i], 300) << i;
    }
}

TEST(PlatformRandRDisplays, NoServerMeansNoBackEnd)
{
    EXPECT_EQ(DisplayServices::createRandR(":65000"), nullptr);
}
