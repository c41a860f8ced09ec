// The monitor timers: long periods in pieces, the settings that start and stop
// each job timer, and the common work cycle.

#include "tests/utility/monitors/HealthWorld.h"

#include "utility/monitors/AmbientLightTimer.h"
#include "utility/monitors/CertificationTimer.h"
#include "utility/monitors/LUTLoadTimer.h"
#include "utility/monitors/RecalReminderTimer.h"

using namespace UtilityMonitors;

namespace {

// Counts how often a whole long period ends. The ends of single pieces are not counted, so one
// StartLong that runs out must give exactly 1.
class CountingLongTimer : public LongTimer {
public:
    int longEvents = 0;

protected:
    void Event_ActionLong() override { ++longEvents; }
};

class MonitorTimers : public utilitytest::HealthWorldTest {};

} // namespace

TEST_F(MonitorTimers, LongPeriodsRunInPiecesThatAddUpExactly)
{
    struct Case {
        std::int64_t seconds;
        std::vector<std::int64_t> pieces;
    };
    // A piece must fit in a 32-bit count of milliseconds: 2147483 s still does, 2147484 s does
    // not. The pieces match halving the remaining time until it fits: 5000000 goes over 2500000 to
    // 1250000, the remaining 3750000 to 1875000, and the last 1875000 fits whole.
    const Case cases[] = {
        {1, {1}},
        {2147483, {2147483}},
        {2147484, {1073742, 1073742}},
        {5000000, {1250000, 1875000, 1875000}},
    };
    for (const Case& c : cases) {
        CountingLongTimer timer;
        timer.StartLong(c.seconds);
        std::vector<std::int64_t> pieces;
        const std::int64_t started = timers.nowMs();
        // Each round notes the current piece and then fires it; the assertion ends the loop if the
        // timer claims to run but nothing is due.
        while (timer.IsRunning()) {
            pieces.push_back(timer.PieceMs() / 1000);
            ASSERT_TRUE(timers.fireNext());
        }
        EXPECT_EQ(pieces, c.pieces) << c.seconds;
        EXPECT_EQ(timers.nowMs() - started, c.seconds * 1000);
        EXPECT_EQ(timer.longEvents, 1);
    }
    // A period of 0 or less cancels the one already running. The clock then moves 200 s, twice the
    // cancelled 100 s, to show that the old period no longer fires.
    for (std::int64_t none : {0, -5}) {
        CountingLongTimer timer;
        timer.StartLong(100);
        timer.StartLong(none);
        EXPECT_FALSE(timer.IsRunning());
        timers.advance(200000);
        EXPECT_EQ(timer.longEvents, 0);
    }
}

TEST_F(MonitorTimers, EachTimersSettingGivesItsPeriodOrStopsIt)
{
    struct Case {
        const char* key;
        const char* value;
        std::function<void()> start; // Start(-1)
        std::function<bool()> running;
        std::function<std::int64_t()> periodMs;
        // 0 is a mark for the test only: the timer must not run, and its period is then not looked
        // at.
        std::int64_t expectedMs; // 0: stopped
    };
    AmbientLightTimer& ambient = monitors->AmbientLight();
    CertificationTimer& certification = monitors->Certification();
    RecalReminderTimer& reminder = monitors->RecalReminder();
    auto ambientCase = [&](const char* value, std::int64_t ms) {
        return Case{"MeasureAmbient", value, [&] { ambient.Start(-1); }, [&] { return ambient.IsRunning(); },
                    [&] { return ambient.PeriodMs(); }, ms};
    };
    // The two long timers are checked by their current piece. That equals the whole period here,
    // as even 24 hours is far below the limit for one piece.
    auto certCase = [&](const char* value, std::int64_t ms) {
        return Case{"CheckCertification", value, [&] { certification.Start(-1); },
                    [&] { return certification.IsRunning(); }, [&] { return certification.PieceMs(); }, ms};
    };
    auto recalCase = [&](const char* value, std::int64_t ms) {
        return Case{"CheckRecalibration", value, [&] { reminder.Start(-1); }, [&] { return reminder.IsRunning(); },
                    [&] { return reminder.PieceMs(); }, ms};
    };
    // The room-light setting counts minutes, the other two count hours. Fractions are cut off, so
    // 2.9 gives 2 minutes and 1.9 gives 1 hour. Text that is no number acts like 0 and stops the
    // timer.
    const Case cases[] = {
        ambientCase("10", 600000), ambientCase("2.9", 120000), ambientCase("0", 0), ambientCase("many", 0),
        certCase("1", 3600000),    certCase("1.9", 3600000),   certCase("0", 0),
        recalCase("24", 86400000), recalCase("0", 0),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Set(c.key, c.value);
        c.start();
        EXPECT_EQ(c.running(), c.expectedMs != 0);
        if (c.expectedMs) {
            EXPECT_EQ(c.periodMs(), c.expectedMs);
        }
    }

    // A setting below 1 also stops the timer at a postponement.
    Set("MeasureAmbient", "0");
    health.merlo = true;
    ambient.Start(-1);
    // A period is set by hand because the setting has just kept the timer from starting. The event
    // would normally be postponed by 60 s, but the setting of 0 wins.
    ambient.SetPeriod(1000);
    ambient.Event_Action();
    EXPECT_FALSE(ambient.IsRunning());
}

