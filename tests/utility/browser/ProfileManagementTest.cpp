#include "shared/ui/LayoutFont.h"
#include "utility/app/UtilityApp.h"
#include "utility/browser/ProfileManagement.h"

#include "tests/utility/browser/BrowserWorld.h"

#include "platform/clock/Clock.h"
#include "platform/sync/NamedMutex.h"
#include "platform/timer/TimerService.h"

#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <map>
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextDocument>

using namespace ProfileBrowser;
using browsertest::BrowserWorld;
using fixtures::sig;

namespace {

const auto* const kWorld = ::testing::AddGlobalTestEnvironment(new BrowserWorld);

fixtures::ProfileSpec spec(const std::string& description, bool curves = true)
{
    fixtures::ProfileSpec s;
    s.description = description;
    if (curves)
        s.rawTags = {{sig("vcgt"), fixtures::rawTag("vcgt")}};
    return s;
}

class ProfileManagementTest : public browsertest::BrowserWindowTest {
protected:
    testsupport::Window driver() { return testsupport::Window(window_.get()); }
    std::vector<QString> names()
    {
        std::vector<QString> out;
        for (int i = 0; i < window_->ProfilesListBox()->rowCount(); ++i)
            out.push_back(window_->ProfilesListBox()->cellText(i, 0));
        return out;
    }
    std::vector<bool> enabled()
    {
        std::vector<bool> out;
        for (QPushButton* b : {window_->SetButton(), window_->RenameButton(), window_->DeleteButton(),
                               window_->ShowOnDiskButton(), window_->DuplicateButton(), window_->ExportButton()})
            out.push_back(b->isEnabled());
        return out;
    }

};

TEST_F(ProfileManagementTest, OpensLaidOutAndTitledAfterItsDisplay)
{
    associate(userProfile("office.icc", spec("Office")));
    ProfileManagement& w = open();
    testsupport::Window d = driver();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.fMutexPMEntered);

    struct Place {
        const char* control;
        QRect rect;
        const char* text;
    };
    const Place places[] = {
        {"FinishedButton", {864, 544, 119, 20}, "Close"},
        {"SetButton", {476, 353, 245, 20}, "Set As Display Profile"},
        {"RefreshButton", {476, 496, 245, 20}, "Refresh List"},
        {"ExportButton", {738, 419, 245, 20}, "Export 3D LUT\u2026"},
        {"TypeFilterLabel2", {9, 496, 77, 20}, "Show:"},
        {"TypeFilterLabel", {384, 659, 181, 20}, "Show:"},
        {"InfoLabel", {476, 97, 507, 20}, "Profile Information"},
        {"ItalicLabel", {96, 552, 588, 20}, "Italic - Part of a Room Light Switching set"},
        {"TypeFilterPopup", {575, 659, 172, 20}, "Display Only"},
        {"AssociatedWithDisplayFilterPopup", {96, 496, 335, 20}, "All Display Profiles"},
    };
    for (const Place& p : places) {
        EXPECT_EQ(d.geometryOf(p.control), p.rect) << p.control;
        EXPECT_EQ(d.text(p.control), QString::fromUtf8(p.text)) << p.control;
    }
    // The list holds a profile, so the six buttons show, Export with its 3D-LUT caption.
    EXPECT_TRUE(w.ExportButton()->isVisibleTo(&w));
    EXPECT_EQ(w.InfoText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.FullPathName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.textColor("PromptText"), QColor(0, 0, 0)) << "labels take the theme's text colour at open";
    // Two screens in the built-in world: the hint follows the prompt.
    EXPECT_TRUE(d.text("PromptText").endsWith(
        " To change the display profile for a different screen, drag this window to it."));
    EXPECT_EQ(w.ProfilesListBox()->columnWidths(), "72%,28%");
    const int inner = w.ProfilesListBox()->viewport()->width();
    EXPECT_NEAR(w.ProfilesListBox()->header()->sectionSize(0), 0.72 * inner, 1.0);
    EXPECT_NEAR(w.ProfilesListBox()->header()->sectionSize(1), 0.28 * inner, 1.0);
    EXPECT_EQ(w.ProfilesListBox()->columnCountFw(), 3);

    const QString name = w.fDisplayName;
    EXPECT_FALSE(name.isEmpty());
    const QString title = "Veltrano Profile Management [" + name + "]";
    EXPECT_EQ(w.windowTitle(), title);
    d.key({}, Qt::Key_D, Qt::NoModifier, "d");
    EXPECT_EQ(w.windowTitle(), title + " (Office)");
    d.key({}, Qt::Key_D, Qt::ShiftModifier, "D");
    EXPECT_EQ(w.windowTitle(), title);
    d.key({}, Qt::Key_S, Qt::NoModifier, "s");
    EXPECT_EQ(w.windowTitle(), title + " <0>");
    EXPECT_FALSE(w.HandleKey("a"));
    EXPECT_FALSE(w.HandleKey("1"));
    EXPECT_EQ(w.windowTitle(), title + " <0>");
}

