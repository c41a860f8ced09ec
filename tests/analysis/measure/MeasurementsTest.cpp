// The sensor front end against the sensor plug-in and simulated colorimeters.
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Measurements.h"
#include "analysis/measure/Task.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "platform/clock/Clock.h"
#include "platform/sensors/SimulatedQuelloM.h"
#include "platform/sensors/SensorBus.h"
#include "platform/sensors/SimulatedQuelloR.h"
#include "platform/sync/NamedMutex.h"
#include "shared/settings/XmlPreferences.h"

#include <gtest/gtest.h>

using namespace measuretest;

namespace {

// A white patch in the centre of the display, read as the tests read.
XYZColor ReadWhite(World& world, std::int64_t displayType)
{
    // The light has to be on the display before the reading, because the simulated colorimeter
    // takes what the display shows. The display type reaches Measure through the global
    // gSensorMode, not as an argument, and stays set after the return.
    world.world().showColor(world.display().id, {800, 500, 200, 200}, 255, 255, 255);
    globals::gSensorMode = displayType;
    return globals::gmeasure->Measure();
}

// The front end and gSensorMode are globals that outlive a test, so whatever a test changes on
// them would carry over into the next one. TearDown also runs after a failed ASSERT has left the
// test body early, which resets at the end of each test would not.
class MeasureSensorFrontEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Model 1 is the QuelloR, the same kind of simulator that Reset attaches, so the next test
        // starts with a setting that fits its sensor.
        globals::gmeasure->SetExactSensor(1);
        globals::gmeasure->SetHasHighBrightness(false);
        globals::gmeasure->SetAutoscaling(true);
        globals::gSensorMode = 2;
    }
};

} // namespace

// Each case opens a model with nothing on the bus and checks three things: Init answers false, the
// user gets exactly one alert that names the model, and a later Measure throws instead of handing
// back a value.
TEST_F(MeasureSensorFrontEnd, NoSensorModelOrNoDeviceNamesTheSensorInTheMessage)
{
    const struct {
        std::int64_t model;
        const char* name;
    } cases[] = {{0, "Sensor"}, {1, "QuelloR"}, {2, "QuelloS"}, {3, "Quello"}};
    for (const auto& c : cases) {
        World& world = World::Get();
        ScriptedWindows& windows = world.Reset();
        // This has to follow Reset, which attaches a QuelloR simulator of its own.
        world.detachSensor();
        globals::gmeasure->SetExactSensor(c.model);
        EXPECT_FALSE(globals::gmeasure->Init()) << c.model;
        // An ASSERT, because the next check indexes the first alert.
        ASSERT_EQ(windows.alerts.size(), 1u) << c.model;
        // Its first paragraph; a virtual world without a sensor list says so after it.
        EXPECT_EQ(windows.alerts[0].section(QStringLiteral("\n\n"), 0, 0).toStdString(),
                  std::string("Can't open the ") + c.name + "! Please Quit and return to the Main application, and in "
                      "Preferences, reselect your " + c.name + ". Then return here to Display Analysis and try again.");
        // No reading without a sensor, and no pretend black either.
        EXPECT_THROW(globals::gmeasure->Measure(), measure::SensorError) << c.model;
        // With no sensor open the front end neither asks for a calibration nor claims to have made
        // one.
        EXPECT_FALSE(globals::gmeasure->NeedsCalibration());
        EXPECT_FALSE(globals::gmeasure->Calibrate());
    }
}

