// One run of all six tests, clicked through the main window and every guidance
// window in the virtual world, to the hand-off of the results document to the
// report window and back to the start page.
#include "tests/analysis/guidance/GuidanceHarness.h"

#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndProgress.h"
#include "analysis/guidance/wndTarget.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/Task.h"
#include "analysis/state/globals.h"
#include "analysis/wizard/DisplayChoice.h"
#include "analysis/wizard/ReportHandOff.h"
#include "analysis/wizard/wndMain.h"
#include "shared/ui/MessageBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace guidancetest;
using measuretest::ChildNames;
using measuretest::ChildTexts;
using measuretest::Near;
using measuretest::ParseXYZ;
using measuretest::RootElements;
using testsupport::Window;

namespace {

// The world's one display, under the name the user sees.
class WorldDisplay final : public wizard::DisplaySource {
public:
    // The list is built anew at each call from whatever globals::gGamma holds at that moment, so
    // the window offers the very object the global refers to and not a second one.
    std::vector<std::shared_ptr<Curvant>> Displays() override { return {globals::gGamma}; }
    QString GetValue(Curvant&, const QString& key, const QString& defaultValue) override
    {
        // Both name keys give the same text. The window shows it in its display pop-up and the
        // report carries it, and the checks further down compare both with this one string.
        if (key == "DisplayNameUser" || key == "DisplayName")
            return QStringLiteral("Measure Test");
        // By the backlight tables, firmware mode 2 belongs to row 0 of the pop-up, so this value
        // has a row even in the short list.
        if (key == "Backlight")
            return QStringLiteral("2");
        return defaultValue;
    }
};

} // namespace

