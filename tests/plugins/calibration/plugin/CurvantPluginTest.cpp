// Loads Curvant.so into a host runtime, as the programs do, and checks what it
// registers and how its members behave across the boundary.
#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "platform/profile/IccContainer.h"
#include "shared/plugins/PluginLoader.h"
#include "tests/support/PrivateWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using qplugin::Value;

namespace {

// Drives the built plug-in through the host runtime, by registered names and Value arguments, so
// that a mismatch at the boundary shows up here. One test pins the exact declarations; the others
// cover number conversion, objects without a variant, the global functions and a full save and
// restore of a calibration. Each test creates its own objects, but the runtime, the virtual
// display and its gamma table are shared by the whole process, so a test must set any display
// state it relies on.
const std::vector<std::string> kCurvantMethods = {
#include "ExpectedCurvantMethods.inc"
};

// Passed to the plug-in as raw bytes with its size, so the fields must match the registered
// XYZColor: three doubles in the order X, Y, Z.
struct XYZ {
    double X, Y, Z;
};

// One runtime with the plug-in loaded, for the whole process, on a private virtual world.
qplugin::Runtime& host()
{
    // The initialiser runs once, on the first call, and the runtime is deliberately kept on the
    // heap with no delete, so that it stays valid for every test.
    static qplugin::Runtime* runtime = [] {
        // The private world has to be in place before the plug-in is loaded, so that nothing it
        // does touches the real displays.
        testsupport::enterPrivateWorld("curvant-plugin");
        auto* r = new qplugin::Runtime();
        const std::string folder = quello::pluginFolder();
        const auto result = r->load(folder + "/Curvant.so");
        // An ASSERT would not compile here, because it returns without a value and this lambda
        // returns a pointer.
        EXPECT_TRUE(result.ok) << result.error;
        return r;
    }();
    return *runtime;
}

} // namespace

TEST(CurvantPlugin, RegistersStructuresClassesAndGroupsInOrder)
{
    auto& r = host();
    const auto structures = r.structures();
    // The size is asserted because the lines below index the list; the same holds for the other
    // ASSERT checks on sizes.
    ASSERT_GE(structures.size(), 2u);
    EXPECT_EQ(structures[0].name, "RGBColor");
    EXPECT_EQ(structures[0].fields, (std::vector<std::string>{"R As Double", "G As Double", "B As Double"}));
    EXPECT_EQ(structures[1].name, "XYZColor");
    EXPECT_EQ(structures[1].fields, (std::vector<std::string>{"X As Double", "Y As Double", "Z As Double"}));

    std::vector<std::string> names;
    for (const auto& c : r.classes())
        names.push_back(c.name);
    // The list is compared as a whole, so an added, missing or moved class fails. Curvant comes
    // ahead of CCalG, which names it as its superclass.
    const std::vector<std::string> order = {"Curvant", "CurvantTracker", "CCalG", "CCalGB", "CCalRGB", "CCalJUC",
                                            "CBrevonTarget"};
    EXPECT_EQ(names, order);

    const auto curvant = *r.classInfo("Curvant");
    EXPECT_EQ(curvant.interfaceVersion, 13);
    // Each instance carries a single pointer to the object behind it, which a later test reads
    // directly.
    EXPECT_EQ(curvant.dataSize, sizeof(void*));
    EXPECT_EQ(curvant.methods, kCurvantMethods);
    // Checking the count together with the first and the last entry catches additions and removals
    // without repeating the whole list.
    ASSERT_EQ(curvant.properties.size(), 19u);
    EXPECT_EQ(curvant.properties[0], "mDI_Index As Integer");
    EXPECT_EQ(curvant.properties[18], "mIsGBRGammaOrderDisplay As Integer");
    ASSERT_EQ(curvant.constants.size(), 28u);
    EXPECT_EQ(curvant.constants[0], "kGA_MonitorUNK = -1");
    EXPECT_EQ(curvant.constants[24], "kBacklightFlorescent = 1");
    EXPECT_EQ(curvant.constants[27], "kTGT_WhitePointXYZ = 0");

    const auto calG = *r.classInfo("CCalG");
    EXPECT_EQ(calG.superName, "Curvant");
    // Declarations are compared character by character, tabs and double spaces included, because a
    // method is bound by its declaration text. Tidying the spacing in the plug-in would break
    // this.
    EXPECT_EQ(calG.methods, (std::vector<std::string>{"CalcSamples() As Integer", "CalcSamplesRGB() As Integer",
                                                       "CanCreateCalibration() As Boolean",
                                                       "SetSamples\t\t( num as Int32, gra as Ptr ) As Integer",
                                                       "SetSamplesRGB\t\t( num as Int32, red as Ptr, grn as Ptr, "
                                                       "blu as Ptr ) As Integer"}));
    EXPECT_EQ(r.classInfo("CCalRGB")->methods.size(), 4u);
    if (r.hasClass("CCalGB")) {
        EXPECT_EQ(r.classInfo("CCalGB")->methods.size(), 4u);
    }
    if (r.hasClass("CCalJUC")) {
        EXPECT_EQ(r.classInfo("CCalJUC")->methods.size(), 15u);
    }
    if (r.hasClass("CurvantTracker")) {
        EXPECT_EQ(r.classInfo("CurvantTracker")->methods.size(), 10u);
        EXPECT_EQ(r.classInfo("CurvantTracker")->constants,
                  (std::vector<std::string>{"kGTCalNone = 0", "kGTCalG = 1", "kGTCalGB = 2", "kGTCalRGB = 3"}));
    }
    const auto target = *r.classInfo("CBrevonTarget");
    ASSERT_EQ(target.methods.size(), 10u);
    // The runs of spaces belong to the registered text and must stay as they are.
    EXPECT_EQ(target.methods[2], "SetFSSpec(       spec As String, pathStyle As Integer )");
    EXPECT_EQ(target.methods[9], "PD_GetRGBW( byRef r as XYZColor, byRef g as XYZColor, byRef b as XYZColor, "
                                 "byRef w as XYZColor ) As Integer");
    EXPECT_TRUE(target.properties.empty());
    EXPECT_TRUE(target.constants.empty());

    const auto groups = r.globalGroups();
    // Two groups are expected in a fixed order, and their methods are addressed by position in the
    // checks below.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].group, "Utility");
    ASSERT_EQ(groups[0].methods.size(), 13u);
    EXPECT_EQ(groups[0].methods[0], "SScanfDouble( str As String, format As String, ByRef val As Double ) As Integer");
    EXPECT_EQ(groups[0].methods[12],
              "SetProfileForDisplay(path As String, displayID_CGDirectDisplayID As Uint32 ) As Boolean");
    EXPECT_EQ(groups[1].group, "CMSSupport");
    ASSERT_EQ(groups[1].methods.size(), 7u);
    EXPECT_EQ(groups[1].methods[4], "LoadLUTFromProfile( gammaObj As Curvant ) As Integer");
}

