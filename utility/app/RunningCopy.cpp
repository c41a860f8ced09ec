/*
 * Lets a second start of the utility reach the copy already running, through a Unix stream socket.
 * The asking side connects, sends one request line and polls for one reply line until its
 * deadline. The answering side listens, gives each accepted connection its own notifier and time
 * limit, reads the request as it arrives, calls the menu callback and replies with one of two
 * fixed lines. Its work runs from notifier and timer callbacks, so a finished caller is only
 * marked by a descriptor of -1 and is erased at the next accept or in the destructor.
 */
#include "utility/app/RunningCopy.h"

#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "platform/world/World.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace utility {

namespace {

// Both sides compare whole lines, newline included, so these three strings must stay the same in
// the asking and the answering copy.
const char kRequest[] = "show-menu\n";
const char kShown[] = "menu-shown\n";
const char kInStatusArea[] = "in-status-area\n";
// A caller that has not said its request within this long is no second start.
constexpr std::int64_t kCallerLimitMs = 1000;

bool addressOf(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = path.toLocal8Bit();
    address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the closing zero, which the cleared struct already holds: with a
    // 108-byte sun_path the longest path accepted is 107 bytes. An empty path is refused too,
    // which is how a missing state folder ends up as "no door".
    if (bytes.isEmpty() || std::size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// Reads one short line from a non-blocking socket until the deadline (on the
// suite's clock); empty when none came.
std::string readLine(int fd, std::int64_t deadline)
{
    qclock::Clock& clock = qclock::Clock::instance();
    std::string line;
    for (;;) {
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            line.append(buffer, std::size_t(n));
            // The length test stops a peer that never sends a newline. Reads come in pieces of at
            // most 64 bytes, so a line can reach 320 bytes before it is returned.
            if (line.find('\n') != std::string::npos || line.size() > 256)
                return line;
            continue;
        }
        // A closed connection or a real error returns what has come so far; only "nothing yet" and
        // an interrupted call go on to the deadline test and the 10 ms pause.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return line;
        if (clock.microseconds() >= deadline)
            return line;
        clock.sleepMs(10);
    }
}

} // namespace

QString RunningCopySocketPath()
{
    try {
        return QString::fromStdString(qworld::stateDir()) + QStringLiteral("/QuelloUtility.socket");
    } catch (const std::exception&) {
        // An empty path makes addressOf fail, so the asker gets NoAnswer and the door stays closed
        // instead of an exception leaving here.
        return {};
    }
}

RunningCopyAnswer AskRunningCopyForItsMenu(std::int64_t limitMs)
{
    sockaddr_un address;
    if (!addressOf(RunningCopySocketPath(), address))
        return RunningCopyAnswer::NoAnswer;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return RunningCopyAnswer::NoAnswer;
    qclock::Clock& clock = qclock::Clock::instance();
    // The clock counts in microseconds: a limitMs of 2000 puts the deadline 2,000,000 ahead.
    const std::int64_t deadline = clock.microseconds() + limitMs * 1000;
    RunningCopyAnswer answer = RunningCopyAnswer::NoAnswer;
    // The socket is non-blocking, so a missing or busy door fails at once rather than holding up
    // the start. The size less one leaves the string's closing zero unsent: 10 bytes go out for
    // "show-menu\n". MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRequest - 1)) {
        const std::string reply = readLine(fd, deadline);
        if (reply == kShown)
            answer = RunningCopyAnswer::MenuShown;
        else if (reply == kInStatusArea)
            answer = RunningCopyAnswer::InStatusArea;
    }
    ::close(fd);
    return answer;
}

// One accepted connection. An fd of -1 means it has been hung up and waits to be erased; until
// then its notifier and timer stay alive, because one of them may be the caller of the code that
// hung up.
struct RunningCopyDoor::Caller {
    int fd = -1;
    std::string said;
    std::unique_ptr<QSocketNotifier> notifier;
    qtimer::Timer limit;
};

RunningCopyDoor::RunningCopyDoor(std::function<bool()> bringMenu) : mBringMenu(std::move(bringMenu))
{
    mPath = RunningCopySocketPath();
    sockaddr_un address;
    if (!addressOf(mPath, address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Only the copy that holds the one-copy lock opens the door, so a socket left
    // there is a crashed copy's.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    ::chmod(address.sun_path, 0600);
    mFd = fd;
    mNotifier = std::make_unique<QSocketNotifier>(mFd, QSocketNotifier::Read);
    QObject::connect(mNotifier.get(), &QSocketNotifier::activated, [this] { acceptCallers(); });
}

RunningCopyDoor::~RunningCopyDoor()
{
    // The notifier goes before the descriptors are closed, so no new caller is accepted during the
    // teardown.
    mNotifier.reset();
    for (const auto& caller : mCallers)
        hangUp(*caller);
    mCallers.clear();
    // The socket file is removed only by a door that did open; one that failed to open leaves the
    // path alone.
    if (mFd >= 0) {
        ::close(mFd);
        ::unlink(mPath.toLocal8Bit().constData());
    }
}

void RunningCopyDoor::acceptCallers()
{
    // Callers heard to the end go now, outside their own notifier's and timer's calls.
    mCallers.erase(std::remove_if(mCallers.begin(), mCallers.end(), [](const auto& c) { return c->fd < 0; }),
                   mCallers.end());
    // Takes every waiting connection in one go; the listening socket is non-blocking, so accept4
    // fails and ends the loop once the queue is empty.
    for (;;) {
        const int fd = ::accept4(mFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto caller = std::make_unique<Caller>();
        // The callbacks keep this plain pointer. It stays good when the vector grows, since only
        // the owning pointers move, not the Caller itself.
        Caller* c = caller.get();
        c->fd = fd;
        c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(c->notifier.get(), &QSocketNotifier::activated, [this, c] { readFrom(*c); });
        c->limit.setPeriod(kCallerLimitMs);
        c->limit.setAction([this, c] { hangUp(*c); });
        c->limit.setMode(qtimer::Timer::Mode::Single);
        mCallers.push_back(std::move(caller));
    }
}

// The caller writes its request at once and waits for the answer.
void RunningCopyDoor::readFrom(Caller& caller)
{
    for (;;) {
        char buffer[64];
        const ssize_t n = ::recv(caller.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n > 0)
            caller.said.append(buffer, std::size_t(n));
        if (n > 0 && caller.said.find('\n') == std::string::npos && caller.said.size() <= 256)
            continue;
        break;
    }
    // Anything but the exact request, including a connection closed early, is hung up without a
    // reply, which the asker sees as NoAnswer.
    if (caller.said == kRequest) {
        const bool shown = mBringMenu && mBringMenu();
        const char* reply = shown ? kShown : kInStatusArea;
        (void)::send(caller.fd, reply, std::strlen(reply), MSG_NOSIGNAL);
    }
    hangUp(caller);
}

void RunningCopyDoor::hangUp(Caller& caller)
{
    if (caller.fd < 0)
        return;
    // The notifier is switched off before the close, as the system may give the same descriptor
    // number to the next file opened.
    caller.notifier->setEnabled(false);
    caller.limit.setMode(qtimer::Timer::Mode::Off);
    ::close(caller.fd);
    caller.fd = -1;
}

} // namespace utility