TEST_F(ProfileManagementTest, ListsTheRgbDisplayProfilesWithTheirMarks)
{
    const std::string office = userProfile("office.icc", spec("Office"));
    userProfile("studio_low.icc", spec("Studio_low"));
    userProfile("studio_med.icc", spec("Studio_med"));
    userProfile("sRGB-v4.icc", spec("Standard RGB", false));
    fixtures::ProfileSpec cmyk = spec("Press");
    cmyk.cmyk = true;
    cmyk.deviceClass = sig("prtr");
    userProfile("press.icc", cmyk);
    fixtures::writeProfile(BrowserWorld::local() + "/lab.icc", spec("Lab Monitor"));
    associate(office);

    ProfileManagement& w = open();
    ListBox* list = w.ProfilesListBox();
    ASSERT_EQ(list->rowCount(), 5);
    EXPECT_EQ(rowOf("Press"), -1) << "a CMYK printer profile is never listed";
    EXPECT_EQ(driver().text("FullPathName"), "5 profiles");
    const int officeRow = rowOf("Office");
    EXPECT_TRUE(list->cellBold(officeRow, 0) && list->cellBold(officeRow, 1));
    EXPECT_EQ(list->cellTag(officeRow, 0).toULongLong(), kFlagHasLUT | kFlagCurrentDisplay);
    EXPECT_TRUE(list->cellItalic(rowOf("Studio_low"), 0));
    EXPECT_EQ(list->cellTag(rowOf("Studio_low"), 0).toULongLong(), kFlagHasLUT | kFlagRLS);
    EXPECT_EQ(list->cellTag(rowOf("Standard RGB"), 0).toULongLong(), kFlagProtected);
    EXPECT_EQ(list->cellTag(rowOf("Lab Monitor"), 0).toULongLong(), kFlagHasLUT | kFlagProtected);
    EXPECT_EQ(w.fDisplayProfileIndex, officeRow);
    // Sorted by name, ascending, at the first opening.
    EXPECT_EQ(names(), (std::vector<QString>{"Lab Monitor", "Office", "Standard RGB", "Studio_low", "Studio_med"}));
    // The buttons show, disabled until a profile is chosen.
    EXPECT_TRUE(w.SetButton()->isVisibleTo(&w));
    EXPECT_EQ(enabled(), std::vector<bool>(6, false));
    EXPECT_EQ(w.InfoText()->text(), "Select a profile in the list to see more options.");

    // The domain filter, the subfolder and the name filter.
    w.DomainFilterPopup()->setCurrentIndex(2);
    waitForList("the Local domain");
    EXPECT_EQ(names(), std::vector<QString>{"Lab Monitor"});
    w.DomainFilterPopup()->setCurrentIndex(0);
    waitForList("All Domains");
    fixtures::writeProfile(BrowserWorld::user() + "/nested/deep.icc", spec("Deep"));
    qprofile::ProfileServices::instance().setProfileFolders(
        {BrowserWorld::user(), BrowserWorld::user() + "/nested", BrowserWorld::local(), BrowserWorld::system()});
    w.RefreshButton()->click();
    waitForList("Refresh List");
    EXPECT_NE(rowOf("Deep"), -1);
    w.DomainFilterPopup()->setCurrentIndex(3);
    waitForList("the User domain");
    EXPECT_EQ(rowOf("Deep"), -1) << "a profile in a subfolder passes All Domains only";
    qprofile::ProfileServices::instance().setProfileFolders(
        {BrowserWorld::user(), BrowserWorld::local(), BrowserWorld::system()});
    w.DomainFilterPopup()->setCurrentIndex(0);
    waitForList("All Domains");

    driver().type("NameFilterField", "zz");
    waitForList("the name filter");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->cellText(0, 0), "No Profiles");
    EXPECT_FALSE(w.HasProfileFolderItems());
    EXPECT_EQ(driver().text("FullPathName"), "");
    EXPECT_FALSE(w.SetButton()->isVisibleTo(&w));
    EXPECT_FALSE(w.DeleteButton()->isVisibleTo(&w));
}

TEST_F(ProfileManagementTest, OnlyTheDisplaysOwnProfilesWhenAsked)
{
    const std::string first = userProfile("first.icc", spec("First"));
    const std::string second = userProfile("second.icc", spec("Second"));
    userProfile("never.icc", spec("Never"));
    associate(first);
    associate(second);
    ProfileManagement& w = open();
    EXPECT_EQ(w.ProfilesListBox()->rowCount(), 3);
    w.AssociatedWithDisplayFilterPopup()->setCurrentIndex(1);
    waitForList("the display's own profiles");
    std::vector<QString> shown = names();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<QString>{"First", "Second"}));
    EXPECT_TRUE(w.ProfilesListBox()->cellBold(rowOf("Second"), 0));
}

TEST_F(ProfileManagementTest, ButtonStatesFollowTheSelection)
{
    const std::string studioLow = userProfile("studio_low.icc", spec("Studio_low"));
    userProfile("studio_med.icc", spec("Studio_med"));
    userProfile("studio_high.icc", spec("Studio_high"));
    userProfile("office.icc", spec("Office"));
    userProfile("adobe-like.icc", spec("Adobe Like"));
    associate(studioLow);
    ProfileManagement& w = open();
    using B = std::vector<bool>;
    //               set    rename delete show   dup    export
    select("Studio_low");
    EXPECT_EQ(enabled(), (B{false, false, false, true, false, true})) << "the display profile";
    select("Adobe Like");
    EXPECT_EQ(enabled(), (B{true, false, false, true, false, true})) << "a protected profile";
    select("Studio_high");
    EXPECT_EQ(enabled(), (B{true, false, false, true, false, true})) << "a set that holds the display profile";
    EXPECT_TRUE(w.fRLSSelectedContainsDisplayProfile);
    select("Office");
    EXPECT_EQ(enabled(), (B{true, true, true, true, true, true}));
    {
        qsync::NamedMutex calibrating("QuelloC");
        ASSERT_TRUE(calibrating.tryLock());
        resetServices();
        select("Studio_med");
        select("Office");
        EXPECT_EQ(enabled(), (B{false, true, true, true, true, true})) << "while QuelloC is held";
    }
}

