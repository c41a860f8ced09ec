// The main window as the user sees it: its opening with the start-up hand-off,
// its layout, the display and backlight choice, the tiles, the pages and their
// buttons, the step bar, Show Previous and the menu bar.
#include "analysis/measure/Curvant.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "analysis/wizard/DisplayChoice.h"
#include "analysis/wizard/MenuBarMac.h"
#include "analysis/wizard/ReportHandOff.h"
#include "analysis/wizard/StartupHandOff.h"
#include "analysis/wizard/StautsBarCanvas.h"
#include "analysis/shell/HelpControls.h"
#include "shared/ui/CopyPasteTextField.h"
#include "analysis/wizard/wndMain.h"
#include "platform/plugin/PluginHost.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/MessageBox.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/WindowDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::Window;
using testsupport::WindowDriver;

namespace {

// The facts one fake display reports. A null backlight means that nothing is stored for it, which
// differs from an empty string.
struct FakeDisplay {
    QString name, user, backlight;
};

// Answers the window's questions about displays from a fixed table. mFacts and mObjects run in
// parallel: the object at index i stands for the facts at index i, and both keep their size after
// construction.
class FakeDisplays final : public wizard::DisplaySource {
public:
    explicit FakeDisplays(std::vector<FakeDisplay> displays) : mFacts(std::move(displays))
    {
        // The objects hold an empty reference, as only their address counts: GetValue recognises a
        // display by it.
        for (std::size_t i = 0; i < mFacts.size(); ++i)
            mObjects.push_back(std::make_shared<Curvant>(qplugin::Runtime::instance(), qplugin::ObjectRef{}));
    }
    std::vector<std::shared_ptr<Curvant>> Displays() override { return mObjects; }
    QString GetValue(Curvant& display, const QString& key, const QString& defaultValue) override
    {
        // The search compares addresses, so a Curvant made elsewhere matches nothing and gets the
        // caller's default, just as an unknown key does.
        for (std::size_t i = 0; i < mObjects.size(); ++i)
            if (mObjects[i].get() == &display) {
                const FakeDisplay& f = mFacts[i];
                if (key == "DisplayName")
                    return f.name;
                if (key == "DisplayNameUser")
                    return f.user;
                // Only a null string falls back to the default. The third display is built with
                // QString() to take this path.
                if (key == "Backlight")
                    return f.backlight.isNull() ? defaultValue : f.backlight;
            }
        return defaultValue;
    }
    std::vector<FakeDisplay> mFacts;
    std::vector<std::shared_ptr<Curvant>> mObjects;
};

// A pointer, so that the folder is made and removed by the suite's set-up and tear-down and not at
// program start and exit.
QTemporaryDir* gHome = nullptr;
std::shared_ptr<FakeDisplays> gDisplays;
std::vector<QString> gMessages;
std::vector<QString> gUrls;
// The file the replaced file dialog returns. Left empty, it plays a user who cancels.
QString gChosenFile;
std::string gHandOffPath;

// All tests of this suite share one main window, opened once. What a test ticks, chooses or types
// therefore stays for the next, which is why many of them end by going back to page 0, clearing
// boxes or emptying lists.
class MainWindow : public ::testing::Test {
protected:
    // The order matters: the application before any window, the settings folder before any path is
    // asked for, and the displays, hooks and hand-off file before the main window opens and reads
    // them.
    static void SetUpTestSuite()
    {
        testsupport::ensureApplication();
        gHome = new QTemporaryDir();
        qputenv("XDG_CONFIG_HOME", gHome->path().toLocal8Bit());
        gDisplays = std::make_shared<FakeDisplays>(std::vector<FakeDisplay>{
            {"first", "Display One", "3"}, {"second", "Display Two", "5"}, {"third", "Display Three", QString()}});
        wizard::SetDisplaySource(gDisplays);
        wizard::Hooks().quit = [] {};
        wizard::Hooks().openUrl = [](const QString& url) {
            gUrls.push_back(url);
            return true;
        };
        wizard::Hooks().chooseXmlFile = [](QWidget*, const QString&) { return gChosenFile; };
        wizard::Hooks().hasOledAndMiniLed = [] { return false; };
        // Messages are recorded and answered with OK at once, so no box waits for a user and
        // blocks the run.
        qui::setMsgBoxHandler([](const QString& m, int, const QString&) {
            gMessages.push_back(m);
            return int(qui::kMsgOK);
        });
        // The hand-off another program left: place, display (in other letter
        // case) and sensor mode.
        gHandOffPath = wizard::StartupHandOffPath();
        QFile file(QString::fromStdString(gHandOffPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name matches the display's internal name "second", not its user name "Display Two",
        // and so selects row 1. The last number asks for sensor mode 1, but the window ends in
        // mode 2, since the chosen display's stored backlight decides.
        file.write("100,50,SECOND,1\n");
        // The text must be flushed here, because the QFile is still in scope when the window opens
        // and reads the same path.
        file.close();
        wizard::OpenMainWindow();
    }
    static void TearDownTestSuite()
    {
        // The window is deleted while its displays and their source still exist, and the globals
        // let go of their references afterwards. Deleting a null pointer does nothing, so this
        // also holds when no window was opened.
        delete wndMain::Existing();
        qui::setMsgBoxHandler(nullptr);
        wizard::SetDisplaySource(nullptr);
        globals::gGamma.reset();
        gDisplays.reset();
        delete gHome;
    }
    // Only the messages start empty for each test. gUrls and gChosenFile keep their values, so a
    // test that uses them sets them itself.
    void SetUp() override { gMessages.clear(); }

    static wndMain& Main() { return wndMain::Instance(); }
    static Window W() { return Window(&Main()); }
};

} // namespace

// This reads the state that opening left behind, so it has to run before the tests that choose
// another display. gtest runs the tests of a suite in the order they are defined unless told to
// shuffle.
TEST_F(MainWindow, OpensWithTheHandOffDisplayAndTheThemeColours)
{
    Window w = W();
    EXPECT_EQ(Main().HandOffPosition(), QPoint(100, 50));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(gHandOffPath))) << "the hand-off file is deleted";
    EXPECT_EQ(w.text("cmbDisplay"), "Display Two");
    // The same object is expected and not merely an equal one, as GetValue knows displays by
    // address.
    EXPECT_EQ(globals::gGamma, gDisplays->mObjects[1]);
    EXPECT_EQ(globals::Displayname, "Display Two");
    // The display's stored "5" has no row in a four-row pop-up: "Wide LED", mode 2.
    EXPECT_EQ(w.text("BacklightPopup"), "Wide LED");
    // Firmware mode 5 belongs to row 4, but the pop-up holds only rows 0 to 3. The choice falls
    // back to row 0, and row 0 stands for mode 2.
    EXPECT_EQ(globals::gSensorMode.load(), 2);
    EXPECT_EQ(Main().PagePanel1->currentIndex(), 0);
    EXPECT_TRUE(w.title().startsWith(globals::GetApplicationNameForTitle()));
    EXPECT_EQ(w.text("UniformityTextExpl"), Tarsel_Strings1::kUniformityExpl4());
    for (const char* label : {"PageTitle", "PatchReadPromptText", "GamutText", "StaticText32", "StaticText4"})
        EXPECT_EQ(w.textColor(label), QColor(0, 0, 0)) << label;
    EXPECT_EQ(w.geometryOf("btn_ClickToLearn"), QRect(657, 637, 280, 40));
    EXPECT_EQ(w.geometry().size(), QSize(985, 677));
}

TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem)
{
    Window w = W();
    // After opening, every rectangle (and what lies in it) stands 3 points right.
    const struct {
        const char* name;
        QRect rect;
        // A null text means that only the rectangle is compared. An empty string is a real
        // expectation, as for txtGamma, which must start out empty.
        const char* text;
    } cases[] = {
        {"PagePanel1", {170, 125, 802, 495}, nullptr},
        {"PageTitle", {174, 81, 784, 32}, "Display Analysis"},
        {"StatusBar1", {10, 184, 160, 438}, nullptr},
        {"PatchReadPromptText", {182, 135, 752, 26}, "Select the tests that you wish to perform:"},
        {"GamutRect", {173, 165, 549, 70}, nullptr},
        {"ToneResponseRect", {173, 235, 549, 70}, nullptr},
        {"WhiteLumAndContrastRect", {173, 305, 549, 70}, nullptr},
        {"WhitePointOSDRect", {173, 375, 549, 70}, nullptr},
        {"UniformityRect", {173, 445, 549, 70}, nullptr},
        {"CalibrationAccuracyRect", {173, 515, 549, 70}, nullptr},
        {"chkGamut", {207, 172, 18, 20}, nullptr},
        {"GamutText", {232, 170, 476, 24}, "Gamut"},
        {"GamutTextExpl", {232, 196, 482, 38}, "Graphs the display's color saturation"},
        {"WhitePointAtOSDSettingsText", {232, 381, 503, 24}, "White Point At Different OSD Settings"},
        {"Rectangle1", {722, 165, 252, 420}, nullptr},
        {"StaticText2", {757, 180, 217, 41}, "Select a display:"},
        {"cmbDisplay", {757, 221, 180, 20}, nullptr},
        {"Label1", {757, 258, 205, 24}, "Backlight:"},
        {"BacklightPopup", {757, 298, 180, 20}, nullptr},
        {"ShowPrevious", {757, 368, 183, 22}, "View Report"},
        {"cmdBeginTests", {222, 592, 161, 22}, "Begin Tests"},
        {"Quit", {822, 592, 115, 22}, "Quit"},
        {"cmdNextForCalibration", {754, 580, 180, 22}, "Calibrate"},
        {"cmdNext_Page2", {766, 579, 171, 25}, "Start Test"},
        {"cmdMeasureWhite", {763, 579, 171, 25}, "Start Test"},
        {"cmdYesGammaSetting", {708, 579, 102, 25}, "Yes"},
        {"cmdNoGammaSetting", {832, 579, 102, 25}, "No"},
        {"txtGamma", {544, 237, 168, 22}, ""},
        {"StaticText11", {189, 233, 343, 72}, "Enter the name or value of that Gamma preset here and click \"Measure\"."},
        {"cmdMeasureGamma", {778, 579, 156, 25}, "Measure"},
        {"cmdNewMeasurentGamma", {643, 579, 156, 25}, "New Measurement"},
        {"cmdNextForLuminance", {818, 579, 116, 25}, "Next"},
        {"StaticText12", {182, 135, 759, 26}, "Brightness and Contrast"},
        {"cmdStartContrast", {740, 579, 194, 25}, "Start Test"},
        {"StaticText26", {189, 175, 745, 81}, "If your display has different OSD settings, click \"Yes\", otherwise click \"No\"."},
        {"txtOSDSetting", {542, 181, 265, 22}, ""},
        {"cmdAddOSDSetting", {602, 220, 144, 25}, "Add"},
        {"lstOSDSettings", {542, 287, 265, 100}, nullptr},
        {"cmdNextGotoOSDMeasurement", {790, 579, 144, 25}, "Next"},
        {"cmdShowReport", {304, 197, 87, 27}, "Report"},
    };
    for (const auto& c : cases) {
        // Neither check stops the loop, and each names its control, so one run reports all the
        // controls that stand wrong.
        EXPECT_EQ(w.geometryOf(c.name), c.rect) << c.name;
        if (c.text != nullptr) {
            EXPECT_EQ(w.text(c.name), c.text) << c.name;
        }
    }
    // These two buttons are hidden but not idle: their enabled state still follows the saved
    // report, as a later test checks.
    EXPECT_FALSE(w.isShown("ViewReportButton"));
    EXPECT_FALSE(w.isShown("PrintReportButton"));
    EXPECT_EQ(w.text("ViewReportButton"), w.text("ShowPrevious"));
    // The tiles and the panel form one block from 173 to 974 without gaps.
    EXPECT_EQ(w.geometryOf("GamutRect").bottom() + 1, w.geometryOf("ToneResponseRect").top());
    // QRect::right() is left plus width minus one, so touching edges differ by one. Here 173 + 549
    // - 1 = 721, and one more is 722, the panel's left edge.
    EXPECT_EQ(w.geometryOf("GamutRect").right() + 1, w.geometryOf("Rectangle1").left());
}

