// The plug-in as the programs see it: loaded into the runtime, bound by declaration
// strings, measuring the virtual world through the simulated colorimeters the world
// names.

#include "tests/support/BuildPaths.h"
#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "platform/sensors/SensorBus.h"
#include "platform/sensors/SimulatedQuelloE.h"
#include "tests/plugins/sensor/SensorTestWorld.h"
#include "tests/support/CallerLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using qplugin::Value;

namespace {

::testing::Environment* const kWorld =
    ::testing::AddGlobalTestEnvironment(new sensortest::WorldEnvironment("world-three-sensors.json"));

// The plug-in reaches this through Value::ofStructRef, so the three doubles must keep the order of
// the XYZColor structure registered in loadedRuntime.
struct XYZ {
    double X = 0, Y = 0, Z = 0;
};

// Loads the plug-in once, on first use, and shares that runtime among the tests. It is never
// deleted, so no test has to care when it goes away. A failed load is reported as a failure of the
// test that asked first, and the runtime is returned all the same.
qplugin::Runtime& loadedRuntime()
{
    static qplugin::Runtime* runtime = [] {
        auto* r = new qplugin::Runtime();
        // The calibration plug-in registers XYZColor; without it the host does.
        r->registerStructure({"XYZColor", {"X As Double", "Y As Double", "Z As Double"}});
        // A folder named in the environment wins over the built-in one, unless it is empty.
        const char* dir = std::getenv("QUELLO_PLUGIN_DIR");
        const std::string path = dir && *dir ? std::string(dir) + "/Probex.so" : std::string(QUELLO_PLUGIN_DIR) + "/Probex.so";
        const qplugin::LoadResult loaded = r->load(path);
        EXPECT_TRUE(loaded.ok) << loaded.error;
        return r;
    }();
    return *runtime;
}

// Binds the method by its declaration text on each call. className says whose member is bound and
// may be a base of the object's own class. args is a copy, so a plain value written to a ByRef
// argument is lost to the caller; a structure still comes back, because ofStructRef was given the
// address of the caller's XYZ.
Value call(qplugin::ObjectRef& object, const char* className, const std::string& declaration, std::vector<Value> args = {})
{
    qplugin::Runtime& rt = loadedRuntime();
    qplugin::MethodHandle method = rt.bindMethod(className, declaration);
    EXPECT_NE(method, nullptr) << declaration;
    return rt.call(object.get(), method, args);
}

const char* const kReadXYZ3 =
    "ReadXYZ             ( ByRef color as XYZColor, display As Integer, darkCounts As Integer ) As Integer";

// Returns the plug-in's code, 0 for success, and the colour through color. The mode travels in the
// parameter declared as darkCounts.
int64_t readXYZ(qplugin::ObjectRef& object, const char* className, XYZ& color, int display, int mode)
{
    return call(object, className, kReadXYZ3,
                {Value::ofStructRef("XYZColor", &color), Value::ofInteger(display), Value::ofInteger(mode)})
        .asInteger();
}

} // namespace