// Nothing in the suite writes "exactSensor", so with its default the front end
// opens the colorimeter it finds on the bus; a stored model is opened as stored.
TEST_F(MeasureSensorFrontEnd, ASettingThatNamesNoModelOpensTheColorimeterOnTheBus)
{
    // The test writes through the same company, application and file name that it reads back at
    // the end of each round, there through a second object, so the final check sees what was
    // really stored.
    XmlPreferences prefs(globals::kCompanyName, globals::GetApplicationNameForTarselPrefsFolder(),
                         CONSTs::IDS_PrefsFileName());
    // The last column is the model the front end should settle on by itself for that device. The
    // two QuelloM product ids stand for different models, 2 and 3.
    const struct {
        const char* attached;
        std::uint16_t product; // 0: none attached
        std::int64_t model;
    } buses[] = {{"none", 0, 0},
                 {"QuelloR", qsensors::kQuelloRProduct, 1},
                 {"QuelloM", qsensors::kQuelloMProduct, 2},
                 {"QuelloM second id", qsensors::kQuelloMProductAlt, 3}};
    // The texts that name no model should all come out of GetValueInteger as 0, which leaves the
    // choice to the bus. Every text is tried with every bus, 24 rounds in all.
    const struct {
        const char* text;
        std::int64_t stored; // 0: names no model
    } settings[] = {{"0", 0}, {"", 0}, {"abc", 0}, {"1", 1}, {"2", 2}, {"3", 3}};
    for (const auto& b : buses) {
        for (const auto& s : settings) {
            SCOPED_TRACE(std::string("attached ") + b.attached + ", setting \"" + s.text + "\"");
            World& world = World::Get();
            ScriptedWindows& windows = world.Reset();
            world.detachSensor();
            if (b.product == qsensors::kQuelloRProduct)
                world.attachSensor(std::make_shared<qsensors::SimulatedQuelloR>("60000042"));
            else if (b.product != 0)
                world.attachSensor(std::make_shared<qsensors::SimulatedQuelloM>("M0000042", b.product));
            prefs.SetValue("exactSensor", QString::fromLatin1(s.text), true);
            // The value goes through the settings instead of straight into the front end, so the
            // conversion of "" and "abc" is part of what is tested.
            globals::gmeasure->SetExactSensor(prefs.GetValueInteger("exactSensor"));

            // A stored model wins over the bus. With a QuelloR attached, "abc" gives expected 1
            // and Init succeeds; "2" gives expected 2, which does not match the attached model 1,
            // so Init fails with one alert while ModelInForce still answers 2.
            const std::int64_t expected = s.stored != 0 ? s.stored : b.model;
            // The test against 0 is needed for the empty bus with no model stored: both sides are
            // then 0 and equal, yet there is nothing to open.
            const bool opens = expected != 0 && expected == b.model;
            EXPECT_EQ(globals::gmeasure->Init(), opens);
            EXPECT_EQ(globals::gmeasure->ModelInForce(), expected);
            EXPECT_EQ(windows.alerts.size(), opens ? 0u : 1u);
            // Expected is 0 only when no model is stored and none is attached, and then the alert
            // falls back to the general word. The check for an empty list keeps the index valid if
            // the count above has already failed.
            if (expected == 0 && !windows.alerts.empty()) {
                EXPECT_TRUE(windows.alerts[0].startsWith("Can't open the Sensor!")) << windows.alerts[0].toStdString();
            }
            if (opens) {
                // Models 2 and 3 share one driver class, so the class name alone cannot tell them
                // apart; the ModelInForce check does that.
                EXPECT_EQ(globals::gmeasure->Sensor()->className(), b.model == 1 ? "CQuelloR" : "CQuelloM");
            }
            // This depends on the model in force and not on success: a stored "1" with an empty
            // bus still counts as synthesising, although Init failed.
            EXPECT_EQ(globals::gmeasure->IsSynthesizingSensor(), expected == 1 || expected == 2);
            // The setting keeps what was stored (an empty text reads back as the default).
            EXPECT_EQ(XmlPreferences(globals::kCompanyName, globals::GetApplicationNameForTarselPrefsFolder(),
                                     CONSTs::IDS_PrefsFileName())
                          .GetValue("exactSensor"),
                      QString::fromLatin1(*s.text ? s.text : "0"));
        }
    }
}

TEST_F(MeasureSensorFrontEnd, WaitsAboutTenSecondsForTheUtilityThenBeepsAndOpensAnyway)
{
    World& world = World::Get();
    ScriptedWindows& windows = world.Reset();
    // Sleeps run on simulated time, so the ten seconds cost the test none of its own. The clock is
    // declared before the ScopedClock that uses it and is therefore destroyed after it.
    qclock::FakeClock clock;
    qclock::ScopedClock useClock(clock);
    qsync::NamedMutex busy("QuelloCBusy");
    // Holding the named mutex plays the utility that is using the sensor. It has to be taken
    // before Init, or there would be nothing to wait for.
    ASSERT_TRUE(busy.tryLock());
    EXPECT_TRUE(globals::gmeasure->Init());
    EXPECT_EQ(windows.beeps, 1);
    // Sleeps of 500 ms until more than 600 ticks have passed.
    EXPECT_GT(clock.sleptMicroseconds(), 10'000'000);
    // In steps of 500 ms the two bounds leave room for 21 sleeps only: 20 make exactly 10,000,000,
    // which the strict lower bound refuses, and 21 make 10,500,000.
    EXPECT_LE(clock.sleptMicroseconds(), 10'500'000);
    busy.unlock();
    // With the mutex free the count stays at 1, which shows that the beep belongs to a wait that
    // ran out and not to every opening.
    EXPECT_TRUE(globals::gmeasure->Init());
    EXPECT_EQ(windows.beeps, 1);
}

