// The curve reload at start-up, after a wake and after a change of the displays,
// and the host object the plug-ins call back.

#include "tests/utility/monitors/HealthWorld.h"

#include "utility/monitors/Hq_Access.h"
#include "utility/monitors/LUTLoadTimer.h"
#include "utility/monitors/LoadLUTs.h"
#include "utility/state/Utils.h"

using namespace UtilityMonitors;

namespace {

// Adds the host object to the health world, so an error a reload raises travels through it into
// health.errors. A test disturbs a display's gamma table, triggers a reload directly or by a
// timer, then checks the log lines and whether the table is back.
class CurveReload : public utilitytest::HealthWorldTest {
protected:
    void SetUp() override
    {
        // The base must run first, because it creates the monitors that receive the host object
        // below.
        HealthWorldTest::SetUp();
        hostObject = std::make_unique<Hq_Access>(health);
        hostObject->HandToPlugins();
        monitors->SetHostObject(hostObject.get());
    }

    void TearDown() override
    {
        // The monitors get only a raw pointer, so it is cleared before the object behind it is
        // destroyed. Both steps come before the base TearDown, which destroys the monitors
        // themselves.
        monitors->SetHostObject(nullptr);
        hostObject.reset();
        HealthWorldTest::TearDown();
    }

    // A table that is not the display profile's, as another program could leave.
    void Disturb(std::size_t position)
    {
        // Only green is changed: an entry of 30000 becomes 10000. That is enough to make the table
        // differ from the identity table HasProfileCurves compares with.
        qdisplay::GammaTable dim = qdisplay::GammaTable::identity();
        for (auto& v : dim.green)
            v = std::uint16_t(v / 3);
        ASSERT_EQ(Services().setGammaTable(Display(position).id, dim), qdisplay::kDisplaySuccess);
    }

    // The profiles reloaded in these tests produce the identity table, so equality with it stands
    // for "reloaded". A test has to call Disturb first, or a true result proves nothing.
    bool HasProfileCurves(std::size_t position)
    {
        return Services().gammaTable(Display(position).id) == qdisplay::GammaTable::identity();
    }

    std::unique_ptr<Hq_Access> hostObject;
};

// Compared literally with the logged line, so a change of wording in the monitors has to be made
// here too.
const QString kLoaded = "The calibration data from the profile was SUCCESSFULLY LOADED into the video card.";

} // namespace

TEST_F(CurveReload, StartUpReloadsTheCalibratedDisplaysAndLogsThem)
{
    WriteRecord(Display(0), {{"DisplayNameUser", "Studio"}});
    // UseThisDisplay "0" takes the second display out of the reload; its disturbed table must
    // survive and no log line may mention it.
    WriteRecord(Display(1), {{"UseThisDisplay", "0"}});
    InstallTracker();
    Disturb(0);
    Disturb(1);

    // The flag selects logging: with true, a header and a result line per reloaded display stand
    // between two empty lines; with false, the curves are loaded without a line.
    LoadLUTs::MyLoadAllLUTs(*monitors, true);
    EXPECT_EQ(health.TakeLines(), (QStringList{"", "QuelloUtility startup: Studio from profile", kLoaded, ""}));
    EXPECT_TRUE(HasProfileCurves(0));
    EXPECT_FALSE(HasProfileCurves(1)) << "not marked as calibrated: left alone";

    // A record without the user's name: the display's own name, as Explain Status
    // and the browser give it; and the quiet reload of the menu command.
    WriteRecord(Display(0));
    LoadLUTs::MyLoadAllLUTs(*monitors, true);
    EXPECT_EQ(health.TakeLines(), (QStringList{"", "QuelloUtility startup: QLO Quello V24-1 from profile", kLoaded, ""}));
    Disturb(0);
    LoadLUTs::MyLoadAllLUTs(*monitors, false);
    EXPECT_TRUE(health.lines.isEmpty());
    EXPECT_TRUE(HasProfileCurves(0));

    // No tracker yet: nothing to reload, only the separators.
    Globals::gGammaTracker.reset();
    LoadLUTs::MyLoadAllLUTs(*monitors, true);
    EXPECT_EQ(health.TakeLines(), (QStringList{"", ""}));
}

