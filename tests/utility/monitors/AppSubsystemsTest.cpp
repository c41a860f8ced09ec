// The monitors wired into the application object as its start-up reaches them:
// status-log lines in the application's log, the curve reload only once its timer
// exists, the host object handed to the plug-ins and taken back.

#include "tests/utility/app/UtilityFixture.h"

#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "shared/plugins/PluginLoader.h"
#include "utility/monitors/AppSubsystems.h"
#include "utility/monitors/LUTLoadTimer.h"
#include "utility/displaymonitor/PluginTracker.h"

#include <functional>
#include <vector>

namespace {

class MonitorsInTheApplication : public utilitytest::UtilityFixture {
protected:
    void SetUp() override
    {
        UtilityFixture::SetUp();
        static const bool loaded = quello::loadSuitePlugins(qplugin::Runtime::instance()).ok();
        ASSERT_TRUE(loaded);
        Globals::gSemaphore = std::make_unique<Globals::Semaphore>(1);
        subsystems = std::make_unique<UtilityMonitors::MonitorSubsystems>(*app);
    }

    void TearDown() override
    {
        app->fMonitorMonitors.reset();
        subsystems.reset();
        UtilityFixture::TearDown();
    }

    std::unique_ptr<UtilityMonitors::MonitorSubsystems> subsystems;
};

} // namespace

TEST_F(MonitorsInTheApplication, TheFirstCheckLogsToTheApplicationAndLaterChangesReloadTheCurves)
{
    app->fMonitorMonitors = subsystems->CreateMonitorMonitors();
    app->fIsOpening = true;
    EXPECT_FALSE(app->fMonitorMonitors->MonitorMonitorsEvent());
    app->fMonitorMonitors->Start(20000);
    app->fIsOpening = false;
    // Numbered by place: the display left of the main one is the first.
    EXPECT_TRUE(app->fStatusLog.contains(" - Monitor Appeared-- Main-2 ( 0, 0, 1920, 1080) 8 DI:-1\n"));
    EXPECT_TRUE(app->fStatusLog.contains(" - Monitor Appeared-- Left-1 ( 0, -800, 800, 600) 8 DI:-1\n"));
    EXPECT_TRUE(Globals::gGammaTracker);
    EXPECT_FALSE(subsystems->Monitors().LUTLoad().IsRunning()) << "no reload before its timer exists";

    const auto reload = subsystems->CreateLUTLoadTimer();
    qdisplay::DisplayServices& displays = qdisplay::DisplayServices::instance();
    ASSERT_TRUE(displays.virtualWorld()->setDisplayBounds(displays.activeDisplays().at(1).id, {-640, 0, 640, 480}));
    timers.advance(20000);
    EXPECT_TRUE(app->fStatusLog.contains(" - Monitor Changed Size-- Left-1 ( 0, -640, 640, 480) 8 DI:-1\n"));
    EXPECT_TRUE(reload->IsRunning());
    EXPECT_TRUE(app->fChangedScreenParameters);
    timers.advance(15000);
    EXPECT_FALSE(reload->IsRunning());
    EXPECT_FALSE(app->fChangedScreenParameters);
    ASSERT_TRUE(displays.virtualWorld()->setDisplayBounds(displays.activeDisplays().at(1).id, {-800, 0, 800, 600}));
}

TEST_F(MonitorsInTheApplication, TheHostObjectGoesToThePluginsAndComesBack)
{
    auto callbacks = subsystems->CreateHostCallbacks();
    ASSERT_TRUE(callbacks);
    subsystems->HandHostObjectToPlugins(callbacks.get());
    ASSERT_NE(subsystems->Monitors().HostObject(), nullptr);
    callbacks.reset();
    // The plug-ins hold no object now: a tracker still works without its callbacks.
    EXPECT_TRUE(UtilityDisplays::NewPluginTracker(qplugin::Runtime::instance()));
}

// The monitors keep no copy of their own: what they write the application object
// holds, and what the settings dialog or start-up writes there the monitors read.
TEST_F(MonitorsInTheApplication, TheMonitorsWorkOnTheApplicationsOwnProperties)
{
    UtilityMonitors::HealthState& state = subsystems->Monitors().State();
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<bool()> seenByApp;
    };
    const std::vector<Case> cases = {
        {"status texts", [&] { state.fStatusAmbient = "room"; state.fStatusCertified = "cert";
                               state.fStatusCalibration = "cal"; },
         [&] { return app->fStatusAmbient == "room" && app->fStatusCertified == "cert" &&
                      app->fStatusCalibration == "cal"; }},
        {"room light", [&] { state.fCurrentAmbientAverageVal = 17; state.fExactSensor = 2; state.fIsInRLSSet = true; },
         [&] { return app->fCurrentAmbientAverageVal == 17 && app->fExactSensor == 2 && app->fIsInRLSSet; }},
        {"wake reload", [&] { subsystems->Monitors().ScheduleWakeReload(); }, [&] { return app->fWakingFromSleep; }},
    };
    for (const Case& c : cases) {
        c.write();
        EXPECT_TRUE(c.seenByApp()) << c.name;
    }
    // The settings dialog clears the texts in the application object.
    app->fStatusAmbient.clear();
    app->fStatusCertified.clear();
    EXPECT_TRUE(state.fStatusAmbient.isEmpty());
    EXPECT_TRUE(state.fStatusCertified.isEmpty());
    EXPECT_EQ(state.fStatusCalibration, "cal");
    subsystems->Monitors().LUTLoad().Stop();
}
