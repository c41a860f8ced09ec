// The start-up in this process, with the suite's plug-ins in the private world.
#include "ShellFixture.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/Measurements.h"
#include "analysis/shell/CurvantTracker.h"
#include "analysis/state/TextCatalogue.h"
#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "shared/plugins/PluginLoader.h"
#include "shared/settings/PreferencesUtils.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/Window.h"

#include <QFile>

namespace {

// Runs the real Event_Open with the plug-ins loaded and a plain window in place of the program's
// main window. Each test ends with DoQuit and then Event_Close, so the global objects and the
// mutex do not pass into the next test.
class AppStartupTest : public ShellTest {
protected:
    static void SetUpTestSuite()
    {
        ShellTest::SetUpTestSuite();
        // The static local loads the plug-ins once in the process and keeps the result, even if
        // the suite is set up again. Their services are installed only after the load has
        // succeeded.
        static const bool loaded = [] {
            const auto report = quello::loadSuitePlugins(qplugin::Runtime::instance());
            return report.ok();
        }();
        ASSERT_TRUE(loaded);
        shell::InstallPluginServices(qplugin::Runtime::instance());
    }
    void SetUp() override
    {
        ShellTest::SetUp();
        // The hook hands out a plain pointer while the fixture keeps ownership. It captures this,
        // so TearDown must clear it before the fixture goes. The 800 by 600 content size is the
        // one the centring check counts on.
        App::showMainWindow = [this] {
            mainWindow = std::make_unique<qui::Window>("wndMain", qui::WindowKind::Document);
            mainWindow->setContentSize(800, 600);
            mainWindow->show();
            return mainWindow.get();
        };
    }
    void TearDown() override
    {
        // The first test has already quit and closed by itself, so both calls must bear being
        // repeated.
        App::DoQuit();
        App::Event_Close();
        App::showMainWindow = nullptr;
        mainWindow.reset();
        ShellTest::TearDown();
    }
    std::unique_ptr<qui::Window> mainWindow;
};

TEST_F(AppStartupTest, OpenMakesTheGlobalObjectsAndCentresTheMainWindowOnTheMeasuredDisplay)
{
    {
        // The setting is stored through a separate object whose life ends before start-up.
        // Event_Open must then find the text "3" and turn it into the number 3.
        XmlPreferences own(globals::kCompanyName, globals::GetApplicationNameForTarselPrefsFolder(),
                           CONSTs::IDS_PrefsFileName());
        own.SetValue("exactSensor", QString("3"), true);
    }
    const QString utilitySettings = PreferencesUtils::GetFolderItemForPreferencesFile(
        App::kCompanyName(), "QuelloUtility", CONSTs::IDS_PrefsFileName());
    // Any file from an earlier run is removed first, so that its existence later proves that
    // Event_Open wrote it.
    QFile::remove(utilitySettings);

    App::Event_Open();
    EXPECT_TRUE(quits.empty());
    EXPECT_TRUE(App::fMutexEntered);
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel"));
    // The objects used through their pointers below are asserted, so a failed start-up ends the
    // test here instead of crashing it.
    ASSERT_TRUE(globals::gGamma);
    EXPECT_TRUE(globals::gMath);
    ASSERT_TRUE(globals::gmeasure);
    ASSERT_TRUE(globals::gQCU_Prefs);
    EXPECT_TRUE(QFile::exists(utilitySettings)) << "the utility's settings file is written with its defaults";
    EXPECT_EQ(App::m_exactSensor, 3);
    EXPECT_EQ(globals::gmeasure->ExactSensor(), 3);
    EXPECT_TRUE(globals::gmeasure->Autoscaling()) << "readings auto-range";
    EXPECT_TRUE(App::fHasOLEDDisplayType);
    EXPECT_FALSE(App::fHasHighBrightnessDisplayType) << "hasHighBrightness defaults to False";

    // Centred on the screen of the display under test.
    const auto display = qdisplay::DisplayServices::instance().displayById(globals::gGamma->GetMonitorHandle());
    ASSERT_TRUE(display.has_value());
    ASSERT_TRUE(mainWindow);
    // The display's own origin is added, because it need not be 0,0 with several screens. On a
    // 1440 by 900 display at the origin the corner would be at 320,150.
    const QPoint expected(display->bounds.x + (display->bounds.width - 800) / 2,
                          display->bounds.y + (display->bounds.height - 600) / 2);
    EXPECT_EQ(mainWindow->geometry().topLeft(), expected);

    App::DoQuit();
    // The two steps release different things: DoQuit gives up the mutex, and after Event_Close the
    // global objects are gone.
    EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel"));
    App::Event_Close();
    EXPECT_FALSE(globals::gGammaTracker);
    EXPECT_FALSE(globals::gQCU_Prefs);
}

TEST_F(AppStartupTest, SecondCopyStopsBeforeTheGlobalObjects)
{
    // A second mutex object with the same name plays the running copy, so no second process is
    // needed.
    qsync::NamedMutex other("QuelloCTarsel");
    ASSERT_TRUE(other.tryLock());
    QStringList shown;
    // The handler notes the text and answers OK at once; a real message box would wait for a user.
    qui::ScopedMsgBoxHandler record([&](const QString& text, int, const QString&) {
        shown << text;
        return qui::kMsgOK;
    });
    App::Event_Open();
    EXPECT_EQ(shown, QStringList{"The application is already running in another window"});
    // One entry with code 0: the second copy asks to quit once, and not as a failure.
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_FALSE(App::fMutexEntered);
    EXPECT_FALSE(globals::gQCU_Prefs);
    EXPECT_FALSE(mainWindow) << "no main window for a second copy";
    EXPECT_TRUE(other.isHeld()) << "the running copy keeps its mutex";
}

} // namespace