TEST_F(ProfileManagementTest, SpecialKeysTypedIntoTheListReachTheWindow)
{
    associate(userProfile("office.icc", spec("Office")));
    userProfile("plain.icc", spec("Plain", false));
    ProfileManagement& w = open();
    testsupport::Window d = driver();
    ListBox* list = w.ProfilesListBox();
    select("Plain");
    list->setFocus();
    const QString title = w.windowTitle();

    // The list does no type-ahead search: every special key acts as on the window.
    struct Case {
        int key;
        const char* text;
        std::function<bool()> acted;
    };
    const Case cases[] = {
        {Qt::Key_D, "d", [&] { return w.windowTitle() == title + " (Office)"; }},
        {Qt::Key_S, "S", [&] { return w.windowTitle() == title + " (Office) <0>"; }},
        {Qt::Key_Question, "?", [&] { return w.InfoLabel()->text() == "Special Keys"; }},
        {Qt::Key_P, "p", [&] { return w.fShowProtectedProfiles; }},
        {Qt::Key_X, "x", [&] { return w.fShowCrossPlatformProfiles; }},
        {Qt::Key_3, "3", [&] { return w.fShow3DLutProfiles; }},
        {Qt::Key_L, "l", [&] { return w.fShowNoCalibrationLUTProfiles; }},
        {Qt::Key_F, "f", [&] { return w.fShowFullPathNames; }},
    };
    for (const Case& c : cases) {
        d.key("ProfilesListBox", c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        EXPECT_TRUE(c.acted()) << c.text;
    }
    // A letter that is no special key leaves the selection where it was.
    const int selected = list->listIndex();
    d.key("ProfilesListBox", Qt::Key_O, Qt::NoModifier, "o");
    EXPECT_EQ(list->listIndex(), selected);
    // The list keeps its own navigation keys.
    d.key("ProfilesListBox", Qt::Key_Up, Qt::NoModifier, QString());
    EXPECT_EQ(list->listIndex(), selected - 1);
}

// A name typed into the list ("Cal B") turned on the purple mark with its "l": many
// rows purple, the chosen one elsewhere, and nothing in the window said what purple
// meant. Each mark a key turns on is explained in the key line with the others, in
// its colour; and a command on the chosen row does nothing while that row is out of
// view but bring it into view.
TEST_F(ProfileManagementTest, AMarkAKeyTurnsOnIsExplainedAndCommandsActOnlyOnARowInView)
{
    const std::string office = userProfile("office.icc", spec("Office"));
    associate(office);
    for (int i = 0; i < 30; ++i)
        userProfile("plain" + std::to_string(10 + i) + ".icc", spec("Kal Bravo " + std::to_string(10 + i), false));
    const std::string calB = userProfile("calb.icc", spec("Cal B"));
    ProfileManagement& w = open();
    testsupport::Window d = driver();
    ListBox* list = w.ProfilesListBox();
    EXPECT_FALSE(d.isShown("MarksLabel")) << "no mark is on";

    // The key line names each mark turned on, and fits its place.
    struct Case {
        int key;
        const char* text;
        std::vector<const char*> explained;
    };
    const Case cases[] = {
        {Qt::Key_L, "l", {"purple", "no calibration LUT (key L)"}},
        {Qt::Key_P, "p", {"purple", "orange", "protected (key P)"}},
        {Qt::Key_3, "3", {"blue", "3D LUT (key 3)"}},
        {Qt::Key_X, "x", {"red", "cross platform (key X)"}},
    };
    list->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        d.key("ProfilesListBox", c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        ASSERT_TRUE(d.isShown("MarksLabel"));
        QTextDocument shown;
        shown.setHtml(w.MarksLabel()->text());
        for (const char* part : c.explained)
            EXPECT_TRUE(shown.toPlainText().contains(QString::fromUtf8(part))) << shown.toPlainText().toStdString();
        shown.setDefaultFont(w.MarksLabel()->font());
        shown.setDocumentMargin(0);
        EXPECT_LE(shown.idealWidth(), w.MarksLabel()->width()) << shown.toPlainText().toStdString();
    }
    EXPECT_EQ(d.geometryOf("MarksLabel").top(), 572);
    for (const Case& c : cases)
        d.key("ProfilesListBox", c.key, Qt::NoModifier, QString::fromLatin1(c.text));
    EXPECT_FALSE(d.isShown("MarksLabel")) << "every mark is off again";

    // Cal B chosen, then the list scrolled away from it: Set As only brings it back
    // into view; pressed again, it acts.
    const int chosen = rowOf("Cal B");
    ASSERT_GE(chosen, 0);
    list->scrollToItem(list->topLevelItem(chosen));
    const QRect cell = list->visualItemRect(list->topLevelItem(chosen));
    d.clickAt(list->viewport()->mapTo(&w, QPoint(cell.left() + 20, cell.center().y())));
    ASSERT_EQ(list->selectedText(), "Cal B");
    list->setScrollPosition(list->rowCount() - 1);
    testsupport::WindowDriver::processEvents();
    const auto inView = [&] {
        const QRect shown = list->visualItemRect(list->topLevelItem(chosen));
        return shown.top() >= 0 && shown.bottom() <= list->viewport()->rect().bottom();
    };
    ASSERT_FALSE(inView());
    auto& profiles = qprofile::ProfileServices::instance();
    d.click("SetButton");
    EXPECT_EQ(profiles.currentProfilePath(BrowserWorld::mainDisplayUuid()), office) << "acted on a row out of view";
    EXPECT_TRUE(inView()) << "the chosen row was not brought into view";
    d.click("SetButton");
    EXPECT_EQ(profiles.currentProfilePath(BrowserWorld::mainDisplayUuid()), calB);
}

TEST_F(ProfileManagementTest, RoomLightSetIsHighlightedAndExplained)
{
    userProfile("studio_low.icc", spec("Studio_low"));
    userProfile("studio_med.icm", spec("Studio_med"));
    userProfile("office_low.icc", spec("Office_low"));
    userProfile("plain.icc", spec("Plain", false));
    ProfileManagement& w = open();
    ListBox* list = w.ProfilesListBox();
    auto highlighted = [&] {
        std::vector<QString> out;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->cellTag(i, 0).toULongLong() & kFlagRLSSetMember)
                out.push_back(list->cellText(i, 0));
        return out;
    };
    select("Studio_med");
    EXPECT_EQ(highlighted(), (std::vector<QString>{"Studio_low", "Studio_med"}));
    EXPECT_EQ(w.fRLSSelectedBaseName, "Studio");
    EXPECT_EQ(w.fRLSSelectedBaseExtension, "icm");
    const QString text = w.InfoText()->text();
    EXPECT_TRUE(text.startsWith("Studio_med\n\n  \u2022 Non-Veltrano profile\n"
                                "  \u2022 No copyright, use freely\n  \u2022 ICCv 2.4, created ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("  \u2022 Has matrix\n  \u2022 Has calibration look-up tables\n"
                              "  \u2022 Room Light Switching profile\n"))
        << text.toStdString();
    QImage shot = driver().grab();
    EXPECT_FALSE(shot.isNull());

    select("Office_low");
    EXPECT_EQ(highlighted(), std::vector<QString>{"Office_low"});
    select("Plain");
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(w.fRLSSelectedBaseExtension, "xxx");

    // "?" shows the legend in place of the profile's information, and back.
    EXPECT_TRUE(w.HandleKey("?"));
    EXPECT_EQ(w.InfoLabel()->text(), "Special Keys");
    EXPECT_TRUE(w.InfoText()->text().startsWith("\tL\tProfiles with no calibration LUTs highlighted purple\n"));
    EXPECT_TRUE(w.HandleKey("?"));
    EXPECT_EQ(w.InfoLabel()->text(), "Profile Information");
    EXPECT_TRUE(w.InfoText()->text().startsWith("Plain\n\n"));
}

