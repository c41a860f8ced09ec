/*
 * Builds the utility's status menu, keeps it current on each click and sends the chosen tag to its
 * command. The first fixture plugs StatusMenuSubsystems into a recording status item, a virtual
 * timer service and switchable services; Start comes first, then DoBuildQuelloCMenu creates the
 * item, and recorder plays the user. Opening the menu rebuilds it from the present state, and a
 * choice runs half a second later. Other tests search a temporary folder for the main program, and
 * a second fixture fills the one-click list from display records on disk.
 */
#include "utility/statusmenu/StatusMenu.h"
#include "utility/statusmenu/StatusMenuSubsystems.h"

#include "tests/shared/displays/FakeDisplays.h"

#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "utility/app/ProcessVisibility.h"
#include "utility/app/UtilityApp.h"
#include "utility/displaymonitor/CurvantTracker.h"
#include "utility/state/Globals.h"
#include "utility/statusmenu/StatusIcon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace statusmenu;
using qstatus::MenuEntry;

namespace {

// A menu entry cut down to what the tests compare.
struct Row {
    int tag;
    QString title; // empty: a separator
    bool enabled;
};

std::vector<Row> Rows(const std::vector<MenuEntry>& menu)
{
    std::vector<Row> rows;
    // A separator counts as disabled whatever its own flag says, so expected rows can write it as
    // {0, "", false}.
    for (const MenuEntry& entry : menu)
        rows.push_back({entry.tag, entry.title, entry.isSeparator() ? false : entry.enabled});
    return rows;
}

// One line for each entry, such as 2360 "Explain Status..." on, so a failed comparison of two
// menus shows which entry differs.
std::string Describe(const std::vector<Row>& rows)
{
    std::string text;
    for (const Row& row : rows)
        text += std::to_string(row.tag) + " \"" + row.title.toStdString() + "\" " + (row.enabled ? "on" : "off") + "\n";
    return text;
}

// Watches no displays; it counts how often the menu asks for a check of the display configuration.
class CountingMonitor final : public utility::DisplayConfigurationMonitor {
public:
    void Start(std::int64_t) override {}
    void Stop() override {}
    bool IsRunning() const override { return false; }
    bool MonitorMonitorsEvent() override
    {
        ++checks;
        return false;
    }
    int checks = 0;
};

struct Display {
    QString name;
    bool calibrated;
};

class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousService = qtimer::TimerService::setInstance(&timers);
        Globals::gSemaphore = std::make_unique<Globals::Semaphore>(1);
        Globals::gMainApp = QStringLiteral("/opt/quello/QuelloC 5.app");
        Globals::gLaunchAppName = QStringLiteral("Quello");
        app.fProcess = &process;
        app.fFirstOneClickCommand = 2500;
        app.fFirstOneClickRecalCommand = 2600;
        auto monitor = std::make_unique<CountingMonitor>();
        // Taken before the move below. The pointer stays good because app then owns the monitor
        // for the rest of the test.
        monitorChecks = &monitor->checks;
        app.fMonitorMonitors = std::move(monitor);
        services.merloRunning = [this] { return merlo; };
        services.tarselRunning = [this] { return tarsel; };
        // Does nothing, so a main program path set by a test is not overwritten by a search on
        // disk.
        services.setMainAppName = [] {};
        // Appends to two lists that run in parallel: entry i of both describes the same display. A
        // name without its flag would shift the flags of all later displays.
        services.oneClickDisplayInfo = [this] {
            for (const Display& display : displays) {
                app.fOneClickNames << display.name;
                app.fOneClickIsCalibrated.push_back(display.calibrated);
            }
        };
        services.makeStatusItem = [this]() -> std::unique_ptr<qstatus::StatusItem> {
            if (!statusArea)
                return nullptr;
            auto item = std::make_unique<qstatus::RecordingStatusItem>();
            // The item is handed over to the caller; recorder merely looks at it and must not be
            // used once subsystems is gone.
            recorder = item.get();
            return item;
        };
    }
    void TearDown() override
    {
        subsystems.reset();
        Globals::gSemaphore.reset();
        Globals::gMainApp.clear();
        Globals::gMainAppName.clear();
        Globals::gLaunchAppName.clear();
        qtimer::TimerService::setInstance(previousService);
    }

    // The adaptor as the program plugs it in, with the command timer start-up makes.
    StatusMenuSubsystems& Start()
    {
        subsystems = std::make_unique<StatusMenuSubsystems>(app, services);
        subsystems->Actions().activate = [this] { ran << "activate"; };
        subsystems->Actions().about = [this] { ran << "about"; };
        subsystems->Actions().oneClickCalibrate = [this](std::int64_t i) { ran << "calibrate " + QString::number(i); };
        subsystems->Actions().oneClickRecalibrate = [this](std::int64_t i) { ran << "recal " + QString::number(i); };
        // The same two flags are also given to services: there they decide which entries are
        // enabled, here whether a chosen command may run.
        subsystems->Actions().merloRunning = [this] { return merlo; };
        subsystems->Actions().tarselRunning = [this] { return tarsel; };
        app.fTimerCommand = subsystems->CreateCommandTimer(app);
        return *subsystems;
    }

    // Members are destroyed in reverse order, so app and the command timer it holds go while
    // timers and clock still exist.
    qclock::FakeClock clock;
    qtimer::VirtualTimerService timers{clock};
    qtimer::TimerService* previousService = nullptr;
    UtilityApp app;
    utility::RecordingProcessVisibility process;
    MenuServices services;
    std::unique_ptr<StatusMenuSubsystems> subsystems;
    qstatus::RecordingStatusItem* recorder = nullptr;
    int* monitorChecks = nullptr;
    std::vector<Display> displays;
    bool merlo = false, tarsel = false, statusArea = true;
    QStringList ran;
};

} // namespace