// Declarations are compared by position and exact text, tabs and spaces included, so moving or
// rewording one of those listed fails here, as does a change in the number of methods.
TEST(ProbexPlugin, RegistersItsClassesInOrderWithExactDeclarations)
{
    qplugin::Runtime& rt = loadedRuntime();
    std::vector<std::string> names;
    for (const auto& c : rt.classes())
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Probex", "CQuelloE", "CQuelloR", "CQuelloM"}));

    const auto probex = *rt.classInfo("Probex");
    EXPECT_EQ(probex.interfaceVersion, 13);
    EXPECT_EQ(probex.superName, "");
    EXPECT_EQ(probex.methods.size(), 26u);
    EXPECT_EQ(probex.constants.size(), 21u);
    EXPECT_TRUE(probex.properties.empty());
    const std::vector<std::pair<int, std::string>> probexMethods = {
        {0, "DeviceIsPresent\t\t\t() As Boolean"},
        {3, "Attached\t\t\t\t\t() As Boolean"},
        {4, "SetAttached\t\t\t\t( a As Integer)"},
        {5, "Release\t    \t() As Integer"},
        {12, kReadXYZ3},
        {13, "ReadXYZ             ( duration As Integer, ByRef color as XYZColor, display As Integer, darkCounts As "
             "Integer ) As Integer"},
        {18, "GetFlags_UINT8\t\t( selector as Integer, ByRef val as UInt8 ) As Integer"},
        {21, "GetPortType\t() As String"},
        {23, "SetColor( red As Integer, blu As Integer, grn As Integer )"},
        {25, "IsDisplayTypeSupported   ( display As Integer ) As Boolean"},
    };
    for (const auto& [index, declaration] : probexMethods)
        EXPECT_EQ(probex.methods[size_t(index)], declaration) << index;
    EXPECT_EQ(probex.constants.front(), "kNoSensor = 0");
    EXPECT_EQ(probex.constants[11], "VT_LED_OFF = 0");
    EXPECT_EQ(probex.constants.back(), "kQJ_NG_CCFL2 = 7");
    EXPECT_EQ(rt.constant("CQuelloM", "kQuelloMUSB")->asInteger(), 3);

    for (const char* model : {"CQuelloE", "CQuelloR", "CQuelloM"}) {
        const auto info = *rt.classInfo(model);
        EXPECT_EQ(info.superName, "Probex");
        // CQuelloM has one method more, IsDisplayTypeSupported, and it stands last. The positions
        // checked below are therefore the same for all three models.
        EXPECT_EQ(info.methods.size(), std::string(model) == "CQuelloM" ? 17u : 16u) << model;
        EXPECT_EQ(info.methods[5], "SetLED\t\t\t\t ( mode As Integer, rate As Integer ) As Integer");
        EXPECT_EQ(info.methods[9], "GetFlags_UINT8\t\t ( selector as Integer, ByRef val as UInt8 ) As Integer");
        EXPECT_EQ(info.methods[15], "ReadAmbient         () As Integer");
        // Parameter names are part of the text, and CQuelloE names the first one differently.
        EXPECT_EQ(info.methods[1], std::string(model) == "CQuelloE"
                                       ? "Initialize          ( quelloVersion As Integer, reportErrors As Integer ) As Integer"
                                       : "Initialize          ( trimFlag As Integer, reportErrors As Integer ) As Integer");
    }
    EXPECT_EQ(rt.classInfo("CQuelloM")->methods[16], "IsDisplayTypeSupported   ( display As Integer ) As Boolean");
    EXPECT_NE(rt.bindGlobal("HqA_SetObject_Probex( obj As Object )"), nullptr);
}

// Nothing is initialized here, so these are the answers an object gives before it has looked for a
// device.
TEST(ProbexPlugin, FreshInstancesAnswerTheirFixedValues)
{
    qplugin::Runtime& rt = loadedRuntime();
    qplugin::ObjectRef r = rt.create("CQuelloR");
    EXPECT_FALSE(call(r, "Probex", "DeviceIsPresent\t\t\t() As Boolean").asBoolean());
    EXPECT_EQ(call(r, "CQuelloR", "GetSensorType       () As Integer").asInteger(), 2);
    // The text holds zero bytes: four characters and four zeros. The explicit length 8 is needed,
    // since a string built from the literal alone would end at the first zero.
    EXPECT_EQ(call(r, "CQuelloR", "GetPortType         () As String").asString(), std::string("USB \0\0\0\0", 8));
    Value name = Value::ofString("old");
    std::vector<Value> args = {name};
    // Goes to the runtime directly because the new name is written back into the args vector, and
    // call() would drop its own copy.
    rt.call(r.get(), rt.bindMethod("CQuelloR", "GetPortName         ( ByRef name As String )"), args);
    EXPECT_EQ(args[0].asString(), "USB");

    qplugin::ObjectRef bare = rt.create("Probex");
    XYZ color{1, 2, 3};
    EXPECT_EQ(readXYZ(bare, "Probex", color, 0, 0), -9898);
    EXPECT_EQ(color.X, 123.0);
    EXPECT_EQ(color.Z, 123.0);
    color = {1, 2, 3};
    EXPECT_EQ(call(bare, "Probex", "ReadAmbientLight( ByRef a as XYZColor ) As Integer",
                   {Value::ofStructRef("XYZColor", &color)})
                  .asInteger(),
              -7676);
    EXPECT_EQ(color.Y, 123.0);
    EXPECT_EQ(call(bare, "Probex", "GetSensorType\t() As Integer").asInteger(), 0);
    EXPECT_EQ(call(bare, "Probex", "GetPortType\t() As String").asString(), std::string("XXXX\0\0\0\0", 8));
}

