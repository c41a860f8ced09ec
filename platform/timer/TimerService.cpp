#include "platform/timer/TimerService.h"

#include "platform/clock/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>

namespace qtimer {

namespace {

std::atomic<TimerId> gNextId{1};
std::atomic<TimerService*> gInstalled{nullptr};

TimerId nextId()
{
    return gNextId.fetch_add(1, std::memory_order_relaxed);
}

// Qt timers take int milliseconds; a longer period is waited out in pieces.
constexpr std::int64_t kLongestQtInterval = std::numeric_limits<int>::max();
// The longest an allowEventsFor wait goes without reading the clock again.
constexpr std::int64_t kLongestWakeMs = 50;

class QtTimerService final : public TimerService {
public:
    ~QtTimerService() override
    {
        for (auto& [id, entry] : timers_)
            delete entry.timer;
    }

    TimerId start(std::int64_t periodMs, bool repeating, std::function<void()> action) override
    {
        const TimerId id = nextId();
        Entry& e = timers_[id];
        e.period = std::max<std::int64_t>(0, periodMs);
        e.repeating = repeating;
        e.action = std::make_shared<std::function<void()>>(std::move(action));
        e.timer = new QTimer;
        e.timer->setSingleShot(true);
        e.timer->setTimerType(e.period < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(e.timer, &QTimer::timeout, [this, id] { fire(id); });
        arm(e, e.period);
        return id;
    }

    void stop(TimerId id) override
    {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        // Deleting a QTimer from inside its own timeout is not safe.
        it->second.timer->stop();
        it->second.timer->deleteLater();
        timers_.erase(it);
    }

    bool isActive(TimerId id) const override { return timers_.count(id) != 0; }

    // The wait sleeps in the event loop until an event comes or a timer of its own
    // ends it: processEvents with a time limit returns at once when nothing is
    // pending, and asked again and again it kept a core busy for the whole wait.
    // The timer wakes the loop at least every 50 ms, so that the clock (which need
    // not be the system's) is read again.
    void allowEventsFor(std::int64_t ms) override
    {
        const std::int64_t end = nowMs() + std::max<std::int64_t>(0, ms);
        if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance()) {
            // No event loop in this thread to wait in.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            for (std::int64_t left = end - nowMs(); left > 0; left = end - nowMs())
                qclock::Clock::instance().sleepMs(std::min<std::int64_t>(left, kLongestWakeMs));
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        for (std::int64_t left = end - nowMs(); left > 0; left = end - nowMs()) {
            wake.start(static_cast<int>(std::min<std::int64_t>(left, kLongestWakeMs)));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

private:
    struct Entry {
        QTimer* timer = nullptr;
        std::int64_t period = 0;
        std::int64_t remaining = 0; // of a long period still to wait after the current piece
        bool repeating = false;
        std::shared_ptr<std::function<void()>> action;
    };

    static void arm(Entry& e, std::int64_t ms)
    {
        const std::int64_t piece = std::min(ms, kLongestQtInterval);
        e.remaining = ms - piece;
        e.timer->start(static_cast<int>(piece));
    }

    void fire(TimerId id)
    {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        Entry& e = it->second;
        if (e.remaining > 0) {
            arm(e, e.remaining);
            return;
        }
        auto action = e.action;
        if (e.repeating)
            arm(e, e.period);
        else
            stop(id);
        if (action && *action)
            (*action)();
    }

    std::unordered_map<TimerId, Entry> timers_;
};

std::mutex& liveMutex()
{
    static std::mutex m;
    return m;
}

std::set<const TimerService*>& liveServices()
{
    static std::set<const TimerService*> live;
    return live;
}

TimerService& qtService()
{
    static TimerService* service = makeQtTimerService().release(); // lives to the end of the process
    return *service;
}

} // namespace

TimerService::TimerService()
{
    std::lock_guard lock(liveMutex());
    liveServices().insert(this);
}

TimerService::~TimerService()
{
    std::lock_guard lock(liveMutex());
    liveServices().erase(this);
}

bool TimerService::isLive(const TimerService* service)
{
    std::lock_guard lock(liveMutex());
    return liveServices().count(service) != 0;
}

std::int64_t TimerService::nowMs() const
{
    return qclock::Clock::instance().microseconds() / 1000;
}

TimerService& TimerService::instance()
{
    TimerService* s = gInstalled.load(std::memory_order_acquire);
    return s ? *s : qtService();
}

TimerService* TimerService::setInstance(TimerService* service)
{
    return gInstalled.exchange(service, std::memory_order_acq_rel);
}

std::unique_ptr<TimerService> makeQtTimerService()
{
    return std::make_unique<QtTimerService>();
}

// ---- virtual timers ----------------------------------------------------------

VirtualTimerService::VirtualTimerService(qclock::FakeClock& clock) : clock_(clock) {}

VirtualTimerService::~VirtualTimerService() = default;

std::int64_t VirtualTimerService::nowMs() const
{
    return clock_.microseconds() / 1000;
}

TimerId VirtualTimerService::start(std::int64_t periodMs, bool repeating, std::function<void()> action)
{
    const TimerId id = nextId();
    const std::int64_t period = std::max<std::int64_t>(0, periodMs);
    timers_[id] = Entry{nowMs() + period, period, repeating, order_++,
                        std::make_shared<std::function<void()>>(std::move(action))};
    return id;
}

void VirtualTimerService::stop(TimerId id)
{
    timers_.erase(id);
}

bool VirtualTimerService::isActive(TimerId id) const
{
    return timers_.count(id) != 0;
}

std::int64_t VirtualTimerService::dueMs(TimerId id) const
{
    auto it = timers_.find(id);
    return it == timers_.end() ? -1 : it->second.due;
}

// Fires the earliest timer due at or before limit; false when none is.
bool VirtualTimerService::fireDue(std::int64_t limit)
{
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > limit)
            continue;
        if (best == timers_.end() || it->second.due < best->second.due
            || (it->second.due == best->second.due && it->second.order < best->second.order))
            best = it;
    }
    if (best == timers_.end())
        return false;
    const TimerId id = best->first;
    Entry& e = best->second;
    if (e.due > nowMs())
        clock_.advanceMicroseconds(e.due * 1000 - clock_.microseconds());
    auto action = e.action;
    if (e.repeating) {
        // A zero period would fire forever within one advance; it waits a millisecond instead.
        e.due += std::max<std::int64_t>(1, e.period);
        e.order = order_++;
    } else {
        timers_.erase(id);
    }
    if (action && *action)
        (*action)();
    return true;
}

void VirtualTimerService::advance(std::int64_t ms)
{
    const std::int64_t end = nowMs() + std::max<std::int64_t>(0, ms);
    while (fireDue(end)) {
    }
    if (nowMs() < end)
        clock_.advanceMicroseconds(end * 1000 - clock_.microseconds());
}

bool VirtualTimerService::fireNext()
{
    if (timers_.empty())
        return false;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const auto& [id, e] : timers_)
        earliest = std::min(earliest, e.due);
    const std::int64_t at = std::max(earliest, nowMs());
    while (fireDue(at)) {
    }
    return true;
}

// ---- Timer control -----------------------------------------------------------

void Timer::setMode(Mode mode)
{
    mode_ = mode;
    restart();
}

void Timer::setPeriod(std::int64_t ms)
{
    period_ = ms;
    if (mode_ != Mode::Off)
        restart();
}

void Timer::reset()
{
    if (mode_ != Mode::Off)
        restart();
}

void Timer::stopTimer()
{
    if (id_ && service_ && TimerService::isLive(service_))
        service_->stop(id_);
    id_ = 0;
    service_ = nullptr;
}

void Timer::restart()
{
    stopTimer();
    if (mode_ == Mode::Off)
        return;
    service_ = &TimerService::instance();
    const bool repeating = mode_ == Mode::Multiple;
    id_ = service_->start(period_, repeating, [this, repeating] {
        if (!repeating) {
            // A single-shot timer turns itself off before its action runs, as the framework's does.
            mode_ = Mode::Off;
            id_ = 0;
            service_ = nullptr;
        }
        if (action_)
            action_();
    });
}

} // namespace qtimer