// Each page is checked against the titles of all nine listed pages, so a label that sits on the
// wrong page fails twice: once missing, once out of place.
TEST_F(MainWindow, EachPageShowsItsOwnTitleAndNoneOfAnother)
{
    Window w = W();
    const struct {
        int page;
        const char* title;
    } pages[] = {{1, "StaticText3"}, {2, "StaticText32"}, {4, "StaticText1"}, {6, "StaticText34"}, {7, "StaticText35"},
                 {8, "StaticText36"}, {9, "StaticText12"}, {11, "StaticText39"}, {12, "StaticText40"}};
    // Qt counts the children of a hidden window as not visible, so the window has to be shown
    // before titles are looked for.
    Main().show();
    for (const auto& p : pages) {
        Main().PagePanel1->setCurrentIndex(p.page);
        for (const auto& other : pages)
            EXPECT_EQ(w.isShown(other.title), other.page == p.page) << p.page << " " << other.title;
        EXPECT_FALSE(w.isShown("cmdBeginTests")) << p.page;
    }
    EXPECT_EQ(Main().PagePanel1->count(), 14);
    // The blank pages keep their places in the stack, so the numbers of the pages after them, such
    // as 4, 6 and 11, hold. Removing one would shift the numbers the test sequence relies on.
    for (int empty : {3, 5, 10})
        EXPECT_TRUE(Main().PagePanel1->widget(empty)->children().isEmpty()) << empty;
    // Later tests expect to begin on the start page.
    Main().PagePanel1->setCurrentIndex(0);
}

