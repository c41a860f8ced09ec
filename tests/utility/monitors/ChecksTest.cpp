// The certification check and the recalibration reminder, with dates on the local
// wall clock across the start of summer time (TZ is Europe/Berlin).

#include "tests/utility/monitors/HealthWorld.h"

#include "utility/monitors/CertificationTimer.h"
#include "utility/monitors/LocalDates.h"
#include "utility/monitors/RecalReminderTimer.h"

#include <ctime>

using namespace UtilityMonitors;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

namespace {

// The SQL date-time text of an instant, in local time.
QString SqlText(std::chrono::system_clock::time_point instant)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(instant);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return QString::fromLatin1(text);
}

} // namespace

TEST(LocalDates, SecondsSince1904OnTheWallClock)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(SqlDateTimeSeconds("1904-01-01 00:00:00"), 0);
    EXPECT_EQ(SqlDateTimeSeconds("1904-01-02"), 86400);
    EXPECT_EQ(SqlDateTimeSeconds("2000-03-01 00:00:00").value() - SqlDateTimeSeconds("2000-02-28 00:00:00").value(),
              2 * 86400) << "2000 is a leap year";
    for (const char* bad : {"", "-1", "2026-02-30 10:00:00", "2026-13-01", "yesterday", "2026-01-01 24:00:00"})
        EXPECT_FALSE(SqlDateTimeSeconds(bad)) << bad;
    // Summer time begins: 02:00 becomes 03:00, one real hour apart, two on the wall clock.
    const auto before = std::chrono::system_clock::time_point{} + seconds(1774745400); // 2026-03-29 00:50 UTC
    EXPECT_EQ(SqlText(before), "2026-03-29 01:50:00");
    EXPECT_EQ(SqlText(before + hours(1)), "2026-03-29 03:50:00");
    EXPECT_EQ(LocalSeconds(before + hours(1)) - LocalSeconds(before), 2 * 3600);
    EXPECT_EQ(LocalSeconds(before), SqlDateTimeSeconds("2026-03-29 01:50:00"));
}

namespace {

class Certification : public utilitytest::HealthWorldTest {
protected:
    void SetUp() override
    {
        HealthWorldTest::SetUp();
        profile = TestFolder() + "/Studio.icc";
        WriteProfile(profile, "Studio", 3u, "T1");
        ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(Display(0).uuid, profile),
                  qprofile::kProfileSuccess);
        Record({});
        InstallTracker();
    }

    void Record(std::vector<std::pair<QString, QString>> extra)
    {
        extra.insert(extra.begin(), {{"CertifyThisDisplay", "1"}, {"DisplayNameUser", "Studio"},
                                     {"CertificationTarget", "T2"}});
        WriteRecord(Display(0), extra);
    }

    const QString& Block() { return monitors->State().fStatusCertified; }

    std::string profile;
};

} // namespace

TEST_F(Certification, BeforeAndAfterWarmUpWithMismatchedAndMatchingTargets)
{
    CertificationTimer& timer = monitors->Certification();
    timer.Start(HealthMonitors::kCertificationFirstMs);
    timers.advance(50000);
    EXPECT_EQ(Block(), "** Studio ** \n"
                       "* Not warmed up [29 minutes remaining]\n"
                       "* The assigned monitor profile is not certified [PROFILE=T1, CERTIFIED=T2]\n"
                       "\n");
    EXPECT_EQ(health.icon[3], 2);
    EXPECT_EQ(timer.PieceMs(), 60000) << "again in a minute while not warm";

    Record({{"CertificationTarget", "t1"}}); // letter case does not count
    timers.advance(1800 * 1000 - 50000 - 600);
    timer.CertificationTimerEvent(false);
    EXPECT_EQ(Block(), "** Studio ** \n* Not warmed up [0 minutes remaining]\n\n");
    timers.advance(600);
    timer.CertificationTimerEvent(true);
    EXPECT_EQ(Block(), "** Studio ** \n* Passed all certification tests\n\n");
    EXPECT_EQ(health.icon[3], 0);
    EXPECT_EQ(timer.PieceMs(), 3600 * 1000) << "the regular period";
}

