// The utility at rest after start-up, in a virtual world of its own:
//   - BM_IdleHourOnVirtualTimers: one hour of utility time on virtual timers per
//     iteration; the counter timer_wakes_per_hour says how often anything woke it.
//   - BM_IdleEventLoop: 100 ms of the real event loop per iteration; its CPU time
//     is what the idle utility costs (target: near 0).
// Both report the resident memory (rss_mb; target below 60 MB in a release build).
#include "bench/utility/UtilityBenchWorld.h"
#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "shared/ui/Application.h"
#include "shared/ui/MessageBox.h"
#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// A timer service that counts the actions it fires.
class CountingTimers final : public qtimer::TimerService {
public:
    explicit CountingTimers(qtimer::TimerService& inner) : mInner(inner) {}
    qtimer::TimerId start(std::int64_t periodMs, bool repeating, std::function<void()> action) override
    {
        return mInner.start(periodMs, repeating, [this, action = std::move(action)] {
            ++wakes;
            action();
        });
    }
    void stop(qtimer::TimerId id) override { mInner.stop(id); }
    bool isActive(qtimer::TimerId id) const override { return mInner.isActive(id); }
    std::int64_t nowMs() const override { return mInner.nowMs(); }
    void allowEventsFor(std::int64_t ms) override { mInner.allowEventsFor(ms); }
    long long wakes = 0;

private:
    qtimer::TimerService& mInner;
};

double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

UtilityBenchWorld& TheWorld()
{
    static UtilityBenchWorld world("utility-bench");
    return world;
}

void BM_IdleHourOnVirtualTimers(benchmark::State& state)
{
    TheWorld();
    qclock::FakeClock clock;
    qclock::ScopedClock scopedClock(clock);
    qtimer::VirtualTimerService virtualTimers(clock);
    CountingTimers timers(virtualTimers);
    qtimer::ScopedTimerService scoped(timers);
    qui::ScopedMsgBoxHandler quiet([](const QString&, int, const QString&) { return int(qui::kMsgOK); });
    {
        UtilityApp app;
        app.hooks.quit = [](int) {};
        app.Event_Open();
        timers.wakes = 0;
        long long hours = 0;
        for (auto _ : state) {
            virtualTimers.advance(3600 * 1000);
            ++hours;
        }
        state.counters["timer_wakes_per_hour"] = double(timers.wakes) / double(std::max(1LL, hours));
        state.counters["rss_mb"] = ResidentMegabytes();
        app.DoQuit(QString());
        app.Event_Close();
    }
    Globals::ResetForTesting();
}
// A month of utility time: enough for every timer of the Parts to come round.
BENCHMARK(BM_IdleHourOnVirtualTimers)->Unit(benchmark::kMicrosecond)->Iterations(24 * 30);

void BM_IdleEventLoop(benchmark::State& state)
{
    TheWorld();
    qui::ScopedMsgBoxHandler quiet([](const QString&, int, const QString&) { return int(qui::kMsgOK); });
    {
        UtilityApp app;
        app.hooks.quit = [](int) {};
        app.Event_Open();
        for (auto _ : state) {
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
        state.counters["rss_mb"] = ResidentMegabytes();
        app.DoQuit(QString());
        app.Event_Close();
    }
    Globals::ResetForTesting();
}
BENCHMARK(BM_IdleEventLoop)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
