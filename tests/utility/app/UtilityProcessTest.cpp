// Process visibility, event pumping and the application's text operations.
#include "UtilityFixture.h"

#include "shared/settings/QCU_Prefs.h"
#include "shared/ui/Window.h"
#include "utility/app/ButtonPushTimer.h"

#include <QLabel>

namespace utilitytest {
namespace {

using ProcessTest = UtilityFixture;

TEST_F(ProcessTest, VisibilityFollowsTheProcessSerialNumber)
{
    app->fPSN = true;
    app->DoSetVisibility(false);
    EXPECT_FALSE(app->IsMyProcessVisible());
    app->DoSetVisibility(true);
    EXPECT_TRUE(app->IsMyProcessVisible());
    // The toggle goes by fIsShown, not by what the process reports: the process is already visible
    // here, yet the first toggle asks for a second show and only the next one for a hide. Hence
    // the two shows in a row in the list below.
    app->DoToggleVisibility();
    EXPECT_TRUE(app->fIsShown);
    app->DoToggleVisibility();
    EXPECT_FALSE(app->fIsShown);
    EXPECT_EQ(process.calls, (std::vector<QString>{"hide", "show", "show", "hide"}));

    // The last toggle left the process hidden, so a show let through without fPSN would turn up in
    // IsMyProcessVisible as well as in the calls. DoActivate does not depend on fPSN.
    process.calls.clear();
    app->fPSN = false;
    app->DoSetVisibility(true);
    app->DoToggleVisibility();
    EXPECT_TRUE(process.calls.empty()) << "without a serial number nothing is shown or hidden";
    EXPECT_FALSE(app->IsMyProcessVisible());
    app->DoActivate();
    EXPECT_EQ(process.calls, std::vector<QString>{"front"});
}

TEST_F(ProcessTest, AllowEventsForRunsTheTimersOfThatTime)
{
    int fired = 0;
    qtimer::Timer timer([&] { ++fired; });
    timer.setPeriod(1000);
    timer.setMode(qtimer::Timer::Mode::Multiple);
    const std::int64_t start = timers.nowMs();
    app->AllowEventsFor(0);
    app->AllowEventsFor(-5);
    EXPECT_EQ(timers.nowMs(), start);
    // The argument counts sixtieths of a second: 60 makes 1000 ms, one period of the timer. 216000
    // / 60 is 3600 s, so 3600 more firings join the first and give 3601.
    app->AllowEventsFor(60);
    EXPECT_EQ(timers.nowMs() - start, 1000);
    EXPECT_EQ(fired, 1);
    app->AllowEventsFor(216000); // an hour
    EXPECT_EQ(fired, 3601);
}

TEST_F(ProcessTest, HidingTheProcessHidesItsWindowsAndShowingBringsThemBack)
{
    utility::WindowProcessVisibility visibility;
    qui::Window shown("Shown", qui::WindowKind::Document);
    // Never shown, so it tells bringing back the windows that were visible from simply showing
    // every window.
    qui::Window hidden("Hidden", qui::WindowKind::Document);
    shown.show();
    visibility.ShowHideProcess(false);
    EXPECT_FALSE(visibility.IsProcessVisible());
    EXPECT_FALSE(shown.isVisible());
    visibility.ShowHideProcess(true);
    EXPECT_TRUE(visibility.IsProcessVisible());
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(hidden.isVisible()) << "a window that was hidden stays hidden";
}

TEST_F(ProcessTest, FirstVisibleWindowSkipsFloatingWindows)
{
    qui::Window document("Document", qui::WindowKind::Document);
    qui::Window floating("Floating", qui::WindowKind::Floating);
    EXPECT_EQ(app->FirstVisibleWindow(), nullptr) << "only hidden windows";
    floating.show();
    EXPECT_EQ(app->FirstVisibleWindow(), nullptr);
    document.show();
    // The floating window is now raised and asked to be active, so the document can be found only
    // by going by the kind of window, not by which one is in front.
    floating.raise();
    floating.activateWindow();
    EXPECT_EQ(app->FirstVisibleWindow(), &document);
}

TEST_F(ProcessTest, StripIllegalCharacters)
{
    // The string is edited in place and the answer says whether it changed. Slashes and colons go
    // first; if just one or two dots remain, they go too: "./." becomes ".." and then nothing,
    // while three dots stay.
    const struct {
        const char* in;
        const char* out;
        bool changed;
    } cases[] = {
        {"a/b", "ab", true},   {"a:b", "ab", true}, {"ab", "ab", false}, {"a/b:c", "abc", true},
        {"/", "", true},       {".", "", true},     {"..", "", true},    {"./.", "", true},
        {"...", "...", false}, {"", "", false},
    };
    for (const auto& c : cases) {
        QString name = c.in;
        EXPECT_EQ(app->DoStripIllegalChars(name), c.changed) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
    }
    QString withNul = QString("a") + QChar(0) + "b";
    EXPECT_TRUE(app->DoStripIllegalChars(withNul));
    EXPECT_EQ(withNul, "ab");
}

TEST_F(ProcessTest, TextOperations)
{
    // Every occurrence goes, not just the first: both slashes here, and both "a" and "A" below.
    // The answer is false when the character does not occur.
    QString name = "x//y";
    EXPECT_TRUE(app->DoFixNameForChar(name, "/"));
    EXPECT_EQ(name, "xy");
    name = "aAbB";
    EXPECT_TRUE(app->DoFixNameForChar(name, "a")) << "letter case is ignored";
    EXPECT_EQ(name, "bB");
    EXPECT_FALSE(app->DoFixNameForChar(name, "z"));

    QLabel label("* one * two");
    app->ReplaceBullets(&label);
    EXPECT_EQ(label.text(), QString::fromUtf8("\u2022 one \u2022 two"));

    const QString text = "a\nb\n";
    EXPECT_EQ(app->ReplaceLineFeeds(text), QString("a") + QChar(1) + "b" + QChar(1));
    EXPECT_EQ(app->RestoreLineFeeds(app->ReplaceLineFeeds(text)), text);

    QString title = "About";
    app->AddArchitectureToTitle(title);
    EXPECT_TRUE(title == "About Debug: Intel 64-bit native" || title == "About Debug: ARM 64-bit native");
}

TEST_F(ProcessTest, UserNameFromTheHomeFolder)
{
    // The environment belongs to the whole process, so HOME is put back at the end. The checks are
    // EXPECTs, which go on after a failure; a failed ASSERT would return before that.
    const QByteArray saved = qgetenv("HOME");
    // The name is what follows the last slash, cut to 20 characters, so the alphabet ends at "t".
    // After a slash at the end nothing follows, and the name is empty.
    const struct {
        const char* home;
        const char* name;
    } cases[] = {{"/Users/jane", "jane"}, {"/Users/abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
                 {"/Users/jane/", ""},    {"", ""}};
    for (const auto& c : cases) {
        qputenv("HOME", c.home);
        EXPECT_EQ(app->GetOSUserName(), c.name) << c.home;
    }
    qunsetenv("HOME");
    EXPECT_EQ(app->GetOSUserName(), "");
    qputenv("HOME", saved);
}

TEST_F(ProcessTest, MissingFolderAlertsAndQuits)
{
    app->DoQuitIfMissingFolder(QString::fromStdString(gWorld->root), "Support");
    EXPECT_TRUE(quits.empty());

    testsupport::WindowDriver driver;
    // The answer is registered before the call because the alert is modal: the call below gets
    // past it only once the button is pressed.
    driver.whenModal("AlertDialog", [](testsupport::Window& w) {
        EXPECT_EQ(w.text("AlertText"),
                  "Folder \"Support\" is missing! Please reinstall the software and try again.");
        w.press("OKButton");
    });
    Globals::gPrefs = std::make_unique<QCU_Prefs>("Veltrano", "QuelloUtility", "Preferences");
    app->fTimerDialogButtonPush = std::make_unique<ButtonPushTimer>();
    app->DoQuitIfMissingFolder(QString(), "Support");
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(quits, std::vector<int>{0});
}

} // namespace
} // namespace utilitytest