// Traces one timer shared by two triggers. The wake at 0 s would reload at 10 s, but the resize at
// 4 s moves that to 4 + 15 = 19 s. The wake flag is still set then, so the header names the wake,
// and this single reload clears both flags and stops the timer.
TEST_F(CurveReload, AWakeAndAResizeGiveOneReload15SecondsAfterTheChange)
{
    WriteRecord(Display(0), {{"DisplayNameUser", "Studio"}});
    InstallTracker();
    Disturb(0);

    monitors->ScheduleWakeReload();
    EXPECT_TRUE(monitors->State().fWakingFromSleep);
    timers.advance(4000);
    ASSERT_TRUE(World().setDisplayBounds(Display(0).id, {0, 0, 1280, 720}));
    displayMonitor->MonitorMonitorsEvent();
    // Drops what the display check itself logged, so that the emptiness check below concerns the
    // reload alone.
    health.TakeLines();
    monitors->ScheduleWakeReload(); // a second wake while one is pending changes nothing
    timers.advance(14999);
    EXPECT_TRUE(health.lines.isEmpty());
    timers.advance(1);
    EXPECT_EQ(health.TakeLines(), (QStringList{"", "Waking from sleep: Studio from profile", kLoaded, ""}));
    EXPECT_TRUE(HasProfileCurves(0));
    EXPECT_FALSE(monitors->State().fWakingFromSleep);
    EXPECT_FALSE(monitors->State().fChangedScreenParameters);
    EXPECT_FALSE(monitors->LUTLoad().IsRunning());

    // Going back to the former size is a change like any other. With no wake flag set this time,
    // the header names the display configuration.
    ASSERT_TRUE(World().setDisplayBounds(Display(0).id, {0, 0, 1920, 1080}));
    displayMonitor->MonitorMonitorsEvent();
    health.TakeLines();
    timers.advance(15000);
    EXPECT_EQ(health.TakeLines(),
              (QStringList{"", "Changed display configuration: Studio from profile", kLoaded, ""}));
    timers.advance(600000);
    EXPECT_TRUE(health.lines.isEmpty()) << "one reload per change";

    // A wake while a reload after a change is pending: its time stays, and so does
    // the flag, which the reload's log line shows.
    ASSERT_TRUE(World().setDisplayBounds(Display(0).id, {0, 0, 1280, 720}));
    displayMonitor->MonitorMonitorsEvent();
    health.TakeLines();
    timers.advance(5000);
    // The wake comes 5 s into the 15 s wait. Its own 10 s would end at the same moment, 5000 +
    // 10000 = 15000, so the unset flag and the header are what show that the pending reload was
    // kept.
    monitors->ScheduleWakeReload();
    EXPECT_FALSE(monitors->State().fWakingFromSleep);
    timers.advance(9999);
    EXPECT_TRUE(health.lines.isEmpty());
    timers.advance(1);
    EXPECT_EQ(health.TakeLines(),
              (QStringList{"", "Changed display configuration: Studio from profile", kLoaded, ""}));
    ASSERT_TRUE(World().setDisplayBounds(Display(0).id, {0, 0, 1920, 1080}));
}

// A wake with no reload pending: the curves come back 10 s later, once.
TEST_F(CurveReload, AWakeAloneReloadsTenSecondsLater)
{
    WriteRecord(Display(0), {{"DisplayNameUser", "Studio"}});
    InstallTracker();
    Disturb(0);

    monitors->ScheduleWakeReload();
    // One millisecond short of the delay, neither the log nor the gamma table may have been
    // touched.
    timers.advance(9999);
    EXPECT_TRUE(health.lines.isEmpty());
    EXPECT_FALSE(HasProfileCurves(0));
    timers.advance(1);
    EXPECT_EQ(health.TakeLines(), (QStringList{"", "Waking from sleep: Studio from profile", kLoaded, ""}));
    EXPECT_TRUE(HasProfileCurves(0));
    EXPECT_FALSE(monitors->State().fWakingFromSleep);
    timers.advance(600000);
    EXPECT_TRUE(health.lines.isEmpty()) << "one reload per wake";
}

