#include "platform/notifications/SessionBus.h"

#include "platform/clock/Clock.h"

#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qnotify {

namespace {

std::once_flag gSettled;
std::atomic<bool> gPresent{true};
// Where a bus may answer later: the address that was silent at the start, or the
// runtime folder's bus socket when there was none.
std::mutex gLateMutex;
std::string gLateAddress;

// A bus that came after the start is asked this long at each use of it.
constexpr std::int64_t kLateAnswerLimitMs = 500;
const char* const kLateConnectionName = "quello-session-bus";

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

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// A value of a D-Bus address with its %XX escapes undone.
std::string unescape(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string hex(value.substr(i + 1, 2));
            char* end = nullptr;
            const long byte = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out.push_back(char(byte));
                i += 2;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

// Sends the client's first words of the D-Bus handshake (a nul byte and an AUTH
// line) and waits for the bus's reply line until the deadline. The wait goes in
// short steps of the suite's clock.
bool handshakeAnswered(int fd, std::int64_t deadline)
{
    qclock::Clock& clock = qclock::Clock::instance();
    char uid[16];
    std::snprintf(uid, sizeof uid, "%u", unsigned(::geteuid()));
    std::string hello(1, '\0');
    hello += "AUTH EXTERNAL ";
    for (const char* c = uid; *c; ++c) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(*c)));
        hello += hex;
    }
    hello += "\r\n";
    std::size_t sent = 0;
    while (sent < hello.size()) {
        const ssize_t n = ::send(fd, hello.data() + sent, hello.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (clock.microseconds() >= deadline)
            return false;
        clock.sleepMs(5);
    }
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 0) > 0) {
            char reply[256];
            const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
            // Any reply (OK, REJECTED, ERROR) is a bus at work; an end is none.
            if (n > 0)
                return true;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
        if (clock.microseconds() >= deadline)
            return false;
        clock.sleepMs(5);
    }
}

bool unixSocketAnswers(const std::string& path, bool abstract, std::int64_t limitMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));

    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + limitMs * 1000;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            answered = handshakeAnswered(fd, deadline);
            break;
        }
        // A full backlog: the bus is busy or stuck; asked again until the deadline.
        if ((errno != EAGAIN && errno != EINTR) || clock.microseconds() >= deadline)
            break;
        clock.sleepMs(5);
    }
    ::close(fd);
    return answered;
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

bool busAnswers(const std::string& address, std::int64_t limitMs)
{
    for (const std::string& entry : split(address, ';')) {
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        if (entry.compare(0, colon, "unix") != 0)
            return true;
        for (const std::string& pair : split(std::string_view(entry).substr(colon + 1), ',')) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = pair.substr(0, equals);
            const std::string value = unescape(std::string_view(pair).substr(equals + 1));
            // Each address of the list in turn, as a client tries them.
            if (key == "path" || key == "abstract" || (key == "runtime" && value == "yes")) {
                const std::string path = key == "runtime" ? environment("XDG_RUNTIME_DIR") + "/bus" : value;
                if (unixSocketAnswers(path, key == "abstract", limitMs))
                    return true;
                break;
            }
        }
    }
    return false;
}

bool settleSessionBus()
{
    std::call_once(gSettled, [] {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        const SessionBusChoice choice = chooseSessionBus(environment("DBUS_SESSION_BUS_ADDRESS"), runtime);
        const bool answers = choice.present && busAnswers(choice.address, kSessionBusAnswerLimitMs);
        gPresent = answers;
        {
            std::lock_guard lock(gLateMutex);
            gLateAddress = choice.present ? choice.address
                           : runtime.empty() ? std::string()
                                             : "unix:path=" + runtime + "/bus";
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", answers ? choice.address.c_str() : kNoSessionBusAddress, 1);
        if (!choice.present)
            std::fprintf(stderr, "quello: no D-Bus session bus; desktop notifications are off\n");
        else if (!answers)
            std::fprintf(stderr,
                         "quello: the D-Bus session bus (%s) did not answer within %lld s; the program starts "
                         "without it and uses it once it answers\n",
                         choice.address.c_str(), static_cast<long long>(kSessionBusAnswerLimitMs / 1000));
    });
    return gPresent;
}

bool sessionBusPresent()
{
    return gPresent;
}

QDBusConnection sessionConnection()
{
    if (gPresent)
        return QDBusConnection::sessionBus();
    std::lock_guard lock(gLateMutex);
    const QString name = QString::fromLatin1(kLateConnectionName);
    QDBusConnection late(name);
    if (late.isConnected() || gLateAddress.empty() || !busAnswers(gLateAddress, kLateAnswerLimitMs))
        return late;
    // A connection that failed before stays registered under its name until let go.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(QString::fromStdString(gLateAddress), name);
}

} // namespace qnotify
