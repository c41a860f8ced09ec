// Which session bus a program uses: the one it was given, the runtime folder's,
// or none, which is never started.
#include "platform/notifications/SessionBus.h"

#include "platform/clock/Clock.h"
#include "tests/support/HangingBus.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <csignal>
#include <cstdio>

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
        // A bus ending on its own may take its socket away while the folder is
        // emptied; what is gone is gone either way.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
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

// The bus is settled once in a process's life: each run of this test settles it
// in a process of its own (started afresh, not forked from one that may have
// settled it already), which answers by its exit status.
TEST(SessionBusChoice, WithoutABusTheProcessIsPointedAtNoneSoNothingStartsOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool settled = false;
            bool present = false;
            bool pointedAtNone = false;
            bool settledAgain = false;
            {
                // Removed before the child exits, which runs no destructor after it.
                const RuntimeFolder withoutBus(false);
                unsetenv("DBUS_SESSION_BUS_ADDRESS");
                setenv("XDG_RUNTIME_DIR", withoutBus.path.c_str(), 1);
                settled = qnotify::settleSessionBus();
                present = qnotify::sessionBusPresent();
                const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
                pointedAtNone = address != nullptr && std::strcmp(address, qnotify::kNoSessionBusAddress) == 0;
                // Settled once: the finding stays.
                setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
                settledAgain = qnotify::settleSessionBus();
            }
            std::fprintf(stderr, "settled %d, present %d, pointed at none %d, settled again %d\n", settled, present,
                         pointedAtNone, settledAgain);
            std::_Exit(!settled && !present && pointedAtNone && !settledAgain ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "settled 0, present 0, pointed at none 1, settled again 0");
}

namespace {

// A listening socket at a path or an abstract name. Silent, it takes connections
// (the kernel queues them) and never says a word, as a bus that has not begun to
// answer; answering, a thread replies to the first line as a bus daemon does
// (with reply), and then says nothing more.
struct TestBus {
    int fd = -1;
    std::thread replier;
    TestBus(const std::string& name, bool abstract, bool answers, const char* reply = "REJECTED EXTERNAL\r\n")
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const socklen_t length =
            socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size() + (abstract ? 0 : 1));
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0)
            ADD_FAILURE() << "cannot listen at " << name;
        if (answers)
            replier = std::thread([this, reply] {
                for (;;) {
                    const int caller = ::accept(fd, nullptr, nullptr);
                    if (caller < 0)
                        return;
                    char line[128];
                    (void)!::read(caller, line, sizeof line);
                    // The caller may have given up already: no SIGPIPE for the test.
                    (void)!::send(caller, reply, std::strlen(reply), MSG_NOSIGNAL);
                    ::close(caller);
                }
            });
    }
    ~TestBus()
    {
        ::shutdown(fd, SHUT_RDWR);
        if (replier.joinable())
            replier.join();
        ::close(fd);
    }
};

} // namespace