TEST_F(StatusMenuTest, WholeMenuForACalibratedAndAnUncalibratedDisplay)
{
    // With one display of each kind, the second one's items appear in both groups but are switched
    // off.
    displays = {{"Main Display", true}, {"Side Display", false}};
    const std::vector<Row> expected = {
        {2360, "Explain Status...", true},
        {2361, "Launch Quello", true},
        {0, "", false},
        {2366, "Preferences...", true},
        {2368, "About QuelloUtility...", true},
        {2369, "Take Room Light Measurement...", true},
        {0, "", false},
        {2371, "What's New...", true},
        {0, "", false},
        {2370, "Profile Management...", true},
        {0, "", false},
        {2500, "Calibrate Main Display...", true},
        {2501, "Calibrate Side Display...", false},
        {0, "", false},
        {2600, "Revanta Main Display...", true},
        {2601, "Revanta Side Display...", false},
        {0, "", false},
        {2372, "Quit", true},
    };
    ASSERT_TRUE(Start().DoBuildQuelloCMenu(app));
    EXPECT_EQ(Describe(Rows(subsystems->Menu().Menu())), Describe(expected));
    // One past the last tag used: 2500 plus two displays. With no display it equals the first tag,
    // which makes the range empty.
    EXPECT_EQ(app.fLastOneClickCommand, 2502);
    EXPECT_EQ(app.fLastOneClickRecalCommand, 2602);
    EXPECT_EQ(app.fOneClickNames, (QStringList{"Main Display", "Side Display"}));

    // A click rebuilds from scratch: the same entries, not appended.
    recorder->open();
    EXPECT_EQ(Describe(Rows(recorder->lastMenu)), Describe(expected));
    EXPECT_EQ(subsystems->Menu().Menu().size(), expected.size());
}