// Only the first start of a run passes over a setting of 0; after Stop the same call obeys it.
// Start(-1) takes the period from the setting, here 3 minutes or 180000 ms.
TEST_F(MonitorTimers, TheCurveReloadTimersFirstStartIgnoresItsSetting)
{
    Set("LoadLookUpTables", "0");
    LUTLoadTimer& reload = monitors->LUTLoad();
    reload.Start(15000);
    EXPECT_TRUE(reload.IsRunning()) << "the first start of a run";
    reload.Stop();
    reload.Start(15000);
    EXPECT_FALSE(reload.IsRunning());
    Set("LoadLookUpTables", "3");
    reload.Start(-1);
    EXPECT_EQ(reload.PeriodMs(), 180000);
}

TEST_F(MonitorTimers, TheWorkCyclePostponesRetriesOrWorks)
{
    InstallTracker();
    struct Case {
        const char* name;
        std::function<void()> fire;
        std::function<std::int64_t()> period;
        std::int64_t retryMs;
    };
    AmbientLightTimer& ambient = monitors->AmbientLight();
    CertificationTimer& certification = monitors->Certification();
    RecalReminderTimer& reminder = monitors->RecalReminder();
    LUTLoadTimer& reload = monitors->LUTLoad();
    // The retry times differ from timer to timer, and the room-light one equals the postponement
    // of 60 s. The two long timers are fired by a 1 s period that runs out, the other two by
    // calling their event directly.
    const Case cases[] = {
        {"Load", [&] { reload.Event_Action(); }, [&] { return reload.PeriodMs(); }, 30000},
        {"Ambient", [&] { ambient.Event_Action(); }, [&] { return ambient.PeriodMs(); }, 60000},
        {"Certification", [&] { certification.StartLong(1); timers.advance(1000); },
         [&] { return certification.PieceMs(); }, 50000},
        {"Reminder", [&] { reminder.StartLong(1); timers.advance(1000); }, [&] { return reminder.PieceMs(); }, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the case, since the count carries on through the whole test; an equal count
        // at the end means that no job touched an icon.
        const int iconCalls = health.iconCalls;
        // Another program runs, or the browser is open: postponed 60 s, no work.
        for (bool* flag : {&health.merlo, &health.tarsel, &health.profileManagement}) {
            *flag = true;
            c.fire();
            EXPECT_EQ(c.period(), 60000);
            *flag = false;
        }
        // Another job holds the semaphore: the timer's own retry.
        ASSERT_TRUE(Globals::gSemaphore->TrySignal());
        // With all flags cleared, the held semaphore is the only obstacle left, so the period
        // shows the timer's own retry. It is released afterwards so that the next case can take
        // it.
        c.fire();
        EXPECT_EQ(c.period(), c.retryMs);
        Globals::gSemaphore->Release();
        EXPECT_EQ(health.iconCalls, iconCalls) << "no work was done";
        EXPECT_TRUE(health.lines.isEmpty());
    }
}