TEST_F(Certification, OverdueChecksProfilesMadeElsewhereAndUnreadableProfiles)
{
    timers.advance(1800 * 1000);
    const auto now = clock.now();
    CertificationTimer& timer = monitors->Certification();
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> record;
        std::optional<std::uint32_t> privateVersion;
        QStringList lines;
    };
    const Case cases[] = {
        {"Vericor exactly 7 days ago", {{"CertificationTarget", "T1"}, {"LastVericor", SqlText(now - hours(24 * 7))}},
         3u, {"Passed all certification tests"}},
        {"Vericor a second more", {{"CertificationTarget", "T1"}, {"LastVericor", SqlText(now - hours(24 * 7) - seconds(1))}},
         3u, {"Calibration check is overdue (Vericor)"}},
        {"Plenova overdue, Vericor unrecorded",
         {{"CertificationTarget", "T1"}, {"LastPlenova", SqlText(now - hours(24 * 181))}}, 3u,
         {"Full calibration is overdue (Plenova)"}},
        {"made elsewhere", {}, std::nullopt, {"The assigned monitor profile is not a Veltrano created profile"}},
        {"no target in the record", {{"CertificationTarget", ""}}, 3u,
         {"The assigned monitor profile is not certified [PROFILE=T1, CERTIFIED=]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record(c.record);
        WriteProfile(profile, "Studio", c.privateVersion, "T1");
        timer.CertificationTimerEvent(false);
        QString expected = "** Studio ** \n";
        for (const QString& line : c.lines)
            expected += "* " + line + "\n";
        EXPECT_EQ(Block(), expected + "\n");
    }

    // A setting of 0 days turns the test off.
    Set("CertifyPlenova", "0");
    Record({{"CertificationTarget", "T1"}, {"LastPlenova", SqlText(now - hours(24 * 999))}});
    timer.CertificationTimerEvent(false);
    EXPECT_EQ(Block(), "** Studio ** \n* Passed all certification tests\n\n");

    // A profile that cannot be read never passes.
    std::ofstream(profile, std::ios::trunc) << "gone bad";
    timer.CertificationTimerEvent(false);
    EXPECT_EQ(Block(), "** Studio ** \n* " + CertificationTimer::ProfileUnreadableText() + "\n\n");
    EXPECT_EQ(health.icon[3], 2);

    // Not marked for certification: no block, and all is well.
    WriteRecord(Display(0), {{"DisplayNameUser", "Studio"}});
    timer.CertificationTimerEvent(false);
    EXPECT_EQ(Block(), "");
    EXPECT_EQ(health.icon[3], 0);
}

namespace {

class Reminder : public utilitytest::HealthWorldTest {
protected:
    void SetUp() override
    {
        HealthWorldTest::SetUp();
        InstallTracker();
    }

    void Calibrated(std::size_t display, const QString& name, const QString& when)
    {
        WriteRecord(Display(display), {{"DisplayNameUser", name}, {"LastCalibrated", when}});
    }

    const QString& Block() { return monitors->State().fStatusCalibration; }

    const QString kWarning = "The time since the last monitor calibration has exceeded the reminder period. Please "
                             "calibrate the monitor soon.";
};

} // namespace

// The display's name comes from its record: a newline in it made a line of its own
// in Explain Status, one that could pass for the utility's. It stays on its line.
TEST_F(Reminder, ANameWithANewlineStaysOnItsLineInExplainStatus)
{
    Calibrated(0, "Studio\n* Passed all certification tests", "2026-03-01 12:00:00");
    RecalReminderTimer& timer = monitors->RecalReminder();
    timers.advance(hours(24) / std::chrono::milliseconds(1));
    timer.RecalReminderTimerEvent(true);
    EXPECT_TRUE(Block().startsWith("** Studio\\n* Passed all certification tests ** \n* ")) << Block().toStdString();
    EXPECT_EQ(Block().count('\n'), 3) << Block().toStdString();
}

TEST_F(Reminder, ADueDisplayIsRemindedOnceADayAcrossTheStartOfSummerTime)
{
    // Calibrated at the start: 2026-03-01 12:00 local. Summer time begins on the
    // 29th, so the wall clock reaches 29 days gone one real hour early.
    Calibrated(0, "Studio", "2026-03-01 12:00:00");
    RecalReminderTimer& timer = monitors->RecalReminder();

    timers.advance((hours(24 * 28 + 22) + minutes(30)) / std::chrono::milliseconds(1));
    timer.RecalReminderTimerEvent(true);
    EXPECT_EQ(Block(), "** Studio ** \n* 1 days until recalibration\n\n");
    EXPECT_TRUE(health.alerts.isEmpty());
    EXPECT_EQ(health.icon[2], 0);

    timers.advance(hours(1) / std::chrono::milliseconds(1)); // 28 days 23:30 real, 29 days 00:30 on the wall
    timer.RecalReminderTimerEvent(true);
    EXPECT_EQ(Block(), "** Studio ** \n* " + kWarning + "\n\n");
    EXPECT_EQ(health.alerts, QStringList{kWarning + " (Studio)"});
    EXPECT_EQ(health.icon[2], 2);
    EXPECT_EQ(timer.PieceMs(), 60000) << "again in a minute while due";

    // Every minute while due, but the alert only after more than a day.
    timers.advance(60000);
    EXPECT_EQ(health.alerts.size(), 1);
    EXPECT_EQ(timer.PieceMs(), 60000);
    timer.Stop();
    timers.advance(24 * 3600 * 1000 - 60000);
    timer.RecalReminderTimerEvent(false);
    EXPECT_EQ(health.alerts.size(), 1) << "exactly a day is not more than a day";
    timers.advance(1000);
    timer.RecalReminderTimerEvent(false);
    EXPECT_EQ(health.alerts.size(), 2);

    // Recalibrated: not due, its alert memory gone, the regular period again.
    const auto recalibrated = clock.now() - hours(10);
    Calibrated(0, "Studio", SqlText(recalibrated));
    timer.RecalReminderTimerEvent(true);
    EXPECT_EQ(Block(), "** Studio ** \n* 29 days until recalibration\n\n");
    EXPECT_EQ(health.icon[2], 0);
    EXPECT_EQ(timer.PieceMs(), 3600 * 1000);
    EXPECT_TRUE(timer.fLastAlertTime.empty());
}

TEST_F(Reminder, TheAlertStaysWithItsDisplayWhenTheDisplaysChangePlaces)
{
    Calibrated(0, "Left", "2025-12-01 09:00:00");
    Calibrated(1, "Right", "-1");
    RecalReminderTimer& timer = monitors->RecalReminder();
    timer.RecalReminderTimerEvent(false);
    EXPECT_EQ(Block(), "** Left ** \n* " + kWarning + "\n\n** Right ** \n* Has never been calibrated\n\n");
    EXPECT_EQ(health.alerts.size(), 1);

    // Swap the two displays' places in the list; both due now.
    const qdisplay::DisplayInfo left = Display(0), right = Display(1);
    utilitytest::WriteWorldFile(utilitytest::WorldText({{"DP-2", "Quello W27", 0x2702, {0, 0, 2560, 1440}},
                                                        {"DP-1", "Quello V24", 0x2401, {2560, 0, 1920, 1080}}}));
    displayMonitor->MonitorMonitorsEvent();
    Calibrated(1, "Left", "2025-12-01 09:00:00");
    Calibrated(0, "Right", "2025-11-01 09:00:00");
    ASSERT_EQ(Display(1).uuid, left.uuid);
    timers.advance(60000);
    timer.RecalReminderTimerEvent(false);
    EXPECT_EQ(health.alerts, (QStringList{kWarning + " (Left)", kWarning + " (Right)"}))
        << "Left keeps its alert memory at its new place; only Right is alerted";
    (void)right;

    // RecalDays 0: no reminder at all.
    Set("RecalDays", "0");
    timer.RecalReminderTimerEvent(false);
    EXPECT_EQ(Block(), "");
    EXPECT_EQ(health.icon[2], 0);
}

// A calibration dated after the clock's now (taken while the clock ran ahead,
// then corrected) counts as a calibration of today: the whole period is left,
// never more days than the period has.
TEST_F(Reminder, ACalibrationDatedInTheFutureCountsAsToday)
{
    struct Case {
        const char* what;
        std::chrono::hours ahead;
    };
    for (const Case& c : {Case{"a day ahead", hours(24)}, Case{"two years ahead", hours(24 * 783)}}) {
        SCOPED_TRACE(c.what);
        Calibrated(0, "Studio", SqlText(clock.now() + c.ahead));
        RecalReminderTimer& timer = monitors->RecalReminder();
        timer.RecalReminderTimerEvent(false);
        EXPECT_EQ(Block(), "** Studio ** \n* 30 days until recalibration\n\n");
        EXPECT_EQ(health.icon[2], 0);
        EXPECT_TRUE(health.alerts.isEmpty());
    }
}
