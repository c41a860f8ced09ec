#include "platform/notifications/SessionBus.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/stat.h>

namespace qnotify {

namespace {

std::once_flag gSettled;
std::atomic<bool> gPresent{true};

bool isSocket(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

SessionBusChoice chooseSessionBus(const std::string& address, const std::string& runtimeFolder)
{
    if (!address.empty())
        return {true, address};
    if (!runtimeFolder.empty() && isSocket(runtimeFolder + "/bus"))
        return {true, "unix:path=" + runtimeFolder + "/bus"};
    return {};
}

bool settleSessionBus()
{
    std::call_once(gSettled, [] {
        const SessionBusChoice choice =
            chooseSessionBus(environment("DBUS_SESSION_BUS_ADDRESS"), environment("XDG_RUNTIME_DIR"));
        gPresent = choice.present;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", choice.present ? choice.address.c_str() : kNoSessionBusAddress, 1);
        if (!choice.present)
            std::fprintf(stderr, "quello: no D-Bus session bus; desktop notifications are off\n");
    });
    return gPresent;
}

bool sessionBusPresent()
{
    return gPresent;
}

} // namespace qnotify