// A bus is asked with a limit: one that answers the handshake counts, a socket that
// stays silent does not once the limit has passed on the suite's clock, and
// nothing listening is no bus. Other transports are not asked.
TEST(SessionBusAnswer, OnlyABusThatAnswersWithinTheLimitCounts)
{
    const RuntimeFolder folder(false);
    const std::string abstractName = "quello-test-bus-" + std::to_string(::getpid());
    const TestBus answering(folder.path + "/answering bus", false, true);
    const TestBus silent(folder.path + "/silent", false, false);
    const TestBus silentAbstract(abstractName, true, false);
    // It takes the AUTH step and no more: Hello, the first call of every client, goes unanswered.
    const TestBus authOnly(folder.path + "/auth-only", false, true, "OK 0123456789abcdef0123456789abcdef\r\n");
    // It answers Hello, and then no call: a client's first call after Hello would hang.
    const testsupport::HangingBus greetsOnly(folder.path + "/greets-only", testsupport::HangingBus::HangsAt::Hello);
    // A daemon at work, answering every call the probe makes.
    const testsupport::HangingBus atWork(folder.path + "/at-work", testsupport::HangingBus::HangsAt::NotificationOwner);
    const struct {
        const char* what;
        std::string address;
        bool answers;
        // Asked until the limit passes for real: a bus that answers some steps needs
        // the time to answer them, which a fake clock's limit would not give.
        bool realClock = false;
    } cases[] = {
        {"a bus that answers, its path escaped", "unix:path=" + folder.path + "/answering%20bus,guid=0123", true},
        {"a silent socket", "unix:path=" + folder.path + "/silent", false},
        {"a silent abstract socket", "unix:abstract=" + abstractName, false},
        {"no socket", "unix:path=" + folder.path + "/none", false},
        {"a bus that says OK to AUTH and answers no Hello", "unix:path=" + folder.path + "/auth-only", false},
        {"a bus that answers Hello and then no call", "unix:path=" + folder.path + "/greets-only", false, true},
        {"a bus that answers Hello and the call after it", "unix:path=" + folder.path + "/at-work", true},
        {"a list whose second address answers, asked in turn",
         "unix:path=" + folder.path + "/none;unix:path=" + folder.path + "/answering%20bus", true},
        {"another transport, not asked", "tcp:host=localhost,port=1", true},
        {"no address", "", false},
    };
    qclock::FakeClock clock;
    for (const auto& c : cases) {
        // The silent ones on a fake clock: the limit passes without a real wait.
        std::optional<qclock::ScopedClock> fake;
        if (!c.answers && !c.realClock)
            fake.emplace(clock);
        const std::int64_t before = clock.microseconds();
        EXPECT_EQ(qnotify::busAnswers(c.address, 2000), c.answers) << c.what;
        if (c.address.find("silent") != std::string::npos) {
            EXPECT_EQ(clock.microseconds() - before >= 2000 * 1000, true) << c.what << ": gave up before the limit";
        }
    }
}

// At login the bus's socket can come before the bus answers. Settled while it is
// silent, the process is pointed at no bus (so that nothing waits on it without a
// limit), and its own connection takes the bus up once it answers. Run in a child
// process of its own: the settling is once per process.
TEST(SessionBusAnswer, ABusSilentAtTheStartIsTakenUpOnceItAnswers)
{
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-daemon is not installed; no bus can come later here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child makes the runtime folder and removes it before it exits: the
    // parent, which only waits for it, makes none.
    EXPECT_EXIT(
        {
            auto folder = std::make_unique<RuntimeFolder>(false);
            const std::string path = folder->path + "/bus";
            int failures = 0;
            const auto check = [&](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            {
                const TestBus silent(path, false, false);
                ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
                check(!qnotify::settleSessionBus(), "a silent bus counts as none");
                check(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")) == qnotify::kNoSessionBusAddress,
                      "the process is pointed at no bus");
                check(!qnotify::sessionConnection().isConnected(), "no connection while the bus is silent");
            }
            ::unlink(path.c_str());
            const std::string start = "dbus-daemon --session --fork --print-pid=3 3>" + folder->path +
                                      "/pid --address=unix:path=" + path;
            check(std::system(start.c_str()) == 0, "the bus starts");
            // Asked again a few seconds after it last was silent.
            QDBusConnection bus = qnotify::sessionConnection();
            qclock::Clock& clock = qclock::Clock::instance();
            for (const std::int64_t end = clock.microseconds() + 15'000'000;
                 !bus.isConnected() && clock.microseconds() < end; bus = qnotify::sessionConnection())
                clock.sleepMs(100);
            check(bus.isConnected(), "the bus that came is taken up within 15 s");
            const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
                                                    "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetId"),
                                                QDBus::Block, 5000);
            check(reply.type() == QDBusMessage::ReplyMessage, "the bus answers a call");
            {
                std::ifstream pidFile(folder->path + "/pid");
                long pid = 0;
                if (pidFile >> pid && pid > 1 && ::kill(pid_t(pid), SIGTERM) == 0) {
                    // Not this process's child: gone once a signal finds no process.
                    const std::int64_t end = clock.microseconds() + 10'000'000;
                    while (::kill(pid_t(pid), 0) == 0 && clock.microseconds() < end)
                        clock.sleepMs(20);
                    check(::kill(pid_t(pid), 0) != 0, "the bus ends within 10 s of SIGTERM");
                }
            }
            folder.reset();
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
