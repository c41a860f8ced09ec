// The program's own subsystems, made and joined as the program makes them (the
// status menu, then the program's subsystems with the monitors), started by the
// application's start-up, and driven through the status item's menu: the command
// runs from the command timer and its alerts are answered in their windows.

#include "tests/utility/app/UtilityFixture.h"

#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "platform/statusitem/StatusItem.h"
#include "platform/sync/NamedMutex.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/plugins/PluginLoader.h"
#include "shared/settings/QCU_Prefs.h"
#include "utility/app/ProgramSubsystems.h"
#include "utility/statusmenu/CommandDispatch.h"
#include "utility/statusmenu/StatusMenuSubsystems.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace {

class ProgramWiring : public utilitytest::UtilityFixture {
protected:
    void SetUp() override
    {
        UtilityFixture::SetUp();
        static const bool loaded = quello::loadSuitePlugins(qplugin::Runtime::instance()).ok();
        ASSERT_TRUE(loaded);
        statusmenu::MenuServices services;
        services.makeStatusItem = [this]() -> std::unique_ptr<qstatus::StatusItem> {
            auto item = std::make_unique<qstatus::RecordingStatusItem>();
            statusItem = item.get();
            return item;
        };
        statusMenu = std::make_unique<statusmenu::StatusMenuSubsystems>(*app, services);
        subsystems = std::make_unique<utility::ProgramSubsystems>(*app);
        subsystems->SetStatusMenu(statusMenu.get());
    }

    void TearDown() override
    {
        subsystems.reset();
        statusMenu.reset();
        UtilityFixture::TearDown();
    }

