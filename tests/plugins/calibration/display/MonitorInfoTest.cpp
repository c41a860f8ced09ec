/*
 * Checks how monitor facts are gathered, named and printed. MonitorInfo is filled from a display
 * and its mode, or from a screen description, and turns the vendor number into a name and the
 * fields into a text report. Display names come from the supplied information first and otherwise
 * from a walk over the device profiles, run through the device_iterator2 singleton. Tests replace
 * that walk with their own function to count it or hold it back, so the fixture puts the shared
 * settings back after each test.
 */
#include "plugins/calibration/display/DeviceIterator2.h"
#include "plugins/calibration/display/MonitorInfo.h"
#include "tests/plugins/calibration/display/VirtualWorldFixture.h"

#include <gtest/gtest.h>

#include <future>
#include <fstream>

using namespace curvant;

namespace {

// The EDID manufacturer word of three letters.
uint32_t vendorOf(const char* code)
{
    // Five bits a letter with A as 1, first letter highest: "DEL" is 4, 5, 12, giving 4096 + 160 +
    // 12 = 0x10AC. Only capital letters encode properly.
    return uint32_t(((code[0] - 'A' + 1) << 10) | ((code[1] - 'A' + 1) << 5) | (code[2] - 'A' + 1));
}

class CurvantMonitorInfo : public testhost::VirtualWorldTest {
protected:
    void TearDown() override
    {
        // The singleton outlives the test, and the walkers capture test locals by reference. One
        // left in place could be called by a later test after those locals are gone.
        device_iterator2::instance().SetWalker({});
        SetMachineModelFile("");
        VirtualWorldTest::TearDown();
    }
};

} // namespace

TEST(CurvantManufacturerNames, VendorNumbersToNames)
{
    ASSERT_EQ(manuDict.size(), 64u);
    EXPECT_STREQ(manuDict.front().code, "AAC");
    EXPECT_STREQ(manuDict.back().code, "_YV");
    struct Case {
        uint32_t vendor;
        std::optional<std::string> name;
    };
    // Names are compared exactly as the table holds them, spelling included, so a change to the
    // table's text has to be made here too.
    const std::vector<Case> cases = {
        {0x10AC, "Dell"},
        {0x0610, "Apple Computer"},
        {vendorOf("CPT"), "Chunghwa Pciture Tubes, Ltd."},
        {vendorOf("GSM"), "LG Electronics"},
        {vendorOf("SEC"), "Hewlett-Packard"},
        {vendorOf("LGD"), "Asus"},
        {vendorOf("UNK"), "Unknown"},
        {0x10000 | 0x10AC, "Dell"},        // only the low 16 bits count
        {vendorOf("QLO"), std::nullopt},   // letters not in the table
        {0x0000, std::nullopt},            // letter 0
        {(27u << 10) | (1 << 5) | 1, std::nullopt}, // letter beyond Z
    };
    // The vendor is printed in hex on failure, which makes its letters easier to work out.
    for (const Case& c : cases)
        EXPECT_EQ(MonitorInfo::GetManufactureName(c.vendor), c.name) << std::hex << c.vendor;
}

TEST(CurvantMonitorReport, LinesAndOrder)
{
    MonitorInfo info;
    info.modelName = "Studio 27";
    info.vid = 0x10AC;
    info.pid = 0xA0C3;
    info.serialNumber = 7;
    info.manufacture = "Dell";
    info.manuWeek = 12;
    info.manuYear = 2019;
    info.displaySize = "2880 X 1800";
    info.uiSize = "1440 X 900";
    info.colorBit = 32;
    // Not a whole number on purpose: the report rounds it to 60.
    info.refreshRate = 59.94;
    EXPECT_EQ(info.ReportText(), "\tModel Identifier : Studio 27\n"
                                 "\tVendorID         : 4268 (0x10AC)\n"
                                 "\tProductID        : 41155 (0xA0C3)\n"
                                 "\tSerial Number    : 7 (0x7)\n"
                                 "\tManufacture      : Dell\n"
                                 "\tManufacture Date : Week 12 / 2019\n"
                                 "\tResolution       : 2880 X 1800\n"
                                 "\tUI Looks like    : 1440 X 900\n"
                                 "\tBitsPerPixel     : 32\n"
                                 "\tRefresh Rate     : 60 Hz\n"
                                 "\n\n");
    // Without a manufacturer its line still stands, empty; a week without a year is left out.
    MonitorInfo bare;
    bare.manuWeek = 3;
    EXPECT_EQ(bare.ReportText(), "\tManufacture      : \n\n\n");
}

