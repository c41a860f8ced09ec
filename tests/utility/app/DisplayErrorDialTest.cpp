// The plug-ins' error window: its three lines, and that it never ends the utility.
#include "UtilityFixture.h"

#include "utility/app/DisplayErrorDial.h"
#include "shared/settings/QCU_Prefs.h"
#include "utility/state/Globals.h"

namespace utilitytest {
namespace {

using ErrorWindowTest = UtilityFixture;

// Both helpers are called directly with values, so no window opens in this test.
TEST_F(ErrorWindowTest, LinesForErrorNumbersAndPaths)
{
    // Error 0 empties both lines whatever the path. Otherwise the place is the part after the last
    // slash, a space and the line number, so "/src/a.cpp" gives "a.cpp 42"; a path that is empty
    // or ends in a slash leaves " 42", leading space included. The number appears in decimal, then
    // in upper-case hex without padding.
    const struct {
        // Needs 64 bits: the last row, 4294967295, is 2^32 - 1, which a signed 32-bit integer
        // cannot hold.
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
    // The handler is registered before DisplayError is called, because it has to run while that
    // call is still showing its modal window.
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

    // Error 0 empties the place although a path and a line number are passed. Return has to close
    // the window just as the button does.
    driver.whenModal("DisplayErrorDial", [](testsupport::Window& w) {
        EXPECT_EQ(w.text("msg"), "A plug-in reported an error without saying what it was.");
        EXPECT_EQ(w.text("where"), "");
        w.pressReturn();
    });
    Utils::DisplayError("", 0, "/x/y.cpp", "1", false, 6);
    EXPECT_TRUE(driver.allAnswered());
}

// A message of numbers alone (the plug-in's text comes from the host, which has
// none) gets words; one with words stays as it is.
TEST_F(ErrorWindowTest, AMessageWithoutWordsGetsThem)
{
    // " (5)" keeps its own leading space, which then separates the sentence from the bracket;
    // blanks alone add nothing. The last row shows that letters outside A to Z count as words too.
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {" (5)", "A plug-in reported an error without saying what it was. (5)"},
        {"", "A plug-in reported an error without saying what it was."},
        {"  ", "A plug-in reported an error without saying what it was."},
        {"Could not save (456)", "Could not save (456)"},
        {"Profil fehlt (5)", "Profil fehlt (5)"},
        {"\u0644\u0645 (5)", "\u0644\u0645 (5)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::ErrorMessageText(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown)) << c.given;
}

// The window follows the settings' time for boxes to close by themselves; with
// none it waits for OK.
TEST_F(ErrorWindowTest, ClosesByItselfAfterTheSettingsTime)
{
    // Start-up does not run in this test, so the settings store is made here before SetValue uses
    // it.
    Globals::gPrefs = std::make_unique<QCU_Prefs>("Veltrano", "QuelloUtility", "Preferences");
    testsupport::WindowDriver driver;
    // The setting counts seconds, the second value milliseconds; -1 marks the row that must stay
    // open.
    for (const auto& [setting, closesAfterMs] : {std::pair{"30", 30000}, {"1", 1000}, {"0", -1}}) {
        Globals::gPrefs->SetValue("DismissDialogs", setting, true);
        bool closedByItself = false;
        // The init-capture copies the value, since a structured binding cannot be captured by name
        // in C++17.
        driver.whenModal("DisplayErrorDial", [&, ms = closesAfterMs](testsupport::Window& w) {
            if (ms < 0) {
                timers.advance(24 * 3600 * 1000);
                EXPECT_TRUE(w.isVisible());
                w.press("PB_OK1");
                return;
            }
            timers.advance(ms - 1);
            EXPECT_TRUE(w.isVisible());
            timers.advance(1);
            closedByItself = !w.isVisible();
            // Closing a window that is still open lets DisplayError return, so a failure shows up
            // in the check below instead of hanging the test.
            if (w.isVisible())
                w.press("PB_OK1");
        });
        Utils::DisplayError("The display profile could not be used (5)", 5, "/p/CMSSupport.cpp", "354", true, 6);
        EXPECT_EQ(closedByItself, closesAfterMs >= 0) << setting;
    }
    EXPECT_TRUE(driver.allAnswered());
}

} // namespace
} // namespace utilitytest