TEST_F(StatusMenuTest, WithNoDisplayTheOneClickGroupsAreMissing)
{
    ASSERT_TRUE(Start().DoBuildQuelloCMenu(app));
    const std::vector<Row> rows = Rows(subsystems->Menu().Menu());
    // The full menu above has 18 rows; each one-click group takes away two items and its
    // separator, and 18 - 6 leaves 12.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[9].tag, 2370);
    EXPECT_EQ(rows[10].title, "");
    EXPECT_EQ(rows[11].tag, 2372);
    EXPECT_EQ(app.fLastOneClickCommand, 2500);
    EXPECT_EQ(app.fLastOneClickRecalCommand, 2600);
}

TEST_F(StatusMenuTest, OneClickItemsOnlyWhereAMainCalibrationProgramCanCarryThemOut)
{
    displays = {{"Main Display", true}};
    Start();
    const struct {
        const char* mainApp;
        bool offered;
        bool launch;
    } cases[] = {
        {"/opt/quello/QuelloC 5.app", true, true},
        // The suite's analysis program reads no command file: launched, but no
        // Calibrate or Revanta item.
        {"/opt/quello/bin/QuelloTarsel", false, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainApp);
        Globals::gMainApp = QString::fromLatin1(c.mainApp);
        ASSERT_TRUE(subsystems->DoBuildQuelloCMenu(app));
        const auto& menu = subsystems->Menu().Menu();
        EXPECT_EQ(qstatus::findEntry(menu, 2361)->enabled, c.launch);
        EXPECT_EQ(qstatus::findEntry(menu, 2500) != nullptr, c.offered);
        EXPECT_EQ(qstatus::findEntry(menu, 2600) != nullptr, c.offered);
        // One display adds an item and a separator for each of the two groups: 12 + 4 = 16.
        EXPECT_EQ(menu.size(), c.offered ? 16u : 12u) << "no separators of empty groups";
        EXPECT_EQ(app.fLastOneClickCommand, c.offered ? 2501 : 2500);
        // A tag of the items not offered runs nothing.
        ran.clear();
        // The menu is rebuilt for each case, so a tag offered in an earlier round must not still
        // work here. The advance below is well past the 500 ms delay.
        recorder->click(2500);
        timers.advance(1000);
        EXPECT_EQ(ran.contains("calibrate 0"), c.offered);
    }
}

TEST_F(StatusMenuTest, EnableRules)
{
    // Tags that follow "busy" (a suite program or the profile browser), those that
    // follow only the profile browser, and Quit.
    const std::vector<int> busyTags = {2361, 2500, 2600};
    const std::vector<int> browserTags = {2360, 2366, 2368, 2369, 2371, 2370};
    struct Case {
        const char* name;
        bool merlo, tarsel, browser, mainApp;
        bool busyOn, browserOn;
    };
    // A running suite program switches off the launch and one-click items and leaves the rest; an
    // open profile browser switches off everything but Quit.
    const Case cases[] = {
        {"idle", false, false, false, true, true, true},
        {"QuelloC held", true, false, false, true, false, true},
        {"analysis program runs", false, true, false, true, false, true},
        {"profile browser open", false, false, true, true, false, false},
        {"no main program", false, false, false, false, true, true},
    };
    displays = {{"Main Display", true}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        merlo = c.merlo;
        tarsel = c.tarsel;
        app.fDoingProfileManagement = c.browser;
        // Nothing in the loop sets the path again, so the case without a main program has to stay
        // last.
        if (!c.mainApp)
            Globals::gMainApp.clear();
        ASSERT_TRUE(subsystems->DoBuildQuelloCMenu(app));
        const auto& menu = subsystems->Menu().Menu();
        for (int tag : busyTags) {
            const MenuEntry* entry = qstatus::findEntry(menu, tag);
            // Without a main program there is no one-click item at all.
            if (!c.mainApp && tag != 2361) {
                EXPECT_EQ(entry, nullptr) << tag;
                continue;
            }
            ASSERT_NE(entry, nullptr) << tag;
            // Launching needs a main program besides an idle suite: in the last case busyOn is
            // true and 2361 is still off.
            EXPECT_EQ(entry->enabled, tag == 2361 && !c.mainApp ? false : c.busyOn) << tag;
        }
        for (int tag : browserTags)
            EXPECT_EQ(qstatus::findEntry(menu, tag)->enabled, c.browserOn) << tag;
        EXPECT_TRUE(qstatus::findEntry(menu, 2372)->enabled);
    }
}