    // The main display's record in the main calibration program's display database.
    void WriteRecord(const QDateTime& lastCalibrated)
    {
        const qdisplay::DisplayInfo display = qdisplay::DisplayServices::instance().activeDisplays().at(0);
        const QString folder = DisplayInfo::DatabaseFolder(QStringLiteral("Veltrano"), QStringLiteral("QuelloApplication"));
        QDir().mkpath(folder);
        const std::vector<std::pair<QString, QString>> keys = {
            {"UUID", QString::fromStdString(display.uuid)}, {"DisplayNameUser", "Desk"}, {"DisplayType", "1"},
            {"DisplayTechnology", "2"}, {"BacklightTechnology", "2"}, {"UseThisDisplay", "1"},
            {"CertifyThisDisplay", "1"}, {"CertificationTarget", "T1"}, {"HasBrightness", "0"},
            {"HasContrast", "1"}, {"HasBacklight", "0"}, {"HasKelvinPresets", "1"}, {"HasKelvinSlider", "0"},
            {"HasRGBSliders", "1"}, {"LastCalibrated", lastCalibrated.toString("yyyy-MM-dd HH:mm:ss")},
        };
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DisplayInformation DisplayName=\"x\">"
                         "<Record DateTime=\"now\">";
        for (const auto& [key, value] : keys)
            xml += "<" + key.toUtf8() + ">" + value.toHtmlEscaped().toUtf8() + "</" + key.toUtf8() + ">";
        xml += "</Record></DisplayInformation>";
        QFile f(folder + QStringLiteral("/") + QString::fromStdString(display.uuid) + QStringLiteral(".xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }

    QDateTime Now() const
    {
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
    }

    void Start()
    {
        app->Event_Open();
        ASSERT_TRUE(quits.empty()) << "start-up asked to quit";
        ASSERT_NE(statusItem, nullptr) << "start-up made no status item";
    }

    // Chooses the menu entry as a click on the status item does, lets the command
    // timer run it, and answers each alert it opens with the next button of
    // `buttons` ("" leaves the alert to its automatic dismissal). Answers the
    // alerts' texts.
    QStringList Choose(int tag, const QStringList& buttons)
    {
        testsupport::WindowDriver driver;
        QStringList texts;
        for (const QString& button : buttons)
            driver.whenModal("AlertDialog", [&, button](testsupport::Window& alert) {
                texts << alert.text("AlertText");
                if (button.isEmpty())
                    timers.advance(30000); // the "DismissDialogs" default
                else
                    alert.press(button);
            });
        EXPECT_TRUE(statusItem->click(tag)) << "no enabled entry " << tag;
        timers.advance(500);
        EXPECT_TRUE(driver.allAnswered()) << "fewer alerts than " << buttons.size() << " after command " << tag;
        EXPECT_FALSE(testsupport::WindowDriver::tryFind("AlertDialog")) << "an alert still open after command " << tag;
        return texts;
    }

    std::unique_ptr<statusmenu::StatusMenuSubsystems> statusMenu;
    std::unique_ptr<utility::ProgramSubsystems> subsystems;
    qstatus::RecordingStatusItem* statusItem = nullptr;
};

const QString kReminderWarning = "The time since the last monitor calibration has exceeded the reminder period. "
                                 "Please calibrate the monitor soon.";

} // namespace

// Explain Status runs both checks itself, so its report is current from the first
// minute on (before either timer has run) and right after the calibration date changed.
TEST_F(ProgramWiring, ExplainStatusReportsTheCurrentCertificationAndCalibrationState)
{
    WriteRecord(Now().addDays(-46));
    Start();
    ASSERT_TRUE(app->fStatusCertified.isEmpty()) << "a check ran during start-up already";

    const QStringList overdue = Choose(statusmenu::kTagExplainStatus, {"OKButton", "OKButton"});
    ASSERT_EQ(overdue.size(), 2);
    EXPECT_EQ(overdue[0], kReminderWarning + " (Desk)") << "the reminder's own alert comes first";
    const QString report = overdue[1];
    EXPECT_TRUE(report.contains("Certification:  \n** Desk ** \n* ")) << report.toStdString();
    EXPECT_TRUE(report.contains("Calibration:  \n** Desk ** \n* " + kReminderWarning + "\n")) << report.toStdString();

    // Calibrated an hour ago: the next report says so at once, the timers untouched.
    WriteRecord(Now().addSecs(-3600));
    const QStringList current = Choose(statusmenu::kTagExplainStatus, {"OKButton"});
    ASSERT_EQ(current.size(), 1);
    EXPECT_TRUE(current[0].contains(QRegularExpression("Calibration:  \n\\*\\* Desk \\*\\* \n\\* \\d+ days until recalibration\n")))
        << current[0].toStdString();
    EXPECT_FALSE(current[0].contains(kReminderWarning)) << current[0].toStdString();
    EXPECT_TRUE(current[0].contains("Certification:  \n** Desk ** \n* ")) << current[0].toStdString();
    EXPECT_TRUE(app->fTimerRecalReminder->IsRunning());
    EXPECT_TRUE(app->fTimerCertification->IsRunning());
}

// Quit asks first: Cancel and the alert's automatic dismissal keep the utility;
// only OK ends it.
TEST_F(ProgramWiring, QuitEndsTheUtilityOnlyWhenTheUserConfirms)
{
    Start();
    const QString question = "Are you sure that you want to quit? This will terminate QuelloUtility and all of its "
                             "monitoring processes.";
    EXPECT_EQ(Choose(statusmenu::kTagQuit, {"CancelButton"}), QStringList{question});
    EXPECT_TRUE(quits.empty()) << "Cancel quit the utility";
    EXPECT_EQ(Choose(statusmenu::kTagQuit, {""}), QStringList{question});
    EXPECT_TRUE(quits.empty()) << "the automatic dismissal quit the utility";
    EXPECT_FALSE(app->fQuitting);
    EXPECT_EQ(Choose(statusmenu::kTagQuit, {"OKButton"}), QStringList{question});
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(app->fQuitting);
}

// A window a command opened (here the settings dialog) holds the busy semaphore
// until it closes; any entry chosen meanwhile would be dropped, so the menu
// offers Quit alone, and Quit does run: it asks, and OK ends the utility. A
// second Quit while the first one asks is dropped, so that one answer decides.
TEST_F(ProgramWiring, WithACommandsWindowOpenTheMenuOffersOnlyQuitAndQuitRuns)
{
    Start();
    testsupport::WindowDriver driver;
    std::vector<qstatus::MenuEntry> menu;
    QStringList asked;
    bool askedTwice = false;
    driver.whenModal("PreferencesDialog", [&](testsupport::Window& dialog) {
        statusItem->open();
        menu = statusItem->lastMenu;
        EXPECT_TRUE(statusItem->click(statusmenu::kTagQuit)) << "Quit cannot be chosen";
        timers.advance(500);
        dialog.press("CancelButton");
    });
    driver.whenModal("AlertDialog", [&](testsupport::Window& alert) {
        asked << alert.text("AlertText");
        {
            testsupport::WindowDriver again;
            again.whenModal("AlertDialog", [&](testsupport::Window& second) {
                askedTwice = true;
                second.press("CancelButton");
            });
            EXPECT_TRUE(statusItem->click(statusmenu::kTagQuit));
            timers.advance(500);
        }
        alert.press("OKButton");
    });
    EXPECT_TRUE(statusItem->click(statusmenu::kTagPreferences));
    timers.advance(500);
    EXPECT_TRUE(driver.allAnswered()) << "no settings dialog, or no question after Quit";

    ASSERT_FALSE(menu.empty());
    for (const qstatus::MenuEntry& entry : menu) {
        if (!entry.isSeparator()) {
            EXPECT_EQ(entry.enabled, entry.tag == statusmenu::kTagQuit) << entry.title.toStdString();
        }
    }
    EXPECT_EQ(asked, QStringList{"Are you sure that you want to quit? This will terminate QuelloUtility and all of its "
                                 "monitoring processes."});
    EXPECT_FALSE(askedTwice) << "a second Quit asked again while the first one asked";
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_EQ(Globals::gSemaphore->Count(), 1) << "the semaphore was not given back";

    // The dialog closed: the whole menu again.
    statusItem->open();
    EXPECT_TRUE(qstatus::findEntry(statusItem->lastMenu, statusmenu::kTagAbout)->enabled);
}

// Quitting while a question waits (the profile browser's "Delete ...?", say) ends
// its modal run with no button pressed: that answers Cancel, never OK.
TEST_F(ProgramWiring, AQuestionLeftOpenByQuittingAnswersCancel)
{
    Start();
    const auto quitWhileAsked = [&](testsupport::Window& question) {
        testsupport::WindowDriver confirm;
        confirm.whenModal("AlertDialog", [](testsupport::Window& alert) { alert.press("OKButton"); });
        EXPECT_TRUE(statusItem->click(statusmenu::kTagQuit));
        timers.advance(500);
        EXPECT_TRUE(confirm.allAnswered()) << "Quit asked nothing";
        // The program's quit ends every modal run; this test's quit only records.
        question.widget()->hide();
    };
    const struct {
        const char* what;
        std::function<bool()> ask;
        const char* window;
    } cases[] = {
        {"prompt", [&] { return app->DoTextPrompt("Delete the profile?", true, 0); }, "TextPromptWindow"},
        {"prompt with a reply",
         [&] {
             QString reply = "Copy";
             return app->DoTextPromptWithReply("Duplicate to:", reply, true, 0);
         },
         "TextPromptWindow"},
        {"alert", [&] { return app->DoAlert("Go on?", false, true, false); }, "AlertDialog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->fQuitting = false;
        quits.clear();
        testsupport::WindowDriver driver;
        driver.whenModal(c.window, quitWhileAsked);
        EXPECT_TRUE(c.ask()) << "the question left open by quitting answered OK";
        EXPECT_TRUE(driver.allAnswered());
        EXPECT_EQ(quits, std::vector<int>{0});
    }
}

// The main calibration program running when the utility starts is noted first thing.
TEST_F(ProgramWiring, StartUpNotesThatTheMainProgramRuns)
{
    qsync::NamedMutex mainProgram("QuelloC");
    ASSERT_TRUE(mainProgram.tryLock());
    Start();
    EXPECT_TRUE(app->fSavedMerloStatus);
    mainProgram.unlock();
}

// Preferences opens the settings dialog modally; Cancel closes it and keeps the settings.
TEST_F(ProgramWiring, PreferencesOpensTheSettingsDialog)
{
    Start();
    const QString before = Globals::gPrefs->GetValue(QStringLiteral("MeasureAmbient"));
    testsupport::WindowDriver driver;
    QString title;
    driver.whenModal("PreferencesDialog", [&](testsupport::Window& dialog) {
        title = dialog.title();
        dialog.press("CancelButton");
    });
    EXPECT_TRUE(statusItem->click(statusmenu::kTagPreferences));
    timers.advance(500);
    EXPECT_TRUE(driver.allAnswered()) << "no settings dialog after Preferences...";
    EXPECT_FALSE(title.isEmpty());
    EXPECT_FALSE(testsupport::WindowDriver::tryFind("PreferencesDialog")) << "the dialog stayed open";
    EXPECT_EQ(Globals::gPrefs->GetValue(QStringLiteral("MeasureAmbient")), before);
}

// With no What's New server set, the command says so and asks nothing.
TEST_F(ProgramWiring, WhatsNewWithoutAServerSaysNoServerIsSet)
{
    Start();
    const QStringList texts = Choose(statusmenu::kTagWhatsNew, {"OKButton"});
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0], "There isn't any What's New information to show: no What's New server is set.");
    EXPECT_FALSE(texts[0].contains("Internet"));
    EXPECT_FALSE(testsupport::WindowDriver::tryFind("TextPromptWindow")) << "a question was asked";
}