TEST_F(ProfileManagementTest, DateColumnSortsByTimeAndTheSortStateLasts)
{
    struct Dated {
        const char* name;
        std::optional<fixtures::Date> date;
    };
    // Dates whose short texts order differently from the dates themselves.
    const Dated profiles[] = {{"B", fixtures::Date{2024, 3, 14, 10, 5, 0}},
                              {"A", fixtures::Date{2023, 12, 31, 9, 0, 0}},
                              {"C", std::nullopt},
                              {"D", fixtures::Date{2009, 1, 2, 0, 0, 0}}};
    for (const Dated& p : profiles) {
        fixtures::ProfileSpec s = spec(p.name);
        s.created = p.date;
        userProfile(std::string(p.name) + ".icc", s);
    }
    {
        ProfileManagement& w = open();
        w.ProfilesListBox()->clickHeader(1);
        EXPECT_EQ(names(), (std::vector<QString>{"C", "D", "A", "B"}));
        EXPECT_EQ(w.ProfilesListBox()->cellText(0, 1), "(\?\?\?)");
        w.ProfilesListBox()->clickHeader(1);
        EXPECT_EQ(names(), (std::vector<QString>{"B", "A", "D", "C"}));
        EXPECT_EQ(App().fSortColumn, 1);
        EXPECT_EQ(sortDirectionOf(App().fSortDirection), SortDirection::Descending);
        EXPECT_EQ(w.ProfilesListBox()->scrollPosition(), 0);
        w.Close();
    }
    // The next opening of the run sorts the same way.
    ProfileManagement& again = open();
    EXPECT_EQ(names(), (std::vector<QString>{"B", "A", "D", "C"}));
    EXPECT_EQ(again.ProfilesListBox()->columnSortDirection(1), SortDirection::Descending);
}

