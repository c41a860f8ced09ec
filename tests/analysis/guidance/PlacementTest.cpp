// The guidance and full-screen windows on a second display: a world of two
// displays side by side, the second one under test.
#include "analysis/guidance/GuidanceSupport.h"
#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndPlaceSensor.h"
#include "analysis/guidance/wndTarget.h"
#include "analysis/measure/Curvant.h"
#include "analysis/state/globals.h"
#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "shared/plugins/PluginLoader.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>


namespace {

class NoMain final : public guidance::MainWindowSide {
public:
    void MainShow() override {}
    void MainHide() override {}
    void MainSetPage(int) override {}
    void NextTest(int) override {}
    QString GammaPresetText() override { return {}; }
    void SetGammaPresetText(const QString&) override {}
    void FocusNewMeasurement() override {}
    int OSDRowCount() override { return 0; }
    QString OSDRowText(int) override { return {}; }
    void ClearOSDRows() override {}
};

// The calibration object of the display at this index of the tracker.
std::shared_ptr<Curvant> GammaObject(int index)
{
    qplugin::Runtime& runtime = qplugin::Runtime::instance();
    // Created and initialised on the first call only, then kept until the process ends. Later
    // calls ask the same tracker for another index. The suite's plugins must be loaded before the
    // first call, because the runtime creates the tracker by its class name.
    static qplugin::ObjectRef tracker = [&runtime] {
        qplugin::ObjectRef t = runtime.create("CurvantTracker");
        std::vector<qplugin::Value> args = {qplugin::Value::ofInteger(0)};
        runtime.call(t.get(), runtime.bindMethod("CurvantTracker", "Initialize( unused As Integer )"), args);
        return t;
    }();
    std::vector<qplugin::Value> args = {qplugin::Value::ofInteger(index)};
    const qplugin::Value object = runtime.call(
        tracker.get(), runtime.bindMethod("CurvantTracker", "GetGammaObject( index As Integer ) As Curvant"), args);
    return std::make_shared<Curvant>(runtime, object.object);
}

// The tests share one private world, one set of test windows and the global gGamma, so each test
// has to close what it opened before the next one starts.
class SecondDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::enterPrivateWorld("quello-guidance", "default"); // removed when the process ends
        testsupport::ensureApplication();
        // A failed ASSERT leaves this function at once, so the test windows are not registered
        // when the plugins do not load.
        ASSERT_TRUE(quello::loadSuitePlugins(qplugin::Runtime::instance()).ok());
        measure::SetTestWindows(std::make_shared<guidance::GuidanceTestWindows>(std::make_shared<NoMain>()));
    }
    static void TearDownTestSuite()
    {
        guidance::CloseGuidanceOnMainClose();
        // Deferred deletions wait for an event loop, and none runs here. Sending them by hand
        // destroys what closing has scheduled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        globals::gGamma.reset();
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that stops halfway leaves no windows open for
        // the next one.
        guidance::CloseGuidanceOnMainClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(SecondDisplay, WindowsOpenOnTheDisplayUnderTestNotOnTheMainOne)
{
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    ASSERT_EQ(displays.size(), 2u);
    const struct {
        // The second display comes first and the main one after it, which shows that placement
        // follows gGamma and does not stick to the first choice.
        int index;
    } cases[] = {{1}, {0}};
    for (const auto& c : cases) {
        globals::gGamma = GammaObject(c.index);
        const qdisplay::Rect b = displays[std::size_t(c.index)].bounds;
        // Ties the tracker's index to the position in the display list. If the two orders
        // differed, the bounds expected below would belong to another display.
        ASSERT_EQ(globals::gGamma->GetMonitorHandle(), displays[std::size_t(c.index)].id);
        wndPlaceSensor::Instance().show();
        testsupport::Window place = testsupport::WindowDriver::find("wndPlaceSensor");
        // The window is 464 x 180 and stands an eighth of the free width and height from the
        // display's corner. On a 1920 x 1080 display starting at x 1920 that is 1920 + 1456 / 8 =
        // 2102 across and 900 / 8 = 112 down.
        EXPECT_EQ(place.geometry().topLeft(), QPoint(b.x + (b.width - 464) / 8, b.y + (b.height - 180) / 8)) << c.index;
        measure::Windows().TargetShow();
        EXPECT_EQ(testsupport::WindowDriver::find("wndTarget").geometry(), QRect(b.x, b.y, b.width, b.height));
        measure::PatchWindow& patch = measure::Windows().Patch();
        patch.Show();
        EXPECT_EQ(patch.Bounds(), b);
        EXPECT_EQ(patch.m_colorspace().displayId, displays[std::size_t(c.index)].id)
            << "the patch colours are the measured display's device values";
        // Without this the second pass could find windows still placed for the display of the
        // first.
        guidance::CloseGuidanceOnMainClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SecondDisplay, AnUnknownDisplayPlacesTheWindowsOnTheMainDisplay)
{
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    ASSERT_EQ(displays.size(), 2u);
    // A display that is present keeps its own id, even when it is the main one. The 0 expected
    // below is therefore kept for ids that are not found.
    EXPECT_EQ(guidance::PlacementDisplayId(displays[1].id), displays[1].id);
    EXPECT_EQ(guidance::PlacementDisplayId(displays[0].id), displays[0].id);
    EXPECT_EQ(guidance::PlacementDisplayId(0x7e57), 0u) << "a display that went away: the main display";
}
