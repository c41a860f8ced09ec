// The settings dialog, driven as a user would, on a real settings file.
#include "shared/ui/LayoutFont.h"
#include "tests/utility/app/UtilityFixture.h"

#include "shared/settings/QCU_Prefs.h"
#include "utility/settings/PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

namespace utilitytest {
namespace {

// A monitor timer that records its starts and stops.
class RecordingTimer final : public utility::SubsystemTimer {
public:
    // Keeps a reference, not a copy, so an entry shows up in the test's own list at once.
    explicit RecordingTimer(QStringList& calls, QString name) : mCalls(calls), mName(std::move(name)) {}
    // Schedules nothing. The entry holds the name and the delay in milliseconds, as in
    // "Ambient.Start 16000", so a test can compare both as one string.
    void Start(std::int64_t ms) override { mCalls << mName + ".Start " + QString::number(ms); }
    void Stop() override { mCalls << mName + ".Stop"; }
    // A caller that asks is told the timer is idle, even after Start.
    bool IsRunning() const override { return false; }

private:
    // The three timers share this one list, so it also shows the order of calls between different
    // timers.
    QStringList& mCalls;
    QString mName;
};

// Fixture for the dialog tests. SetUp puts a settings object in the global that the dialog and the
// helpers use, and swaps the app's three monitor timers for recorders. Tests then either go
// through Run, which opens the dialog by its command, or build a PreferencesDialog themselves to
// look at its controls directly.
class PreferencesTest : public UtilityFixture {
protected:
    void SetUp() override
    {
        // Goes first because the lines below work on app, which the base fixture provides.
        UtilityFixture::SetUp();
        // Store and Stored go through this global, so it must be set before either is called.
        Globals::gPrefs = std::make_unique<QCU_Prefs>("Veltrano", "QuelloUtility", "Preferences");
        // The names given here are the prefixes that the expected entries in monitorCalls carry.
        app->fTimerAmbientLight = std::make_unique<RecordingTimer>(monitorCalls, "Ambient");
        app->fTimerCertification = std::make_unique<RecordingTimer>(monitorCalls, "Certification");
        app->fTimerRecalReminder = std::make_unique<RecordingTimer>(monitorCalls, "Reminder");
    }
    QString FilePath() const { return SettingsFolder() + "/Preferences.xml"; }
    // Gives empty bytes both for a file that cannot be opened and for an empty one, so a test that
    // compares two results must first check that one of them is not empty.
    QByteArray FileBytes() const
    {
        QFile f(FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Store(const char* key, const QString& value) { Globals::gPrefs->SetValue(key, value, true); }
    // Asks the settings object rather than parsing the file; FileBytes is the check on what is on
    // disk.
    QString Stored(const char* key) { return Globals::gPrefs->GetValue(key); }

    // Opens the dialog through the Preferences command and answers it.
    void Run(std::function<void(testsupport::Window&)> answer)
    {
        // The answer is registered before the command runs, because it has to act while the modal
        // dialog is open. Each answer must end by closing the dialog (OK, Cancel, Return, Escape
        // or the title bar), since the tests check the results as soon as Run returns.
        driver.whenModal("PreferencesDialog", std::move(answer));
        utility::DoPrefs(*app);
        // Without this, a dialog that never opened would skip the checks inside the answer
        // unnoticed.
        EXPECT_TRUE(driver.allAnswered());
    }

    // Entries add up over several Run calls in one test; clear the list before checking a later
    // run by itself.
    QStringList monitorCalls;
    testsupport::WindowDriver driver;
};

// Tabs close up when one is left out. Each is 140 wide and starts 139 after the one before, so
// neighbours share a pixel column: 14, 153, 292, 431. In the second case TabButton4 is gone and
// TabButton5 moves from 431 to its place at 292.
TEST_F(PreferencesTest, TabBarWithAndWithoutTheNewestMainProgram)
{
    const struct {
        const char* mainAppName;
        std::vector<std::pair<const char*, int>> shown; // tab button, left
    } cases[] = {
        {"", {{"TabButton1", 14}, {"TabButton2", 153}, {"TabButton4", 292}, {"TabButton5", 431}}},
        {"Quello", {{"TabButton1", 14}, {"TabButton2", 153}, {"TabButton5", 292}}},
    };
    for (const auto& c : cases) {
        // Set before the dialog is built, since the tabs are arranged during construction.
        Globals::gMainAppName = c.mainAppName;
        PreferencesDialog dialog;
        dialog.show(); // showing arranges nothing a second time
        testsupport::Window w(&dialog);
        int visibleTabs = 0;
        // Counts over all six numbers, so that an extra tab is noticed too; the loop over the
        // expected tabs would miss it.
        for (int n = 1; n <= 6; ++n)
            visibleTabs += w.isShown(QString("TabButton%1").arg(n)) ? 1 : 0;
        EXPECT_EQ(visibleTabs, int(c.shown.size())) << c.mainAppName;
        for (const auto& [tab, left] : c.shown) {
            EXPECT_TRUE(w.isShown(tab)) << tab;
            EXPECT_EQ(w.geometryOf(tab), QRect(left, 14, 140, 22)) << tab;
        }
        EXPECT_EQ(dialog.PagePanel1()->value(), 0) << "opens on the General page";
        EXPECT_EQ(w.title(), Utils::GetApplicationName() + " 3.5");
        EXPECT_EQ(w.geometry().size(), QSize(870, 300));
        EXPECT_EQ(w.text("TabButton1"), "General");
        EXPECT_EQ(w.text("TabButton2"), "Room Light");
        EXPECT_EQ(w.text("TabButton4"), "Certification");
        EXPECT_EQ(w.text("TabButton5"), "Recalibration");
        dialog.CancelButton_Action();
    }
}

TEST_F(PreferencesTest, PagesShowTheirControlsAndTheLogoEverywhere)
{
    // Built and shown directly instead of through the command, so the test can step from page to
    // page in its own code without a modal answer.
    PreferencesDialog dialog;
    dialog.show();
    testsupport::Window w(&dialog);
    const struct {
        const char* tab;
        std::vector<const char*> shown;
        // Controls of other pages. Pages reuse the same spots, so one left visible would cover the
        // current page's own: mLUTLoadPeriod and mRecalibrationPeriod both sit at 72, 90.
        std::vector<const char*> hidden;
    } cases[] = {
        {"TabButton1", {"mDismissDialogs", "StaticText7", "ShowNotificationsBox", "ShowNotificationsText"},
         {"mAmbientPeriod", "mCertificationPeriod"}},
        {"TabButton2", {"mAmbientPeriod", "StaticText3"}, {"mDismissDialogs", "ShowNotificationsBox"}},
        {"TabButton4", {"mCertificationPeriod", "mCertifiedVericor", "mCertifiedPlenova", "StaticText8"}, {}},
        {"TabButton5", {"mRecalibrationPeriod", "mRecalibrationNotification", "StaticText9"}, {"mLUTLoadPeriod"}},
    };
    for (const auto& c : cases) {
        w.press(c.tab);
        for (const char* name : c.shown)
            EXPECT_TRUE(w.isShown(name)) << c.tab << " " << name;
        for (const char* name : c.hidden)
            EXPECT_FALSE(w.isShown(name)) << c.tab << " " << name;
        EXPECT_TRUE(w.isShown("Logo")) << c.tab;
        EXPECT_EQ(w.geometryOf("Logo"), QRect(764, 55, 64, 64));
    }
    // The loop ended on TabButton5, so the page controls checked from here on are hidden. Their
    // colour and place must hold all the same.
    EXPECT_EQ(w.textColor("StaticText7"), QColor(0, 0, 0)) << "labels turn black when the dialog opens";
    EXPECT_EQ(w.geometryOf("mCertifiedPlenova"), QRect(72, 197, 154, 20));
    EXPECT_EQ(w.geometryOf("ShowNotificationsBox"), QRect(469, 65, 16, 16));
    EXPECT_EQ(w.geometryOf("ShowNotificationsText"), QRect(492, 62, 260, 20));
    EXPECT_EQ(w.geometryOf("OKButton"), QRect(761, 260, 88, 20));
    EXPECT_EQ(w.geometryOf("CancelButton"), QRect(661, 260, 88, 20));
    dialog.CancelButton_Action();
}

// A stored number loses its fraction, then goes up to the next row that is large enough, or to the
// last row if none is. 45 seconds becomes 1 Minute (60), 40000 is past the end and becomes 8 Hours
// (28800), and 1.9 is cut to 1 and stays at 1 Minute. Text that is no number, and negative
// numbers, give Never. The unit differs by key: 6 Months is 180 in days for RecalDays but 4320 in
// hours for CheckRecalibration.
TEST_F(PreferencesTest, PopupsMapStoredValuesToRowsAndBack)
{
    const struct {
        const char* popup;
        const char* key;
        const char* stored; // nullptr: the key is missing from the file
        const char* row;
        // What OK stores for the row shown, even though the user changed nothing.
        const char* written;
    } cases[] = {
        {"mDismissDialogs", "DismissDialogs", "45", "1 Minute", "60"},
        {"mDismissDialogs", "DismissDialogs", "40000", "8 Hours", "28800"},
        {"mAmbientPeriod", "MeasureAmbient", "1.9", "1 Minute", "1"},
        {"mAmbientPeriod", "MeasureAmbient", "abc", "Never", "0"},
        {"mAmbientPeriod", "MeasureAmbient", "-5", "Never", "0"},
        {"mLUTLoadPeriod", "LoadLookUpTables", "", "Never", "0"},
        {"mCertificationPeriod", "CheckCertification", "3", "4 Hours", "4"},
        {"mRecalibrationNotification", "RecalDays", "8", "2 Weeks", "14"},
        {"mRecalibrationNotification", "RecalDays", "31", "6 Months", "180"},
        {"mRecalibrationPeriod", "CheckRecalibration", "100000", "6 Months", "4320"},
        {"mCertifiedVericor", "CertifyVericor", "7", "1 Week", "7"},
        {"mCertifiedPlenova", "CertifyPlenova", nullptr, "6 Months", "180"},
    };
    for (const auto& c : cases) {
        if (c.stored != nullptr) {
            Store(c.key, c.stored);
        } else {
            // Store can give a key a value but not take the key away, so the element is cut out of
            // the file itself.
            QFile f(FilePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QByteArray bytes = f.readAll();
            f.close();
            bytes.replace(QByteArray("<") + c.key + ">180</" + c.key + ">", "");
            // The text is now shorter, and without truncation the end of the old text would remain
            // after it.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // f goes out of scope right after this, which flushes and closes the file before the
            // dialog opens.
            f.write(bytes);
        }
        // The row is checked while the dialog is open, the stored value only after OK has closed
        // it.
        Run([&](testsupport::Window& w) {
            EXPECT_EQ(w.text(c.popup), c.row) << c.key << " " << (c.stored ? c.stored : "(missing)");
            w.press("OKButton");
        });
        EXPECT_EQ(Stored(c.key), c.written) << c.key;
    }
}

TEST_F(PreferencesTest, AChosenRowIsStoredAndShownNextTime)
{
    // Return does the work of OK here: row 10 is 2 Hours, stored as 7200 seconds.
    Run([](testsupport::Window& w) {
        w.choose("mDismissDialogs", 10);
        w.pressReturn();
    });
    EXPECT_EQ(Stored("DismissDialogs"), "7200");
    // A second dialog has to find the row from the stored value alone, as nothing of the first one
    // is left.
    Run([](testsupport::Window& w) {
        EXPECT_EQ(w.text("mDismissDialogs"), "2 Hours");
        w.press("CancelButton");
    });
}

// OK writes every key from what its control shows, including LoadLookUpTables and StartupDialogs,
// whose pages have no tab. Numbers go up to the next row (7 to 10, 9 to 14), while 0.5 is first
// cut to 0 and so means Never. An unknown startup word becomes OnlyOnError, and TRUE is respelled
// True.
TEST_F(PreferencesTest, OKWithoutEditsRewritesEveryKeyNormalised)
{
    const std::vector<std::pair<const char*, const char*>> before = {
        {"DismissDialogs", "45"},  {"MeasureAmbient", "7"},    {"LoadLookUpTables", "2"}, {"CertifyPlenova", "100"},
        {"CertifyVericor", "3"},   {"CheckCertification", "5"}, {"RecalDays", "9"},        {"CheckRecalibration", "0.5"},
        {"StartupDialogs", "sometimes"}, {"NotificationsOnStartup", "TRUE"}};
    for (const auto& [key, value] : before)
        Store(key, value);
    Run([](testsupport::Window& w) { w.press("OKButton"); });
    const std::vector<std::pair<const char*, const char*>> after = {
        {"DismissDialogs", "60"},  {"MeasureAmbient", "10"},    {"LoadLookUpTables", "5"}, {"CertifyPlenova", "180"},
        {"CertifyVericor", "7"},   {"CheckCertification", "8"}, {"RecalDays", "14"},       {"CheckRecalibration", "0"},
        {"StartupDialogs", "OnlyOnError"}, {"NotificationsOnStartup", "True"}};
    for (const auto& [key, value] : after)
        EXPECT_EQ(Stored(key), value) << key;
}

TEST_F(PreferencesTest, CancelAndEscapeLeaveTheFileAndTheMonitorsAlone)
{
    const QByteArray original = FileBytes();
    // If the file could not be read, both snapshots would be empty and the comparison below would
    // pass without proving anything.
    ASSERT_FALSE(original.isEmpty());
    const std::vector<std::function<void(testsupport::Window&)>> cancels = {
        [](testsupport::Window& w) { w.press("CancelButton"); },
        [](testsupport::Window& w) { w.pressEscape(); },
    };
    for (const auto& cancel : cancels) {
        // Leaves edits pending on two pages and in the check box before cancelling, so that
        // neither a page change nor a single control may store early.
        Run([&](testsupport::Window& w) {
            w.choose("mDismissDialogs", 3);
            w.press("TabButton2");
            w.choose("mAmbientPeriod", 0);
            w.press("TabButton1");
            w.click("ShowNotificationsText");
            cancel(w);
        });
        EXPECT_EQ(FileBytes(), original);
        EXPECT_TRUE(monitorCalls.isEmpty());
    }
}

TEST_F(PreferencesTest, OKRestartsTheMonitorsAndResetsTheirIconStates)
{
    // Every state starts away from its reset value, so that a reset can be seen.
    app->fStatusAmbient = "dark";
    app->fStatusCertified = "overdue";
    app->fStatusCalibration = "late";
    app->fMenuIconCertified = 2;
    app->fMenuIconLUT = 1;
    app->fMenuIconCode = 2;
    Run([](testsupport::Window& w) { w.press("OKButton"); });
    // Comparing the whole list also fixes the order and rules out extra calls. The delays are 2000
    // ms apart, with the reminder due first.
    EXPECT_EQ(monitorCalls, QStringList({"Ambient.Start 16000", "Certification.Start 14000", "Reminder.Start 12000"}));
    EXPECT_EQ(app->fStatusAmbient, "");
    EXPECT_EQ(app->fStatusCertified, "");
    EXPECT_EQ(app->fStatusCalibration, "");
    EXPECT_EQ(app->fMenuIconCertified, 0);
    EXPECT_EQ(app->fMenuIconLUT, 1) << "the curve-reload state is kept";
    // Drops from 2 to 1, the level that the kept fMenuIconLUT still has, and not to 0.
    EXPECT_EQ(app->fMenuIconCode, 1);

    // Leaves only the second run's calls for the next comparison.
    monitorCalls.clear();
    Run([](testsupport::Window& w) {
        w.press("TabButton2");
        // Row 0 is Never. It is stored as 0, and a monitor with that period is stopped instead of
        // started.
        w.choose("mAmbientPeriod", 0);
        w.press("TabButton4");
        w.choose("mCertificationPeriod", 0);
        w.press("TabButton5");
        w.choose("mRecalibrationPeriod", 0);
        w.close(); // the title bar's close button stores like OK
    });
    EXPECT_EQ(monitorCalls, QStringList({"Ambient.Stop", "Certification.Stop", "Reminder.Stop"}));
    EXPECT_EQ(Stored("MeasureAmbient"), "0");
}

// The startup words must match exactly: "always" in lower case counts as unknown and selects
// member 2. The notification flag accepts both TRUE and True, but "yes" is off.
TEST_F(PreferencesTest, StartupChoicesAndNotifications)
{
    const struct {
        const char* stored;
        int selected;
        const char* written;
    } cases[] = {{"Never", 0, "Never"}, {"Always", 1, "Always"}, {"OnlyOnError", 2, "OnlyOnError"},
                 {"", 2, "OnlyOnError"}, {"always", 2, "OnlyOnError"}};
    for (const auto& c : cases) {
        Store("StartupDialogs", c.stored);
        // Never shown: the constructor reads the stored values, so Store must come first, and the
        // OK action works without a visible window.
        PreferencesDialog dialog;
        // Checks all three members, so a second one left on would fail as well.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog.StartupDialogs(i)->isChecked(), i == c.selected) << c.stored << " member " << i;
        dialog.OKButton_Action();
        EXPECT_EQ(Stored("StartupDialogs"), c.written) << c.stored;
    }

    const struct {
        const char* stored;
        bool checked;
        const char* written;
    } boxes[] = {{"TRUE", true, "True"}, {"True", true, "True"}, {"yes", false, "False"}, {"", false, "False"}};
    for (const auto& c : boxes) {
        Store("NotificationsOnStartup", c.stored);
        PreferencesDialog dialog;
        EXPECT_EQ(dialog.ShowNotificationsBox()->isChecked(), c.checked) << c.stored;
        dialog.OKButton_Action();
        EXPECT_EQ(Stored("NotificationsOnStartup"), c.written) << c.stored;
    }
}

TEST_F(PreferencesTest, CaptionLabelsActOnTheirButtons)
{
    // The starting values make each click below change something. The box goes on, then off, and
    // the radio buttons go from member 1 to 2, 0 and back to 1.
    Store("StartupDialogs", "Always");
    Store("NotificationsOnStartup", "False");
    PreferencesDialog dialog;
    dialog.show();
    testsupport::Window w(&dialog);
    w.click("ShowNotificationsText");
    EXPECT_TRUE(dialog.ShowNotificationsBox()->isChecked());
    w.click("ShowNotificationsText");
    EXPECT_FALSE(dialog.ShowNotificationsBox()->isChecked());

    // The Startup page is never offered; its captions still work on the controls.
    dialog.PagePanel1()->setValue(5);
    const struct {
        const char* label;
        // Index for StartupDialogs: 0 is Never, 1 is Always, 2 is Only on error. The numbers in
        // the label names follow a different order.
        int member;
    } cases[] = {{"StaticText16", 2}, {"StaticText17", 0}, {"StaticText15", 1}};
    for (const auto& c : cases) {
        w.click(c.label);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog.StartupDialogs(i)->isChecked(), i == c.member) << c.label;
    }
    EXPECT_EQ(w.text("StaticText17"), "Never");
    EXPECT_EQ(w.text("StaticText15"), "Always");
    EXPECT_EQ(w.text("StaticText16"), "Only on error");
    EXPECT_EQ(w.geometryOf("StaticText16"), QRect(95, 147, 234, 20));
    dialog.CancelButton_Action();
}

// No tab is pressed, so controls of pages that are not open must already be in place. Identical
// places in the table are intended, as controls on different pages share a spot.
TEST_F(PreferencesTest, EveryControlAtItsDesignedPlaceWithItsText)
{
    PreferencesDialog dialog;
    dialog.show();
    testsupport::Window w(&dialog);
    const struct {
        const char* name;
        QRect place; // window coordinates, whatever the parent
        const char* text; // nullptr: no text to compare
    } controls[] = {
        {"mDismissDialogs", {72, 90, 154, 20}, nullptr},
        {"StaticText7", {52, 62, 415, 20}, "Dialogs will be automatically dismissed after:"},
        {"mAmbientPeriod", {73, 91, 154, 20}, nullptr},
        {"StaticText3", {52, 62, 658, 20}, "Check Room Light Level Every:"},
        {"StaticText2", {52, 62, 658, 20}, "Load Video Card LookUp Table (LUT) Every:"},
        {"mLUTLoadPeriod", {72, 90, 154, 20}, nullptr},
        {"mCertifiedPlenova", {72, 197, 154, 20}, nullptr},
        {"StaticText5", {52, 170, 658, 20},
         "Confirm that Full Calibration (Plenova) has been performed within the last:"},
        {"mCertifiedVericor", {72, 140, 154, 20}, nullptr},
        {"StaticText6", {52, 112, 658, 20}, "Confirm that calibration has been checked (Vericor) within the last:"},
        {"mCertificationPeriod", {72, 86, 154, 20}, nullptr},
        {"StaticText8", {52, 59, 658, 20}, "Check Certification Every:"},
        {"mRecalibrationNotification", {72, 148, 154, 20}, nullptr},
        {"StaticText9", {52, 121, 658, 20}, "Notify if display has not been recalibrated (Revanta) within the last:"},
        {"mRecalibrationPeriod", {72, 90, 154, 20}, nullptr},
        {"StaticText1", {52, 62, 658, 20}, "Check Recalibration Every: "},
        {"StaticText11", {52, 62, 658, 20}, "Display Startup Dialogs"},
        {"WellRect11", {52, 85, 296, 93}, nullptr},
        {"StaticText17", {95, 96, 234, 20}, "Never"},
        {"StaticText15", {95, 122, 234, 20}, "Always"},
        {"StaticText16", {95, 147, 234, 20}, "Only on error"},
        {"RoundRectangle1", {14, 36, 835, 209}, nullptr},
        {"PagePanel1", {14, 36, 835, 209}, nullptr},
        {"ShowNotificationsText", {492, 62, 260, 20}, "Show notifications on launch"},
        {"CancelButton", {661, 260, 88, 20}, "Cancel"},
        {"OKButton", {761, 260, 88, 20}, "OK"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(w.geometryOf(c.name), c.place) << c.name;
        if (c.text != nullptr) {
            EXPECT_EQ(w.text(c.name), c.text) << c.name;
        }
    }
    // Each button sits 2 below the top of its caption: 96, 122 and 147 give 98, 124 and 149.
    const int radioTops[] = {98, 124, 149};
    for (int i = 0; i < 3; ++i) {
        QRadioButton* member = dialog.StartupDialogs(i);
        // A member's own position is relative to its parent, so it is mapped to the dialog to
        // compare with the window coordinates above.
        EXPECT_EQ(QRect(member->mapTo(&dialog, QPoint(0, 0)), member->size()), QRect(68, radioTops[i], 16, 16)) << i;
        // The buttons carry no text because separate labels show the captions, which is why a
        // click on a label has to reach its button.
        EXPECT_EQ(member->text(), "") << i;
    }
    EXPECT_EQ(qui::layoutPoints(dialog.ShowNotificationsBox()->font()), 11) << "the check box uses the 11-point system font";
    dialog.CancelButton_Action();
}

TEST_F(PreferencesTest, KeyboardOrderOfEachPage)
{
    PreferencesDialog dialog;
    dialog.show();
    testsupport::Window w(&dialog);
    // The controls that Tab reaches, from OK round to OK.
    auto tabOrder = [&] {
        QStringList names;
        QWidget* at = dialog.OKButton();
        // The focus chain is a ring. The test comes after the step because the walk starts on the
        // very widget that ends it.
        do {
            // The chain also holds widgets that Tab skips. Visibility drops the controls of other
            // pages and the tabs not offered, so the dialog must be shown before this is called.
            if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
                names << at->objectName();
            at = at->nextInFocusChain();
        } while (at != dialog.OKButton());
        return names;
    };
    const QStringList bar = {"OKButton", "CancelButton", "TabButton1", "TabButton2", "TabButton4", "TabButton5"};
    const struct {
        const char* tab;
        // These follow the tab bar and run from the bottom of the page upwards: on TabButton4 the
        // tops are 197, 140 and 86.
        QStringList page;
    } cases[] = {
        {"TabButton1", {"mDismissDialogs", "ShowNotificationsBox"}},
        {"TabButton2", {"mAmbientPeriod"}},
        {"TabButton4", {"mCertifiedPlenova", "mCertifiedVericor", "mCertificationPeriod"}},
        {"TabButton5", {"mRecalibrationNotification", "mRecalibrationPeriod"}},
    };
    for (const auto& c : cases) {
        w.press(c.tab);
        EXPECT_EQ(tabOrder(), bar + c.page) << c.tab;
    }
    dialog.CancelButton_Action();
}

TEST_F(PreferencesTest, RecalibrationNotificationOffersFiveRows)
{
    PreferencesDialog dialog;
    QComboBox* popup = dialog.Popup("mRecalibrationNotification");
    QStringList rows;
    for (int i = 0; i < popup->count(); ++i)
        rows << popup->itemText(i);
    // Stored RecalDays values go up along these rows: 8 is past 1 Week and lands on 2 Weeks, 31 is
    // past 1 Month and lands on 6 Months. Changing a row here also changes what OK writes back.
    EXPECT_EQ(rows, QStringList({"Never", "1 Week", "2 Weeks", "1 Month", "6 Months"}));
    dialog.CancelButton_Action();
}

} // namespace
} // namespace utilitytest