TEST_F(ProfileManagementTest, TheDisplayProfileRowStandsInTheMiddleAfterAFill)
{
    std::string target;
    for (int i = 0; i < 40; ++i) {
        // Chars, not "p" and "P": GCC 12 bug 105329 (-Wrestrict) at -O3.
        const std::string p = userProfile('p' + std::to_string(100 + i) + ".icc", spec('P' + std::to_string(100 + i)));
        if (i == 35)
            target = p;
    }
    associate(target);
    ProfileManagement& w = open();
    ListBox* list = w.ProfilesListBox();
    EXPECT_EQ(rowOf("P135"), 35);
    const int visible = list->height() / list->defaultRowHeight();
    EXPECT_EQ(list->scrollPosition(), std::min(35 - visible / 2, list->verticalScrollBar()->maximum()));
    list->clickHeader(0);
    EXPECT_EQ(list->scrollPosition(), 0) << "a header press scrolls to the first row";
}

// The opening read every profile of the folders on the GUI thread before the window
// showed: a large folder kept it from showing, and from answering, for seconds. The
// window shows at once and answers a key and a posted event while the folder is
// still being read; the list then ends whole and sorted.
TEST_F(ProfileManagementTest, TheWindowAnswersWhileALargeFolderIsReadAndTheListEndsWholeAndSorted)
{
    constexpr int kProfiles = 1200;
    std::vector<QString> expected;
    for (int i = 0; i < kProfiles; ++i) {
        // Names and dates in orders of their own, unlike the files' order.
        const int n = (i * 7919) % kProfiles;
        const QString name = QStringLiteral("%1 Display %2").arg(n % 2 ? "Lab" : "lab").arg(n, 4, 10, QLatin1Char('0'));
        fixtures::ProfileSpec s = spec(name.toStdString());
        s.created = fixtures::Date{2000 + (n * 13) % 25, 1 + n % 12, 1 + n % 28, n % 24, n % 60, 0};
        userProfile("f" + std::to_string(10000 + i) + ".icc", s);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });

    window_ = std::make_unique<ProfileManagement>();
    App().fProfileManagement = window_.get();
    App().fDoingProfileManagement = true;
    ProfileManagement& w = *window_;
    w.Open();
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(w.ProfilesListLoading()) << "the opening waited for the list";

    // Posted now, the event and the key come before any of the list's rows.
    bool answered = false;
    bool readingWhenAnswered = false;
    QMetaObject::invokeMethod(
        &w,
        [&] {
            answered = true;
            readingWhenAnswered = w.ProfilesListLoading();
        },
        Qt::QueuedConnection);
    const QString title = w.windowTitle();
    QCoreApplication::postEvent(w.ProfilesListBox(), new QKeyEvent(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d"));
    testsupport::WindowDriver::processEvents(1);
    EXPECT_TRUE(answered) << "the posted event was not handled";
    EXPECT_TRUE(readingWhenAnswered) << "the posted event waited for the whole list";
    EXPECT_TRUE(w.windowTitle().startsWith(title + " (")) << "the key showed no display profile name in the title";

    waitForList("the opening");
    ListBox* list = w.ProfilesListBox();
    EXPECT_EQ(list->rowCount(), kProfiles);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(driver().text("FullPathName"), QString::number(kProfiles) + " profiles");
    EXPECT_EQ(w.fProfileFolderItems.size(), std::size_t(kProfiles));

    // The date column orders the whole list by time.
    list->clickHeader(1);
    for (int row = 1; row < list->rowCount(); ++row)
        ASSERT_LE(list->cellTag(row - 1, 1).toDouble(), list->cellTag(row, 1).toDouble()) << "row " << row;
}

TEST_F(ProfileManagementTest, AWindowThatCannotTakeTheMutexDoesNotStayOpen)
{
    qsync::NamedMutex other("ProfileManagement");
    ASSERT_TRUE(other.tryLock());
    ProfileManagement& w = open();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.fMutexPMEntered);
    EXPECT_EQ(w.ProfilesListBox()->columnCountFw(), 1);
    w.Close();
    EXPECT_TRUE(other.isHeld());
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("ProfileManagement"));
    window_.reset();
    App().fProfileManagement = nullptr;
    App().fDoingProfileManagement = false;
    // The menu command in the same state shows no window and ends the open flag.
    DoProfileManagement();
    EXPECT_FALSE(App().fDoingProfileManagement);
    EXPECT_FALSE(App().fProfileManagement);
}

// No lock file can be had at all (files lie where the runtime folder's lock folders
// would be): the box says the browser opens all the same, and it opens, from the
// menu command, until the user presses Finished. It stood there and never opened.
TEST_F(ProfileManagementTest, WithoutAnyLockFolderTheBoxSaysItOpensAllTheSameAndItOpens)
{
    const std::string run = testsupport::makeTempFolder("quello-no-lock-folder");
    for (const std::string& name : {std::string("quello"), "quello-" + std::to_string(::geteuid()), std::string("quello-locks")})
        std::ofstream(run + "/" + name) << "not a folder";
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    QStringList alerts;
    ProfileBrowser::services().DoAlert = [&](const QString& text, bool, bool, bool) {
        alerts << text;
        return true;
    };
    bool shown = false;
    testsupport::WindowDriver driver;
    driver.whenModal("ProfileManagement", [&](testsupport::Window& window) {
        shown = true;
        window.press("FinishedButton");
    });
    App().fProfileManagement = nullptr;
    App().fDoingProfileManagement = false;
    DoProfileManagement();
    saved.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    ASSERT_EQ(alerts.size(), 1) << alerts.join(" | ").toStdString();
    EXPECT_TRUE(alerts[0].startsWith("Profile Management cannot keep a second copy of itself out: ")) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].endsWith(". It opens all the same.")) << alerts[0].toStdString();
    EXPECT_TRUE(shown) << "the browser did not open";
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_FALSE(App().fDoingProfileManagement);
    EXPECT_FALSE(App().fProfileManagement);
}

