// Room-light readings with the simulated sensor, their levels and status texts,
// the manual reading, the sensor busy lock, and room-light profile switching.

#include "tests/support/HostileFiles.h"
#include "tests/utility/monitors/HealthWorld.h"

#include "utility/monitors/AmbientLightTimer.h"

#include "platform/sensors/SimulatedQuelloR.h"
#include "platform/sync/NamedMutex.h"
#include "platform/usb/UsbServices.h"

#include <QFile>
#include <QFileInfo>

using namespace UtilityMonitors;

namespace {

// Fixture for tests that read the room light. It puts one simulated sensor on the shared USB bus
// and names model 1 in the settings, so a timer event finds a sensor at once. Tests choose the
// light with Lux and then fire the timer event by hand.
class RoomLight : public utilitytest::HealthWorldTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the sensor is on the bus only
        // while the base's world exists.
        HealthWorldTest::SetUp();
        sensor = std::make_shared<qsensors::SimulatedQuelloR>();
        qusb::SimulatedBus::instance().attach(sensor);
        Set("exactSensor", "1");
    }

    void TearDown() override
    {
        // The bus is a single instance for the whole process, so a sensor left attached would
        // still be there for the next test.
        qusb::SimulatedBus::instance().detach(sensor);
        HealthWorldTest::TearDown();
    }

    void Lux(double lux) { World().setRoomLightLux(lux); }

    AmbientLightTimer& Timer() { return monitors->AmbientLight(); }

    // Kept as a member so that a test can detach the sensor and attach the same one again.
    std::shared_ptr<qsensors::SimulatedQuelloR> sensor;
};

// In these four texts #1 stands for the current level and #2 for the level it is compared with:
// the calibration level in the first two, the average in the last two.
const QString kStatus1 = "The current room light level is \"#1\", the level during display calibration was \"#2\". No "
                         "action is necessary.";
const QString kStatus2 = "The current room light level is \"#1\", the level during display calibration was \"#2\". "
                         "You should either: 1) restore the room light conditions to what they were, or 2) perform a "
                         "new calibration.";
const QString kStatus3 = "The current room light level is \"#1\", the average level is \"#2\". No action is necessary.";
const QString kStatus4 = "The current room light level is \"#1\", the average level is \"#2\". You should either: 1) "
                         "restore the room light conditions, or 2) ignore this warning and allow the average level to "
                         "adjust to current conditions.";

// The text is taken by value because QString::replace changes the string in place; the shared
// templates keep their markers for the next call.
QString Filled(QString text, const QString& one, const QString& two)
{
    return text.replace("#1", one).replace("#2", two);
}

} // namespace

TEST_F(RoomLight, ReadingsFillARingOfFiveAndTheirAverage)
{
    // One reading more than the ring holds. The newest goes to index 0 and the oldest drops out,
    // so the 1 is gone and the average is (6+5+4+3+2)/5 = 4.
    for (int lux = 1; lux <= 6; ++lux) {
        Lux(lux);
        Timer().AmbientLightTimerEvent();
    }
    EXPECT_EQ(Timer().fAmbientVals, (std::array<std::int64_t, 5>{6, 5, 4, 3, 2}));
    EXPECT_EQ(Timer().GetAverageLevel(), 4);
    EXPECT_EQ(monitors->State().fCurrentAmbientAverageVal, 4);
    EXPECT_EQ(Timer().PeriodMs(), 600000) << "re-armed for the setting's 10 minutes";

    // With no readings stored the average is -1, which sets an empty ring apart from a measured
    // level of 0.
    Timer().ClearMeasurements();
    EXPECT_EQ(Timer().GetAverageLevel(), -1);
    // The middle value is the one stored, and its fraction is cut off, not rounded: 4.9 becomes 4
    // and 6.2 becomes 6. The average of the two filled slots is then 5; empty slots do not count.
    Timer().StoreValue({0, 4.9, 0});
    Timer().StoreValue({0, 6.2, 0});
    EXPECT_EQ(Timer().fAmbientVals[0], 6);
    EXPECT_EQ(Timer().fAmbientVals[1], 4);
    EXPECT_EQ(Timer().GetAverageLevel(), 5);
}