TEST_F(StatusMenuTest, ClickChecksDisplaysRebuildsAndDispatchesAfterHalfASecond)
{
    displays = {{"Main Display", true}, {"Side Display", true}};
    Start();
    ASSERT_TRUE(subsystems->DoBuildQuelloCMenu(app));
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->icon, qstatus::Icon::OK);
    EXPECT_EQ(recorder->toolTip, "QuelloUtility");

    // The recorder opens the menu before it chooses, so a click goes through the display check and
    // the rebuild first. It answers with the entry chosen, or with nothing when the tag is missing
    // or disabled.
    const auto chosen = recorder->click(2601);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->second, "Revanta Side Display...");
    EXPECT_EQ(*monitorChecks, 1);
    EXPECT_TRUE(ran.isEmpty()); // nothing runs inside the menu's callback
    timers.advance(499);
    EXPECT_TRUE(ran.isEmpty());
    timers.advance(1);
    // Index 1 comes from 2601 - 2600, the second display in the list.
    EXPECT_EQ(ran, QStringList{"recal 1"});

    // Two choices within 500 ms: only the second runs.
    ran.clear();
    recorder->click(2368);
    timers.advance(200);
    // The first choice would have run 500 ms after its click; this one comes at 200 ms, replaces
    // it and runs at 700.
    recorder->click(2500);
    timers.advance(500);
    EXPECT_EQ(ran, QStringList{"calibrate 0"});
    // One check for the first click and one for each of these two, the replaced choice included.
    EXPECT_EQ(*monitorChecks, 3);

    // A display gone since the last build: its tags are no longer one-click tags.
    ran.clear();
    // The stored menu still holds 2601. The rebuild on opening finds one display, so the group
    // ends at 2600 and the click finds no entry.
    displays.pop_back();
    EXPECT_FALSE(recorder->click(2601));
    timers.advance(1000);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(StatusMenuTest, ClickWhileTheProfileBrowserIsOpenBringsItToTheFrontWithOnlyQuit)
{
    displays = {{"Main Display", true}};
    Start();
    ASSERT_TRUE(subsystems->DoBuildQuelloCMenu(app));
    // Set after the build, so the disabled entries can come only from the rebuild on opening.
    app.fDoingProfileManagement = true;
    // Drops what was recorded earlier, so the one call expected below belongs to this opening.
    process.calls.clear();
    recorder->open();
    EXPECT_EQ(process.calls, std::vector<QString>{"front"});
    for (const MenuEntry& entry : recorder->lastMenu) {
        if (!entry.isSeparator()) {
            EXPECT_EQ(entry.enabled, entry.tag == 2372) << entry.tag;
        }
    }
    EXPECT_FALSE(recorder->click(2368));
}

TEST_F(StatusMenuTest, NoStatusAreaAnswersFalseAndShowsNothing)
{
    // makeStatusItem now answers null. The build has to report that and leave neither entries nor
    // a global status item behind.
    statusArea = false;
    Start();
    EXPECT_FALSE(subsystems->DoBuildQuelloCMenu(app));
    EXPECT_TRUE(subsystems->Menu().Menu().empty());
    EXPECT_EQ(statusItem(), nullptr);
}

