/*
 * Tests the alert window in three settings: built directly, shown by App::DoAlert, and raised by
 * library code through quello::ShowMessage. Direct construction serves the layout and state
 * checks, while the modal cases register a reaction with the driver first, because the call
 * returns only once the alert is closed. The library messages need the handler that
 * LibraryMessageTest installs. With it, a message from a worker is shown on the GUI thread, so
 * these tests must either run that thread's events or hold them back on purpose.
 */
#include "shared/ui/LayoutFont.h"
#include "ShellFixture.h"

#include "analysis/measure/Task.h"
#include "analysis/shell/AlertDialog.h"
#include "analysis/shell/MessageBoxHandler.h"
#include "shared/settings/MessageHook.h"
#include "shared/ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using testsupport::Window;
using testsupport::WindowDriver;

class AlertDialogTest : public ShellTest {
protected:
    // With this screen the centred 580 by 270 dialog has its corner at (1440 - 580) / 2 = 430 and
    // (900 - 270) / 2 = 315.
    ScopedMainScreen screen{QRect(0, 0, 1440, 900)};
    WindowDriver driver;
};

TEST_F(AlertDialogTest, LayoutStandsAtTheGivenPlaces)
{
    AlertDialog dialog("Message", true, App::GetQuelloIcon(), true, 0);
    Window w(&dialog);
    EXPECT_EQ(dialog.size(), QSize(580, 270));
    struct Row {
        const char* control;
        QRect geometry;
    };
    const Row rows[] = {
        {"AlertCanvas", {30, 26, 72, 72}},  {"AlertText", {124, 26, 428, 190}},
        {"OKButton", {453, 232, 99, 20}},   {"CancelButton", {330, 232, 99, 20}},
        {"DontShowBox", {14, 232, 20, 20}}, {"DontShowText", {38, 232, 274, 20}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(w.geometryOf(r.control), r.geometry) << r.control;
    EXPECT_EQ(w.text("OKButton"), "OK");
    EXPECT_EQ(w.text("CancelButton"), "Cancel");
    EXPECT_EQ(w.text("DontShowText"), "Don't show this again");
    EXPECT_EQ(qui::layoutPoints(w.font("AlertText")), 13);
    EXPECT_FALSE(w.isShown("DontShowBox"));
    EXPECT_FALSE(w.isShown("DontShowText"));
    EXPECT_EQ(w.textColor("AlertText"), App::GetCustomTextColor());
    EXPECT_EQ(dialog.grab().toImage().pixelColor(5, 5), App::GetCustomBackColor());
    // Copies of a QPixmap share their cache key until one is changed, so equal keys show that the
    // canvas holds the very icon and not just a similar one.
    EXPECT_EQ(dialog.AlertCanvas()->backdrop().cacheKey(), App::GetQuelloIcon().cacheKey());
    // keepPosition: the centre of the main screen.
    EXPECT_EQ(dialog.geometry().topLeft(), QPoint(430, 315));
}

TEST_F(AlertDialogTest, DoAlertWithoutCancelOffersOKOnlyAndReturnCloses)
{
    driver.whenModal("AlertDialog", [](Window& w) {
        EXPECT_FALSE(w.isShown("CancelButton"));
        EXPECT_EQ(w.geometryOf("OKButton").left(), 453);
        EXPECT_EQ(w.text("AlertText"), "Only OK");
        w.pressEscape(); // no cancel button: nothing happens
        EXPECT_TRUE(w.isVisible());
        w.pressReturn();
    });
    // Set to true beforehand, so that the false found afterwards proves that DoAlert resets it and
    // does not merely leave it alone.
    App::fUserCancel = true;
    EXPECT_FALSE(App::DoAlert("Only OK", false, false));
    EXPECT_FALSE(App::fUserCancel);
    EXPECT_TRUE(driver.allAnswered());
}

TEST_F(AlertDialogTest, DoAlertAnswersWhetherCancelWasPressed)
{
    // The third argument of DoAlert offers the Cancel button. The result and fUserCancel then
    // agree: both are true after Cancel and false after OK.
    driver.whenModal("AlertDialog", [](Window& w) { w.press("CancelButton"); });
    EXPECT_TRUE(App::DoAlert("Question", false, true));
    EXPECT_TRUE(App::fUserCancel);
    driver.whenModal("AlertDialog", [](Window& w) { w.press("OKButton"); });
    EXPECT_FALSE(App::DoAlert("Question", false, true));
    EXPECT_FALSE(App::fUserCancel);
}

TEST_F(AlertDialogTest, ClickOnTheDontShowTextTogglesTheBox)
{
    driver.whenModal("AlertDialog", [](Window& w) {
        EXPECT_TRUE(w.isShown("DontShowBox"));
        EXPECT_FALSE(w.isChecked("DontShowBox"));
        w.click("DontShowText");
        EXPECT_TRUE(w.isChecked("DontShowBox"));
        // Two more clicks take the box from checked to unchecked and back, so it is checked when
        // OK closes the alert. DoAlert still answers false, since its result tells of Cancel and
        // not of the box.
        w.click("DontShowText");
        w.click("DontShowText");
        w.press("OKButton");
    });
    EXPECT_FALSE(App::DoAlert("Again?", true, false));

    // Built directly, this dialog starts with the box checked. The single click clears it, which
    // is why DontShow answers false after OK.
    AlertDialog dialog("Again?", true, false, QPixmap(), true, 0);
    Window w(&dialog);
    EXPECT_TRUE(w.isChecked("DontShowBox"));
    w.click("DontShowText");
    w.press("OKButton");
    EXPECT_FALSE(dialog.DontShow());
    EXPECT_FALSE(dialog.DidCancel());
}

TEST_F(AlertDialogTest, EnlargeGrowsTheTextAndMovesTheButtonsDown)
{
    struct Case {
        std::int64_t enlarge;
        int height;
        int textHeight;
        int buttonsTop;
    };
    // The extra height goes to the window, the text and the button row alike: 60 gives 270 + 60 =
    // 330, 190 + 60 = 250 and 232 + 60 = 292. A negative value counts as 0, so -20 gives the plain
    // layout.
    const Case cases[] = {{60, 330, 250, 292}, {0, 270, 190, 232}, {-20, 270, 190, 232}};
    for (const Case& c : cases) {
        AlertDialog dialog("Long", true, true, QPixmap(), true, c.enlarge);
        Window w(&dialog);
        EXPECT_EQ(dialog.height(), c.height) << c.enlarge;
        EXPECT_EQ(w.geometryOf("AlertText").height(), c.textHeight) << c.enlarge;
        for (const char* control : {"OKButton", "CancelButton", "DontShowBox", "DontShowText"})
            EXPECT_EQ(w.geometryOf(control).top(), c.buttonsTop) << control << " " << c.enlarge;
        EXPECT_EQ(w.geometryOf("AlertCanvas"), QRect(30, 26, 72, 72));
    }
}

// The program's handler for the messages of its library code, as start-up installs it.
class LibraryMessageTest : public AlertDialogTest {
protected:
    void SetUp() override
    {
        AlertDialogTest::SetUp();
        shell::InstallMessageBoxHandler();
    }

    // Runs the GUI thread's events until done holds or the limit has passed.
    static bool PumpUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        // The condition is tested before the time, so one that already holds succeeds without
        // handling any event. Each round handles events for about 5 ms at most, which keeps the
        // check of the limit frequent.
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > limitMs)
                return false;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    static bool AlertShown()
    {
        // A window that still exists but is hidden does not count as shown.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("AlertDialog") && window->isVisible())
                return true;
        return false;
    }

    // Restores the standard-error default when the test ends.
    quello::ScopedMessageHandler restore{{}};
};

TEST_F(LibraryMessageTest, TheTextGoesToStandardErrorAndIntoTheAlertWhichHoldsTheCallerUntilOK)
{
    const std::string text = "Preferences.ReadPrefs\nerr=4\nwhat=\nwhere=4\nname=Preferences.xml\n";
    driver.whenModal("AlertDialog", [&](Window& w) {
        EXPECT_EQ(w.text("AlertText").toStdString(), text);
        EXPECT_FALSE(w.isShown("CancelButton"));
        EXPECT_FALSE(w.isShown("DontShowBox"));
        w.press("OKButton");
    });
    testing::internal::CaptureStderr();
    quello::ShowMessage(text);
    // Standard error gets the text plus one line end, while the alert gets the text unchanged.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_FALSE(App::fUserCancel);
}

TEST_F(LibraryMessageTest, AWorkersMessageShowsOnTheGuiThreadAndTheWorkerWaitsForOK)
{
    std::atomic<bool> back{false};
    QThread* madeOn = nullptr;
    bool workerWaited = false;
    driver.whenModal("AlertDialog", [&](Window& w) {
        madeOn = w.widget()->thread();
        // This is read while the alert is still open. The worker sets back only after ShowMessage
        // returns, so false here means that it is still waiting.
        workerWaited = !back;
        EXPECT_EQ(w.text("AlertText"), QStringLiteral("ColorSpaces.PercentOfColorspace unknown"));
        w.press("OKButton");
    });
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        quello::ShowMessage("ColorSpaces.PercentOfColorspace unknown");
        back = true;
    });
    // The test runs on the GUI thread, so it must keep handling events here; otherwise the
    // worker's alert could not appear and the worker would not return.
    const bool returned = PumpUntil([&] { return back.load(); });
    // The join comes before the ASSERT, which leaves the function when it fails: destroying a
    // std::thread that is still joinable ends the whole process.
    worker.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ColorSpaces.PercentOfColorspace unknown\n");
    ASSERT_TRUE(returned) << "the worker was not back within 30 s of its message";
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(madeOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(workerWaited) << "the worker went on before the alert was closed";
}