TEST(RoomLightLevels, LevelsAreNamedByTheirLimits)
{
    // The limits 3, 13, 30 and 65 belong to the lower level, and anything above them to the next:
    // 3 is Very Low, 3.5 already Moderately Low. Only exactly -1 means that no measurement exists;
    // -5 is treated as an ordinary low level.
    const std::pair<float, const char*> cases[] = {
        {3, "Very Low"},   {13, "Moderately Low"}, {30, "Medium"},    {65, "High"},
        {3.5f, "Moderately Low"}, {14, "Medium"},  {31, "High"},      {66, "Very High"},
        {-1, "(Waiting For Measurements)"},        {-5, "Very Low"},
    };
    for (const auto& [level, name] : cases) {
        QString shown;
        // One call gives two results: the prefixed line as return value and the bare level name
        // through the second argument.
        EXPECT_EQ(AmbientLightTimer::GetLightLevelString(level, shown), QString("Room Light Level: ") + name) << level;
        EXPECT_EQ(shown, name);
    }
}

// A calibration level other than 0 is what the reading is compared with; at 0 the latest reading
// is compared with the average. Levels are compared by name, so 20 and 25 agree because both are
// Medium.
TEST_F(RoomLight, TheStatusTextComparesWithTheCalibrationLevelOrTheLatestReading)
{
    const QString medium = "Medium", high = "High";
    struct Case {
        const char* calibrationLevel;
        std::vector<double> readings; // oldest first
        // Membership in a room-light set changes the advice but not the warning: 40 against a
        // calibration at 20 warns either way, yet inside a set the text says that no action is
        // necessary.
        bool inSet;
        QString text;
        bool warning;
    };
    // In the rows with 10, 10, 40 the average is 60/3 = 20, Medium, while the latest reading is
    // High. The last row averages 22 and ends on 25, both Medium, so nothing is warned about.
    const Case cases[] = {
        {"20", {25}, false, Filled(kStatus1, medium, medium), false},
        {"20", {40}, true, Filled(kStatus1, high, medium), true},
        {"20", {40}, false, Filled(kStatus2, high, medium), true},
        {"0", {10, 10, 40}, false, Filled(kStatus4, high, medium), true},
        {"0", {10, 10, 40}, true, Filled(kStatus3, high, medium), true},
        {"0", {20, 25}, false, Filled(kStatus3, medium, medium), false},
    };
    for (const Case& c : cases) {
        Set("AmbientLevel", c.calibrationLevel);
        monitors->State().fIsInRLSSet = c.inSet;
        // Without this, readings of the row before would enter this row's average.
        Timer().ClearMeasurements();
        for (double y : c.readings)
            Timer().StoreValue({0, y, 0});
        // Starts as the opposite of the expected value, so a GetStatus that did not set it would
        // be noticed.
        bool warning = !c.warning;
        EXPECT_EQ(Timer().GetStatus(warning), c.text);
        EXPECT_EQ(warning, c.warning);
    }
}

// Follows the icon through its three values here: 2 for a warning, 0 when the levels agree, 1
// while monitoring is suspended.
TEST_F(RoomLight, ATimedRunWritesTheStatusAndIconAndSuspendsWithoutASensor)
{
    Set("AmbientLevel", "20");
    Lux(40);
    Timer().AmbientLightTimerEvent();
    EXPECT_EQ(monitors->State().fStatusAmbient, Filled(kStatus2, "High", "Medium") + "\n\n");
    EXPECT_EQ(health.icon[0], 2);
    Lux(25);
    // The ring would otherwise hold both 40 and 25, whose average is still above the Medium limit
    // of 30.
    Timer().ClearMeasurements();
    Timer().AmbientLightTimerEvent();
    EXPECT_EQ(health.icon[0], 0);

    // A setting that names no model takes the colorimeter on the bus, and
    // without one the monitoring is suspended.
    for (const char* model : {"5", "-1", "0", "", "abc"}) {
        SCOPED_TRACE(model);
        Set("exactSensor", model);
        // The setting is changed and the sensor removed before the event, so the model found in
        // the round before cannot satisfy this one.
        qusb::SimulatedBus::instance().detach(sensor);
        Timer().AmbientLightTimerEvent();
        EXPECT_EQ(monitors->State().fStatusAmbient,
                  "Room light monitoring is suspended because the Quello sensor is not connected.\n\n");
        EXPECT_EQ(health.icon[0], 1);
        // The state holds the model in use, apart from the stored setting: 0 while no sensor is
        // found, 1 once the attached one is taken.
        EXPECT_EQ(monitors->State().fExactSensor, 0);
        EXPECT_FALSE(monitors->IsSensorAvailable());

        qusb::SimulatedBus::instance().attach(sensor);
        // The light is still 25, so the reading is Medium again and monitoring resumes with the
        // normal text and icon.
        Timer().AmbientLightTimerEvent();
        EXPECT_EQ(monitors->State().fStatusAmbient, Filled(kStatus1, "Medium", "Medium") + "\n\n");
        EXPECT_EQ(health.icon[0], 0);
        EXPECT_EQ(monitors->State().fExactSensor, 1);
        EXPECT_TRUE(monitors->IsSensorAvailable());
        EXPECT_EQ(Globals::gPrefs->GetValue("exactSensor"), model) << "the setting is left as stored";
    }
    Set("exactSensor", "1");
    EXPECT_TRUE(monitors->IsSensorAvailable());
    qusb::SimulatedBus::instance().detach(sensor);
    EXPECT_FALSE(monitors->IsSensorAvailable());
    // The sensor is attached again below, so the refusal that follows comes from this flag alone.
    health.merlo = true;
    qusb::SimulatedBus::instance().attach(sensor);
    EXPECT_FALSE(monitors->IsSensorAvailable()) << "the main program runs: the sensor is left alone";
}