TEST_F(MainWindow, ChoosingADisplayTakesItsStoredBacklightEveryTime)
{
    Window w = W();
    Main().show();
    // The three rows cover the three kinds of stored value: "3" has a row of its own, the third
    // display has none stored and gets the default, and "5" lies beyond the four rows. The last
    // two both end at "Wide LED", mode 2.
    const struct {
        int row;
        const char* backlight;
        std::int64_t mode;
    } cases[] = {{0, "GB LED", 3}, {2, "Wide LED", 2}, {1, "Wide LED", 2}};
    for (const auto& c : cases) {
        w.choose("cmbDisplay", c.row);
        EXPECT_EQ(w.text("BacklightPopup"), c.backlight) << c.row;
        EXPECT_EQ(globals::gSensorMode.load(), c.mode) << c.row;
        EXPECT_EQ(globals::gGamma, gDisplays->mObjects[std::size_t(c.row)]);
    }
    // The user's backlight choice lasts until a display is chosen again, the same
    // one included.
    w.choose("cmbDisplay", 0);
    // Row and mode are different numbers: row 0 is mode 2 and row 2 is mode 0. The display chosen
    // above left the pop-up at row 3, and each row here differs from the one before it, so every
    // step is a real change.
    const struct {
        int row;
        std::int64_t mode;
    } rows[] = {{2, 0}, {1, 1}, {3, 3}, {0, 2}};
    for (const auto& r : rows) {
        w.choose("BacklightPopup", r.row);
        EXPECT_EQ(globals::gSensorMode.load(), r.mode) << r.row;
    }
    // Display 0 is already the current one when it is chosen again. The mode must still go from 1
    // back to the stored 3, so the window has to act on the choice itself and not only on a
    // changed row.
    w.choose("BacklightPopup", 1);
    w.choose("cmbDisplay", 0);
    EXPECT_EQ(w.text("BacklightPopup"), "GB LED");
    EXPECT_EQ(globals::gSensorMode.load(), 3);
    EXPECT_EQ(Main().BacklightPopup->count(), 4);
}

TEST_F(MainWindow, ATilePressTogglesItsOwnBoxOnly)
{
    Window w = W();
    Main().show();
    // The point is given in the tile's own coordinates. In a tile 549 wide and 70 high it lies far
    // to the right of the box, so the tile has to pass the press on.
    w.click("ToneResponseRect", QPoint(400, 60));
    EXPECT_TRUE(w.isChecked("chkToneResponse"));
    EXPECT_FALSE(w.isChecked("chkGamut"));
    w.click("ToneResponseRect", QPoint(400, 60));
    EXPECT_FALSE(w.isChecked("chkToneResponse"));
    // The box lies on its tile. If both reacted to one press, the box would toggle twice and end
    // up clear again.
    w.click("chkGamut");
    EXPECT_TRUE(w.isChecked("chkGamut")) << "a press on the box itself toggles it once";
    w.click("chkGamut");
    EXPECT_FALSE(w.isChecked("chkGamut"));
}

TEST_F(MainWindow, BeginTestsWithoutATestSaysSoAndStays)
{
    Window w = W();
    Main().show();
    // No box may be ticked here, which holds because the tests before this one leave them all
    // clear.
    w.press("cmdBeginTests");
    EXPECT_EQ(gMessages, std::vector<QString>{"You must select at least one test."});
    EXPECT_EQ(Main().PagePanel1->currentIndex(), 0);
}

TEST_F(MainWindow, TheSequencerShowsTheFirstTickedTestsPage)
{
    const struct {
        std::vector<QCheckBox*> ticked;
        // The number of the test just finished, with 0 for none yet. After test 1, with gamut and
        // tone response ticked, the next ticked test is number 3, whose first page is 6. A value
        // of -1 counts as 0, so the contrast test opens on page 9.
        int after;
        int page;
    } cases[] = {
        {{Main().chkGamut, Main().chkToneResponse}, 0, 2},
        {{Main().chkGamut, Main().chkToneResponse}, 1, 6},
        {{Main().chkScreenUniformity, Main().chkWhitePointOSDsettings}, 0, 4},
        {{Main().chkScreenUniformity, Main().chkWhitePointOSDsettings}, 2, 11},
        {{Main().chkWhiteLuminanceAndContrast}, -1, 9},
        {{Main().chkCalibrationAccuracy, Main().chkToneResponse}, 1, 6},
    };
    for (const auto& c : cases) {
        // Every box in the window is cleared first, since ticks from the previous case would
        // otherwise add tests that the case does not name.
        for (QCheckBox* box : Main().findChildren<QCheckBox*>())
            box->setChecked(false);
        for (QCheckBox* box : c.ticked)
            box->setChecked(true);
        // NextTest is called directly, so the choice of page is checked without running any
        // measurement.
        Main().NextTest(c.after);
        EXPECT_EQ(Main().PagePanel1->currentIndex(), c.page) << c.after;
        EXPECT_TRUE(Main().isVisible());
    }
    // The ticks have to go, because the window is shared and a later Begin Tests would run them.
    for (QCheckBox* box : Main().findChildren<QCheckBox*>())
        box->setChecked(false);
    Main().DoStartingPage();
}