TEST_F(MeasureSensorFrontEnd, EveryReadingWaitsFifteenTicksFirst)
{
    World& world = World::Get();
    world.Reset();
    qclock::FakeClock clock;
    qclock::ScopedClock useClock(clock);
    // Taken once the fake clock is in force, so both readings come from the same clock. Only a
    // lower bound is checked, since the reading itself may take time too.
    const std::int64_t before = clock.ticks();
    ReadWhite(world, 0);
    EXPECT_GE(clock.ticks() - before, 15);
}

// Clock readings whose tick count in floating point lands the settle wait on a
// rounding edge: the wait must still end.
TEST_F(MeasureSensorFrontEnd, TheSettleWaitEndsAtEveryStartingTime)
{
    World& world = World::Get();
    // Each start gets its own world and clock. A wait that never ended would hang the test here
    // instead of failing a check, and the bound of 15 ticks also catches a wait that rounding cuts
    // short.
    for (const std::int64_t startMicroseconds : {1LL, 7920LL, 39596LL, 47515LL, 55434LL}) {
        SCOPED_TRACE(startMicroseconds);
        world.Reset();
        qclock::FakeClock clock(startMicroseconds);
        qclock::ScopedClock useClock(clock);
        const std::int64_t before = clock.ticks();
        ReadWhite(world, 0);
        EXPECT_GE(clock.ticks() - before, 15);
    }
}

TEST_F(MeasureSensorFrontEnd, OledAndMiniLedReadingsAreCorrectedByTheSensorVariantsMatrix)
{
    // The variant follows from the serial number: 60000042 and 59000042 are of the 7264 kind,
    // 61000042 is not. Reset has to be given the serial, because the sensor is attached there.
    const struct {
        const char* serial;
        bool variant7264;
    } sensors[] = {{"61000042", false}, {"60000042", true}, {"59000042", true}};
    for (const auto& s : sensors) {
        World& world = World::Get();
        world.Reset(s.serial);
        EXPECT_TRUE(globals::gmeasure->IsSynthesizingSensor());
        EXPECT_EQ(globals::gmeasure->Is7264Sensor(), s.variant7264) << s.serial;
        // Type 0 is read once as the uncorrected base. Both corrected types are compared with it,
        // which works because the patch and the simulator stay the same between the readings.
        const XYZColor general = ReadWhite(world, 0);
        for (std::int64_t type : {5, 6}) {
            const XYZColor corrected = ReadWhite(world, type);
            const auto m = Measurements::CorrectionMatrix(s.variant7264, type);
            // Each corrected value is one matrix row times the general reading, so m is indexed by
            // row first and a transposed matrix would fail here.
            const double X = m[0][0] * general.X + m[0][1] * general.Y + m[0][2] * general.Z;
            const double Y = m[1][0] * general.X + m[1][1] * general.Y + m[1][2] * general.Z;
            EXPECT_NEAR(corrected.X, X, 1e-6 * X) << s.serial << " type " << type;
            EXPECT_NEAR(corrected.Y, Y, 1e-6 * Y) << s.serial << " type " << type;
        }
    }
    // The loop takes its expected values from CorrectionMatrix itself and would pass with wrong
    // numbers in it. These two fixed entries, one for each variant and type, tie the function to
    // the real tables.
    EXPECT_DOUBLE_EQ(Measurements::CorrectionMatrix(true, 5)[0][0], 1.01708);
    EXPECT_DOUBLE_EQ(Measurements::CorrectionMatrix(false, 6)[2][2], 1.028642);
}