// One link to "/" in the user's colour folder made the listing walk the disk: thousands
// of profiles from everywhere under "All Domains", and seconds to open. The browser
// lists the colour folders' profiles alone and reads only their entries.
TEST_F(ProfileManagementTest, ALinkToTheRootFolderInTheColourFolderAddsNothingFromOutside)
{
    userProfile("a.icc", spec("A"));
    const std::string outside = testsupport::makeTempFolder("quello-outside-profiles");
    fixtures::writeProfile(outside + "/far.icc", spec("Far"));
    std::filesystem::create_directory_symlink("/", BrowserWorld::user() + "/root");
    std::filesystem::create_directory_symlink(outside, BrowserWorld::user() + "/outside");
    open();
    EXPECT_EQ(names(), std::vector<QString>{"A"});
    EXPECT_LT(qprofile::ProfileServices::instance().entriesReadByLastListing(), 100u)
        << "the listing read more than the colour folders hold";
}

TEST_F(ProfileManagementTest, HoverShowsTheFileNameOrPathAndElseTheCount)
{
    const std::string a = userProfile("a.icc", spec("A"));
    userProfile("b.icc", spec("B"));
    ProfileManagement& w = open();
    ListBox* list = w.ProfilesListBox();
    QLabel* label = w.FullPathName();
    const QRect row0 = list->visualItemRect(list->topLevelItem(0));
    const QPoint onRow0 = list->viewport()->mapTo(list, row0.center());

    w.ProfilesListBox_MouseEnter();
    EXPECT_TRUE(w.fMouseTrackingList);
    w.ProfilesListBox_MouseMove(onRow0.x(), onRow0.y());
    EXPECT_EQ(label->text(), "File Name: a.icc");
    EXPECT_EQ(qui::layoutPoints(label->font()), 12);
    EXPECT_EQ(label->height(), 38);
    EXPECT_TRUE(label->alignment() & Qt::AlignLeft);

    EXPECT_TRUE(w.HandleKey("f"));
    EXPECT_EQ(label->text(), "File Name: a.icc") << "the option shows at the next move";
    w.ProfilesListBox_MouseMove(onRow0.x(), onRow0.y() + 1);
    EXPECT_EQ(label->text(), QString::fromStdString(a));
    EXPECT_EQ(qui::layoutPoints(label->font()), 11);

    // A row whose file went away leaves the text as it is.
    std::filesystem::remove(a);
    w.ProfilesListBox_MouseMove(onRow0.x(), onRow0.y() + 2);
    EXPECT_EQ(label->text(), QString::fromStdString(a));

    // Over the header: the count, centred, one line, 20 high.
    w.ProfilesListBox_MouseMove(5, 2);
    EXPECT_EQ(label->text(), "2 profiles");
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(label->height(), 20);
    w.ProfilesListBox_MouseExit();
    EXPECT_FALSE(w.fMouseTrackingList);
    EXPECT_EQ(label->text(), "2 profiles");
}

// The same through real pointer moves: the header is a widget of its own, and a
// move onto it after a row must bring the count back.
TEST_F(ProfileManagementTest, ThePointerMovedFromARowOntoTheHeaderShowsTheCount)
{
    userProfile("a.icc", spec("A"));
    userProfile("b.icc", spec("B"));
    ProfileManagement& w = open();
    ListBox* list = w.ProfilesListBox();
    ASSERT_TRUE(list->header()->isVisible());
    const QPoint onRow0 = list->viewport()->mapTo(list, list->visualItemRect(list->topLevelItem(0)).center());
    const QPoint onHeader = list->header()->mapTo(list, QPoint(list->header()->width() / 3, list->header()->height() / 2));
    ASSERT_EQ(list->rowFromXY(onHeader.x(), onHeader.y()), -1);

    testsupport::Window window = driver();
    // The pointer comes from outside the window, as a hand brings it: an earlier
    // test may have left it where this window now opens.
    QCursor::setPos(-100, -100);
    testsupport::WindowDriver::processEvents();
    window.movePointer("ProfilesListBox", onRow0);
    EXPECT_EQ(window.text("FullPathName"), "File Name: a.icc");
    window.movePointer("ProfilesListBox", onHeader);
    EXPECT_EQ(window.text("FullPathName"), "2 profiles");
    window.movePointer("ProfilesListBox", onRow0 + QPoint(0, 1));
    EXPECT_EQ(window.text("FullPathName"), "File Name: a.icc");
}