TEST(CurvantPlugin, PropertiesNarrowAndAVariantHasOneObject)
{
    auto& r = host();
    auto gb = r.create("CCalG");
    auto index = r.bindProperty("Curvant", "mDI_Index");
    // A new variant starts with an index of -1, whereas a bare Curvant reads 0 for the same
    // property.
    EXPECT_EQ(r.getProperty(gb.get(), index).asInteger(), -1);
    EXPECT_EQ(r.getProperty(gb.get(), r.bindProperty("Curvant", "mGrayBalanced")).asInteger(), 1);
    // The value is 2^32 + 1. The property keeps the low 32 bits, which leaves 1.
    r.setProperty(gb.get(), index, Value::ofInteger(4294967297LL));
    EXPECT_EQ(r.getProperty(gb.get(), index).asInteger(), 1);
    // A negative value must come back with its sign, not as a large unsigned number.
    r.setProperty(gb.get(), index, Value::ofInteger(-2));
    EXPECT_EQ(r.getProperty(gb.get(), index).asInteger(), -2);

    // Both the Curvant and the variant data lead to the same object.
    EXPECT_EQ(*static_cast<void**>(r.instanceData(gb.get(), "Curvant")),
              *static_cast<void**>(r.instanceData(gb.get(), "CCalG")));

    std::vector<Value> none;
    // The full declaration is used for binding, with the same double spaces as in the registered
    // text.
    auto wp = r.bindMethod("Curvant", "GetWhitePointScale( ByRef red as Integer,  ByRef grn as Integer,  ByRef blu as Integer )");
    // The sevens are placeholders: the -1 found afterwards must have been written by the call.
    std::vector<Value> scale = {Value::ofInteger(7), Value::ofInteger(7), Value::ofInteger(7)};
    r.call(gb.get(), wp, scale);
    EXPECT_EQ(scale[0].asInteger(), -1);

    XYZ white{1, -1.0, 1};
    // A reference lets the plug-in write into white, while the setter below takes a copy that it
    // can only read.
    std::vector<Value> arg = {Value::ofStructRef("XYZColor", &white, sizeof white)};
    r.callByName(gb.get(), "GetCorrectedWhite", arg);
    EXPECT_EQ(white.Y, -1.0);
    EXPECT_EQ(r.callByName(gb.get(), "HasBeenCalibratedToTargetTemp", none).asInteger(), 0);
    XYZ measured{95, 100, 108};
    std::vector<Value> set = {Value::ofStructCopy("XYZColor", &measured, sizeof measured)};
    r.callByName(gb.get(), "SetCorrectedWhite", set);
    // The answer was 0 before the corrected white was set, so the change from 0 to 1 shows that
    // both calls reached the same object.
    EXPECT_EQ(r.callByName(gb.get(), "HasBeenCalibratedToTargetTemp", none).asInteger(), 1);
}