TEST_F(CurvantMonitorInfo, InformationOfADisplayAndItsMode)
{
    MonitorInfo info;
    DisplayMode retina;
    retina.width = 1440;
    retina.height = 900;
    retina.pixelWidth = 2880;
    retina.pixelHeight = 1800;
    // A copy, so the changed ids do not touch the fixture's main display, which is compared
    // further down.
    qdisplay::DisplayInfo d = main_;
    d.vendorId = 0x10AC;
    // Wider than 16 bits: the product id keeps the low 16, so 0x1A0C3 becomes 0xA0C3.
    d.modelId = 0x1A0C3;
    info.GetInformation(d, retina);
    EXPECT_EQ(info.displaySize, "2880 X 1800");
    EXPECT_EQ(info.uiSize, "1440 X 900");
    EXPECT_EQ(info.manufacture, "Dell");
    EXPECT_EQ(info.pid, 0xA0C3);
    // The mode above was given no colour depth, so the field stays unset instead of becoming 0.
    EXPECT_FALSE(info.colorBit.has_value());

    // Through the screen description: the virtual display's own facts.
    MonitorInfo screen;
    screen.GetInformation(ScreenDescription{main_.id});
    EXPECT_EQ(screen.vid, main_.vendorId);
    EXPECT_EQ(screen.serialNumber, main_.serialNumber);
    EXPECT_EQ(screen.displaySize, std::to_string(main_.bounds.width) + " X " + std::to_string(main_.bounds.height));
    MonitorInfo nothing;
    // Neither a description without an id nor one with an unknown id may fill in anything.
    nothing.GetInformation(ScreenDescription{});
    nothing.GetInformation(ScreenDescription{12345});
    EXPECT_FALSE(nothing.vid.has_value());
}

TEST_F(CurvantMonitorInfo, BuiltInRetinaNamesTheMachine)
{
    const std::string model = dir_ + "/product_name";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. Its newline must not end up in the model name.
    std::ofstream(model) << "Workstation 9\n";
    SetMachineModelFile(model);
    MonitorInfo info;
    info.SetDisplayName("Color LCD (Built-in Retina Display)");
    EXPECT_EQ(info.modelName, "Workstation 9");
    info.SetDisplayName("Studio 27");
    EXPECT_EQ(info.modelName, "Studio 27");
    // With no file to read, the name is cleared; "Studio 27" from the call before must not linger.
    SetMachineModelFile(dir_ + "/absent");
    info.SetDisplayName("Built-in Retina");
    EXPECT_FALSE(info.modelName.has_value());
}

TEST_F(CurvantMonitorInfo, NamesFromTheInformationOrTheProfileWalk)
{
    MonitorInfo info;
    int walks = 0;
    // Counts the walks and then does the real one, so the test can tell which names were found
    // without it.
    device_iterator2::instance().SetWalker([&](const DeviceProfileCallback& cb) {
        ++walks;
        ColorSyncIterateDeviceProfiles(cb);
    });
    // Information without any names gives "UNKNOWN" at once; the count of 0 below shows that no
    // walk was tried.
    EXPECT_EQ(info.DisplayNameForID(main_.id, DisplayInfoDictionary{}), "UNKNOWN");
    DisplayInfoDictionary named;
    named.DisplayProductName = {{"en_US", "Panel One"}, {"de_DE", "Anzeige"}};
    // The first entry in the list wins.
    EXPECT_EQ(info.DisplayNameForID(main_.id, named), "Panel One");
    EXPECT_EQ(walks, 0);

    // An empty first name asks the walk: the display's default profile is also its
    // current one, so the walk names it.
    named.DisplayProductName.front().second.clear();
    EXPECT_EQ(info.DisplayNameForID(main_.id, named), main_.productName);
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(device_iterator2::instance().target(), main_.uuid);
    EXPECT_EQ(device_iterator2::instance().profile_path(), profiles_->defaultProfilePath(main_.uuid));

    // With a profile of its own the display has no default-and-current entry.
    ASSERT_EQ(profiles_->setDisplayProfile(main_.uuid, profiles_->defaultProfilePath(displays_->activeDisplays()[1].uuid)), 0);
    // The display now uses another display's default profile, so no entry is both its default and
    // its current one, and the walk ends without a name.
    EXPECT_EQ(info.DisplayNameUsingColorSync(main_.uuid), "UNKNOWN");

    // The display's own information matches it back to its service.
    EXPECT_EQ(device_iterator2::IOServicePortFromCGDisplayID(main_.id), main_.id);
    EXPECT_EQ(device_iterator2::IOServicePortFromCGDisplayID(999), 0u);
}

TEST_F(CurvantMonitorInfo, ALateWalkChangesNothing)
{
    // One promise holds the walker back, the other tells when it is done, so the order is fixed
    // without sleeping.
    std::promise<void> release, finished;
    // Shared, because the walker keeps its own copy and a lambda holding a plain future could not
    // be copied.
    auto releasedFuture = release.get_future().share();
    device_iterator2::instance().SetWalker([&, releasedFuture](const DeviceProfileCallback& cb) {
        releasedFuture.wait();
        // An entry for the right display with both flags set, so being late is the only reason to
        // ignore it.
        DeviceProfileInfo e{"mntr", main_.uuid, "Late Name", true, true, "/late.icc"};
        cb(e);
        finished.set_value();
    });
    const std::string before = device_iterator2::instance().device_name();
    // The walker waits for a release that comes only after this call returns. The walk must
    // therefore run on another thread, or the test would hang here.
    EXPECT_EQ(device_iterator2::instance().DisplayNameUsingColorSync(main_.uuid, std::chrono::milliseconds(0)),
              "UNKNOWN");
    release.set_value();
    // Set after the callback returned, so any change it made would be visible by now. The wait
    // also keeps the captured locals alive until the walker has finished with them.
    finished.get_future().wait();
    EXPECT_EQ(device_iterator2::instance().device_name(), before);
    EXPECT_NE(device_iterator2::instance().profile_path(), "/late.icc");
}
