// The plug-ins' error window: its three lines, and that it never ends the utility.
#include "UtilityFixture.h"

#include "utility/app/DisplayErrorDial.h"

namespace utilitytest {
namespace {

using ErrorWindowTest = UtilityFixture;

TEST_F(ErrorWindowTest, LinesForErrorNumbersAndPaths)
{
    const struct {
        std::int64_t err;
        const char* file;
        const char* where;
        const char* what;
    } cases[] = {
        {0, "/src/lib/table", "", ""},
        {255, "/src/a.cpp", "a.cpp 42", "255 (0xFF)"},
        {65535, "b.cpp", "b.cpp 42", "65535 (0xFFFF)"},
        {7, "/src/lib/table", "table 42", "7 (0x7)"},
        {7, "", " 42", "7 (0x7)"},
        {7, "/src/lib/", " 42", "7 (0x7)"},
        {4294967295, "x", "x 42", "4294967295 (0xFFFFFFFF)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::ErrorWhereText(c.err, c.file, "42"), c.where) << c.err << c.file;
        EXPECT_EQ(Utils::ErrorWhatText(c.err), c.what) << c.err;
    }
}

TEST_F(ErrorWindowTest, ShownUntilOKEvenWhenFatal)
{
    testsupport::WindowDriver driver;
    driver.whenModal("DisplayErrorDial", [](testsupport::Window& w) {
        EXPECT_EQ(w.title(), Utils::GetApplicationName() + " 3.5");
        EXPECT_EQ(w.text("msg"), "The sensor did not answer.");
        EXPECT_EQ(w.text("where"), "Sensor.cpp 17");
        EXPECT_EQ(w.text("what"), "255 (0xFF)");
        EXPECT_EQ(w.text("PB_OK1"), "OK");
        EXPECT_FALSE(w.isShown("PB_HELP"));
        EXPECT_EQ(w.geometry().size(), QSize(600, 300));
        w.pressEscape();
        EXPECT_TRUE(w.isVisible()) << "Escape closes nothing";
        w.press("PB_OK1");
    });
    Utils::DisplayError("The sensor did not answer.", 255, "/plugins/sensor/Sensor.cpp", "17", true, 6);
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_TRUE(quits.empty()) << "a plug-in's error never ends the utility";

    driver.whenModal("DisplayErrorDial", [](testsupport::Window& w) {
        EXPECT_EQ(w.text("msg"), "");
        EXPECT_EQ(w.text("where"), "");
        w.pressReturn();
    });
    Utils::DisplayError("", 0, "/x/y.cpp", "1", false, 6);
    EXPECT_TRUE(driver.allAnswered());
}

} // namespace
} // namespace utilitytest