TEST_F(RoomLight, TheManualReadingShowsTheLevelWhileHoldingTheSensorLock)
{
    Lux(20);
    health.visible = false;
    bool lockedDuringAlert = false;
    // The lock is sampled from inside the alert, the one moment when the test can see whether the
    // manual reading still holds it. After the call it must be free again.
    health.onAlert = [&](const QString&) { lockedDuringAlert = qsync::NamedMutex::isLockedElsewhere("QuelloCBusy"); };
    // An old reading that must not affect the manual result. If it stayed in the ring, 60 and 20
    // would average 40 and the alert would say High instead of Medium.
    Timer().StoreValue({0, 60, 0});
    monitors->TakeManualMeasurement();
    EXPECT_EQ(health.alerts, QStringList{"Current Room Light Level: Medium"});
    EXPECT_TRUE(lockedDuringAlert);
    EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere("QuelloCBusy"));
    // The manual reading alone, then the timer's own reading right after it.
    EXPECT_EQ(Timer().fAmbientVals, (std::array<std::int64_t, 5>{20, 20, -1, -1, -1}));
    // The program starts hidden in this test: it is activated once for the alert, and the single
    // visibility call hides it again.
    EXPECT_EQ(health.activations, 1);
    EXPECT_EQ(health.visibilityCalls, std::vector<bool>{false}) << "hidden again as it was";
    // The manual reading leaves the timer enabled and back at its normal 10 minutes.
    EXPECT_TRUE(Timer().fEnabled);
    EXPECT_EQ(Timer().PeriodMs(), 600000);

    health.alerts.clear();
    // With model 1 named in the setting, a missing sensor gives the advice to plug one in. With
    // the setting at 0 and nothing attached, the user gets the general error instead.
    qusb::SimulatedBus::instance().detach(sensor);
    monitors->TakeManualMeasurement();
    EXPECT_EQ(health.alerts, QStringList{"Sensor not found! Please plug in a Quello and try again."});
    health.alerts.clear();
    Set("exactSensor", "0");
    monitors->TakeManualMeasurement();
    EXPECT_EQ(health.alerts, QStringList{"Unexpected error while trying to use the Quello sensor! Please try again."});
    // The default setting with a colorimeter attached reads it.
    health.alerts.clear();
    qusb::SimulatedBus::instance().attach(sensor);
    monitors->TakeManualMeasurement();
    EXPECT_EQ(health.alerts, QStringList{"Current Room Light Level: Medium"});
}

TEST_F(RoomLight, ASensorBusyInAnotherProgramSkipsTheReading)
{
    Lux(20);
    Timer().AmbientLightTimerEvent();
    const QString status = monitors->State().fStatusAmbient;
    const int iconCalls = health.iconCalls;

    // A second mutex object with the same name plays the other program; while it is locked, the
    // monitor cannot get the sensor.
    qsync::NamedMutex other("QuelloCBusy");
    ASSERT_TRUE(other.tryLock());
    // Differs from the 20 already stored, so a reading taken in spite of the lock would show in
    // the ring, the status or the icon.
    Lux(80);
    // The clock is the test's own, so the wait for the lock shows up as a step of that clock.
    const std::int64_t before = timers.nowMs();
    Timer().AmbientLightTimerEvent();
    EXPECT_GT(timers.nowMs(), before) << "it waited a moment for the lock";
    EXPECT_EQ(monitors->State().fStatusAmbient, status);
    EXPECT_EQ(health.iconCalls, iconCalls);
    EXPECT_EQ(Timer().fAmbientVals[0], 20);
    EXPECT_TRUE(Timer().IsRunning());

    // A timed reading is skipped silently, but a manual one was asked for by the user and so
    // answers with an alert.
    monitors->TakeManualMeasurement();
    EXPECT_EQ(health.alerts, QStringList{"The Quello sensor was in the process of taking an room light measurement. "
                                         "Please try again."});
    EXPECT_TRUE(Timer().fEnabled);
    other.unlock();
    // Once the lock is free the next event reads as usual; the skipped reading left nothing behind
    // that blocks it.
    Timer().AmbientLightTimerEvent();
    EXPECT_EQ(Timer().fAmbientVals[0], 80);
}

