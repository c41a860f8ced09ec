#include "shared/ui/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace qui {

namespace {

int gSignalPipe[2] = {-1, -1};
// Set in the handler, on whichever thread the signal lands; lock-free, so safe there.
std::atomic<bool> gSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onQuitSignal(int)
{
    gSignalled.store(true);
    const char byte = 1;
    (void)!::write(gSignalPipe[0], &byte, 1);
}

} // namespace

void catchQuitSignals()
{
    // A peer that goes away under a write (the X server at the session's end, a bus,
    // a helper's pipe) makes that write fail with EPIPE, which its caller handles;
    // left at its default the signal would end the program on the spot, with none of
    // its end done. Started programs get the default back (qlaunch resets every signal).
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    if (gSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void quitOnSignals(std::function<void()> quit)
{
    static bool connected = false;
    catchQuitSignals();
    if (connected || gSignalPipe[1] < 0)
        return;
    connected = true;
    // A byte written before the notifier existed waits in the socket: the notifier
    // sees it at the event loop's first look.
    auto* notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [quit = std::move(quit)] {
        char byte = 0;
        (void)!::read(gSignalPipe[1], &byte, 1);
        quit();
    });
}

bool quitSignalled()
{
    return gSignalled.load();
}

} // namespace qui
