/*
 * Runs menu commands by tag, either directly through DoHandleQuelloCMenu or after a delay through
 * CommandTimer. The fixture replaces each action with one that appends a word to ran, so a test
 * reads what was carried out and in which order. Time is virtual: a started command waits until
 * timers.advance reaches its due moment. The global semaphore, the suite programs' running state
 * and the quitting flag decide whether a command goes through.
 */
#include "utility/statusmenu/CommandDispatch.h"

#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "utility/app/ProcessVisibility.h"
#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"

#include <gtest/gtest.h>

using namespace statusmenu;

namespace {

class CommandDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setInstance hands back the service it replaces, which TearDown needs to put it back.
        previousService = qtimer::TimerService::setInstance(&timers);
        Globals::gSemaphore = std::make_unique<Globals::Semaphore>(1);
        app.fProcess = &process;
        actions.about = [this] { ran << "about"; };
        actions.preferences = [this] { ran << "prefs"; };
        actions.status = [this] { ran << "status"; };
        actions.loadAllLUTs = [this](bool startup) { ran << (startup ? "luts-startup" : "luts"); };
        actions.oneClickCalibrate = [this](std::int64_t i) { ran << "calibrate " + QString::number(i); };
        actions.oneClickRecalibrate = [this](std::int64_t i) { ran << "recal " + QString::number(i); };
        actions.messageBox = [this](const QString& text) { ran << text; };
        // Reads the member at call time, so a test can flip merlo after the timer has been built.
        actions.merloRunning = [this] { return merlo; };
        actions.tarselRunning = [this] { return false; };
        tags.firstCalibrate = 2500;
        // The last tag belongs to the range: 2501 still runs as display 1, while 2502 runs
        // nothing.
        tags.lastCalibrate = 2501;
        tags.firstRecalibrate = 2600;
        tags.lastRecalibrate = 2601;
        timer = std::make_unique<CommandTimer>(app, actions, tags);
    }
    void TearDown() override
    {
        // The command timer goes while the virtual service it was started on is still installed.
        timer.reset();
        Globals::gSemaphore.reset();
        // The table of tags ends with debug mode on, which would otherwise leak into later tests.
        Globals::DEBUG_ = false;
        qtimer::TimerService::setInstance(previousService);
    }

    qclock::FakeClock clock;
    qtimer::VirtualTimerService timers{clock};
    qtimer::TimerService* previousService = nullptr;
    UtilityApp app;
    utility::RecordingProcessVisibility process;
    CommandActions actions;
    OneClickTags tags;
    std::unique_ptr<CommandTimer> timer;
    QStringList ran;
    bool merlo = false;
};

} // namespace

TEST_F(CommandDispatch, TwoChoicesWithinHalfASecondRunOnlyTheSecond)
{
    timer->Start(500, kTagAbout, "About");
    timers.advance(300);
    // Starting again replaces the waiting command and restarts the delay. The first was due at 500
    // ms; the second, started at 300, is due at 800, so at 799 nothing has run.
    timer->Start(500, kTagExplainStatus, "Explain Status...");
    timers.advance(499);
    EXPECT_TRUE(ran.isEmpty());
    timers.advance(1);
    EXPECT_EQ(ran, QStringList{"status"});
    timers.advance(5000); // single shot: nothing more
    EXPECT_EQ(ran, QStringList{"status"});
}

TEST_F(CommandDispatch, CommandsAreDroppedWhileBusyOrWhileTheSuiteRuns)
{
    ASSERT_TRUE(Globals::gSemaphore->TrySignal()); // a job holds the semaphore
    timer->Start(500, kTagAbout, "About");
    timers.advance(500);
    EXPECT_TRUE(ran.isEmpty());
    Globals::gSemaphore->Release();
    timers.advance(5000); // dropped, not retried
    EXPECT_TRUE(ran.isEmpty());

    // With the main calibration program running only some commands go through.
    merlo = true;
    // Loading LUTs is dropped while merlo is set; the preferences command started next is let
    // through.
    timer->Start(500, kTagLoadLUTs, "");
    timers.advance(500);
    timer->Start(500, kTagPreferences, "Preferences...");
    timers.advance(500);
    EXPECT_EQ(ran, QStringList{"prefs"});
    EXPECT_EQ(Globals::gSemaphore->Count(), 1); // released after the command
}

TEST_F(CommandDispatch, TagsChooseTheirCommand)
{
    // A one-click tag becomes a display index by subtracting the first tag of its range, so 2601 -
    // 2600 gives 1. An unknown tag is silent unless debug mode is on, and then its message lands
    // in ran through messageBox.
    const struct {
        std::int64_t tag;
        bool debug;
        const char* ran; // "" when nothing runs
    } cases[] = {
        {kTagStartupLUTs, false, "luts-startup"},
        {kTagLoadLUTs, false, "luts"},
        {2500, false, "calibrate 0"},
        {2501, false, "calibrate 1"},
        {2601, false, "recal 1"},
        {2502, false, ""},
        {9999, false, ""},
        {9999, true, "UtilityApp.DoHandleQuelloCMenu-unknown command 9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ran.clear();
        Globals::DEBUG_ = c.debug;
        DoHandleQuelloCMenu(app, actions, tags, c.tag, "title");
        EXPECT_EQ(ran.join(","), c.ran);
    }
    // Nothing runs while the utility quits.
    app.fQuitting = true;
    ran.clear();
    DoHandleQuelloCMenu(app, actions, tags, kTagAbout, "About");
    EXPECT_TRUE(ran.isEmpty());
}