// A measurement worker with a message, killed (as quitting does) before the GUI
// thread has come to its alert: it stops waiting, so the quit that waits for it to
// end does not hang, and its alert is not shown afterwards.
class MessagingTask : public measure::Task {
public:
    std::atomic<bool> asking{false};

protected:
    void Event_Run() override
    {
        // Set before the message, because ShowMessage blocks. It tells the test that the worker is
        // about to ask.
        asking = true;
        quello::ShowMessage("Preferences.WritePrefs\nerr=13\n");
    }
};

TEST_F(LibraryMessageTest, AKilledWorkerStopsWaitingForItsAlert)
{
    auto task = std::make_shared<MessagingTask>();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(task->Run());
    QElapsedTimer waited;
    waited.start();
    // Yielding handles no GUI events, so the alert cannot open before Kill. Pumping events here
    // would defeat the case under test.
    while (!task->asking && waited.elapsed() < 30000)
        std::this_thread::yield();
    task->Kill();
    // This wait handles no events either, so the worker can end only by giving up its wait, not by
    // an answered alert.
    const bool ended = task->WaitEnded(30000);
    const std::string said = testing::internal::GetCapturedStderr();
    // The message ends with a line end of its own and the output adds another, hence the two.
    EXPECT_EQ(said, "Preferences.WritePrefs\nerr=13\n\n");
    if (!ended) {
        ADD_FAILURE() << "the killed worker still waits for its alert";
        // Let it go, so that the test ends.
        driver.whenModal("AlertDialog", [](Window& w) { w.press("OKButton"); });
        // ADD_FAILURE does not leave the test, so the stuck worker is released here by pressing
        // OK. WaitEnded(0) only polls, which leaves the GUI thread free to show the alert.
        PumpUntil([&] { return task->WaitEnded(0); });
        return;
    }
    // A request still queued for the GUI thread gets its chance to run here; without this the next
    // check would pass even if the alert were only late.
    testsupport::WindowDriver::processEvents(10);
    EXPECT_FALSE(AlertShown());
}

} // namespace