// CQuelloM refuses display 7 with 65538 and leaves the colour as it was. Getting that same code
// through Probex and through CQuelloM shows that a member bound on the base still runs the model's
// method.
TEST(ProbexPlugin, BaseMembersReachTheModelAndModelsDieOnce)
{
    qplugin::Runtime& rt = loadedRuntime();
    for (int i = 0; i < 3; ++i) {
        qplugin::ObjectRef m = rt.create("CQuelloM");
        XYZ color{1, 2, 3};
        // Through the base's member: the model's range check, not the base's 123.
        EXPECT_EQ(readXYZ(m, "Probex", color, 7, 0), 65538);
        EXPECT_EQ(color.X, 1.0);
        EXPECT_EQ(readXYZ(m, "CQuelloM", color, 7, 0), 65538);
        EXPECT_EQ(call(m, "Probex", "GetSensorType\t() As Integer").asInteger(), 3);
    } // each instance released here: the sanitizer catches a second destruction
}

// The declaration takes wide integers but the device gets narrow ones. Mode 258 is 256 + 2 and
// arrives as 2; rate 65536 + 7 loses its high part and arrives as 7.
TEST(ProbexPlugin, NarrowsLedArguments)
{
    qplugin::Runtime& rt = loadedRuntime();
    std::shared_ptr<qsensors::SimulatedQuelloE> device;
    qsensors::sensorBus(); // attaches the world's sensors
    // The world holds sensors of several kinds; the cast picks out the one whose LED state can be
    // read back.
    for (const auto& s : qsensors::attachedWorldSensors())
        if (auto e = std::dynamic_pointer_cast<qsensors::SimulatedQuelloE>(s))
            device = e;
    ASSERT_TRUE(device);
    qplugin::ObjectRef e = rt.create("CQuelloE");
    ASSERT_EQ(call(e, "CQuelloE", "Initialize          ( quelloVersion As Integer, reportErrors As Integer ) As Integer",
                   {Value::ofInteger(0), Value::ofInteger(0)})
                  .asInteger(),
              0);
    EXPECT_EQ(call(e, "Probex", "SetLED\t\t( mode As Integer, rate As Integer ) As Integer",
                   {Value::ofInteger(258), Value::ofInteger(65536 + 7)})
                  .asInteger(),
              0);
    EXPECT_EQ(device->ledMode(), 2);
    EXPECT_EQ(device->ledRate(), 7);
    call(e, "CQuelloE", "Release             () As Integer");
}

// In the locale of a German or Turkish session as well: the declarations' names
// ("Initialize", "ReadXYZ") are matched in ASCII case, whatever tolower does there.
class ProbexPluginInLanguage : public ::testing::TestWithParam<const char*> {};