// A light that saturates the sensor at its stored settings: auto-ranging steps
// down until a read is clear and scales it back; without it the one read at the
// stored settings is all the driver takes.
TEST_F(MeasureSensorFrontEnd, AutoRangingStepsDownFromALightThatSaturates)
{
    const qdisplay::XYZ light{300.0, 320.0, 340.0};
    const struct {
        bool autoscaling;
        bool severalReads;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoscaling ? "auto-ranging" : "one read");
        World& world = World::Get();
        world.Reset();
        int reads = 0;
        // The counting source replaces the light of the display, so Measure is called directly and
        // no patch is painted. It is set after Reset, which attaches a new simulator each round.
        world.sensor()->setLightSource([&] {
            ++reads;
            return light;
        });
        globals::gmeasure->SetAutoscaling(c.autoscaling);
        globals::gSensorMode = 0;
        const XYZColor reading = globals::gmeasure->Measure();
        EXPECT_EQ(reads > 1, c.severalReads) << reads << " reads";
        // Only the auto-ranged reading is compared with the light: 5 % of 320 is 16, so Y may lie
        // between 304 and 336. The single read is held only to its count.
        if (c.autoscaling) {
            EXPECT_NEAR(reading.Y, light.Y, 0.05 * light.Y);
        }
    }
}

TEST_F(MeasureSensorFrontEnd, ATypeTheDriverHasNoCalibrationForIsAFailedReading)
{
    World& world = World::Get();
    world.Reset();
    // A try block instead of EXPECT_THROW, because the status inside the error is checked as well.
    // If Measure returns a value, FAIL ends the test.
    try {
        ReadWhite(world, 4);
        FAIL() << "a reading in type 4";
    } catch (const measure::SensorError& e) {
        EXPECT_EQ(e.status(), 65538);
    }
}

TEST_F(MeasureSensorFrontEnd, WhichModelsSynthesise)
{
    World& world = World::Get();
    world.Reset();
    // For model 3 the high-brightness flag decides the variant: without it the sensor counts as
    // 7264, with it as 7352, and neither synthesises. Model 2 synthesises and is a 7352.
    const struct {
        std::int64_t model;
        bool highBrightness;
        bool synthesizing;
        bool variant7264;
    } cases[] = {{2, false, true, false}, {3, false, false, true}, {3, true, false, false}};
    for (const auto& c : cases) {
        // Model 3 opens the second product id.
        world.attachSensor(std::make_shared<qsensors::SimulatedQuelloM>(
            "M0012345", c.model == 3 ? qsensors::kQuelloMProductAlt : qsensors::kQuelloMProduct));
        // Model and brightness flag are both set before Init, and the attached product id has to
        // match the model or Init would fail.
        globals::gmeasure->SetExactSensor(c.model);
        globals::gmeasure->SetHasHighBrightness(c.highBrightness);
        ASSERT_TRUE(globals::gmeasure->Init()) << c.model;
        EXPECT_EQ(globals::gmeasure->IsSynthesizingSensor(), c.synthesizing) << c.model;
        EXPECT_EQ(globals::gmeasure->Is7264Sensor(), c.variant7264) << c.model;
        // In all three cases exactly one of the two variant questions is answered with yes.
        EXPECT_NE(globals::gmeasure->Is7352Sensor(), c.variant7264) << c.model;
    }
    // A model read in type 5 directly answers its own type-5 calibration.
    globals::gmeasure->SetExactSensor(3);
    ASSERT_TRUE(globals::gmeasure->Init());
    // The lower bound shows that real light came back and not zeros. The high-brightness flag of
    // the last case is still set here.
    EXPECT_GT(ReadWhite(world, 5).Y, 1.0);
}

TEST_F(MeasureSensorFrontEnd, SynthesisOfNothingStaysNothing)
{
    World::Get().Reset();
    XYZColor zero;
    // SynthesizeXYZ changes its argument in place. Black has to stay exactly 0, so the correction
    // may add no offset.
    globals::gmeasure->SynthesizeXYZ(zero, 5);
    EXPECT_EQ(zero.X, 0.0);
    EXPECT_EQ(zero.Y, 0.0);
    EXPECT_EQ(zero.Z, 0.0);
    // A non-zero input shows the other side: for type 3 the value is set to 0 and not passed
    // through uncorrected.
    XYZColor other{1, 2, 3};
    globals::gmeasure->SynthesizeXYZ(other, 3);
    EXPECT_EQ(other.Y, 0.0);
}
