// Which session bus a program uses: the one it was given, the runtime folder's,
// or none, which is never started.
#include "platform/notifications/SessionBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using qnotify::chooseSessionBus;

namespace {

// A folder with a listening socket named "bus", as a session's runtime folder has.
struct RuntimeFolder {
    std::string path;
    int socketFd = -1;
    explicit RuntimeFolder(bool withBus)
    {
        std::string pattern = ::testing::TempDir() + "runtime-XXXXXX";
        path = mkdtemp(pattern.data());
        if (!withBus)
            return;
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string bus = path + "/bus";
        std::strncpy(address.sun_path, bus.c_str(), sizeof address.sun_path - 1);
        if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot make the bus socket " << bus;
        ::listen(socketFd, 1);
    }
    ~RuntimeFolder()
    {
        if (socketFd >= 0)
            ::close(socketFd);
        std::filesystem::remove_all(path);
    }
};

} // namespace

TEST(SessionBusChoice, GivenAddressThenTheRuntimeFoldersBusThenNone)
{
    const RuntimeFolder withBus(true);
    const RuntimeFolder withoutBus(false);
    {
        // A plain file named "bus" is no bus.
        std::ofstream(withoutBus.path + "/bus") << "x";
    }
    const struct {
        const char* name;
        std::string address;
        std::string runtime;
        bool present;
        std::string chosen;
    } cases[] = {
        {"address given", "unix:path=/run/user/1000/bus", withoutBus.path, true, "unix:path=/run/user/1000/bus"},
        {"address given beside a runtime bus", "unix:abstract=/tmp/dbus-x", withBus.path, true, "unix:abstract=/tmp/dbus-x"},
        {"runtime bus", "", withBus.path, true, "unix:path=" + withBus.path + "/bus"},
        {"runtime folder without a bus", "", withoutBus.path, false, ""},
        {"no runtime folder", "", "", false, ""},
        {"missing runtime folder", "", withoutBus.path + "/gone", false, ""},
    };
    for (const auto& c : cases) {
        const qnotify::SessionBusChoice choice = chooseSessionBus(c.address, c.runtime);
        EXPECT_EQ(choice.present, c.present) << c.name;
        EXPECT_EQ(choice.address, c.chosen) << c.name;
    }
}

TEST(SessionBusChoice, WithoutABusTheProcessIsPointedAtNoneSoNothingStartsOne)
{
    const RuntimeFolder withoutBus(false);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", withoutBus.path.c_str(), 1);
    EXPECT_FALSE(qnotify::settleSessionBus());
    EXPECT_FALSE(qnotify::sessionBusPresent());
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), qnotify::kNoSessionBusAddress);
    // Settled once: the finding stays.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    EXPECT_FALSE(qnotify::settleSessionBus());
}