TEST(CurvantPlugin, BareCurvantAnswersAnErrorInsteadOfCrashing)
{
    auto& r = host();
    // Curvant is the superclass of the variants; created by itself it has no calibration object
    // behind it, and each call must cope with that.
    auto bare = r.create("Curvant");
    std::vector<Value> none;
    // The fallback depends on the result type: an integer method answers the error -50, and a
    // method returning a double answers 0.0.
    EXPECT_EQ(r.callByName(bare.get(), "SetLinear", none).asInteger(), -50);
    EXPECT_EQ(r.callByName(bare.get(), "GetTargetGamma", none).asDouble(), 0.0);
    std::vector<Value> name = {Value::ofString("old")};
    r.callByName(bare.get(), "GetMonitorName", name);
    // A by-reference argument keeps what the caller put in, here the text old.
    EXPECT_EQ(name[0].asString(), "old");
    EXPECT_EQ(r.getProperty(bare.get(), r.bindProperty("Curvant", "mDI_Index")).asInteger(), 0);
}

TEST(CurvantPlugin, UtilityGlobals)
{
    auto& r = host();
    struct Case {
        const char* text;
        const char* format;
        int64_t result;
        int64_t value;
    };
    // The result is the number of conversions. Text that does not match gives 0, even when it is
    // empty, and a format without exactly one integer conversion is refused with -1.
    for (const Case& c : {Case{"42 units", "%d", 1, 42}, Case{"x=7", "x=%d", 1, 7}, Case{"abc", "%d", 0, 0},
                          Case{"42", "%s", -1, 0}, Case{"42", "%d %d", -1, 0}, Case{"42", "%n", -1, 0},
                          Case{"", "%d", 0, 0}}) {
        // The third argument starts at 99, so a 0 found afterwards was written by the call.
        std::vector<Value> args = {Value::ofString(c.text), Value::ofString(c.format), Value::ofInteger(99)};
        EXPECT_EQ(r.callGlobalByName("SScanfInteger", args).asInteger(), c.result) << c.format;
        EXPECT_EQ(args[2].asInteger(), c.value) << c.format; // written even when nothing converts
    }
    // The semicolon and the space belong to the format, and both numbers must convert for the
    // result to be 2.
    std::vector<Value> two = {Value::ofString("1.5; 2.25"), Value::ofString("%lf; %lf"), Value::ofDouble(0),
                              Value::ofDouble(0)};
    EXPECT_EQ(r.callGlobalByName("SScanfDouble2", two).asInteger(), 2);
    EXPECT_EQ(two[3].asDouble(), 2.25);

    std::vector<Value> none;
    const int64_t t = r.callGlobalByName("UnixTime", none).asInteger();
    // The two clock readings may fall on either side of a second, so a difference of 1 is
    // accepted.
    EXPECT_LE(std::abs(t - int64_t(std::time(nullptr))), 1);

    // The activity timer's handle crosses the boundary as the host's unsigned integer.
    const int64_t timer = r.callGlobalByName("StayAwake", none).asInteger();
    EXPECT_NE(timer, 0);
    // The handle goes back so that the activity is ended before the test returns.
    std::vector<Value> stop = {Value::ofInteger(timer)};
    r.callGlobalByName("GoBackToSleep", stop);
}