TEST_F(StatusMenuTest, MainProgramIsTheFirstBundleFoundInTableOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    app.fAppFolder = folder.path();
    // With an empty folder the path stays empty, but both names still get fallback values.
    SetMainAppName(app);
    EXPECT_TRUE(Globals::gMainApp.isEmpty());
    EXPECT_EQ(Globals::gMainAppName, "QuelloApplication");
    EXPECT_EQ(Globals::gLaunchAppName, "Quello");

    // Neither the order of creation nor the highest number decides. "QuelloC 3 Pro" stands before
    // "QuelloC 4" in the table, and "Quello" comes after both, as the result after the removal
    // below shows.
    for (const char* bundle : {"Quello.app", "QuelloC 3 Pro.app", "QuelloC 4.app"})
        ASSERT_TRUE(QDir(folder.path()).mkdir(bundle));
    SetMainAppName(app);
    EXPECT_EQ(Globals::gMainApp, QDir(folder.path()).filePath("QuelloC 3 Pro.app"));
    EXPECT_EQ(Globals::gMainAppName, "QuelloC 3 Pro");

    // Removed since: the next call sees it.
    ASSERT_TRUE(QDir(folder.path()).rmdir("QuelloC 3 Pro.app"));
    SetMainAppName(app);
    EXPECT_EQ(Globals::gMainAppName, "QuelloC 4");
}

TEST_F(StatusMenuTest, TheSuitesAnalysisProgramBesideTheUtilityIsTheMainProgram)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    app.fAppFolder = folder.path();
    // A plain file, unlike the bundles, which are folders. Opening it for writing is enough to
    // create it, and it can stay empty.
    QFile program(QDir(folder.path()).filePath("QuelloTarsel"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    SetMainAppName(app);
    EXPECT_EQ(Globals::gMainApp, QDir(folder.path()).filePath("QuelloTarsel"));
    // The name of the folder in which the analysis program keeps its display records.
    EXPECT_EQ(Globals::gMainAppName, "Quello");
    EXPECT_EQ(Globals::gLaunchAppName, "Quello");

    // A bundle of an older generation installed beside it wins, in table order.
    ASSERT_TRUE(QDir(folder.path()).mkdir("QuelloC 5.app"));
    SetMainAppName(app);
    EXPECT_EQ(Globals::gMainAppName, "QuelloC 5");
}

namespace {

// The one-click list read from the display tracker and the display database.
class OneClickDisplays : public displays_test::DatabaseFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, since the platform and database
        // used here belong to it.
        DatabaseFixture::SetUp();
        Globals::gMainAppName = QStringLiteral("Quello");
        auto tracker = std::make_shared<displays_test::FakeTracker>();
        for (std::size_t i = 0; i < 4; ++i) {
            // The same handle goes to the platform and the tracker, which ties the two views of a
            // display together. Handles run from 11 to 14, and the UUIDs end in 1 to 4.
            displays[i].handle = static_cast<std::uint32_t>(11 + i);
            displays[i].uuid = QStringLiteral("AAAAAAAA-0000-0000-0000-00000000000%1").arg(i + 1);
            platform.add(displays[i].handle, QStringLiteral("Quello V2%1").arg(i));
            // The tracker keeps plain pointers into this fixture's array.
            tracker->displays.push_back(&displays[i]);
        }
        Globals::gGammaTracker = std::make_shared<CurvantTracker>(tracker);
    }
    void TearDown() override
    {
        // The global must let go of the tracker here, before the displays it points to are
        // destroyed with the fixture.
        Globals::gGammaTracker.reset();
        Globals::gMainAppName.clear();
        DatabaseFixture::TearDown();
    }
    void Record(std::size_t display, std::vector<std::pair<const char*, const char*>> keys)
    {
        // Holds the bytes for the whole function, because keys stores just a pointer to them until
        // RecordXml has run.
        const QByteArray uuid = displays[display].uuid.toLatin1();
        // Facts shared by all records are added behind the test's own keys. The UUID among them is
        // that of the display with the same number, so each record can be matched to its display.
        for (auto fact : std::vector<std::pair<const char*, const char*>>{
                 {"UUID", uuid.constData()}, {"DisplayType", "1"}, {"DisplayTechnology", "2"},
                 {"BacklightTechnology", "2"}, {"CertifyThisDisplay", "0"}, {"HasBrightness", "0"},
                 {"HasContrast", "1"}, {"HasBacklight", "0"}, {"HasKelvinPresets", "1"}, {"HasKelvinSlider", "0"},
                 {"HasRGBSliders", "1"}})
            keys.push_back(fact);
        WriteFile(Database() + QStringLiteral("/%1.xml").arg(display), RecordXml(keys));
    }

    displays_test::FakeDisplay displays[4];
    UtilityApp app;
};

} // namespace

