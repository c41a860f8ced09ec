// The alert: its answers, its automatic dismissal on the virtual clock, nesting.
#include "UtilityFixture.h"

#include "shared/settings/MessageHook.h"
#include "shared/settings/QCU_Prefs.h"
#include "utility/app/AlertDialog.h"
#include "utility/app/ButtonPushTimer.h"
#include "utility/app/MessageBoxHandler.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>

namespace utilitytest {
namespace {

// Gives the alert tests a settings store and a button timer. A test registers its answer with
// driver.whenModal before it calls DoAlert, because the answer has to be given while that call is
// still waiting. The clock is moved by hand through timers, so a delay of an hour costs no real
// time.
class AlertTest : public UtilityFixture {
protected:
    void SetUp() override
    {
        UtilityFixture::SetUp();
        Globals::gPrefs = std::make_unique<QCU_Prefs>("Veltrano", "QuelloUtility", "Preferences");
        app->fTimerDialogButtonPush = std::make_unique<ButtonPushTimer>();
        app->fMyModuleNumber = 1;
    }
    void SetDelay(const QString& text) { Globals::gPrefs->SetValue("DismissDialogs", text, true); }

    testsupport::WindowDriver driver;
};

TEST_F(AlertTest, AutomaticDismissalForEveryDelay)
{
    // Only whole seconds above zero count: "2.9" loses its fraction and becomes 2000 ms, while
    // zero, a negative number, an empty text and a word all leave the alert open.
    const struct {
        const char* setting;
        std::int64_t dismissedAfterMs; // -1: waits for the user
    } cases[] = {
        {"30", 30000}, {"3600", 3600000}, {"2.9", 2000}, {"0", -1}, {"", -1}, {"-10", -1}, {"soon", -1}, {"1", 1000},
    };
    for (const auto& c : cases) {
        SetDelay(c.setting);
        bool answeredByTimer = false;
        driver.whenModal("AlertDialog", [&](testsupport::Window& w) {
            if (c.dismissedAfterMs < 0) {
                EXPECT_FALSE(app->fTimerDialogButtonPush->IsRunning()) << c.setting;
                // A whole day, 24 times the longest delay in the table, shows that no dismissal is
                // pending.
                timers.advance(24 * 3600 * 1000);
                EXPECT_TRUE(w.isVisible()) << c.setting;
                w.press("OKButton");
                return;
            }
            // Goes to one millisecond short and then the last one: for "30" the alert must still
            // stand at 29999 and be gone at 30000.
            timers.advance(c.dismissedAfterMs - 1);
            EXPECT_TRUE(w.isVisible()) << c.setting;
            timers.advance(1);
            answeredByTimer = !w.isVisible();
            // Answers the alert if the timer did not, so that a failed case does not leave DoAlert
            // waiting.
            if (w.isVisible())
                w.press("OKButton");
        });
        // False means not cancelled. OK by hand and the timer's dismissal both give it, so
        // answeredByTimer is needed to tell them apart.
        EXPECT_FALSE(app->DoAlert("message", false, true, true)) << c.setting;
        EXPECT_EQ(answeredByTimer, c.dismissedAfterMs >= 0) << c.setting;
        EXPECT_FALSE(app->fTimerDialogButtonPush->IsRunning()) << c.setting;
    }
    EXPECT_TRUE(driver.allAnswered());
}

TEST_F(AlertTest, CancelBeforeTheDelayStopsTheTimer)
{
    SetDelay("30");
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) {
        // The third argument of DoAlert below asks for Cancel and the second for the check box,
        // hence one is shown and the other is not.
        EXPECT_TRUE(w.isShown("CancelButton"));
        EXPECT_FALSE(w.isShown("DontShowBox"));
        w.press("CancelButton");
    });
    EXPECT_TRUE(app->DoAlert("message", false, true, true));
    EXPECT_TRUE(app->fUserCancel);
    EXPECT_FALSE(app->fTimerDialogButtonPush->IsRunning());
    // Twice the delay: a timer left running would come due within it.
    timers.advance(60000);
    EXPECT_TRUE(app->CurrentAlert()->DidCancel()) << "nothing happens when the delay would have ended";
}

TEST_F(AlertTest, KeysCheckBoxAndTheWindowsLayout)
{
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) {
        EXPECT_EQ(w.text("AlertText"), "line\nline");
        EXPECT_EQ(w.geometry().size(), QSize(600, 300));
        // The right edge, 492 + 88 = 580, leaves 20 of the 600, and the bottom, 266 + 20 = 286,
        // leaves 14 of the 300. The text also ends at 580.
        EXPECT_EQ(w.geometryOf("OKButton"), QRect(492, 266, 88, 20));
        EXPECT_EQ(w.geometryOf("AlertText"), QRect(96, 14, 484, 234));
        EXPECT_EQ(w.text("OKButton"), "OK");
        EXPECT_FALSE(w.isShown("CancelButton"));
        w.pressEscape();
        EXPECT_FALSE(w.isVisible()) << "Escape answers an alert without Cancel (a notice) as its OK";
    });
    EXPECT_FALSE(app->DoAlert("line\nline", false, false, false)) << "Escape without Cancel is no cancel";
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) { w.pressReturn(); });
    EXPECT_FALSE(app->DoAlert("line\nline", false, false, false));

    app->fDSA = true;
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) {
        EXPECT_TRUE(w.isShown("DontShowBox"));
        // The box opens unticked although fDSA was set to true just before.
        EXPECT_FALSE(w.isChecked("DontShowBox"));
        EXPECT_EQ(w.text("DontShowBox"), "Don't show this again");
        w.press("DontShowBox");
        w.pressEscape();
    });
    EXPECT_TRUE(app->DoAlert("message", true, true, false));
    EXPECT_TRUE(app->fDSA);

    // The box is shown again but not ticked, so OK brings fDSA back to false.
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) { w.press("OKButton"); });
    app->DoAlert("message", true, true, false);
    EXPECT_FALSE(app->fDSA);
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) { w.press("OKButton"); });
    app->DoAlert("message", false, true, false);
    EXPECT_FALSE(app->fDSA) << "kept from the last alert shown with its box";
    EXPECT_TRUE(driver.allAnswered());
}

