#include "platform/notifications/SessionBus.h"

#include "platform/account/RunAccount.h"
#include "platform/clock/Clock.h"
#include "platform/launch/UserEnvironment.h"

#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// A bus that came after the start is asked this long at a use of it, and asked
// again no sooner than kLateAskAgainMs after it did not answer: a bus that stays
// silent costs its callers a moment now and then, not at every call.
constexpr std::int64_t kLateAnswerLimitMs = 500;
constexpr std::int64_t kLateAskAgainMs = 5000;
std::int64_t gLateAskAgainAtUs = 0; // guarded by gLateMutex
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

// A method call in the D-Bus wire format (little endian) with string arguments,
// flagged not to start the service it is for.
std::string methodCall(std::uint32_t serial, const char* destination, const char* path, const char* interface,
                       const char* member, const std::vector<std::string>& arguments)
{
    std::string m;
    const auto pad = [&m](std::size_t to) {
        while (m.size() % to != 0)
            m.push_back('\0');
    };
    const auto u32 = [&](std::uint32_t v) {
        pad(4);
        for (int i = 0; i < 4; ++i)
            m.push_back(char((v >> (8 * i)) & 0xff));
    };
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m[at + std::size_t(i)] = char((v >> (8 * i)) & 0xff);
    };
    const auto text = [&](const std::string& s) {
        u32(std::uint32_t(s.size()));
        m += s;
        m.push_back('\0');
    };
    const auto signature = [&](const std::string& s) {
        m.push_back(char(s.size()));
        m += s;
        m.push_back('\0');
    };
    m = std::string("l\x01\x02\x01", 4); // little endian, method call, no auto start, version 1
    u32(0);                                // body length, put in below
    u32(serial);
    u32(0); // the header fields' length, put in below
    const std::size_t fieldsStart = m.size();
    const auto field = [&](char code, const char* type, const std::string& value) {
        pad(8);
        m.push_back(code);
        signature(type);
        if (type[0] == 'g')
            signature(value);
        else
            text(value);
    };
    field(1, "o", path);
    field(6, "s", destination);
    field(2, "s", interface);
    field(3, "s", member);
    if (!arguments.empty())
        field(8, "g", std::string(arguments.size(), 's'));
    put(12, std::uint32_t(m.size() - fieldsStart));
    pad(8);
    const std::size_t bodyStart = m.size();
    for (const std::string& argument : arguments)
        text(argument);
    put(4, std::uint32_t(m.size() - bodyStart));
    return m;
}

bool sendAll(int fd, const std::string& bytes, std::int64_t deadline)
{
    qclock::Clock& clock = qclock::Clock::instance();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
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
    return true;
}

// Reads what has come into `in` until done(in) or the deadline, in short steps of
// the suite's clock; false at the deadline or an end of the connection.
bool readUntil(int fd, std::string& in, std::int64_t deadline, const std::function<bool(const std::string&)>& done)
{
    qclock::Clock& clock = qclock::Clock::instance();
    for (;;) {
        if (done(in))
            return true;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 0) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                in.append(buffer, std::size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
        if (clock.microseconds() >= deadline)
            return false;
        clock.sleepMs(5);
    }
}

// The number of whole replies (method returns and errors) among the messages in.
int repliesIn(const std::string& in)
{
    int replies = 0;
    for (std::size_t at = 0; at + 16 <= in.size();) {
        const bool little = in[at] == 'l';
        const auto u32 = [&](std::size_t offset) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const auto byte = std::uint32_t(static_cast<unsigned char>(in[at + offset + std::size_t(i)]));
                v |= byte << (8 * (little ? i : 3 - i));
            }
            return v;
        };
        const std::size_t fields = (16 + std::size_t(u32(12)) + 7) / 8 * 8;
        const std::size_t length = fields + std::size_t(u32(4));
        if (at + length > in.size())
            break;
        if (in[at + 1] == 2 || in[at + 1] == 3)
            ++replies;
        at += length;
    }
    return replies;
}

enum class Handshake { Silent, Answers, WatcherSilent };