// The selection moved by the arrow keys, away from the row the pointer showed:
// the name under the list is the selected file's, with the selected profile's
// details beside it, at every step.
TEST_F(ProfileManagementTest, TheFileNameFollowsTheSelectionMovedByTheArrowKeys)
{
    userProfile("BruceRGB.icc", spec("Bruce RGB"));
    userProfile("CalBravo.icc", spec("Cal Bravo"));
    userProfile("CIERGB.icc", spec("CIE RGB"));
    ProfileManagement& w = open();
    ListBox* list = w.ProfilesListBox();
    ASSERT_EQ(names(), (std::vector<QString>{"Bruce RGB", "Cal Bravo", "CIE RGB"}));
    testsupport::Window window = driver();
    // The pointer over Bruce RGB's row shows its name; a click selects the row.
    const QRect bruce = list->visualItemRect(list->topLevelItem(rowOf("Bruce RGB")));
    window.movePointer("ProfilesListBox", list->viewport()->mapTo(list, bruce.center()));
    window.clickAt(list->viewport()->mapTo(window_.get(), QPoint(bruce.left() + 20, bruce.center().y())));
    ASSERT_EQ(list->listIndex(), rowOf("Bruce RGB"));
    ASSERT_EQ(window.text("FullPathName"), "File Name: BruceRGB.icc");

    const struct {
        int key;
        const char* name;
        const char* file;
    } steps[] = {{Qt::Key_Down, "Cal Bravo", "CalBravo.icc"},
                 {Qt::Key_Down, "CIE RGB", "CIERGB.icc"},
                 {Qt::Key_Up, "Cal Bravo", "CalBravo.icc"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        window.key("ProfilesListBox", step.key);
        ASSERT_EQ(list->listIndex(), rowOf(step.name));
        EXPECT_EQ(window.text("FullPathName"), QStringLiteral("File Name: ") + step.file);
        EXPECT_TRUE(w.InfoText()->text().contains(step.name)) << w.InfoText()->text().toStdString();
    }
}

// The bold row of the display's current profile shows its creation date as the
// rows around it do, time and all, within its column.
TEST_F(ProfileManagementTest, TheBoldRowsDateKeepsItsTime)
{
    fixtures::ProfileSpec current = spec("Current");
    current.created = fixtures::Date{2023, 3, 2, 10, 45, 12};
    associate(userProfile("current.icc", current));
    fixtures::ProfileSpec other = spec("Other");
    other.created = current.created;
    userProfile("other.icc", other);
    struct LocaleGuard {
        QLocale saved;
        ~LocaleGuard() { QLocale::setDefault(saved); }
    } guard{QLocale()};

    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c(),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        ProfileManagement& w = open();
        ListBox* list = w.ProfilesListBox();
        const int bold = rowOf("Current");
        ASSERT_TRUE(list->cellBold(bold, 1));
        const QString shown = list->shownCellText(bold, 1);
        EXPECT_EQ(shown, list->shownCellText(rowOf("Other"), 1));
        EXPECT_TRUE(shown.contains(QStringLiteral("10:45")) || shown.contains(QStringLiteral("10.45")))
            << shown.toStdString();
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        EXPECT_LE(QFontMetrics(list->shownCellFont(bold, 1)).horizontalAdvance(shown),
                  list->header()->sectionSize(1) - 2 * margin)
            << shown.toStdString();
        w.Close();
        window_.reset();
        App().fProfileManagement = nullptr;
        App().fDoingProfileManagement = false;
    }
}

// A long locale form of the creation date gives way to a shorter one of the same
// locale where the column is too narrow for it.
TEST_F(ProfileManagementTest, TheDateFitsItsColumnInEveryLocale)
{
    fixtures::ProfileSpec late = spec("Late");
    late.created = fixtures::Date{2026, 12, 17, 3, 4, 5};
    userProfile("late.icc", late);
    fixtures::ProfileSpec early = spec("Early");
    early.created = fixtures::Date{2009, 1, 2, 23, 59, 58};
    userProfile("early.icc", early);
    struct LocaleGuard {
        QLocale saved;
        ~LocaleGuard() { QLocale::setDefault(saved); }
    } guard{QLocale()};

    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        ProfileManagement& w = open();
        ListBox* list = w.ProfilesListBox();
        const int column = list->header()->sectionSize(1);
        ASSERT_GT(column, 40);
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        const QFontMetrics metrics(list->font());
        for (const char* name : {"Late", "Early"}) {
            const int row = rowOf(name);
            ASSERT_GE(row, 0);
            const QString shown = list->shownCellText(row, 1);
            EXPECT_LE(metrics.horizontalAdvance(shown), column - 2 * margin)
                << name << ": \"" << shown.toStdString() << "\" in a column " << column << " wide";
            const QDate day = std::string(name) == "Late" ? QDate(2026, 12, 17) : QDate(2009, 1, 2);
            EXPECT_TRUE(shown.startsWith(locale.toString(day, QLocale::ShortFormat))) << shown.toStdString();
        }
        w.Close();
        window_.reset();
        App().fProfileManagement = nullptr;
        App().fDoingProfileManagement = false;
    }
}

TEST_F(ProfileManagementTest, OneScreenCheckPerDragAfterTheButtonIsReleased)
{
    qclock::FakeClock clock;
    qtimer::VirtualTimerService timers(clock);
    qtimer::ScopedTimerService scope(timers);
    userProfile("a.icc", spec("A"));
    ProfileManagement& w = open();
    bool buttonDown = true;
    services().MouseDown = [&] { return buttonDown; };
    int checks = 0;
    services().MonitorMonitorsUpdate = [&] { ++checks; };

    for (int i = 0; i < 5; ++i)
        w.Event_Moved();
    EXPECT_EQ(timers.activeCount(), 1u) << "one timer for the whole drag";
    timers.advance(500);
    EXPECT_EQ(checks, 0) << "nothing while the button is held";
    EXPECT_TRUE(w.fWindowMovedTimer);
    buttonDown = false;
    timers.advance(50);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(w.fWindowMovedTimer);
    timers.advance(1000);
    EXPECT_EQ(checks, 1);
}