// The test drives two kinds of windows. Guidance windows are answered by rules given to the driver
// beforehand, while the main window's pages are pressed by hand, each once the world has been
// pumped far enough for the page to show.
TEST(WizardFullRun, AllSixTestsClickedThroughReachTheReport)
{
    TestRun run = Reset();
    QTemporaryDir home;
    QTemporaryDir data;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    // QFile creates a missing file but not a missing folder, so the folder has to exist before the
    // patch list is opened for writing.
    ASSERT_TRUE(QDir(data.path()).mkpath("Tarsel"));
    {
        // The inner scope ends the QFile, which flushes and closes it, so the three rows are on
        // disk before anything reads them. Each row is a name and three numbers parted by tabs.
        QFile file(data.filePath("Tarsel/patches.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Sky\t65\t-5\t-20\nSkin\t70\t12\t16\nGrass\t50\t-40\t40\n");
    }
    qputenv("QUELLO_DATA_DIR", data.path().toLocal8Bit());
    // The source has to be in place before the main window opens, because the pop-up is expected
    // to show its display right afterwards.
    wizard::SetDisplaySource(std::make_shared<WorldDisplay>());
    // An empty quit hook keeps the program's quit request from ending the test process.
    wizard::Hooks().quit = [] {};
    // A fresh stand-in for the report: an earlier run's hand-off is not this one's.
    wizard::SetReportWindow(nullptr);
    wizard::OpenMainWindow();
    wndMain& main = wndMain::Instance();
    wndMain::ConnectTestWindows();
    Window w(&main);
    EXPECT_EQ(w.text("cmbDisplay"), "Measure Test");

    // A press toggles a box, so this ticks all six only because a fresh window starts with them
    // clear.
    for (const char* box : {"chkGamut", "chkToneResponse", "chkWhiteLuminanceAndContrast", "chkWhitePointOSDsettings",
                            "chkScreenUniformity", "chkCalibrationAccuracy"})
        w.press(box);

    // These rules must stand before Begin Tests is pressed, since the windows come up while the
    // world is being pumped and the test itself has no other place to press their buttons.
    // AllAnswered() checks them at the end.
    testsupport::WindowDriver driver;
    AnswerEach(driver, "wndPlaceSensor", "cmdOKforMeasurement", 5);
    AnswerEach(driver, "wndPlaceSensorToMeasureUniformity", "Measure", 9);
    AnswerEach(driver, "wndNextUniformityResult", "Cancel", 4);
    AnswerEach(driver, "wndOSDSettings", "Measure", 5);
    AnswerEach(driver, "wndCalibrationAccuracy", "cmdOKforMeasurement", 1);

    // The pointer form of dynamic_cast gives null for any other report type, so the assertion
    // below stops the test before a wrong object is read.
    auto* report = dynamic_cast<wizard::HandOffOnly*>(&wizard::Report());
    ASSERT_NE(report, nullptr);
    w.press("cmdBeginTests");
    // The calibration page may or may not come between the start page and the first test, so its
    // button is pressed only when page 1 is really showing.
    if (main.PagePanel1->currentIndex() == 1)
        w.press("cmdNextForCalibration");

    // Each test's page, then its start button.
    const struct {
        // These are the first pages of tests 1 to 5 in running order. The sixth test has no entry
        // here: its window is answered by the driver's wndCalibrationAccuracy rule.
        int page;
        const char* button;
    } pages[] = {{2, "cmdNext_Page2"},
                 {4, "cmdMeasureWhite"},
                 {6, "cmdNoGammaSetting"},
                 {9, "cmdStartContrast"},
                 {11, "cmdMeasureBlack11"}};
    for (const auto& p : pages) {
        // Both conditions are needed. The page index can already be right while the main window is
        // still hidden, and the button is to be pressed only when the user could see it.
        ASSERT_TRUE(run.world.PumpUntil([&] { return main.isVisible() && main.PagePanel1->currentIndex() == p.page; },
                                        60000))
            << "page " << p.page << " never came; messages: "
            << (run.messages.empty() ? "" : run.messages.front().toStdString());
        w.press(p.button);
    }
    ASSERT_TRUE(run.world.PumpUntil([&] { return report->handOffs == 1; }, 60000));
    // The hand-off is counted before the remaining work is done, so the world is left to settle
    // before the final state is checked.
    ASSERT_TRUE(run.world.Settle());
    EXPECT_TRUE(AllAnswered());
    // gtest evaluates the streamed text only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(run.messages.empty()) << run.messages.front().toStdString();

    // The hand-off: the run's document under the display's name.
    ASSERT_EQ(report->document, globals::gReportXML);
    EXPECT_EQ(report->displayName, "Measure Test");
    const QDomElement root = report->document->documentElement();
    EXPECT_EQ(root.tagName(), "Tarsel");
    // The comparison includes the order. The elements follow the running order of the tests, with
    // uniformity second, and not the order in which the boxes were ticked above.
    EXPECT_EQ(ChildNames(root), (QStringList{"Version", "DisplayName", "gamut", "uniformity", "tone", "contrast", "osd",
                                             "coloraccuracy"}));
    EXPECT_EQ(root.firstChildElement("Version").text(), "2");
    EXPECT_EQ(root.firstChildElement("DisplayName").text(), "Measure Test");
    // Values that follow the virtual panel model.
    const QDomElement gamut = RootElements("gamut").at(0);
    for (const auto& [name, r, g, b] : {std::tuple{"white", 255, 255, 255}, std::tuple{"red", 255, 0, 0},
                                        std::tuple{"blue", 0, 0, 255}})
        EXPECT_TRUE(Near(ParseXYZ(gamut.firstChildElement(name).text()), run.world.expected(r, g, b))) << name;
    const QDomElement osd = RootElements("osd").at(0);
    EXPECT_EQ(osd.firstChildElement("meas").firstChildElement("title").text(), "OSD Preset 1");
    EXPECT_EQ(ChildNames(RootElements("uniformity").at(0)).size(), 4);
    // Three samples, one for each row written to patches.txt.
    EXPECT_EQ(ChildTexts(RootElements("coloraccuracy").at(0), "sample").size(), 3);

    // Back on the start page with every guidance and patch window closed.
    EXPECT_EQ(main.PagePanel1->currentIndex(), 0);
    EXPECT_TRUE(main.isVisible());
    // Existing() is used in place of Instance() because the check is whether a window is there at
    // all.
    EXPECT_EQ(wndPatch::Existing(), nullptr);
    EXPECT_EQ(wndTarget::Existing(), nullptr);
    EXPECT_EQ(wndProgress::Existing(), nullptr);
    EXPECT_TRUE(run.world.ProfileCurvesLoaded());

    qunsetenv("QUELLO_DATA_DIR");
    CloseAll();
    // The window goes before its display source is taken away, so it never lives without one.
    // Neither main nor w may be used after this line.
    delete &main;
    wizard::SetDisplaySource(nullptr);
}
