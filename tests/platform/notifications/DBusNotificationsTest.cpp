// The desktop's notification service is asked without waiting on its answer: a
// service that holds its name on the session bus and never answers does not hold
// the caller (the utility's GUI thread).
#include "platform/notifications/Notifications.h"

#include "platform/clock/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace {

long pidIn(const std::string& file)
{
    std::ifstream in(file);
    long pid = 0;
    return in >> pid ? pid : 0;
}

// In the child: a bus of its own with a silent holder of the service's name, and
// one notification delivered on it; answers the number of failed checks.
int DeliverToASilentService(const std::string& folder)
{
    int failures = 0;
    const auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    const std::string address = "unix:path=" + folder + "/bus";
    const std::string start = "dbus-daemon --session --fork --print-pid=3 3>" + folder +
                              "/bus.pid --address=" + address;
    check(std::system(start.c_str()) == 0, "the bus starts");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const std::string hole = "dbus-test-tool black-hole --session --name=org.freedesktop.Notifications "
                             "--no-read >/dev/null 2>&1 & echo $! >" +
                             folder + "/hole.pid";
    check(std::system(hole.c_str()) == 0, "the silent service starts");
    int argc = 1;
    char name[] = "notify-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    check(bus.isConnected(), "the test connects to the bus");
    // The bus daemon answers for the name's owner; it is waited for up to 15 s.
    qclock::Clock& clock = qclock::Clock::instance();
    bool held = false;
    for (const std::int64_t end = clock.microseconds() + 15'000'000; !held && clock.microseconds() < end;) {
        QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "NameHasOwner");
        ask << QStringLiteral("org.freedesktop.Notifications");
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
        held = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        if (!held)
            clock.sleepMs(50);
    }
    check(held, "the silent service holds org.freedesktop.Notifications within 15 s");

    const auto center = qnotify::makeDBusNotificationCenter();
    check(center->available(), "the service is there");
    const std::int64_t before = clock.microseconds();
    const bool delivered = center->deliver({QStringLiteral("Title"), QStringLiteral("Second line"),
                                            QStringLiteral("Body")});
    const std::int64_t ms = (clock.microseconds() - before) / 1000;
    check(delivered, "the notification is handed over");
    // Waiting on the answer took the call's 5 s limit.
    check(ms < 1000, "the call returns at once");
    for (const char* file : {"/hole.pid", "/bus.pid"})
        if (const long pid = pidIn(folder + file); pid > 1)
            ::kill(pid_t(pid), SIGTERM);
    return failures;
}

} // namespace

// Run in a child process of its own: the session bus is chosen once per process.
TEST(DBusNotifications, ASilentServiceDoesNotHoldTheCaller)
{
    if (std::system("command -v dbus-daemon >/dev/null 2>&1 && command -v dbus-test-tool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-daemon or dbus-test-tool is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child makes its bus's folder and removes it before it exits: the parent,
    // which only waits for it, makes none.
    EXPECT_EXIT(
        {
            std::string pattern = ::testing::TempDir() + "notify-XXXXXX";
            if (!mkdtemp(pattern.data()))
                std::_Exit(2);
            const int failures = DeliverToASilentService(pattern);
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
