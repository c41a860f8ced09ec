// The display-configuration monitor on the virtual clock and the virtual world:
// its checks, the change log's exact lines, the tracker it installs and the work
// it schedules.

#include "tests/utility/displaymonitor/UtilityWorld.h"

#include "utility/displaymonitor/MonitorMonitors.h"

#include "shared/displays/DisplayNaming.h"

using UtilityDisplays::DisplayConfig;
using UtilityDisplays::MonitorMonitors;

namespace {

class DisplayMonitor : public utilitytest::UtilityWorldTest {
protected:
    // The Open event's order: first check, then the timer armed for 20 s.
    void Open()
    {
        host.opening = true;
        monitor.MonitorMonitorsEvent();
        monitor.Start(MonitorMonitors::kFirstPeriodMs);
        host.opening = false;
    }

    void Resize(std::size_t position, qdisplay::Rect bounds)
    {
        ASSERT_TRUE(World().setDisplayBounds(Display(position).id, bounds));
    }

    int TrackerSize()
    {
        int n = 0;
        auto tracker = Globals::gGammaTracker;
        for (auto* d = tracker ? tracker->GetFirstGammaObject() : nullptr; d; d = tracker->GetNextGammaObject(d))
            ++n;
        return n;
    }

    MonitorMonitors monitor{host};
};

} // namespace

TEST_F(DisplayMonitor, FirstCheckLogsEveryDisplayInstallsTheTrackerThenChecksAfter20And60Seconds)
{
    WriteRecord(Display(1));
    Open();
    EXPECT_EQ(host.TakeLines(), (QStringList{"Monitor Appeared-- Quello V24-1 ( 0, 0, 1920, 1080) 8 DI:-1",
                                             "Monitor Appeared-- Quello W27-2 ( 0, 1920, 2560, 1440) 8 DI:0"}));
    EXPECT_EQ(TrackerSize(), 2);
    EXPECT_TRUE(host.rlsRefreshes.empty()) << "no room-light pass while the utility opens";
    EXPECT_EQ(monitor.KnownConfig().Count(), 2);

    // The timer: first after 20 s, then every 60 s.
    Resize(1, {1920, 0, 1280, 720});
    timers.advance(19999);
    EXPECT_TRUE(host.lines.isEmpty());
    timers.advance(1);
    EXPECT_EQ(host.TakeLines().size(), 2);
    Resize(1, {1920, 0, 2560, 1440});
    timers.advance(59999);
    EXPECT_TRUE(host.lines.isEmpty());
    timers.advance(1);
    EXPECT_EQ(host.TakeLines().size(), 2);
}

TEST_F(DisplayMonitor, AResizeIsLoggedReloadedAndGetsANewTrackerAMoveIsNothing)
{
    WriteRecord(Display(1));
    Open();
    host.TakeLines();
    const auto firstTracker = Globals::gGammaTracker;

    Resize(1, {1920, 0, 1280, 720});
    EXPECT_FALSE(monitor.MonitorMonitorsEvent());
    EXPECT_EQ(host.TakeLines(), (QStringList{"Monitor Configuration Changed",
                                             "Monitor Changed Size-- Quello W27-2 ( 0, 1920, 1280, 720) 8 DI:0"}));
    EXPECT_EQ(host.reloads, (std::vector<std::int64_t>{15000, 15000}));
    EXPECT_NE(Globals::gGammaTracker, firstTracker);
    EXPECT_EQ(host.rlsRefreshes, (std::vector<bool>{false}));

    // Only moving, or moving the other way round: no change at all. (A move to the
    // other side of display 0 would number the two displays the other way round.)
    const auto secondTracker = Globals::gGammaTracker;
    Resize(1, {1920, -100, 1280, 720});
    Resize(0, {0, 0, 1920, 1080});
    monitor.MonitorMonitorsEvent();
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_EQ(Globals::gGammaTracker, secondTracker);
    EXPECT_EQ(host.reloads.size(), 2u);
    EXPECT_EQ(host.rlsRefreshes.size(), 1u);
}

// Two displays that trade places, each keeping its size: their names follow the
// place and so trade numbers too, but they are the same displays, and a move alone
// changes nothing.
TEST_F(DisplayMonitor, DisplaysThatTradePlacesAreNoChange)
{
    WriteRecord(Display(1));
    Open();
    host.TakeLines();
    host.reloads.clear();
    const auto tracker = Globals::gGammaTracker;
    const QString leftName = DeviceSupport::GetMonitorNameNEW(Display(0).id);

    Resize(1, {0, 0, 2560, 1440});
    Resize(0, {2560, 0, 1920, 1080});
    ASSERT_NE(DeviceSupport::GetMonitorNameNEW(Display(0).id), leftName) << "the names did not follow the place";
    EXPECT_FALSE(monitor.MonitorConfig_Changed());
    monitor.MonitorMonitorsEvent();
    EXPECT_TRUE(host.lines.isEmpty()) << host.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(host.reloads.empty());
    EXPECT_EQ(Globals::gGammaTracker, tracker);
}