TEST_F(CurveReload, AFailedReloadIsLoggedAsFailedAndShownThroughTheHostObject)
{
    WriteRecord(Display(0), {{"DisplayNameUser", "Studio"}});
    InstallTracker();
    const std::string path = TestFolder() + "/Broken.icc";
    WriteProfile(path, "Broken", std::nullopt);
    // The profile is assigned while its file is still valid, since this call has to succeed; the
    // file is spoiled only afterwards, so the failure belongs to the reload.
    ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(Display(0).uuid, path), qprofile::kProfileSuccess);
    // The temporary stream is closed at the end of this statement, so the new content is in the
    // file before the reload reads it.
    std::ofstream(path, std::ios::trunc) << "no profile any more";

    LoadLUTs::MyLoadAllLUTs(*monitors, true);
    EXPECT_EQ(health.TakeLines(), (QStringList{"", "QuelloUtility startup: Studio from profile",
                                               LoadLUTs::ProfileNotLoadedText(), ""}));
    ASSERT_EQ(health.errors.size(), 1u);
    // The error code is only required to be nonzero, while the fatal flag and the info id are
    // fixed values.
    EXPECT_TRUE(health.errors[0].fatal);
    EXPECT_EQ(health.errors[0].infoID, 6);
    EXPECT_NE(health.errors[0].err, 0);
}

TEST_F(CurveReload, TheHostCallbacksAnswerThroughTheirDeclarations)
{
    qplugin::Runtime& runtime = qplugin::Runtime::instance();
    qplugin::Instance* object = hostObject->Object();
    // As a plug-in calls them: looked up on the object by the exact declaration.
    auto callback = [&](const char* declaration, std::vector<qplugin::Value> args) {
        // The arguments are the lambda's own copy, which callMethod can write to. Returning them
        // beside the result lets a test read values passed back through parameters.
        qplugin::Value result;
        EXPECT_EQ(runtime.callMethod(object, declaration, args.data(), int(args.size()), result), qplugin::kOk)
            << declaration;
        return std::make_pair(result, args);
    };
    AppVersionData version = AppVersion();
    version.NonReleaseVersion = 3;
    SetAppVersionData(version);
    auto [r1, integer] = callback(Hq_Access::kGetIntegerVal, {qplugin::Value::ofInteger(0), qplugin::Value::ofInteger(0)});
    EXPECT_EQ(integer[1].asInteger(), 3050003);
    auto [r2, other] = callback(Hq_Access::kGetIntegerVal, {qplugin::Value::ofInteger(1), qplugin::Value::ofInteger(0)});
    EXPECT_EQ(other[1].asInteger(), -777);
    // The value passed in comes back unchanged, 42 here and "kept" below, so a caller's default
    // survives a query that has no answer.
    auto [r3, prefs] = callback(Hq_Access::kGetPrefsVal, {qplugin::Value::ofInteger(5), qplugin::Value::ofInteger(42)});
    EXPECT_EQ(prefs[1].asInteger(), 42);
    auto [r4, text] = callback(Hq_Access::kGetStringVal, {qplugin::Value::ofInteger(5), qplugin::Value::ofString("kept")});
    EXPECT_EQ(text[1].asString(), "kept");
    auto [name, nameArgs] = callback(Hq_Access::kProfileName, {qplugin::Value::ofString("mine")});
    EXPECT_EQ(name.asInteger(), 0);
    EXPECT_EQ(nameArgs[0].asString(), "mine");

    callback(Hq_Access::kDisplayError,
             {qplugin::Value::ofString("Cannot do it"), qplugin::Value::ofInteger(-43),
              qplugin::Value::ofString("/src/CMSSupport.cpp"), qplugin::Value::ofInteger(354),
              qplugin::Value::ofInteger(0), qplugin::Value::ofInteger(9)});
    // An id without a text still produces an error entry, with an empty message, rather than being
    // dropped.
    callback(Hq_Access::kDisplayStrError,
             {qplugin::Value::ofInteger(12), qplugin::Value::ofInteger(0), qplugin::Value::ofString("x.cpp"),
              qplugin::Value::ofInteger(1), qplugin::Value::ofInteger(1), qplugin::Value::ofInteger(2)});
    ASSERT_EQ(health.errors.size(), 2u);
    EXPECT_EQ(health.errors[0].message, "Cannot do it");
    EXPECT_EQ(health.errors[0].err, -43);
    EXPECT_EQ(health.errors[0].line, "354");
    EXPECT_TRUE(health.errors[0].fatal);
    EXPECT_EQ(health.errors[0].infoID, 6);
    EXPECT_EQ(health.errors[1].message, "") << "no text for the id";
    EXPECT_EQ(health.errors[1].err, 0);
    // Puts default version data back, so that the 3 set above does not carry over into later
    // tests.
    SetAppVersionData(AppVersionData{});
}
