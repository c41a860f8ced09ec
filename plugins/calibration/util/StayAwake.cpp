/*
 * Runs one repeating timer per handle in a process-wide map, each tick sending an activity signal.
 * Starting adds a timer and signals at once; stopping removes it by handle. The map and counters
 * have no lock, so calls belong on one thread, which must run an event loop for the timers to
 * fire.
 */
#include "plugins/calibration/util/StayAwake.h"

#include "platform/launch/UserEnvironment.h"
#include "platform/world/World.h"

#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <map>
#include <memory>

namespace curvant {

namespace {

std::map<uint64_t, std::unique_ptr<QTimer>>& timers()
{
    static std::map<uint64_t, std::unique_ptr<QTimer>> t;
    return t;
}
uint64_t gNextHandle = 1;
uint64_t gSignals = 0;

void signalActivity()
{
    // Counted before the early returns, so the count also rises where no command is launched.
    ++gSignals;
    if (qworld::isVirtual())
        return;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return;
    // A fixed command with fixed arguments, no shell: tells the desktop's screensaver
    // that the user is active.
    qlaunch::startDetached(QStringLiteral("dbus-send"),
                           {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                             QStringLiteral("--dest=org.freedesktop.ScreenSaver"),
                             QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver.SimulateUserActivity")});
}

} // namespace

uint64_t StartStayAwake()
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(kStayAwakeIntervalMs);
    QObject::connect(timer.get(), &QTimer::timeout, [] { signalActivity(); });
    timer->start();
    // The timer first fires only after a full interval; this call covers the time until then.
    signalActivity();
    const uint64_t handle = gNextHandle++;
    timers()[handle] = std::move(timer);
    return handle;
}

void StopStayAwake(uint64_t handle)
{
    auto it = timers().find(handle);
    if (it == timers().end())
        return;
    it->second->stop();
    // Erasing destroys the timer, which the map owns, and its connection with it.
    timers().erase(it);
}

int StayAwakeTimerCount() { return int(timers().size()); }
uint64_t StayAwakeSignalCount() { return gSignals; }

} // namespace curvant