namespace {

// Fixture for profile switching: one display named Studio, and three profiles that differ only in
// the suffix _low, _med or _high and so form one set.
class RoomLightSwitching : public utilitytest::HealthWorldTest {
protected:
    void SetUp() override
    {
        HealthWorldTest::SetUp();
        WriteRecord(Display(0), {{"DisplayNameUser", "Studio"}});
        for (const char* name : {"Office_low.icc", "Office_med.icc", "Office_high.icc"})
            WriteProfile(Path(name), name, std::nullopt);
        InstallTracker();
    }

    std::string Path(const std::string& name) { return TestFolder() + "/" + name; }
    // Asks the profile services rather than the monitor's state, so the tests see the profile the
    // display really has.
    std::string Current() { return qprofile::ProfileServices::instance().currentProfilePath(Display(0).uuid); }
};

} // namespace

// An average up to 13 wants the low member, up to 30 the medium one, and above that the high one.
// A switch is reported only if the wanted member differs from the current name.
TEST_F(RoomLightSwitching, TheWantedMemberFollowsTheAverage)
{
    struct Case {
        const char* name;
        std::int64_t average;
        bool switches;
        const char* newName;
    };
    // The suffix is matched without regard to case, the new name gets it in lower case, and the
    // part before it may be empty. Without the underscore a name belongs to no set. At -1 there is
    // no average yet, so nothing switches.
    const Case cases[] = {
        {"Office_med", 13, true, "Office_low"},  {"Office_low", 14, true, "Office_med"},
        {"Office_med", 30, false, ""},           {"Office_med", 31, true, "Office_high"},
        {"Office_high", 5, true, "Office_low"},  {"Office_LOW", 20, true, "Office_med"},
        {"_low", 20, true, "_med"},              {"low", 1, false, ""},
        {"Office-low", 20, false, ""},           {"Office_high", -1, false, ""},
    };
    for (const Case& c : cases) {
        monitors->State().fCurrentAmbientAverageVal = c.average;
        monitors->State().fIsInRLSSet = false;
        // Filled beforehand to show that the name is emptied when there is no switch.
        QString newName = "stale";
        EXPECT_EQ(monitors->DoEvalRoomLightSwitching(c.name, newName), c.switches) << c.name << " " << c.average;
        EXPECT_EQ(newName, c.newName);
        // In this table the names with an underscore are exactly the set members. Membership is
        // recorded even when no switch follows, as for Office_med at 30 or Office_high at -1.
        const bool member = QString(c.name).contains('_');
        EXPECT_EQ(monitors->State().fIsInRLSSet, member) << c.name;
    }
}

TEST_F(RoomLightSwitching, APassSwitchesTheDisplayProfileAndLogsIt)
{
    ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(Display(0).uuid, Path("Office_med.icc")),
              qprofile::kProfileSuccess);
    monitors->State().fCurrentAmbientAverageVal = 13;
    monitors->DoRefreshRLSDisplays(false);
    EXPECT_EQ(health.TakeLines(), QStringList{"(Studio): Switched to profile Office_low.icc for Room Light Switching."});
    EXPECT_EQ(Current(), Path("Office_low.icc"));
    EXPECT_TRUE(monitors->State().fIsInRLSSet);
    // The same average now wants the profile the display already has, so a repeated pass writes no
    // log line.
    monitors->DoRefreshRLSDisplays(false);
    EXPECT_TRUE(health.lines.isEmpty()) << "switched already";

    // With the room light check first: the display check runs, then the pass.
    monitors->State().fCurrentAmbientAverageVal = 31;
    monitors->DoRefreshRLSDisplays(true);
    EXPECT_EQ(health.TakeLines(), QStringList{"(Studio): Switched to profile Office_high.icc for Room Light Switching."});

    // The wanted member is there but will not become the display's profile.
    std::ofstream(Path("Office_med.icc"), std::ios::trunc) << "not a profile";
    monitors->State().fCurrentAmbientAverageVal = 20;
    monitors->DoRefreshRLSDisplays(false);
    EXPECT_EQ(health.TakeLines(), QStringList{"(Studio): Failed to switch to profile Office_med.icc for Room Light "
                                              "Switching, err = -1"});
    EXPECT_EQ(Current(), Path("Office_high.icc"));

    // A missing member, another program, the open browser: nothing happens.
    std::filesystem::remove(Path("Office_low.icc"));
    monitors->State().fCurrentAmbientAverageVal = 2;
    monitors->DoRefreshRLSDisplays(false);
    for (bool* flag : {&health.merlo, &health.tarsel, &health.profileManagement}) {
        *flag = true;
        // Reset so that a pass which went ahead would be noticed: Office_high is a set member, and
        // evaluating it would turn this to true.
        monitors->State().fIsInRLSSet = false;
        monitors->DoRefreshRLSDisplays(false);
        EXPECT_FALSE(monitors->State().fIsInRLSSet) << "left as it was";
        *flag = false;
    }
    EXPECT_TRUE(health.lines.isEmpty());
    EXPECT_EQ(Current(), Path("Office_high.icc"));
}