TEST_F(MainWindow, PresetPagesCollectNamesAsTyped)
{
    Window w = W();
    Main().show();
    Main().PagePanel1->setCurrentIndex(11);
    // An entry from an earlier visit, put there to show that a press on cmdOSDpresent empties the
    // list before new names are collected.
    Main().lstOSDSettings->addItem("left over");
    w.press("cmdOSDpresent");
    EXPECT_EQ(Main().PagePanel1->currentIndex(), 12);
    EXPECT_EQ(Main().lstOSDSettings->count(), 0);
    EXPECT_FALSE(globals::MeasureOSDonce);
    // The field is empty at this point, so the press must produce the message and add nothing.
    w.press("cmdAddOSDSetting");
    EXPECT_EQ(gMessages, std::vector<QString>{"Enter an OSD Setting"});
    // Names are taken exactly as typed. Three blanks count as a name, and the second "Movie" is
    // kept beside the first, which gives three rows. Only an empty field is refused.
    for (const char* name : {"Movie", "   ", "Movie"}) {
        w.type("txtOSDSetting", name);
        w.press("cmdAddOSDSetting");
        EXPECT_EQ(w.text("txtOSDSetting"), "");
    }
    ASSERT_EQ(Main().lstOSDSettings->count(), 3);
    EXPECT_EQ(Main().lstOSDSettings->item(1)->text(), "   ");
    // Return in the field adds the name, as Add does: two names, not "MovieGame".
    for (const char* name : {"Movie", "Game"}) {
        w.type("txtOSDSetting", name);
        w.pressReturn();
        EXPECT_EQ(w.text("txtOSDSetting"), "");
    }
    // Three rows from the Add button and two from the Return key, the new ones at the end.
    ASSERT_EQ(Main().lstOSDSettings->count(), 5);
    EXPECT_EQ(Main().lstOSDSettings->item(3)->text(), "Movie");
    EXPECT_EQ(Main().lstOSDSettings->item(4)->text(), "Game");
    w.pressReturn();
    // Both refusals are in the list, because gMessages is cleared between tests and not within
    // one: the first came from Add, the second from Return.
    EXPECT_EQ(gMessages, (std::vector<QString>{"Enter an OSD Setting", "Enter an OSD Setting"}))
        << "Return in an empty field";

    // Next with no name in the list: the page says so and no test starts.
    Main().PagePanel1->setCurrentIndex(11);
    w.press("cmdOSDpresent");
    // The state is noted before the press, so that the checks below can tell whether a test was
    // started, whatever earlier tests left in these globals.
    const auto before = globals::osd;
    const std::int64_t threadBefore = globals::currentthread;
    EXPECT_FALSE(w.isShown("lblOSDNoSetting"));
    // The list is empty again, since the press on cmdOSDpresent just cleared it, although five
    // names were added before.
    w.press("cmdNextGotoOSDMeasurement");
    EXPECT_EQ(Main().PagePanel1->currentIndex(), 12);
    EXPECT_TRUE(w.isShown("lblOSDNoSetting"));
    EXPECT_TRUE(w.text("lblOSDNoSetting").startsWith("No OSD setting is named yet")) << w.text("lblOSDNoSetting").toStdString();
    EXPECT_EQ(globals::osd, before) << "no presets test was started";
    EXPECT_EQ(globals::currentthread, threadBefore);
    // The first name added takes the notice away.
    w.type("txtOSDSetting", "Standard");
    w.pressReturn();
    EXPECT_FALSE(w.isShown("lblOSDNoSetting"));
    // The name must not stay behind in the shared window.
    Main().lstOSDSettings->clear();

    Main().PagePanel1->setCurrentIndex(6);
    // The text is set before the press to show that this page differs from the presets page: there
    // the list is emptied, here the name survives.
    Main().txtGamma->setText("2.2");
    w.press("cmdYesGammaSetting");
    EXPECT_EQ(Main().PagePanel1->currentIndex(), 7);
    EXPECT_FALSE(globals::MeasureLuminanceOnlyOnce);
    // Yes only opens the page for the name. No luminance thread may exist until a measurement is
    // asked for.
    EXPECT_EQ(Main().mLuminanceThread(), nullptr);
    EXPECT_EQ(w.text("txtGamma"), "2.2") << "Yes keeps the name";
    Main().DoStartingPage();
}