TEST(CurvantPlugin, SavedProfileRestoresANewTrackersObjectAndItsCurves)
{
    auto& r = host();
    auto& displays = qdisplay::DisplayServices::instance();
    const auto main = *displays.mainDisplay();
    std::vector<Value> none;

    auto tracker = r.create("CurvantTracker");
    std::vector<Value> zero = {Value::ofInteger(0)};
    r.callByName(tracker.get(), "Initialize", zero);
    // At least one object must exist, or there is no current one to save below.
    ASSERT_GE(r.callByName(tracker.get(), "GetCount", none).asInteger(), 1);
    qplugin::ObjectRef object = r.callByName(tracker.get(), "GetCurrentGammaObject", none).object;
    ASSERT_TRUE(object);

    // Walking the tracker visits every object, then answers the empty object.
    std::vector<Value> walk = {Value::ofObject(r.callByName(tracker.get(), "GetFirstGammaObject", none).object)};
    int visited = 0;
    // Each step passes the current object and replaces it with the next. The empty object ends the
    // loop, and the number of visits must match GetCount.
    while (walk[0].asObject()) {
        ++visited;
        walk = {Value::ofObject(r.callByName(tracker.get(), "GetNextGammaObject", walk).object)};
    }
    EXPECT_EQ(visited, r.callByName(tracker.get(), "GetCount", none).asInteger());

    // 5 differs from the starting value of 1, so finding it in the restored object shows that it
    // came from the profile. The gamma of 2.4 serves the same purpose against the default 2.2.
    r.setProperty(object.get(), r.bindProperty("Curvant", "mGrayBalanced"), Value::ofInteger(5));
    std::vector<Value> gamma = {Value::ofDouble(2.4)};
    r.callByName(object.get(), "SetTargetGammaExt", gamma);
    // The primaries add up to the white, as on an additive display: X is 41 + 36 + 18 = 95, Y is
    // 100 and Z is 109.
    XYZ red{41, 21, 2}, grn{36, 72, 12}, blu{18, 7, 95}, white{95, 100, 109}, black{0.2, 0.2, 0.3};
    std::vector<Value> primaries = {Value::ofStructCopy("XYZColor", &red, sizeof red),
                                    Value::ofStructCopy("XYZColor", &grn, sizeof grn),
                                    Value::ofStructCopy("XYZColor", &blu, sizeof blu)};
    r.callByName(object.get(), "SetPhosphors", primaries);
    r.callByName(object.get(), "SetCorrectedPhosphors", primaries);
    std::vector<Value> w = {Value::ofStructCopy("XYZColor", &white, sizeof white)};
    std::vector<Value> k = {Value::ofStructCopy("XYZColor", &black, sizeof black)};
    r.callByName(object.get(), "SetCorrectedWhite", w);
    r.callByName(object.get(), "SetCorrectedBlack", k);

    // The display's calibration at the time of saving goes into the profile's card table.
    qdisplay::GammaTable curve = qdisplay::GammaTable::identity();
    // Blue now ends at 255 * 200 = 51000 instead of 65535, which makes this table easy to tell
    // from the identity.
    for (std::size_t i = 0; i < 256; ++i)
        curve.blue[i] = uint16_t(i * 200);
    // This has to happen before the save, because the profile records the table that is active at
    // that moment.
    ASSERT_EQ(displays.setGammaTable(main.id, curve), 0);

    std::vector<Value> save = {Value::ofObject(object), Value::ofString("Round Trip"), Value::ofInteger(1),
                               Value::ofBoolean(true)};
    ASSERT_EQ(r.callGlobalByName("SaveProfileToDisk", save).asInteger(), 0);
    // An empty string is passed by reference and filled with the path. The profile name given to
    // the save becomes the file name.
    std::vector<Value> path = {Value::ofString("")};
    r.callByName(object.get(), "GetProfilePath", path);
    EXPECT_EQ(std::filesystem::path(path[0].asString()).filename(), "Round Trip.icc");

    // Measuring needs the identity table; the reload brings the profile's curves back.
    EXPECT_EQ(r.callByName(object.get(), "SetLinear", none).asInteger(), 0);
    EXPECT_EQ(displays.gammaTable(main.id)->blue[255], 65535);
    std::vector<Value> reload = {Value::ofObject(object)};
    EXPECT_EQ(r.callGlobalByName("LoadLUTFromProfile", reload).asInteger(), 0);
    // The file is read independently of the plug-in, so the whole table on the display can be
    // compared with what the profile's vcgt tag really holds.
    const auto profile = qprofile::IccContainer::fromFile(path[0].asString());
    // Both the profile and its tag must be present before the next line dereferences them.
    ASSERT_TRUE(profile && profile->tagData(qprofile::sig("vcgt")));
    EXPECT_EQ(*displays.gammaTable(main.id), *qprofile::decodeVcgt(*profile->tagData(qprofile::sig("vcgt"))));
    EXPECT_EQ(displays.gammaTable(main.id)->blue[255], 255 * 200);

    // A new tracker restores the object from the display's profile.
    auto fresh = r.create("CurvantTracker");
    r.callByName(fresh.get(), "Initialize", zero);
    qplugin::ObjectRef restored = r.callByName(fresh.get(), "GetCurrentGammaObject", none).object;
    ASSERT_TRUE(restored);
    EXPECT_NEAR(r.callByName(restored.get(), "GetTargetGamma", none).asDouble(), 2.4, 1e-4);
    EXPECT_EQ(r.getProperty(restored.get(), r.bindProperty("Curvant", "mGrayBalanced")).asInteger(), 5);
    // This call takes the tracker rather than one object, and the display must still end up with
    // the profile's curves.
    std::vector<Value> all = {Value::ofObject(fresh)};
    EXPECT_EQ(r.callGlobalByName("LoadAllLUTs", all).asInteger(), 0);
    EXPECT_EQ(displays.gammaTable(main.id)->blue[255], 255 * 200);
}