TEST_F(ProfileManagementTest, WithoutStoredWidthsTheThirdColumnIsHidden)
{
    App().fProfileListWidths.clear();
    ProfileManagement& w = open();
    QHeaderView* header = w.ProfilesListBox()->header();
    const int inner = w.ProfilesListBox()->viewport()->width();
    EXPECT_EQ(header->sectionSize(2), 0);
    EXPECT_NEAR(header->sectionSize(0), inner / 2.0, 1.0);
    EXPECT_EQ(header->sectionSize(0), header->sectionSize(1));
}

TEST_F(ProfileManagementTest, AnotherProcessHoldingTheMutexKeepsTheWindowFromStayingOpen)
{
    // flock(1) takes the same kind of lock on the same file as the named mutex (made
    // here first, with its folder).
    {
        qsync::NamedMutex prepare("ProfileManagement");
        ASSERT_TRUE(prepare.tryLock());
    }
    QProcess holder;
    holder.start("flock", {"-n", QString::fromStdString(qsync::NamedMutex::lockPath("ProfileManagement")), "-c",
                           "echo held; read line"});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "flock did not take the lock";
    ProfileManagement& w = open();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.fMutexPMEntered);
    w.Close();
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("ProfileManagement")) << "the other holder keeps it";
    holder.closeWriteChannel(); // ends the holder's read, and with it the process
    EXPECT_TRUE(holder.waitForFinished(10000));
    EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere("ProfileManagement"));
}

TEST_F(ProfileManagementTest, ClosingSavesTheWidthsAndLeavesTheMutex)
{
    userProfile("a.icc", spec("A"));
    ProfileManagement& w = open();
    ASSERT_TRUE(w.fMutexPMEntered);
    EXPECT_TRUE(qsync::NamedMutex::isLockedElsewhere("ProfileManagement"));
    w.ProfilesListBox()->setColumnWidths("40%,60%");
    driver().press("FinishedButton");
    EXPECT_FALSE(App().fDoingProfileManagement);
    w.Close();
    EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere("ProfileManagement"));
    EXPECT_EQ(App().fProfileListWidths, "40%,60%");
}

} // namespace

namespace {

// The relative luminance of a colour and the contrast ratio of two, as the web's
// accessibility rules count them.
double Luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double ContrastRatio(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark colour scheme as a desktop hands it to the toolkit: dark windows, views
// and buttons, light text, a blue highlight.
QPalette DarkScheme()
{
    QPalette dark;
    const QColor window(49, 54, 59), view(35, 38, 41), text(252, 252, 252);
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, window);
    dark.setColor(QPalette::Base, view);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        dark.setColor(role, text);
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    return dark;
}

} // namespace

// The rows keep their fixed light backgrounds (white, pale blue, the room light
// set's yellow) under a dark colour scheme, and so their dark text: every row
// but the selected one, whose colours are the scheme's own, has the contrast it
// has under the light scheme.
TEST_F(ProfileManagementTest, EveryRowHasItsContrastUnderADarkColourScheme)
{
    userProfile("studio_low.icc", spec("Studio_low"));
    userProfile("studio_med.icc", spec("Studio_med"));
    userProfile("office.icc", spec("Office"));
    userProfile("plain.icc", spec("Plain"));
    userProfile("zeta.icc", spec("Zeta"));

    // Each row's name: its background (the colour most of its pixels have) and the
    // pixel farthest from it in luminance, the text's.
    const auto rowContrasts = [&](const QPalette& scheme) {
        const QPalette before = QApplication::palette();
        QApplication::setPalette(scheme);
        ProfileManagement& w = open();
        select("Studio_med");
        testsupport::WindowDriver::processEvents();
        ListBox* list = w.ProfilesListBox();
        const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::map<QString, double> contrasts;
        for (int row = 0; row < list->rowCount(); ++row) {
            if (row == list->listIndex())
                continue;
            const QRect cell = list->visualItemRect(list->topLevelItem(row)).intersected(shot.rect());
            std::map<QRgb, int> counts;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    ++counts[shot.pixel(x, y)];
            if (counts.empty())
                continue;
            const QRgb background =
                std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
                    ->first;
            double best = 1;
            for (const auto& [colour, n] : counts)
                best = std::max(best, ContrastRatio(colour, background));
            contrasts[list->cellText(row, 0)] = best;
        }
        window_->Close();
        window_.reset();
        QApplication::setPalette(before);
        return contrasts;
    };

    const std::map<QString, double> light = rowContrasts(QApplication::palette());
    const std::map<QString, double> dark = rowContrasts(DarkScheme());
    ASSERT_EQ(light.size(), 4u);
    for (const auto& [name, ratio] : light) {
        ASSERT_TRUE(dark.count(name)) << name.toStdString();
        EXPECT_GE(ratio, 4.5) << name.toStdString() << " under the light scheme";
        EXPECT_GE(dark.at(name), ratio * 0.9) << name.toStdString() << ": " << dark.at(name)
                                             << " under the dark scheme, " << ratio << " under the light one";
    }
}