TEST_F(MainWindow, StepBarListsTheWorkflowWithTheAnalysisStepIndented)
{
    const auto& steps = Main().StatusBar1->Steps();
    std::vector<QString> captions;
    for (const auto& s : steps)
        captions.push_back(s.second->Caption);
    EXPECT_EQ(captions, (std::vector<QString>{"Welcome", "Select Workflow", "Calibration", "Save", "View Results",
                                              "Overview", "Display Analysis"}));
    const auto places = Main().StatusBar1->Layout();
    // An assertion, because the lines below read up to places[6].
    ASSERT_EQ(places.size(), 7u);
    // Captions start where the current-step picture ends, so its width is the unit for the
    // expected positions.
    const int w = ProgressBarCurrentTask().width();
    EXPECT_EQ(places[0].picture, QPoint(0, 0));
    EXPECT_EQ(places[0].caption_at.x(), w);
    // The last step is set in. With a picture 20 points wide, for example, it would stand at |8 -
    // 20| - 7 = 5 and its caption at 28, which is 8 further right than the captions of the main
    // steps.
    EXPECT_EQ(places[6].picture.x(), std::abs(8 - w) - 7);
    EXPECT_EQ(places[6].caption_at.x(), w + 8);
    // Only the order from top to bottom is checked, not the distance between steps.
    for (std::size_t i = 1; i < places.size(); ++i)
        EXPECT_GT(places[i].picture.y(), places[i - 1].picture.y());

    // Steps are keyed by their caption in lower case; an invisible one takes no room.
    StautsBarCanvas bar;
    bar.resize(160, 438);
    bar.SetPictureCurrent(ProgressBarCurrentTask());
    auto a = Main().SetStatusIndicatorProgress("Step", 2, 0, true);
    auto hidden = Main().SetStatusIndicatorProgress("Hidden", 2, 0, false);
    // "STEP" and "Step" share the key "step", so this one takes the earlier one's place. Three
    // steps go in and two remain, with b at index 0. The invisible one still counts as a step but
    // gets no place in the layout.
    auto b = Main().SetStatusIndicatorProgress("STEP", 1, 0, true);
    EXPECT_EQ(a->FontSize, 12);
    bar.AddStatusBars({a, hidden, b});
    ASSERT_EQ(bar.Steps().size(), 2u);
    EXPECT_EQ(bar.Steps()[0].second, b);
    EXPECT_EQ(bar.Layout().size(), 1u);
    // The far corner counts as inside: a point equal to the width and height is accepted, a
    // negative one is not.
    EXPECT_TRUE(bar.OverMe(160, 438));
    EXPECT_FALSE(bar.OverMe(-1, 0));
    bar.Clear();
    EXPECT_TRUE(bar.Steps().empty());
}

TEST_F(MainWindow, HelpLinkOpensThePageEachTimeAndLightsUpUnderTheMouse)
{
    Window w = W();
    Main().show();
    // SetUp does not clear this list, and the checks below compare its whole content.
    gUrls.clear();
    w.hover("btn_ClickToLearn");
    EXPECT_EQ(w.textColor("btn_ClickToLearn"), QColor(0x66, 0xB5, 0xFF));
    EXPECT_EQ(Main().cursor().shape(), Qt::PointingHandCursor);
    w.leave("btn_ClickToLearn");
    EXPECT_EQ(w.textColor("btn_ClickToLearn"), QColor(0, 0, 0));
    EXPECT_EQ(Main().cursor().shape(), Qt::ArrowCursor);

    // No settings, or a "helpURL" that is no https address: the link says that no
    // help address is set, and a press opens nothing.
    EXPECT_EQ(w.text("btn_ClickToLearn"), "No help page address is set.");
    w.click("btn_ClickToLearn");
    EXPECT_TRUE(gUrls.empty());
    // Until now there was no settings object at all. From here on one exists, so the loop tests
    // bad values and not a missing store.
    globals::gNewPrefs = std::make_shared<XmlPreferences>(
        globals::kCompanyName, globals::GetApplicationNameForTarselPrefsFolder(), CONSTs::IDS_PrefsFileName());
    // Each entry fails in its own way: empty, blank, another scheme, no scheme at all, or the
    // right scheme with no host after it. A test for the scheme's prefix alone would let that last
    // kind through.
    for (const char* address : {"", "   ", "http://help.example.org/tarsel", "file:///etc/passwd", "https://",
                                "javascript:alert(1)", "help.example.org/tarsel"}) {
        // The value changes while the window stays open, so the link has to read the setting at
        // each press and not once at start.
        globals::gNewPrefs->SetValue(QStringLiteral("helpURL"), QString::fromLatin1(address), true);
        w.click("btn_ClickToLearn");
        EXPECT_TRUE(gUrls.empty()) << address;
        EXPECT_EQ(w.text("btn_ClickToLearn"), "No help page address is set.") << address;
    }

    // An address set while the program runs counts from the next press on, and
    // each press opens the page again.
    globals::gNewPrefs->SetValue(QStringLiteral("helpURL"), QStringLiteral("https://help.example.org/tarsel"), true);
    // The caption still shows the notice until this press, which reads the new address, changes
    // the caption and opens the page.
    w.click("btn_ClickToLearn");
    EXPECT_EQ(w.text("btn_ClickToLearn"), "Click to learn more...");
    w.click("btn_ClickToLearn");
    // The page opened is not the bare setting: the link adds its own section suffix to the stored
    // address.
    const QString url = QStringLiteral("https://help.example.org/tarsel-section-tarsel");
    EXPECT_EQ(gUrls, (std::vector<QString>{url, url}));
    // Without this the address would stay set for the tests that follow.
    globals::gNewPrefs.reset();
}