// A store the user cannot write keeps no member's curves from the display: the
// switch loads them, the member is the display's profile for the run (so the next
// pass does not switch again), and the user is told once which file could not be
// written and why, not at every switch the timer makes.
TEST_F(RoomLightSwitching, AStoreThatCannotBeWrittenStillSwitchesAndSaysSoOnce)
{
    auto& profiles = qprofile::ProfileServices::instance();
    ASSERT_EQ(profiles.setDisplayProfile(Display(0).uuid, Path("Office_med.icc")), qprofile::kProfileSuccess);
    // Only the folder loses its write permission. Read and execute stay, so the store can still be
    // found and read.
    const QString storeFolder = QFileInfo(QString::fromStdString(profiles.storePath())).path();
    ASSERT_TRUE(QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::ExeOwner));
    // A table with halved red values goes into the display before each switch. Finding the
    // identity table afterwards proves that the switch loaded the member's curves.
    qdisplay::GammaTable dim = qdisplay::GammaTable::identity();
    for (auto& v : dim.red)
        v = std::uint16_t(v / 2);
    {
        // File modes do not bind a process that runs as root, so this guard is needed for the
        // folder to refuse the write. Its block ends before the permissions are given back.
        testsupport::ObeyFileModes asTheUser;
        for (const auto& [average, member] : {std::pair{13, "Office_low.icc"}, std::pair{31, "Office_high.icc"}}) {
            SCOPED_TRACE(member);
            ASSERT_EQ(Services().setGammaTable(Display(0).id, dim), qdisplay::kDisplaySuccess);
            monitors->State().fCurrentAmbientAverageVal = average;
            monitors->DoRefreshRLSDisplays(false);
            const QStringList lines = health.TakeLines();
            // Must be an assertion that ends the test, because front() may not be called on an
            // empty list.
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.front(),
                      QString("(Studio): Switched to profile ") + member + " for Room Light Switching.");
            EXPECT_EQ(Current(), Path(member));
            EXPECT_EQ(Services().gammaTable(Display(0).id), qdisplay::GammaTable::identity())
                << "the member's curves are not in the display";
            // The average is unchanged, so this pass shows that the member counts as current
            // although the store could not record it.
            monitors->DoRefreshRLSDisplays(false);
            EXPECT_TRUE(health.TakeLines().isEmpty()) << "switched already";
        }
    }
    // Write permission is needed again before files in the folder can be removed.
    QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Two switches failed to reach the store, but there is one alert, and it names the low
    // profile, the first of the two.
    ASSERT_EQ(health.alerts.size(), 1) << health.alerts.join('\n').toStdString();
    EXPECT_TRUE(health.alerts.front().startsWith(
        "The calibration of \"Office_low.icc\" is loaded, but the displays' profile settings could not be written ("))
        << health.alerts.front().toStdString();
    EXPECT_TRUE(health.alerts.front().contains(QString::fromStdString(profiles.storePath())))
        << health.alerts.front().toStdString();
    EXPECT_TRUE(health.alerts.front().contains("Permission denied")) << health.alerts.front().toStdString();
    // Nothing was stored: another process finds the member of before.
    EXPECT_EQ(qprofile::ProfileServices(Services(), profiles.storePath()).currentProfilePath(Display(0).uuid),
              Path("Office_med.icc"));
}
