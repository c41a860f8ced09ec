#pragma once
// Timers and event pumping for both programs. Every timer and every "let events
// run for a while" goes through TimerService::instance(), so tests can install a
// VirtualTimerService and run hours of program time in milliseconds.
//
// Times are 64-bit milliseconds on the monotonic clock of qclock::Clock, so they
// never wrap. Callbacks always run on the thread that owns the service (the main
// thread), never inside another callback's call stack of the same timer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace qclock { class FakeClock; }

namespace qtimer {

using TimerId = std::uint64_t;

class TimerService {
public:
    TimerService();
    virtual ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;
    // True while the service exists (a Timer may outlive a test's service).
    static bool isLive(const TimerService* service);

    // Starts a timer that fires after periodMs (>= 0), once or every periodMs.
    // Answers a non-zero id, unique for the life of the process.
    virtual TimerId start(std::int64_t periodMs, bool repeating, std::function<void()> action) = 0;
    // Stops a timer; unknown or already stopped ids are ignored. Safe inside the timer's own action.
    virtual void stop(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;

    // Milliseconds on the monotonic clock (qclock::Clock::instance()).
    virtual std::int64_t nowMs() const;
    // Lets events (and due timers) run for ms milliseconds, then returns: the
    // framework's AllowEventsFor. The Qt service pumps the event loop; the virtual one advances its clock.
    virtual void allowEventsFor(std::int64_t ms) = 0;

    // The service in use: a Qt timer service unless a test installed another.
    static TimerService& instance();
    // Installs a service (null restores the Qt one); answers the previous one.
    // The caller keeps ownership.
    static TimerService* setInstance(TimerService* service);
};

// Qt timers on the calling thread's event loop (a QCoreApplication must exist when a timer starts).
std::unique_ptr<TimerService> makeQtTimerService();

// Timers for tests, driven by a FakeClock: advance(ms) moves the clock and fires
// every due timer in due order (ties in start order), including timers that other
// timers start while the advance runs. Installs nothing by itself.
class VirtualTimerService final : public TimerService {
public:
    // The clock is advanced by advance(); it must outlive the service.
    explicit VirtualTimerService(qclock::FakeClock& clock);
    ~VirtualTimerService() override;

    TimerId start(std::int64_t periodMs, bool repeating, std::function<void()> action) override;
    void stop(TimerId id) override;
    bool isActive(TimerId id) const override;
    std::int64_t nowMs() const override;
    // Advances the clock by ms, firing due timers; nested calls from inside an action advance further.
    void allowEventsFor(std::int64_t ms) override { advance(ms); }

    void advance(std::int64_t ms);
    // Advances to the next due timer and fires it (and any due at the same time); false when none is active.
    bool fireNext();
    std::size_t activeCount() const { return timers_.size(); }
    // Due time of a timer, or -1.
    std::int64_t dueMs(TimerId id) const;

private:
    struct Entry {
        std::int64_t due;
        std::int64_t period;
        bool repeating;
        std::uint64_t order;
        std::shared_ptr<std::function<void()>> action;
    };
    bool fireDue(std::int64_t limit);

    qclock::FakeClock& clock_;
    std::map<TimerId, Entry> timers_;
    std::uint64_t order_ = 0;
};

// Installs a service for the life of a scope.
class ScopedTimerService {
public:
    explicit ScopedTimerService(TimerService& s) : previous_(TimerService::setInstance(&s)) {}
    ~ScopedTimerService() { TimerService::setInstance(previous_); }
    ScopedTimerService(const ScopedTimerService&) = delete;
    ScopedTimerService& operator=(const ScopedTimerService&) = delete;

private:
    TimerService* previous_;
};

// The framework's Timer control: a mode (off, single, multiple), a period and an
// action, on the service in use. Destroying it stops it.
class Timer {
public:
    enum class Mode { Off = 0, Single = 1, Multiple = 2 };

    Timer() = default;
    explicit Timer(std::function<void()> action) : action_(std::move(action)) {}
    ~Timer() { stopTimer(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Setting the mode or the period (re)starts the timer when the mode is not Off.
    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    void setPeriod(std::int64_t ms);
    std::int64_t period() const { return period_; }
    // Starts the period over.
    void reset();
    bool enabled() const { return mode_ != Mode::Off; }

private:
    void stopTimer();
    void restart();

    std::function<void()> action_;
    Mode mode_ = Mode::Off;
    std::int64_t period_ = 1000;
    TimerId id_ = 0;
    TimerService* service_ = nullptr;
};

} // namespace qtimer