TEST_F(MainWindow, KeysReachOnlyTheHiddenCancelButton)
{
    // Character 27 is Escape, the one key of the three that finds a button. Character 13 is
    // Return; it must find none, so a stray Return cannot begin the tests.
    EXPECT_TRUE(globals::ProcessKeyDown(&Main(), QString(QChar(27))));
    EXPECT_FALSE(globals::ProcessKeyDown(&Main(), QString(QChar(13))));
    EXPECT_FALSE(globals::ProcessKeyDown(&Main(), QString(QChar(3))));
    EXPECT_EQ(Main().PagePanel1->currentIndex(), 0);
}

TEST_F(MainWindow, ShowPreviousOpensASavedReportAndComesBackAsItWas)
{
    Window w = W();
    Main().show();
    auto* report = dynamic_cast<wizard::HandOffOnly*>(&wizard::Report());
    ASSERT_NE(report, nullptr);
    QTemporaryDir dir;
    const struct {
        // An empty name stands for a cancelled dialog: the chooser is asked once, and there is
        // neither a message nor a document.
        QString file;
        QByteArray content;
        bool loads;
        bool message;
        // The two last fields have defaults, so a case that brings no message and uses an ordinary
        // file can leave them out.
        const char* said = ""; // the message, when there is one
        bool othersFile = false; // a file the user cannot read
    } cases[] = {
        {QString(), {}, false, false},
        {dir.filePath("broken.xml"), "<Tarsel><Version>2</Vers", false, true,
         "The file \"broken.xml\" is not a report that can be shown."},
        {dir.filePath("locked.xml"), "<Tarsel><Version>2</Version></Tarsel>", false, true,
         "The file \"locked.xml\" cannot be opened: Permission denied.", true},
        {dir.filePath("saved.xml"), "<Tarsel><Version>2</Version></Tarsel>", true, false},
    };
    for (const auto& c : cases) {
        gMessages.clear();
        report->loaded.clear();
        // The QFile lives only inside this block, so the content is flushed and closed before the
        // button is pressed.
        if (!c.file.isEmpty()) {
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // The mode is changed after writing, as the file could not be prepared otherwise.
        if (c.othersFile) {
            ASSERT_TRUE(testsupport::MakeUnreadableFile(c.file));
        }
        gChosenFile = c.file;
        // What the user sees while choosing and while told of a refused file.
        std::vector<std::pair<bool, bool>> seen; // (main window shown, report shown)
        // The state is recorded inside the hook because it can't be seen later: by the time the
        // press returns, the windows are back as they were.
        wizard::Hooks().chooseXmlFile = [&](QWidget*, const QString&) {
            seen.emplace_back(Main().isVisible(), report->shown);
            return gChosenFile;
        };
        qui::setMsgBoxHandler([&](const QString& m, int, const QString&) {
            gMessages.push_back(m);
            seen.emplace_back(Main().isVisible(), report->shown);
            return int(qui::kMsgOK);
        });
        {
            // As an ordinary user: root reads any file.
            testsupport::ObeyFileModes user;
            w.press("ShowPrevious");
        }
        // One entry comes from the file dialog and one more from the message, so the refused files
        // give two and the cancelled and the good one give a single entry.
        ASSERT_EQ(seen.size(), c.message ? 2u : 1u) << c.file.toStdString();
        for (const auto& [mainShown, reportShown] : seen) {
            EXPECT_TRUE(mainShown) << c.file.toStdString() << ": the user stays on the main window";
            EXPECT_FALSE(reportShown) << c.file.toStdString() << ": no report window before a document was read";
        }
        // The list of facts was cleared before the press, so an empty value means that nothing was
        // loaded in this case and not in an earlier one.
        EXPECT_EQ(report->loaded, c.loads ? c.file : QString()) << c.file.toStdString();
        EXPECT_EQ(gMessages.size(), c.message ? 1u : 0u) << c.file.toStdString();
        if (c.message && !gMessages.empty()) {
            EXPECT_EQ(gMessages.front(), QString::fromUtf8(c.said));
        }
        EXPECT_TRUE(Main().isVisible());
        EXPECT_FALSE(report->shown);
        EXPECT_FALSE(report->openprev) << "the report's close cleared it";
        EXPECT_EQ(Main().PagePanel1->currentIndex(), 0);
    }
    gChosenFile.clear();
    // The hooks set in the loop refer to local variables of this test. They are replaced before it
    // ends, so that later tests do not call into variables that are gone.
    wizard::Hooks().chooseXmlFile = [](QWidget*, const QString&) { return gChosenFile; };
    qui::setMsgBoxHandler([](const QString& m, int, const QString&) {
        gMessages.push_back(m);
        return int(qui::kMsgOK);
    });
}

TEST_F(MainWindow, ReportButtonsFollowTheSavedReportOfTheChosenDisplay)
{
    Window w = W();
    // The first choice is made with no saved report in the folder, to see the buttons disabled
    // before the file appears.
    w.choose("cmbDisplay", 0);
    EXPECT_FALSE(w.isEnabled("ViewReportButton"));
    // The file carries the name the user sees, "Display One", and not the internal name "first".
    const QString saved = QDir(wizard::ReportsFolder()).filePath("Display One.xml");
    {
        QFile f(saved);
        // Nothing is written. An empty file is enough, because the buttons depend on its presence
        // and not on its content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Choosing the same display again makes the window look for the file once more.
    w.choose("cmbDisplay", 0);
    EXPECT_TRUE(w.isEnabled("ViewReportButton"));
    EXPECT_TRUE(w.isEnabled("PrintReportButton"));
    EXPECT_FALSE(w.isShown("ViewReportButton"));
    QFile::remove(saved);
    // Going back to the start page looks for the file too, so the buttons follow its removal
    // without a new choice of display.
    Main().DoStartingPage();
    EXPECT_FALSE(w.isEnabled("PrintReportButton"));
}

// Each caption reads as before, with its first letter as its mnemonic: Alt+F
// opens the menu, A, P and Q choose its items.
TEST_F(MainWindow, MenuBarHoldsTheFileMenu)
{
    // The text a caption shows: "&" marks the mnemonic, "&&" is an "&".
    const auto shown = [](const QString& caption) {
        // Each "&" is skipped and the character after it is taken as it is, so "&File" gives
        // "File" and "A&&B" gives "A&B". A lone "&" at the very end has nothing after it and is
        // kept.
        QString text;
        for (int i = 0; i < caption.size(); ++i) {
            if (caption[i] == u'&' && i + 1 < caption.size())
                ++i;
            text += caption[i];
        }
        return text;
    };
    MenuBarMac bar;
    const QList<QAction*> menus = bar.actions();
    // An assertion, since menus[0] is read next.
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(shown(menus[0]->text()), "File");
    // Qt derives the shortcut from the letter after the "&", so this also shows that the caption
    // marks one.
    EXPECT_EQ(QKeySequence::mnemonic(menus[0]->text()), QKeySequence("Alt+F"));
    QMenu* file = menus[0]->menu();
    ASSERT_NE(file, nullptr);
    QStringList names, captions, mnemonics;
    for (QAction* item : file->actions()) {
        names << item->objectName();
        captions << shown(item->text());
        mnemonics << QKeySequence::mnemonic(item->text()).toString();
    }
    // Names, captions and mnemonics are compared as whole lists, so a new or moved item has to be
    // entered in all three, and in the index used for the Quit shortcut below.
    EXPECT_EQ(names, (QStringList{"MenuItemAbout", "FilePageSetup", "FileQuit"}));
    EXPECT_EQ(captions, (QStringList{"About", "Page Setup...", "Quit"}));
    EXPECT_EQ(mnemonics, (QStringList{"Alt+A", "Alt+P", "Alt+Q"}));
    EXPECT_EQ(file->actions()[2]->shortcut(), QKeySequence("Ctrl+Q"));
}