TEST_F(OneClickDisplays, OnlyDisplaysWithARecordToCalibrateAreListedInTrackerOrder)
{
    Record(0, {{"UseThisDisplay", "1"}, {"DisplayNameUser", "Studio"}, {"LastCalibrated", "2026-01-01 10:00:00"}});
    // Has a calibration date like display 0, so UseThisDisplay alone keeps it out of the list.
    Record(1, {{"UseThisDisplay", "0"}, {"DisplayNameUser", "Skipped"}, {"LastCalibrated", "2026-01-01 10:00:00"}});
    // LastCalibrated of "-1" stands for never calibrated: the display is listed, but its flag is
    // false.
    Record(2, {{"UseThisDisplay", "1"}, {"LastCalibrated", "-1"}});
    // Display 3 has no record.
    app.fOneClickNames << "kept";
    // Entries already in the lists show that the call below appends and does not clear.
    app.fOneClickIsCalibrated.push_back(true);
    DoGetOneClickDisplayInfo(app);
    // The display without a user's name goes by its own.
    EXPECT_EQ(app.fOneClickNames, (QStringList{"kept", "Studio", "UNKNOWN"}));
    EXPECT_EQ(app.fOneClickIsCalibrated, (std::vector<bool>{true, true, false}));

    // The menu build starts both lists afresh.
    MenuServices services;
    // Without a oneClickDisplayInfo callback nothing refills the lists after the build has emptied
    // them.
    const auto menu = BuildMenuEntries(app, services);
    EXPECT_EQ(app.fOneClickNames, (QStringList{}));
    services.oneClickDisplayInfo = [this] { DoGetOneClickDisplayInfo(app); };
    app.fFirstOneClickCommand = 2500;
    app.fFirstOneClickRecalCommand = 2600;
    // A main calibration program to carry the one-click requests out.
    Globals::gMainApp = QStringLiteral("/opt/quello/QuelloC 5.app");
    // Tags count listed displays, not tracker positions: tracker display 2 is second in the list,
    // so it gets 2501 and 2601.
    const auto rebuilt = BuildMenuEntries(app, services);
    // TearDown resets gMainAppName but not this path, so it is cleared here, ahead of the ASSERT
    // that could leave the test early.
    Globals::gMainApp.clear();
    ASSERT_NE(qstatus::findEntry(rebuilt, 2501), nullptr);
    EXPECT_EQ(qstatus::findEntry(rebuilt, 2500)->title, "Calibrate Studio...");
    EXPECT_TRUE(qstatus::findEntry(rebuilt, 2500)->enabled);
    EXPECT_EQ(qstatus::findEntry(rebuilt, 2601)->title, "Revanta UNKNOWN...");
    EXPECT_FALSE(qstatus::findEntry(rebuilt, 2601)->enabled);
    EXPECT_EQ(qstatus::findEntry(rebuilt, 2502), nullptr);

    // Without a tracker the lists stay as they are.
    Globals::gGammaTracker.reset();
    DoGetOneClickDisplayInfo(app);
    // The two entries from the last build remain; the call returns without clearing them.
    EXPECT_EQ(app.fOneClickNames.size(), 2);
}