// Measures one patch twice with each model, first under a straight gamma table and then under a
// brightening one, and compares both readings with the light the virtual display says it emits
// there.
TEST_P(ProbexPluginInLanguage, EveryModelMeasuresThePatchTheVirtualDisplayShows)
{
    // Loaded in the "C" locale, as the programs load it before Qt sets the user's.
    qplugin::Runtime& rt = loadedRuntime();
    testsupport::CallerLocale locale(GetParam());
    // A machine that lacks the locale fails here with the reason, rather than passing in a
    // different one.
    ASSERT_TRUE(locale.ok()) << locale.why();
    qdisplay::DisplayServices& displays = qdisplay::DisplayServices::instance();
    qdisplay::VirtualWorld* world = displays.virtualWorld();
    ASSERT_NE(world, nullptr);
    // The world is shared by the whole process, so whatever an earlier test or locale run left in
    // it is cleared first.
    world->resetState();
    const qdisplay::DisplayInfo display = *displays.mainDisplay();
    const qdisplay::Rect patch{800, 400, 300, 300};
    ASSERT_TRUE(world->showColor(display.id, patch, 200, 170, 120));

    struct Model {
        const char* className;
        const char* initialize;
        double tolerance; // relative
    };
    const std::vector<Model> models = {
        {"CQuelloR", "Initialize          ( trimFlag As Integer, reportErrors As Integer ) As Integer", 2e-3},
        {"CQuelloM", "Initialize          ( trimFlag As Integer, reportErrors As Integer ) As Integer", 2e-3},
        // Declarations are blind to letter case, in every locale.
        {"CQuelloE", "INITIALIZE          ( QUELLOVERSION AS INTEGER, REPORTERRORS AS INTEGER ) AS INTEGER", 1e-3},
    };
    auto measure = [&](const Model& model, qplugin::ObjectRef& sensor) {
        XYZ color;
        EXPECT_EQ(readXYZ(sensor, model.className, color, 0, 2), 0) << model.className;
        return color;
    };
    // The allowance is relative plus a fixed 0.002, so a component near zero is not held to almost
    // nothing. For a wanted 100 at 2e-3 it is 0.2 + 0.002 = 0.202.
    auto expectNear = [](const XYZ& got, const qdisplay::XYZ& want, double tolerance, const char* what) {
        EXPECT_NEAR(got.X, want.X, want.X * tolerance + 0.002) << what;
        EXPECT_NEAR(got.Y, want.Y, want.Y * tolerance + 0.002) << what;
        EXPECT_NEAR(got.Z, want.Z, want.Z * tolerance + 0.002) << what;
    };

    // The point is the centre of the patch: 800 + 300 / 2 = 950 and 400 + 300 / 2 = 550.
    const qdisplay::XYZ shown = world->emittedXYZ(display.id, 950, 550);
    // On a dark patch the comparisons below would prove little.
    ASSERT_GT(shown.Y, 1.0);
    // A gamma table that brightens the mid-tones: the same patch gives more light.
    qdisplay::GammaTable brighter = qdisplay::GammaTable::identity();
    for (size_t i = 0; i < brighter.size(); ++i) {
        // An exponent below 1 lifts the middle and keeps both ends. At i = 128 the entry is about
        // 43300, where the straight line has 32896; 0 and 65535 stay put.
        const auto v = uint16_t(std::lround(65535.0 * std::pow(i / 255.0, 0.6)));
        brighter.red[i] = brighter.green[i] = brighter.blue[i] = v;
    }

    for (const Model& model : models) {
        qplugin::ObjectRef sensor = rt.create(model.className);
        ASSERT_EQ(call(sensor, model.className, model.initialize, {Value::ofInteger(2), Value::ofInteger(1)}).asInteger(), 0)
            << model.className;
        // The model before this one left the brighter table in place, so each round puts the
        // straight one back.
        ASSERT_EQ(displays.setGammaTable(display.id, qdisplay::GammaTable::identity()), 0);
        expectNear(measure(model, sensor), shown, model.tolerance, model.className);

        ASSERT_EQ(displays.setGammaTable(display.id, brighter), 0);
        const qdisplay::XYZ lifted = world->emittedXYZ(display.id, 950, 550);
        // A rise of more than a fifth is far beyond the tolerances, so a sensor that repeated its
        // first reading could not pass the second check.
        ASSERT_GT(lifted.Y, shown.Y * 1.2);
        expectNear(measure(model, sensor), lifted, model.tolerance, model.className);
        call(sensor, model.className, "Release             () As Integer");
    }
    // The display services outlive this test, so the table is restored for whatever runs next.
    displays.setGammaTable(display.id, qdisplay::GammaTable::identity());
}

// The names are chosen by index because a test name may hold only letters, digits and underscores,
// which "de_DE.UTF-8" does not keep to.
INSTANTIATE_TEST_SUITE_P(Sessions, ProbexPluginInLanguage, ::testing::Values("C", "de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "English" : info.index == 1 ? "German" : "Turkish");
                         });

TEST(ProbexPlugin, RoomLightThroughEveryModel)
{
    qplugin::Runtime& rt = loadedRuntime();
    qdisplay::VirtualWorld* world = qdisplay::DisplayServices::instance().virtualWorld();
    ASSERT_NE(world, nullptr);
    world->setRoomLightLux(180);
    // Under the fake clock the wait costs no real time. ScopedClock is declared after the clock it
    // installs and so is destroyed before it.
    qclock::FakeClock clock; // the ambient sensor's wake-up wait
    qclock::ScopedClock useClock(clock);
    for (const char* model : {"CQuelloR", "CQuelloM", "CQuelloE"}) {
        qplugin::ObjectRef sensor = rt.create(model);
        // Bound from Probex, whose parameters are plainly a and b, so one declaration starts all
        // three models although their own texts differ.
        call(sensor, "Probex", "Initialize\t\t( a As Integer, b As Integer ) As Integer", {Value::ofInteger(0), Value::ofInteger(0)});
        // Starts below zero, so a Y near 180 must have been written by the call.
        XYZ color{-1, -1, -1};
        EXPECT_EQ(call(sensor, "Probex", "ReadAmbientLight( ByRef a as XYZColor ) As Integer",
                       {Value::ofStructRef("XYZColor", &color)})
                      .asInteger(),
                  0)
            << model;
        EXPECT_NEAR(color.Y, 180.0, 1.0) << model;
        call(sensor, "Probex", "Release\t    \t() As Integer");
    }
}
