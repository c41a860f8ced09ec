#include "analysis/measure/UncoveredReading.h"

#include "analysis/measure/AnalysisTask.h"
#include "analysis/measure/Task.h"
#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "shared/settings/LocalizedText.h"

#include <mutex>
#include <utility>

namespace measure {

namespace {

// The holds in force and the readings under way, judged together: a reading begins
// only where no hold is in force, and a hold raised after that waits for it.
std::mutex gMutex;
int gHolds = 0;
int gUnderWay = 0;
QString gHeldFor;

bool BeginReading()
{
    std::lock_guard lock(gMutex);
    if (gHolds > 0)
        return false;
    ++gUnderWay;
    return true;
}

void EndReading()
{
    std::lock_guard lock(gMutex);
    --gUnderWay;
}

// What holds the readings now; nothing while no hold is in force.
std::optional<QString> HeldFor()
{
    std::lock_guard lock(gMutex);
    if (gHolds == 0)
        return std::nullopt;
    return gHeldFor;
}

static_assert(kClearPatchLimitMs == 10 * 60 * 1000, "CoveredPatchText says ten minutes");

std::int64_t NowMs()
{
    return qclock::Clock::instance().microseconds() / 1000;
}

bool OnWorker()
{
    return Task::Current() != nullptr;
}

// Lets the time pass: a worker sleeps (and ends when killed), the main thread lets
// events run, among them the user's answer to what stands over the patch.
void Wait(std::int64_t ms)
{
    if (OnWorker())
        Task::SleepCurrentThread(ms);
    else
        qtimer::TimerService::instance().allowEventsFor(ms);
}

[[noreturn]] void LeaveStoppedRun()
{
    if (OnWorker())
        throw ThreadKilled{};
    throw RunFailure("the run stopped while a reading waited for the measured patch to be clear", QString());
}

// Until a reading has begun on a clear patch; one that was covered (before, or
// during the reading before) is painted anew first.
void BeginOnClearPatch(const ReadingSurroundings& s, std::int64_t startMs, bool covered)
{
    for (;;) {
        if (s.stopped())
            LeaveStoppedRun();
        std::optional<QString> cover = HeldFor();
        if (!cover)
            cover = s.coveredBy();
        if (!cover && covered) {
            s.repaint();
            covered = false;
            continue; // the hold or the window may have come back meanwhile
        }
        if (!cover && BeginReading())
            return;
        covered = covered || cover.has_value();
        if (cover && NowMs() - startMs >= kClearPatchLimitMs)
            throw RunFailure("waited " + std::to_string(kClearPatchLimitMs / 1000) + " s for " +
                                 cover->toStdString() + " to leave the measured patch",
                             CoveredPatchText(*cover));
        Wait(kClearPatchPollMs);
    }
}

} // namespace

ReadingHold::ReadingHold(QString what)
{
    std::lock_guard lock(gMutex);
    ++gHolds;
    gHeldFor = std::move(what);
}

ReadingHold::~ReadingHold()
{
    std::lock_guard lock(gMutex);
    --gHolds;
}

bool ReadingUnderWay()
{
    std::lock_guard lock(gMutex);
    return gUnderWay > 0;
}

QString CoveredPatchText(const QString& what)
{
    return quello::FillEvery(QStringLiteral("No reading could be taken: #1 stood over the part of the display that "
                                            "the sensor measures for ten minutes. The test was stopped; run it "
                                            "again with nothing over the patch."),
                             QStringLiteral("#1"), what);
}

XYZColor ReadUncovered(const ReadingSurroundings& s)
{
    const std::int64_t startMs = NowMs();
    for (bool covered = false;; covered = true) {
        BeginOnClearPatch(s, startMs, covered);
        XYZColor reading;
        bool clear = false;
        {
            // Under way until it is judged, so that a window the program raises
            // meanwhile comes up after the look that would send the reading back.
            struct End {
                ~End() { EndReading(); }
            } end;
            reading = s.read();
            // A window that came up during the reading may have been measured with
            // the patch: the reading is taken again once the patch is clear.
            clear = !s.coveredBy();
        }
        if (clear)
            return reading;
    }
}

} // namespace measure