TEST_F(DisplayMonitor, TheChangeLogFollowsTheCountsAndThePositions)
{
    // A = Quello V24 (record, DI:0) and B = Quello W27 (no record) are the default
    // world's displays; C and D are new.
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, const char*, int, qdisplay::Rect>> after;
        QStringList lines;
        bool noticed = true; // the configuration changed at all
    };
    const auto A = std::make_tuple("DP-1", "Quello V24", 0x2401, qdisplay::Rect{0, 0, 1920, 1080});
    const auto B = std::make_tuple("DP-2", "Quello W27", 0x2702, qdisplay::Rect{1920, 0, 2560, 1440});
    const auto C = std::make_tuple("HDMI-1", "Quello S19", 0x1900, qdisplay::Rect{-1280, 0, 1280, 1024});
    const auto D = std::make_tuple("HDMI-2", "Quello D32", 0x3200, qdisplay::Rect{0, 1080, 3840, 2160});
    const Case cases[] = {
        // A display's name carries its position, so A moved behind C has a new
        // name; it is the same display all the same: C appeared, B is gone, and
        // A gets no line.
        {"B replaced by C, A moved behind it", {C, A},
         {"Monitor Appeared-- Quello S19-1 ( 0, -1280, 1280, 1024) 8 DI:-1",
          "Monitor Disappeared-- Quello W27-2 ( 0, 1920, 2560, 1440) 8 DI:-1"}},
        // Displays are numbered by their place, so the system listing the same two
        // displays the other way round changes no name: nothing to notice.
        {"the same two displays in the other order", {B, A}, {}, false},
        // C, left of A, is the first display now.
        {"one more: only the new ones", {A, C, D},
         {"Monitor Appeared-- Quello S19-1 ( 0, -1280, 1280, 1024) 8 DI:-1",
          "Monitor Appeared-- Quello D32-3 ( 1080, 0, 3840, 2160) 8 DI:-1"}},
        {"one fewer: only the gone ones, a known index ends with the depth", {C},
         {"Monitor Disappeared-- Quello V24-1 ( 0, 0, 1920, 1080) 8",
          "Monitor Disappeared-- Quello W27-2 ( 0, 1920, 2560, 1440) 8 DI:-1"}},
        {"same count, old name gone and new name new at one position", {A, C},
         {"Monitor Disappeared-- Quello W27-2 ( 0, 1920, 2560, 1440) 8 DI:-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utilitytest::WriteWorldFile(utilitytest::DefaultWorldText());
        WriteRecord(Display(0));
        Globals::gGammaTracker.reset();
        MonitorMonitors fresh(host);
        fresh.MonitorMonitorsEvent();
        host.TakeLines();
        utilitytest::WriteWorldFile(utilitytest::WorldText(c.after));
        fresh.MonitorMonitorsEvent();
        QStringList expected;
        if (c.noticed)
            expected << "Monitor Configuration Changed" << c.lines;
        EXPECT_EQ(host.TakeLines(), expected);
        EXPECT_EQ(TrackerSize(), int(c.after.size()));
        ResetWorld();
    }
}

TEST_F(DisplayMonitor, ThePositionRuleOnNamedConfigurations)
{
    // The rule itself, on configurations named by hand: the new and old trackers
    // are the world's own, so A (the main display) has its depth and index.
    WriteRecord(Display(0));
    const auto tracker = host.NewGammaTracker();
    auto config = [](std::vector<std::pair<QString, STRUCTs::MyRect>> entries) {
        DisplayConfig c;
        for (const auto& [name, rect] : entries)
            c.Set(name, RectObject::FromMyRect(rect));
        return c;
    };
    const STRUCTs::MyRect a{0, 0, 1920, 1080}, b{1920, 0, 4480, 1440}, c{-1280, 0, 0, 1024};
    const STRUCTs::MyRect aResized{0, 0, 1280, 720}, aMoved{100, 50, 2020, 1130};
    struct Case {
        const char* name;
        DisplayConfig before, after;
        QStringList lines;
    };
    const Case cases[] = {
        {"A, B becoming C, A", config({{"A", a}, {"B", b}}), config({{"C", c}, {"A", a}}),
         {"Monitor Appeared-- C ( 0, -1280, 1280, 1024) -1 DI:-1",
          "Monitor Disappeared-- B ( 0, 1920, 2560, 1440) 8 DI:-1"}},
        {"A resized", config({{"A", a}, {"B", b}}), config({{"A", aResized}, {"B", b}}),
         {"Monitor Changed Size-- A ( 0, 0, 1280, 720) -1 DI:-1"}},
        {"A moved only", config({{"A", a}, {"B", b}}), config({{"A", aMoved}, {"B", b}}), {}},
        {"empty before: every display, in order", DisplayConfig(), config({{"B", b}, {"A", a}}),
         {"Monitor Appeared-- B ( 0, 1920, 2560, 1440) 8 DI:-1", "Monitor Appeared-- A ( 0, 0, 1920, 1080) 8 DI:0"}},
        {"A gone: a known index ends with the depth", config({{"A", a}, {"B", b}}), config({{"B", b}}),
         {"Monitor Disappeared-- A ( 0, 0, 1920, 1080) 8"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        monitor.LogMonitorConfigChange(k.after, k.before, tracker.get(), tracker.get());
        EXPECT_EQ(host.TakeLines(), k.lines);
    }
    EXPECT_THROW(MonitorMonitors::GetDepth(RectObject::FromMyRect(a), nullptr), std::invalid_argument);
}

TEST_F(DisplayMonitor, AChangeSeenWhileTheBusyLockIsHeldIsInstalledAtTheNextFreeMoment)
{
    Open();
    host.TakeLines();
    const auto before = Globals::gGammaTracker;

    ASSERT_TRUE(Globals::gSemaphore->TrySignal());
    Resize(0, {0, 0, 1280, 720});
    monitor.MonitorMonitorsEvent();
    EXPECT_EQ(host.TakeLines().size(), 2) << "logged at once";
    EXPECT_EQ(host.reloads.size(), 2u) << "the reload is scheduled at once";
    EXPECT_EQ(Globals::gGammaTracker, before);
    EXPECT_TRUE(monitor.HasPendingTracker());
    EXPECT_TRUE(host.rlsRefreshes.empty());

    // Checks while it waits neither log the change again nor lose it.
    monitor.MonitorMonitorsEvent();
    std::int64_t count = 99;
    EXPECT_FALSE(monitor.MonitorMonitorsUpdate(count));
    EXPECT_EQ(count, 99) << "count stays as the caller gave it";
    timers.advance(5000);
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_EQ(Globals::gGammaTracker, before);

    Globals::gSemaphore->Release();
    timers.advance(MonitorMonitors::kPendingRetryMs);
    EXPECT_NE(Globals::gGammaTracker, before);
    EXPECT_FALSE(monitor.HasPendingTracker());
    EXPECT_EQ(host.rlsRefreshes, (std::vector<bool>{false}));
    EXPECT_FALSE(Globals::gSemaphore->Count() == 0) << "the lock is given back";
    monitor.MonitorMonitorsEvent();
    EXPECT_TRUE(host.lines.isEmpty()) << "the installed configuration is the known one";
}

TEST_F(DisplayMonitor, PostponedWhileAnotherProgramRunsOrTheBrowserIsOpenButAClickStillChecks)
{
    Open();
    host.TakeLines();
    Resize(1, {1920, 0, 1280, 720});
    for (bool* flag : {&host.merlo, &host.tarsel, &host.profileManagement}) {
        *flag = true;
        timers.advance(20000);
        timers.advance(60000);
        EXPECT_TRUE(host.lines.isEmpty());
        *flag = false;
    }
    host.merlo = true;
    monitor.MonitorMonitorsEvent(); // the status item was clicked
    EXPECT_EQ(host.TakeLines().size(), 2);
}

// RandR's reports of a change, as the X back end hands them over: they bring the
// check forward, and an output that went away and came back before the check is a
// change even though the list looks as before.
TEST_F(DisplayMonitor, ReportedChangesBringTheCheckForwardAndAReturnedOutputIsReloaded)
{
    WriteRecord(Display(1));
    Open();
    host.TakeLines();
    host.reloads.clear();
    const auto firstTracker = Globals::gGammaTracker;

    // Off and on again within the second: several reports, one check, one reload.
    monitor.DisplaysReported(true);
    monitor.DisplaysReported(false);
    timers.advance(MonitorMonitors::kReportedChangeMs - 1);
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_TRUE(host.reloads.empty());
    monitor.DisplaysReported(false);
    timers.advance(1);
    EXPECT_EQ(host.TakeLines(), QStringList{"Monitor Configuration Changed"});
    EXPECT_EQ(host.reloads, std::vector<std::int64_t>{MonitorMonitors::kCurveReloadDelayMs});
    EXPECT_NE(Globals::gGammaTracker, firstTracker);
    EXPECT_FALSE(monitor.OutputWentAway());

    // A report with nothing gone and nothing changed: a check, and no reload.
    monitor.DisplaysReported(false);
    timers.advance(MonitorMonitors::kReportedChangeMs);
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_EQ(host.reloads.size(), 1u);
    // The minute's rhythm goes on from the check.
    Resize(1, {1920, 0, 1280, 720});
    timers.advance(MonitorMonitors::kDefaultPeriodMs - 1);
    EXPECT_TRUE(host.lines.isEmpty());
    timers.advance(1);
    EXPECT_EQ(host.TakeLines().size(), 2);
    EXPECT_EQ(host.reloads.size(), 2u);

    // A check the user asked for re-arms the minute; a report brings it forward again.
    monitor.DisplaysReported(true);
    monitor.MonitorMonitorsEvent();
    EXPECT_EQ(host.TakeLines(), QStringList{"Monitor Configuration Changed"});
    monitor.DisplaysReported(true);
    timers.advance(MonitorMonitors::kReportedChangeMs);
    EXPECT_EQ(host.TakeLines(), QStringList{"Monitor Configuration Changed"});
    EXPECT_EQ(host.reloads.size(), 4u);

    // A report while another program runs waits with the check, and is not lost.
    host.tarsel = true;
    monitor.DisplaysReported(true);
    timers.advance(MonitorMonitors::kReportedChangeMs);
    EXPECT_TRUE(host.lines.isEmpty());
    host.tarsel = false;
    timers.advance(MonitorMonitors::kPostponeMs);
    EXPECT_EQ(host.TakeLines(), QStringList{"Monitor Configuration Changed"});
    EXPECT_EQ(host.reloads.size(), 5u);

    // A stopped monitor does not start itself; its next check reloads all the same.
    monitor.Stop();
    monitor.DisplaysReported(true);
    timers.advance(10 * MonitorMonitors::kDefaultPeriodMs);
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_FALSE(monitor.Timer().IsRunning());
    monitor.MonitorMonitorsEvent();
    EXPECT_EQ(host.reloads.size(), 6u);
}

// A report that comes while a check is under way (a box it shows lets events in,
// as in a storm of re-plugs) is not lost to the minute's rhythm: the next check
// comes as soon as after any report.
TEST_F(DisplayMonitor, AReportDuringACheckBringsTheNextCheckForward)
{
    WriteRecord(Display(1));
    Open();
    host.TakeLines();
    host.reloads.clear();
    host.duringRefresh = [this] {
        host.duringRefresh = nullptr;
        monitor.DisplaysReported(true);
    };
    Resize(1, {1920, 0, 1280, 720});
    monitor.DisplaysReported(false);
    timers.advance(MonitorMonitors::kReportedChangeMs);
    EXPECT_EQ(host.TakeLines().size(), 2);
    ASSERT_EQ(host.reloads.size(), 1u);
    timers.advance(MonitorMonitors::kReportedChangeMs);
    EXPECT_EQ(host.TakeLines(), QStringList{"Monitor Configuration Changed"});
    EXPECT_EQ(host.reloads.size(), 2u);
    // Then the minute again.
    Resize(1, {1920, 0, 2560, 1440});
    timers.advance(MonitorMonitors::kDefaultPeriodMs - 1);
    EXPECT_TRUE(host.lines.isEmpty());
    timers.advance(1);
    EXPECT_EQ(host.TakeLines().size(), 2);
}

TEST_F(DisplayMonitor, DisabledChecksFindNothingAndStillReArm)
{
    Open();
    host.TakeLines();
    monitor.Disable();
    Resize(1, {1920, 0, 1280, 720});
    monitor.MonitorMonitorsEvent();
    timers.advance(60000);
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_TRUE(monitor.Timer().IsRunning());
    monitor.Enable();
    timers.advance(60000);
    EXPECT_EQ(host.TakeLines().size(), 2);
}

TEST_F(DisplayMonitor, ADisplayListThatCannotBeHadSkipsTheCheck)
{
    Open();
    host.TakeLines();
    const auto before = Globals::gGammaTracker;
    utilitytest::WriteWorldFile(R"({"displays": [)");
    monitor.MonitorMonitorsEvent();
    std::int64_t count = 0;
    EXPECT_FALSE(monitor.MonitorMonitorsUpdate(count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(host.lines.isEmpty()) << "not every display gone";
    EXPECT_EQ(Globals::gGammaTracker, before);
    EXPECT_EQ(monitor.KnownConfig().Count(), 2);

    utilitytest::WriteWorldFile(utilitytest::WorldText(
        {{"DP-1", "Quello V24", 0x2401, {0, 0, 1920, 1080}}}));
    monitor.MonitorMonitorsEvent();
    EXPECT_EQ(host.TakeLines(), (QStringList{"Monitor Configuration Changed",
                                             "Monitor Disappeared-- Quello W27-2 ( 0, 1920, 2560, 1440) 8 DI:-1"}));
}

TEST_F(DisplayMonitor, TheUpdateVariantInstallsButSchedulesNothing)
{
    std::int64_t count = -1;
    EXPECT_TRUE(monitor.MonitorMonitorsUpdate(count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(TrackerSize(), 2);
    EXPECT_FALSE(monitor.MonitorMonitorsUpdate(count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(World().removeDisplay(Display(1).id));
    EXPECT_TRUE(monitor.MonitorMonitorsUpdate(count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(host.reloads.empty());
    EXPECT_TRUE(host.rlsRefreshes.empty());
    EXPECT_FALSE(monitor.Timer().IsRunning());
}

TEST(DisplayRecords, RectanglesConvertAndPrintEdgesInTheirOrder)
{
    struct Case {
        STRUCTs::MyRect rect;
        QString text;
        std::int64_t width, height;
    };
    const Case cases[] = {
        {{-1920, -200, 0, 880}, "-200, -1920, 880, 0", 1920, 1080},
        {{-1920, 0, 0, 1080}, "0, -1920, 1080, 0", 1920, 1080},
        {{1920, 0, 4480, 1440}, "0, 1920, 1440, 4480", 2560, 1440},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, "-2147483648, -2147483648, 2147483647, 2147483647",
         std::int64_t(INT32_MAX) - INT32_MIN, std::int64_t(INT32_MAX) - INT32_MIN},
    };
    for (const Case& c : cases) {
        const RectObject r = RectObject::FromMyRect(c.rect);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.ToString(), c.text);
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
    }
    EXPECT_EQ(RectObject{}.ToString(), "0, 0, 0, 0");
}

TEST_F(DisplayMonitor, TheDisplayListIsSharedAndAFailedLoadLeavesTheCountAtZero)
{
    ASSERT_TRUE(World().addDisplay([] {
        qdisplay::VirtualDisplaySpec s = qdisplay::defaultWorld().at(0);
        s.outputName = "HDMI-1";
        s.bounds = {-1280, 0, 1280, 1024};
        return s;
    }()));
    Displays three;
    ASSERT_EQ(three.Load(), 0);
    ASSERT_EQ(Displays::mCount, 3);
    const std::uint32_t third = Displays::mHandle[2];

    utilitytest::WriteWorldFile(utilitytest::WorldText({{"DP-1", "Quello V24", 0x2401, {0, 0, 1920, 1080}}}));
    Displays one;
    EXPECT_EQ(Displays::mCount, 0) << "a new object clears the shared count";
    ASSERT_EQ(one.Load(), 0);
    EXPECT_EQ(Displays::mCount, 1);
    EXPECT_EQ(Displays::mHandle[0], Display(0).id);
    EXPECT_EQ(Displays::mHandle[2], third) << "elements past the count are left alone";
    EXPECT_EQ(one.Load_Win(), 0);
    EXPECT_EQ(Displays::mCount, 1);

    utilitytest::WriteWorldFile("not json");
    Displays failed;
    EXPECT_NE(failed.Load(), 0);
    EXPECT_EQ(Displays::mCount, 0);

    // The platform answers 32 displays at the most.
    ResetWorld();
    for (int i = 0; i < 31; ++i) {
        qdisplay::VirtualDisplaySpec s = qdisplay::defaultWorld().at(0);
        s.outputName = "VIRT-" + std::to_string(i);
        s.bounds = {-1000 * (i + 1), 0, 1000, 800};
        ASSERT_TRUE(World().addDisplay(s));
    }
    ASSERT_EQ(Services().activeDisplays().size(), 33u);
    Displays many;
    ASSERT_EQ(many.Load(), 0);
    EXPECT_EQ(Displays::mCount, 32);
    EXPECT_EQ(Displays::mHandle[31], Services().activeDisplays().at(31).id);
}