// The client's side of the D-Bus handshake up to the bus's answer to the first
// call after Hello: a bus whose daemon takes the connection and the AUTH line, or
// the Hello too, and then hangs would hold every client that connects (libdbus
// waits 25 s for each answer). With askWatcher, the status area's watcher
// (org.kde.StatusNotifierWatcher) is asked for its state too, as the toolkit asks
// it, and blocks on it, before its tray icon is made; a name nobody holds is
// answered by the bus itself at once.
Handshake handshake(int fd, std::int64_t deadline, bool askWatcher)
{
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
    std::string in;
    if (!sendAll(fd, hello, deadline) ||
        !readUntil(fd, in, deadline, [](const std::string& got) { return got.find("\r\n") != std::string::npos; }))
        return Handshake::Silent;
    // REJECTED or ERROR: a bus at work that takes other ways in; the client finds
    // that out at once, without a wait.
    if (in.compare(0, 3, "OK ") != 0)
        return Handshake::Answers;
    // After Hello, one call the daemon answers itself: a daemon that greets and then
    // hangs holds every client in the first call after Hello (the toolkit's
    // connection sends its AddMatch there and waits 25 s for it).
    std::string calls = "BEGIN\r\n" +
                        methodCall(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}) +
                        methodCall(2, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", {});
    if (askWatcher)
        calls += methodCall(3, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                            "org.freedesktop.DBus.Properties", "Get",
                            {"org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"});
    in.erase(0, in.find("\r\n") + 2);
    if (!sendAll(fd, calls, deadline))
        return Handshake::Silent;
    if (!readUntil(fd, in, deadline, [](const std::string& got) { return repliesIn(got) >= 2; }))
        return Handshake::Silent;
    if (askWatcher && !readUntil(fd, in, deadline, [](const std::string& got) { return repliesIn(got) >= 3; }))
        return Handshake::WatcherSilent;
    return Handshake::Answers;
}

Handshake unixSocketAnswers(const std::string& path, bool abstract, std::int64_t limitMs, bool askWatcher)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return Handshake::Silent;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));

    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + limitMs * 1000;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Handshake::Silent;
    Handshake answered = Handshake::Silent;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            answered = handshake(fd, deadline, askWatcher);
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

namespace {

Handshake probe(const std::string& address, std::int64_t limitMs, bool askWatcher)
{
    for (const std::string& entry : split(address, ';')) {
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        if (entry.compare(0, colon, "unix") != 0)
            return Handshake::Answers;
        for (const std::string& pair : split(std::string_view(entry).substr(colon + 1), ',')) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = pair.substr(0, equals);
            const std::string value = unescape(std::string_view(pair).substr(equals + 1));
            // Each address of the list in turn, as a client tries them.
            if (key == "path" || key == "abstract" || (key == "runtime" && value == "yes")) {
                const std::string path = key == "runtime" ? qaccount::runtimeVariable() + "/bus" : value;
                if (const Handshake h = unixSocketAnswers(path, key == "abstract", limitMs, askWatcher);
                    h != Handshake::Silent)
                    return h;
                break;
            }
        }
    }
    return Handshake::Silent;
}

} // namespace

bool busAnswers(const std::string& address, std::int64_t limitMs)
{
    return probe(address, limitMs, false) != Handshake::Silent;
}

bool settleSessionBus()
{
    std::call_once(gSettled, [] {
        const std::string runtime = qaccount::runtimeVariable();
        const SessionBusChoice choice = chooseSessionBus(environment("DBUS_SESSION_BUS_ADDRESS"), runtime);
        const Handshake found =
            choice.present ? probe(choice.address, kSessionBusAnswerLimitMs, true) : Handshake::Silent;
        // A watcher that does not answer would hold the toolkit's tray icon, and the
        // start-up with it, for 25 s: the toolkit goes without the bus (its icon
        // through the XEmbed tray), the program's own users take it.
        const bool answers = found == Handshake::Answers;
        gPresent = answers;
        {
            std::lock_guard lock(gLateMutex);
            gLateAddress = choice.present ? choice.address
                           : runtime.empty() ? std::string()
                                             : "unix:path=" + runtime + "/bus";
        }
        qlaunch::setOwnVariable("DBUS_SESSION_BUS_ADDRESS", answers ? choice.address.c_str() : kNoSessionBusAddress);
        if (!choice.present)
            std::fprintf(stderr, "quello: no D-Bus session bus; desktop notifications are off\n");
        else if (found == Handshake::WatcherSilent)
            std::fprintf(stderr,
                         "quello: the status area's watcher on the D-Bus session bus (%s) did not answer within "
                         "%lld s; the icon goes to the XEmbed status area, and the program uses the bus only for "
                         "its own calls\n",
                         choice.address.c_str(), static_cast<long long>(kSessionBusAnswerLimitMs / 1000));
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
    if (late.isConnected() || gLateAddress.empty())
        return late;
    qclock::Clock& clock = qclock::Clock::instance();
    if (clock.microseconds() < gLateAskAgainAtUs)
        return late;
    if (!busAnswers(gLateAddress, kLateAnswerLimitMs)) {
        gLateAskAgainAtUs = clock.microseconds() + kLateAskAgainMs * 1000;
        return late;
    }
    // A connection that failed before stays registered under its name until let go.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(QString::fromStdString(gLateAddress), name);
}

} // namespace qnotify