TEST_F(AlertTest, ANewerAlertAnswersTheWaitingOneAsOK)
{
    SetDelay("30");
    bool inner = true;
    driver.whenModal("AlertDialog", [&](testsupport::Window& first) {
        // Taken before the second DoAlert, so that the check after it looks at the first alert,
        // whichever one CurrentAlert() names by then.
        AlertDialog* const waiting = app->CurrentAlert();
        driver.whenModal("AlertDialog", [&](testsupport::Window& second) {
            EXPECT_FALSE(first.isVisible()) << "the first alert disappears at once";
            EXPECT_EQ(second.text("AlertText"), "second");
            second.press("CancelButton");
        });
        // Runs inside the first alert's answer, so the second call begins and ends while the first
        // has not yet returned.
        inner = app->DoAlert("second", false, true, true);
        EXPECT_FALSE(waiting->DidCancel());
    });
    const bool outer = app->DoAlert("first", false, true, true);
    EXPECT_TRUE(inner);
    EXPECT_FALSE(outer) << "each call answers with its own alert's answer";
    EXPECT_FALSE(app->fTimerDialogButtonPush->IsRunning());
    EXPECT_TRUE(driver.allAnswered());
}

TEST_F(AlertTest, WithoutSettingsStoreTheAlertReportsAt005)
{
    Globals::gPrefs.reset();
    // No answer is registered with the driver, so the call must come back without needing one.
    EXPECT_FALSE(app->DoAlert("message", false, false, true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("\n[001:005]\n"));
}

TEST_F(AlertTest, ResizingKeepsTheControlsAnchored)
{
    AlertDialog alert("text", true);
    alert.show();
    alert.resize(800, 400);
    // The margins stay those of the 600 x 300 window, 20 at the right and 14 below, and the text
    // takes up the growth: 484 + 200 = 684 wide and 234 + 100 = 334 high.
    EXPECT_EQ(alert.OKButton()->geometry(), QRect(692, 366, 88, 20));
    EXPECT_EQ(alert.CancelButton()->geometry(), QRect(592, 366, 88, 20));
    EXPECT_EQ(alert.DontShowBox()->geometry(), QRect(20, 363, 340, 22));
    EXPECT_EQ(alert.AlertText()->geometry(), QRect(96, 14, 684, 334));
    // Smaller than the alert allows, so it stops at 64 x 64.
    alert.resize(10, 10);
    EXPECT_EQ(alert.size(), QSize(64, 64));
}

// The settings store's messages, with the handler start-up installs: the utility's
// alert with OK only, which waits for the user whatever "DismissDialogs" says (the
// delay would be read from the very file that is broken), and which still comes
// before the application object exists.
TEST_F(AlertTest, TheStoresMessageWaitsForTheUserInTheAlert)
{
    quello::ScopedMessageHandler restore({});
    utility::InstallMessageBoxHandler();
    // Set while the file is still whole. An alert that obeyed this delay would be gone after 1000
    // ms, long before the day that passes below.
    SetDelay("1");
    {
        // The block closes the file, which writes out its buffer, before the store reads it again.
        // The text breaks off inside a tag, so it is not well-formed XML.
        QFile broken(Globals::gPrefs->FilePath());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("<Preferences><Cut");
    }
    QString shown;
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) {
        shown = w.text("AlertText");
        EXPECT_FALSE(w.isShown("CancelButton"));
        EXPECT_FALSE(w.isShown("DontShowBox"));
        EXPECT_FALSE(app->fTimerDialogButtonPush->IsRunning());
        timers.advance(24 * 3600 * 1000);
        EXPECT_TRUE(w.isVisible()) << "the alert dismissed itself";
        w.press("OKButton");
    });
    testing::internal::CaptureStderr();
    Globals::gPrefs->GetValue("DismissDialogs"); // the store reads the file again
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_TRUE(shown.startsWith("Preferences.ReadPrefs\n")) << shown.toStdString();
    // The reason after the colon is left unchecked; only the fixed text before it and the closing
    // full stop are compared.
    EXPECT_TRUE(shown.contains("\nwhere=4\nname=" + QFileInfo(Globals::gPrefs->FilePath()).fileName() +
                               "\nThe settings file " + Globals::gPrefs->FilePath() + " cannot be read: "))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".\n")) << shown.toStdString();
    // First on standard error (the offscreen platform may add its own notes after it).
    EXPECT_EQ(said.substr(0, shown.size() + 1), shown.toStdString() + "\n");
    EXPECT_EQ(app->CurrentAlert()->AlertText()->toPlainText(), shown) << "not the utility's one alert";

    // From here the handler has no application object to take an alert from, and must still show
    // the text unchanged and wait for OK.
    app.reset();
    driver.whenModal("AlertDialog", [&](testsupport::Window& w) {
        EXPECT_EQ(w.text("AlertText"), "Preferences.WritePrefs\nerr=13\n");
        w.press("OKButton");
    });
    testing::internal::CaptureStderr();
    quello::ShowMessage("Preferences.WritePrefs\nerr=13\n");
    // Ends the capture and drops its text; Google Test allows only one capture of standard error
    // at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(driver.allAnswered());
}

} // namespace
} // namespace utilitytest
