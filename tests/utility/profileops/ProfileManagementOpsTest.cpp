#include "utility/app/UtilityApp.h"
#include "utility/browser/ProfileManagement.h"
#include "utility/displaymonitor/DisplayLookups.h"

#include "tests/support/HostileFiles.h"
#include "tests/utility/browser/BrowserWorld.h"

#include "platform/profile/IccContainer.h"
#include "shared/ui/MessageBox.h"
#include "utility/profiles/ProfileHandle.h"
#include "shared/displays/DisplayInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QLineEdit>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <functional>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace ProfileBrowser;
using browsertest::BrowserWorld;
using fixtures::sig;

namespace {

const auto* const kWorld = ::testing::AddGlobalTestEnvironment(new BrowserWorld);

namespace fs = std::filesystem;

// A gamma table of its own for every profile, so the display's table tells which
// profile was loaded.
qdisplay::GammaTable tableFor(int seed)
{
    qdisplay::GammaTable t = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const uint16_t v = uint16_t(std::min<std::size_t>(65535, i * 240 + std::size_t(seed) * 97));
        t.red[i] = t.green[i] = t.blue[i] = v;
    }
    return t;
}

fixtures::ProfileSpec spec(const std::string& description, int seed = 1)
{
    fixtures::ProfileSpec s;
    s.description = description;
    if (seed > 0)
        s.rawTags = {{sig("vcgt"), qprofile::encodeVcgt(tableFor(seed))},
                     {sig("TCPt"), fixtures::rawTag("TCPt", {0, 0, 0, 3})},
                     {sig("VT02"), fixtures::rawTag("VT02", {1, 2, 3, 4})}};
    return s;
}

class ProfileOperationsTest : public browsertest::BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        fs::remove_all(BrowserWorld::root() + "/data/Trash");
        services().DoTextPrompt = [this](const QString& prompt, bool withCancel, int screen) {
            prompts.push_back(prompt);
            EXPECT_EQ(screen, window_ ? window_->fMyScreen : -1);
            if (!withCancel || answers.empty())
                return false;
            const bool cancel = answers.front();
            answers.pop_front();
            return cancel;
        };
        services().DoTextPromptWithReply = [this](const QString& prompt, QString& reply, bool, int) {
            prompts.push_back(prompt);
            offered.push_back(reply);
            if (replies.empty()) {
                reply.clear();
                return true;
            }
            reply = replies.front();
            replies.pop_front();
            return false;
        };
        services().DoAlert = [this](const QString& text, bool, bool, bool) {
            alerts.push_back(text);
            return false;
        };
    }
    static bool inTrash(const std::string& file)
    {
        return fs::exists(BrowserWorld::root() + "/data/Trash/files/" + file) &&
               fs::exists(BrowserWorld::root() + "/data/Trash/info/" + file + ".trashinfo");
    }
    qdisplay::GammaTable mainGamma()
    {
        auto& displays = qdisplay::DisplayServices::instance();
        return *displays.gammaTable(displays.activeDisplays().at(0).id);
    }

    std::vector<QString> prompts, offered, alerts;
    std::deque<bool> answers;       // true: Cancel
    std::deque<QString> replies;
};

TEST_F(ProfileOperationsTest, PlacementOnTwoScreens)
{
    ProfileManagement& w = open();
    // Opening centres the window on the main screen (1920 x 1080).
    EXPECT_EQ(w.fMyScreen, 0);
    EXPECT_EQ(w.fNumScreens, 2);
    EXPECT_EQ(w.Top(), (1080 - w.height()) / 2);
    EXPECT_EQ(w.Left(), (1920 - w.width()) / 2);

    // Moved wholly onto screen 1: it stays where it was put.
    w.setLeft(2000);
    w.setTop(100);
    EXPECT_TRUE(w.DoFindMyScreen(false, false));
    EXPECT_EQ(w.fMyScreen, 1);
    EXPECT_EQ(w.Left(), 2000);
    EXPECT_EQ(w.fLastScreenLeft, 1920);
    EXPECT_EQ(w.fLastScreenWidth, 2560);

    // Its left edge dragged over onto screen 0: centred there.
    w.setLeft(1500);
    EXPECT_TRUE(w.DoFindMyScreen(false, false));
    EXPECT_EQ(w.fMyScreen, 0);
    EXPECT_EQ(w.Left(), int(double(1920 - w.width()) / 2.0));
    EXPECT_EQ(w.Top(), int(double(1080 - w.height()) / 2.0));

    // Within its screen: nothing changes.
    w.setLeft(10);
    EXPECT_FALSE(w.DoFindMyScreen(false, false));
    EXPECT_EQ(w.Left(), 10);

    // The colour space of the display that wholly holds the window, else the main one's.
    const std::string wide = userProfile("wide.icc", spec("Wide"));
    auto& profiles = qprofile::ProfileServices::instance();
    const auto displays = profiles.displays().activeDisplays();
    ASSERT_EQ(profiles.setDisplayProfile(displays[1].uuid, wide), 0);
    auto description = [](const std::vector<uint8_t>& icc) {
        return UtilityProfiles::ProfileHandle::fromBytes(icc).description();
    };
    w.setLeft(2000);
    EXPECT_EQ(description(ProfileManagement::DoGetNSColorSpaceForWindow(&w)), "Wide");
    w.setLeft(1500);
    EXPECT_NE(description(ProfileManagement::DoGetNSColorSpaceForWindow(&w)), "Wide") << "straddling: the main display";
    profiles.clearDisplayProfile(displays[1].uuid);
    w.setLeft(10);

    // A screen index past the last screen never raises an error.
    w.DoCenterOnScreen(5);
    EXPECT_EQ(w.Left(), 10);
    EXPECT_FALSE(w.InScreenCompletely(5));
}

TEST_F(ProfileOperationsTest, TheDisplaysNamesComeFromTheUtilitysDisplayLookUp)
{
    // The user's own name for the main display, kept in the display database.
    Globals::gMainAppName = QStringLiteral("QuelloE");
    const qdisplay::DisplayInfo main = qdisplay::DisplayServices::instance().activeDisplays().at(0);
    const QString database = DisplayInfo::DatabaseFolder(QStringLiteral("Veltrano"), Globals::gMainAppName);
    QDir().mkpath(database);
    {
        QFile record(database + "/" + QString::fromStdString(main.uuid) + ".xml");
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DisplayInformation DisplayName=\"x\">"
                     "<Record DateTime=\"now\"><UUID>" + QByteArray::fromStdString(main.uuid) +
                     "</UUID><DisplayType>1</DisplayType><DisplayTechnology>2</DisplayTechnology>"
                     "<BacklightTechnology>2</BacklightTechnology><UseThisDisplay>1</UseThisDisplay>"
                     "<CertifyThisDisplay>0</CertifyThisDisplay><HasBrightness>0</HasBrightness>"
                     "<HasContrast>1</HasContrast><HasBacklight>0</HasBacklight><HasKelvinPresets>1</HasKelvinPresets>"
                     "<HasKelvinSlider>0</HasKelvinSlider><HasRGBSliders>1</HasRGBSliders>"
                     "<DisplayNameUser>Left Desk</DisplayNameUser></Record></DisplayInformation>");
    }
    struct Cleanup {
        QString folder;
        ~Cleanup() { QDir(folder).removeRecursively(); }
    } cleanup{database};

    associate(userProfile("office.icc", spec("Office")));
    userProfile("studio.icc", spec("Studio"));
    ProfileManagement& w = open();
    struct Step {
        const char* when;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"at open", [] {}},
        {"after a switch", [&] {
             select("Studio");
             w.SetButton()->click();
         }},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(w.fDisplayNameUser, "Left Desk") << step.when;
        EXPECT_EQ(w.fDisplayID, main.id) << step.when;
        EXPECT_FALSE(w.fDisplayName.isEmpty()) << step.when;
        EXPECT_TRUE(w.windowTitle().contains("[" + w.fDisplayName + "]")) << step.when;
        EXPECT_EQ(w.fDisplayName, "Left Desk") << step.when << ": the name the user kept for the display";
    }
    EXPECT_TRUE(alerts.empty());
}

// The title names the display under the window as the analysis program's display
// list does (the composed name the display database keeps, numbered by the display's
// place), whatever name the look-up of its profile gave: two displays of one model
// are told apart, and a nameless one is "UNKNOWN-X-n" in both programs.
TEST_F(ProfileOperationsTest, TheDisplayIsNamedAsTheAnalysisProgramNamesIt)
{
    ProfileManagement& w = open();
    const qdisplay::DisplayInfo main = qdisplay::DisplayServices::instance().activeDisplays().at(0);
    const QString shown = DisplayInfo::ComposedDisplayName(main.id);
    ASSERT_TRUE(shown.endsWith("-1")) << shown.toStdString() << ": the left display is the first";
    struct Case {
        QString name, user;
    };
    const Case cases[] = {
        {"Studio", "Other-Name"},
        {"UNKNOWN-2", "Left-Desk"},
        {"Unknown displayName (-1)", "Unknown displayNameUser (-1)"},
        {"UNKNOWN", "-Desk"},
        {"UNKNOWN", ""},
        {"", "Left-Desk"},
    };
    w.fMyScreen = 0;
    for (const Case& c : cases) {
        w.fDisplayName = c.name;
        w.fDisplayNameUser = c.user;
        w.DoFixDisplayName();
        EXPECT_EQ(w.fDisplayName, shown) << c.name.toStdString() << " / " << c.user.toStdString();
    }
    w.fMyScreen = 7;
    w.fDisplayName = "UNKNOWN";
    w.fDisplayNameUser.clear();
    w.DoFixDisplayName();
    EXPECT_EQ(w.fDisplayName, "UNKNOWN") << "a screen index past the list";
}

TEST_F(ProfileOperationsTest, DeleteOneProfileToTheTrash)
{
    userProfile("a.icc", spec("A"));
    userProfile("b.icc", spec("B"));
    userProfile("c.icc", spec("C"));
    ProfileManagement& w = open();
    select("B");
    answers = {true};
    w.DeleteButton()->click();
    waitForList("Delete");
    EXPECT_EQ(prompts.back(), "Are you sure that you want to delete profile \"B\"? (it will be moved to the Trash)");
    EXPECT_TRUE(fs::exists(BrowserWorld::user() + "/b.icc")) << "Cancel keeps it";

    w.DeleteButton()->click();
    waitForList("Delete");
    EXPECT_TRUE(inTrash("b.icc"));
    EXPECT_FALSE(fs::exists(BrowserWorld::user() + "/b.icc"));
    EXPECT_EQ(rowOf("B"), -1);
    EXPECT_EQ(w.ProfilesListBox()->selectedText(), "C") << "the list is built again, the row after B selected";
    EXPECT_EQ(w.fProfileFolderItems.size(), 2u);
    EXPECT_EQ(w.fLastProfileIndex, 1);
}

TEST_F(ProfileOperationsTest, DeleteARoomLightSetOfThree)
{
    for (const char* level : {"low", "med", "high"})
        userProfile(std::string("studio_") + level + ".icc", spec(std::string("Studio_") + level));
    userProfile("office.icc", spec("Office"));
    ProfileManagement& w = open();
    select("Studio_med");
    w.DeleteButton()->click();
    waitForList("Delete");
    EXPECT_TRUE(prompts.back().startsWith("The profile \"Studio_med\" is part of a Room Light Switching set. "
                                          "Deleting it will move it to the Trash"));
    for (const char* level : {"low", "med", "high"})
        EXPECT_TRUE(inTrash(std::string("studio_") + level + ".icc")) << level;
    EXPECT_EQ(w.ProfilesListBox()->rowCount(), 1);
    EXPECT_EQ(w.ProfilesListBox()->cellText(0, 0), "Office");
}

TEST_F(ProfileOperationsTest, ASetOfTwoIsNotDeletedAndAFailedMemberStays)
{
    userProfile("studio_low.icc", spec("Studio_low"));
    userProfile("studio_med.icc", spec("Studio_med"));
    ProfileManagement& w = open();
    select("Studio_low");
    w.DeleteButton()->click();
    waitForList("Delete");
    EXPECT_EQ(prompts.back(), "Error: couldn't delete.");
    EXPECT_FALSE(fs::exists(BrowserWorld::root() + "/data/Trash/files/studio_low.icc"));
    EXPECT_EQ(w.ProfilesListBox()->rowCount(), 2) << "rebuilt from the disk";

    // Three members, of which the second vanishes before the move.
    userProfile("studio_high.icc", spec("Studio_high"));
    w.RefreshButton()->click();
    waitForList("Refresh List");
    select("Studio_high");
    fs::remove(BrowserWorld::user() + "/studio_low.icc");
    w.DeleteButton()->click();
    waitForList("Delete");
    // The catalogue's text, then the file that stayed and why.
    EXPECT_EQ(prompts.back(), QString::fromStdString("Error: couldn't delete.\ncannot find " + BrowserWorld::user() +
                                                     "/studio_low.icc: No such file or directory."));
    EXPECT_TRUE(inTrash("studio_high.icc"));
    EXPECT_TRUE(inTrash("studio_med.icc"));
    EXPECT_EQ(w.ProfilesListBox()->cellText(0, 0), "No Profiles");
}

TEST_F(ProfileOperationsTest, RenameKeepsTheOtherTagsAndRefusesBadNames)
{
    const std::string old = userProfile("office.icc", spec("Office", 3));
    userProfile("taken.icc", spec("Taken"));
    ProfileManagement& w = open();
    select("Office");
    const int row = w.ProfilesListBox()->listIndex();
    const uint64_t flags = w.ProfilesListBox()->cellTag(row, 0).toULongLong();

    replies = {"../x"};
    w.RenameButton()->click();
    waitForList("Rename");
    EXPECT_EQ(offered.back(), "Office-1");
    EXPECT_EQ(prompts.back(), "That name can't be used for a profile; please choose another name.");
    EXPECT_FALSE(fs::exists(BrowserWorld::user() + "/../x.icc"));
    replies = {"taken"};
    w.RenameButton()->click();
    waitForList("Rename");
    EXPECT_EQ(prompts.back(), "That profile already exists; please choose another name.");
    EXPECT_TRUE(fs::exists(old));

    const auto before = qprofile::IccContainer::fromFile(old);
    replies = {"Studio"};
    w.RenameButton()->click();
    waitForList("Rename");
    const std::string renamed = BrowserWorld::user() + "/Studio.icc";
    ASSERT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(inTrash("office.icc")) << "a rename deletes the old file for good";
    EXPECT_EQ(UtilityProfiles::ProfileHandle::open(renamed).description(), "Studio");
    const auto after = qprofile::IccContainer::fromFile(renamed);
    ASSERT_TRUE(before && after);
    for (const char* tag : {"vcgt", "TCPt", "VT02", "rXYZ", "cprt"})
        EXPECT_EQ(*before->tagData(qprofile::sig(reinterpret_cast<const char(&)[5]>(*tag))),
                  *after->tagData(qprofile::sig(reinterpret_cast<const char(&)[5]>(*tag))))
            << tag;
    EXPECT_EQ(w.ProfilesListBox()->cellText(row, 0), "Studio");
    EXPECT_EQ(w.ProfilesListBox()->cellTag(row, 0).toULongLong(), flags);
    EXPECT_EQ(w.DoGetProfileFolderItemFromList(row), renamed);
}

TEST_F(ProfileOperationsTest, DuplicateAsksAgainForItsOwnNameAndDropsTheDisplayMark)
{
    const std::string office = userProfile("office.icc", spec("Office"));
    associate(office);
    ProfileManagement& w = open();
    select("Office");
    const int row = w.ProfilesListBox()->listIndex();
    const int last = w.fLastProfileIndex;
    replies = {" Office ", "Copy"};
    w.DuplicateButton()->click();
    waitForList("Duplicate");
    EXPECT_EQ(offered, (std::vector<QString>{"Office-1", "Office"})) << "asked again with the name, blanks trimmed";
    EXPECT_EQ(prompts.at(1), "That profile already exists; please choose another name.");
    ASSERT_TRUE(fs::exists(BrowserWorld::user() + "/Copy.icc"));
    EXPECT_TRUE(fs::exists(office));
    ListBox* list = w.ProfilesListBox();
    // The copy in its sorted place, selected.
    const int copy = rowOf("Copy");
    const int original = rowOf("Office");
    EXPECT_EQ(copy, row);
    EXPECT_EQ(list->listIndex(), copy);
    EXPECT_EQ(list->cellTag(copy, 0).toULongLong(),
              list->cellTag(original, 0).toULongLong() & ~uint64_t(kFlagCurrentDisplay));
    EXPECT_TRUE(list->cellTag(original, 0).toULongLong() & kFlagCurrentDisplay);
    EXPECT_EQ(w.fLastProfileIndex, last + 1);
}

TEST_F(ProfileOperationsTest, PathsAndNamesTellLetterCaseApart)
{
    // Two files whose paths differ only in letter case, and whose names do too.
    const std::string current = userProfile("CalB.icc", spec("Cal B", 2));
    const std::string spare = userProfile("calb.icc", spec("cal b", 3));
    const std::string studio = userProfile("studio.icc", spec("studio", 4));
    associate(current);
    ProfileManagement& w = open();
    ASSERT_GE(rowOf("cal b"), 0);
    EXPECT_TRUE(w.ProfilesListBox()->cellTag(rowOf("Cal B"), 0).toULongLong() & kFlagCurrentDisplay);
    EXPECT_FALSE(w.ProfilesListBox()->cellTag(rowOf("cal b"), 0).toULongLong() & kFlagCurrentDisplay);

    select("cal b");
    EXPECT_TRUE(w.DeleteButton()->isEnabled());
    w.DeleteButton()->click();
    waitForList("Delete");
    EXPECT_TRUE(inTrash("calb.icc"));
    EXPECT_TRUE(fs::exists(current)) << "the display's profile stays";
    EXPECT_FALSE(fs::exists(spare));

    // A rename that changes only the letter case is a rename; blanks around the reply
    // are no part of the name; a name whose file exists is refused.
    const struct {
        const char* reply;
        const char* file;           // the file the profile then has
        const char* prompt;         // the last message, "" for none
    } steps[] = {
        {"CalB", "studio.icc", "That profile already exists; please choose another name."},
        {"Studio", "Studio.icc", ""},
        {"  Zeta  ", "Zeta.icc", ""},
    };
    std::string file = studio;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reply);
        prompts.clear();
        select(QString::fromStdString(UtilityProfiles::ProfileHandle::open(file).description()));
        replies = {step.reply};
        w.RenameButton()->click();
        waitForList("Rename");
        const std::string now = BrowserWorld::user() + "/" + step.file;
        EXPECT_TRUE(fs::exists(now));
        if (now != file) {
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(prompts.size(), std::string(step.prompt).empty() ? 1u : 2u);
        if (*step.prompt) {
            EXPECT_EQ(prompts.back(), step.prompt);
        }
        file = now;
    }
    EXPECT_EQ(UtilityProfiles::ProfileHandle::open(file).description(), "Zeta");
}

TEST_F(ProfileOperationsTest, DeleteRefusesAProfileThatAnyDisplayUses)
{
    const std::string other = userProfile("other.icc", spec("Other", 2));
    auto& profiles = qprofile::ProfileServices::instance();
    const auto displays = profiles.displays().activeDisplays();
    ASSERT_GE(displays.size(), 2u);
    ASSERT_EQ(profiles.setDisplayProfile(displays[1].uuid, other), 0);
    ProfileManagement& w = open();
    ASSERT_EQ(w.fMyScreen, 0) << "the window stands on the display that does not use it";
    select("Other");
    EXPECT_FALSE(w.DeleteButton()->isEnabled());
    // The command refuses on its own, whatever state the button was left in.
    w.DeleteButton_Action();
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back(), "Error: couldn't delete. (current display profile)");
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(inTrash("other.icc"));
    profiles.clearDisplayProfile(displays[1].uuid);
}

TEST_F(ProfileOperationsTest, ARenameWhoseAssociationCannotBeWrittenChangesNothing)
{
    const std::string beta = userProfile("beta.icc", spec("Beta", 2));
    const std::string office = userProfile("office.icc", spec("Office", 3));
    associate(beta);
    associate(office);
    auto& profiles = qprofile::ProfileServices::instance();
    const std::vector<std::string> before = profiles.associatedProfiles(BrowserWorld::mainDisplayUuid());
    ProfileManagement& w = open();
    // A folder in the lock file's place: the store cannot be rewritten.
    const std::string lock = profiles.storePath() + ".lock";
    fs::remove(lock);
    fs::create_directories(lock);
    select("Beta");
    replies = {"Zeta"};
    w.RenameButton()->click();
    waitForList("Rename");
    fs::remove_all(lock);
    // The message says which file could not be written, and why.
    EXPECT_TRUE(prompts.back().startsWith(
        "The profile could not be renamed: the displays' profile settings could not be written ("))
        << prompts.back().toStdString();
    EXPECT_TRUE(prompts.back().contains(QString::fromStdString(lock) + ": Is a directory"))
        << prompts.back().toStdString();
    EXPECT_TRUE(fs::exists(beta));
    EXPECT_FALSE(fs::exists(BrowserWorld::user() + "/Zeta.icc"));
    EXPECT_EQ(profiles.associatedProfiles(BrowserWorld::mainDisplayUuid()), before);
    EXPECT_GE(rowOf("Beta"), 0);
}

TEST_F(ProfileOperationsTest, SetAsDisplayProfileIntoAndOutOfARoomLightSet)
{
    const std::string office = userProfile("office.icc", spec("Office", 2));
    userProfile("studio_low.icc", spec("Studio_low", 0)); // no calibration curves
    userProfile("studio_med.icc", spec("Studio_med", 5));
    associate(office);
    EXPECT_EQ(mainGamma(), tableFor(2));
    ProfileManagement& w = open();

    // Into a set, with no curves: two prompts; Cancel in the second changes nothing.
    select("Studio_low");
    answers = {false, true};
    w.SetButton()->click();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_TRUE(prompts[0].startsWith("This profile is part of a Room Light Switching set."));
    EXPECT_TRUE(prompts[1].startsWith("That profile doesn't contain a calibration look-up table (LUT)."));
    EXPECT_EQ(mainGamma(), tableFor(2));

    select("Studio_med");
    prompts.clear();
    w.SetButton()->click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].startsWith("This profile is part of a Room Light Switching set."));
    EXPECT_EQ(mainGamma(), tableFor(5)) << "the display's gamma table follows";
    ListBox* list = w.ProfilesListBox();
    EXPECT_TRUE(list->cellBold(rowOf("Studio_med"), 0));
    EXPECT_FALSE(list->cellBold(rowOf("Office"), 0));
    EXPECT_FALSE(list->cellTag(rowOf("Office"), 0).toULongLong() & kFlagCurrentDisplay);
    EXPECT_FALSE(w.SetButton()->isEnabled());
    EXPECT_EQ(qprofile::ProfileServices::instance().currentProfilePath(BrowserWorld::mainDisplayUuid()),
              BrowserWorld::user() + "/studio_med.icc");

    // Out of the set again.
    select("Office");
    prompts.clear();
    w.SetButton()->click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].startsWith("This profile is not part of the current Room Light Switching profile set."));
    EXPECT_EQ(mainGamma(), tableFor(2));
    EXPECT_TRUE(alerts.empty());
}

// Set As Display Profile where the displays' profile settings cannot be written:
// the profile is loaded all the same, and the box says the file, the reason and
// what the next start will do, which hangs on whether the file can still be read.
// Set As Display Profile while the list is still coming in: the rows still to be read
// were to be marked after the display's former profile, the former one in bold among
// them. The list ends with the new profile alone in bold, and selected.
TEST_F(ProfileOperationsTest, SetAsDisplayProfileWhileTheListIsReadLeavesOnlyTheNewOneInBold)
{
    for (int i = 1000; i < 1600; ++i)
        userProfile("p" + std::to_string(i) + ".icc", spec("Panel " + std::to_string(i), 2));
    // Read last, so its row comes in after the click.
    associate(userProfile("zz.icc", spec("Zulu", 3)));
    window_ = std::make_unique<ProfileManagement>();
    App().fProfileManagement = window_.get();
    App().fDoingProfileManagement = true;
    ProfileManagement& w = *window_;
    w.Open();
    // Until the first rows are in, 20 s at most.
    runUntil([&] { return w.ProfilesListBox()->rowCount() > 0; });
    ASSERT_GT(w.ProfilesListBox()->rowCount(), 0) << "no row came in within 20 s";
    if (!w.ProfilesListLoading())
        GTEST_SKIP() << "the list was read whole before a row could be chosen in it";
    select("Panel 1000");
    w.SetButton()->click();
    waitForList("Set As Display Profile");

    ListBox* list = w.ProfilesListBox();
    ASSERT_EQ(list->rowCount(), 601);
    std::vector<QString> bold;
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->cellBold(i, 0) || (list->cellTag(i, 0).toULongLong() & kFlagCurrentDisplay))
            bold.push_back(list->cellText(i, 0));
    EXPECT_EQ(bold, std::vector<QString>{"Panel 1000"});
    EXPECT_EQ(list->selectedText(), "Panel 1000");
    EXPECT_EQ(qprofile::ProfileServices::instance().currentProfilePath(BrowserWorld::mainDisplayUuid()),
              BrowserWorld::user() + "/p1000.icc");
}

TEST_F(ProfileOperationsTest, SetAsOnSettingsThatCannotBeWrittenPromisesOnlyWhatTheNextStartDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another account can only be made as root";
    const std::string office = userProfile("office.icc", spec("Office", 2));
    userProfile("studio.icc", spec("Studio", 5));
    const std::string store = qprofile::ProfileServices::instance().storePath();
    const std::string folder = store.substr(0, store.rfind('/'));
    const struct {
        const char* what;
        const char* profile; // chosen
        int curves;          // its table
        std::function<void()> make, undo;
        const char* promise;
    } cases[] = {
        {"a read-only folder", "Studio", 5, [&] { ::chmod(folder.c_str(), 0555); },
         [&] { ::chmod(folder.c_str(), 0700); },
         "Until that file can be written, the display goes back to its earlier profile when the utility starts "
         "again."},
        {"another account's file", "Office", 2,
         [&] {
             (void)::chown(store.c_str(), 65534, 65534);
             ::chmod(store.c_str(), 0600);
         },
         [&] { (void)::chown(store.c_str(), ::getuid(), ::getgid()); },
         "While that file cannot be read, the utility loads no display's calibration curves when it starts again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A browser opened afresh over the settings as they stand.
        if (window_)
            window_->Close();
        window_.reset();
        associate(office);
        c.make();
        {
            testsupport::ObeyFileModes asTheUser;
            ProfileManagement& w = open();
            alerts.clear();
            prompts.clear();
            select(c.profile);
            w.SetButton()->click();
        }
        c.undo();
        EXPECT_EQ(mainGamma(), tableFor(c.curves)) << "the profile's curves are loaded all the same";
        ASSERT_EQ(alerts.size(), 1u) << (prompts.empty() ? std::string() : prompts[0].toStdString());
        EXPECT_TRUE(alerts[0].contains(QString::fromStdString(folder))) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].endsWith(QString::fromLatin1(c.promise))) << alerts[0].toStdString();
    }
}

TEST_F(ProfileOperationsTest, SetAsDisplayProfileTellsWhenNoDisplayMatches)
{
    const std::string office = userProfile("office.icc", spec("Office"));
    userProfile("other.icc", spec("Other"));
    associate(office);
    ProfileManagement& w = open();
    // The display's profile changes behind the window's back.
    associate(BrowserWorld::user() + "/other.icc");
    select("Other");
    w.SetButton()->click();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Unexpected error: can't find the display of this window.");

    // Without a display tracker the command ends at once, without a word.
    alerts.clear();
    Globals::gGammaTracker.reset();
    w.SetButton()->click();
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(prompts.empty());
}

TEST_F(ProfileOperationsTest, ExportWritesATableAndReportsIt)
{
    userProfile("office.icc", spec("Office"));
    ProfileManagement& w = open();
    App().fWorkingSpacesFolder = QString::fromLocal8Bit(qgetenv("QUELLO_SOURCE_DIR")) + "/engine/icc/profiles";
    services().Read3DLutSettings = [](UtilityApp& s) { s.f3DLutRes = 0; };
    const std::string out = BrowserWorld::root() + "/office.cube";
    QString suggested, title, where;
    services().SaveAsDialog = [&](const QString& name, const QString& t, const QString& folder) {
        suggested = name;
        title = t;
        where = folder;
        return QString::fromStdString(out);
    };
    std::vector<QString> boxes;
    qui::ScopedMsgBoxHandler handler([&](const QString& m, int, const QString&) {
        boxes.push_back(m);
        return 1;
    });
    w.ExportButton()->click();
    EXPECT_TRUE(boxes.empty()) << "no row selected: nothing happens";
    select("Office");
    w.ExportButton()->click();
    EXPECT_EQ(suggested, "office.cube");
    EXPECT_EQ(title, "Save your 3D LUT file as...");
    EXPECT_EQ(where, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "office.cube was saved successfully.");
    EXPECT_TRUE(fs::exists(out));

    App().fWorkingSpacesFolder = QString::fromStdString(BrowserWorld::root() + "/nowhere");
    w.ExportButton()->click();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Unexpected error exporting 3D lut file!");
    EXPECT_TRUE(fs::exists(out)) << "the earlier table stays";
    fs::remove(out);
}

// An export into a folder that refuses the table (read-only, or on a full disk):
// the alert keeps its own text and names the file and the system's reason on a
// second line; the table that was there stays as it was, with nothing beside it.
// Chosen through a link into a read-only folder, the alert names that folder too.
TEST_F(ProfileOperationsTest, ExportThatCannotBeWrittenSaysTheFileAndTheReason)
{
    userProfile("office.icc", spec("Office"));
    ProfileManagement& w = open();
    App().fWorkingSpacesFolder = QString::fromLocal8Bit(qgetenv("QUELLO_SOURCE_DIR")) + "/engine/icc/profiles";
    services().Read3DLutSettings = [](UtilityApp& s) { s.f3DLutRes = 0; };
    select("Office");
    const struct {
        const char* name;
        const char* reason;
        bool throughLink; // chosen as "l-ro.cube", a link in a folder of its own
    } cases[] = {{"locked", "Permission denied", false},
                 {"disk", "No space left on device", false},
                 {"linked", "Permission denied", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = BrowserWorld::root() + "/" + c.name;
        fs::create_directories(folder);
        std::unique_ptr<testsupport::SmallDisk> disk;
        if (std::string(c.name) == "disk") {
            disk = std::make_unique<testsupport::SmallDisk>(QString::fromStdString(folder), 256);
            if (!disk->mounted()) {
                std::cerr << "full disk not tried: " << disk->why().toStdString() << "\n";
                continue;
            }
        }
        const std::string out = folder + "/office.cube";
        {
            std::ofstream old(out);
            old << "LUT_3D_SIZE 2\n";
        }
        std::string chosen = out;
        if (c.throughLink) {
            fs::create_directories(BrowserWorld::root() + "/links");
            chosen = BrowserWorld::root() + "/links/l-ro.cube";
            fs::remove(chosen); // an earlier run's
            fs::create_symlink(out, chosen);
        }
        services().SaveAsDialog = [&](const QString&, const QString&, const QString&) {
            return QString::fromStdString(chosen);
        };
        alerts.clear();
        if (disk) {
            ASSERT_TRUE(disk->fill());
            w.ExportButton()->click();
        } else {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            testsupport::ObeyFileModes asTheUser;
            w.ExportButton()->click();
        }
        fs::permissions(folder, fs::perms::owner_all);
        ASSERT_EQ(alerts.size(), 1u);
        const QString reason = c.throughLink ? QStringLiteral("cannot create a temporary file in %1: %2")
                                                   .arg(QString::fromStdString(folder), QString::fromLatin1(c.reason))
                                             : QString::fromLatin1(c.reason);
        EXPECT_EQ(alerts[0], QStringLiteral("Unexpected error exporting 3D lut file!\nThe file %1 could not be written: %2.")
                                 .arg(QString::fromStdString(chosen), reason));
        std::ifstream kept(out);
        const std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, "LUT_3D_SIZE 2\n");
        std::set<std::string> entries;
        for (const auto& e : fs::directory_iterator(folder))
            entries.insert(e.path().filename().string());
        if (disk)
            entries.erase(".filler");
        EXPECT_EQ(entries, std::set<std::string>{"office.cube"});
        if (c.throughLink) {
            EXPECT_TRUE(fs::is_symlink(chosen));
            EXPECT_EQ(std::distance(fs::directory_iterator(BrowserWorld::root() + "/links"), {}), 1)
                << "something was left beside the link";
        }
    }
}

// The file operations as a user makes them: rows and buttons clicked with the mouse,
// the prompts answered in their windows. After every step the selected row, the
// information panel, the enabled buttons and the counter describe the same row, and
// the rows are the files on the disk.
class FileOperationsByClicks : public browsertest::BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        fs::remove_all(BrowserWorld::root() + "/data/Trash");
    }
    testsupport::Window view() { return testsupport::Window(window_.get()); }
    static bool inTrash(const std::string& file)
    {
        return fs::exists(BrowserWorld::root() + "/data/Trash/files/" + file) &&
               fs::exists(BrowserWorld::root() + "/data/Trash/info/" + file + ".trashinfo");
    }
    // A click on the middle of a row, as the user makes it.
    void clickRow(const QString& name)
    {
        ListBox* list = window_->ProfilesListBox();
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString() << " is not listed";
        list->scrollToItem(list->topLevelItem(row));
        const QRect cell = list->visualItemRect(list->topLevelItem(row));
        view().clickAt(list->viewport()->mapTo(window_.get(), QPoint(cell.left() + 20, cell.center().y())));
        ASSERT_EQ(list->listIndex(), row) << "the click on " << name.toStdString() << " selected another row";
    }
    // Answers the next prompt with a reply typed into its field (none: OK as offered),
    // recording what it offered.
    void answerPrompt(testsupport::WindowDriver& driver, std::optional<QString> reply, bool cancel = false)
    {
        driver.whenModal("TextPromptWindow", [this, reply, cancel](testsupport::Window& w) {
            offered.push_back(w.isShown("ReplyText") ? w.text("ReplyText") : QString());
            if (reply) {
                w.control<QLineEdit>("ReplyText")->clear();
                w.type("ReplyText", *reply);
            }
            w.click(cancel ? "CancelButton" : "OKButton");
        });
    }
    QStringList rowNames()
    {
        QStringList names;
        for (int i = 0; i < window_->ProfilesListBox()->rowCount(); ++i)
            names << window_->ProfilesListBox()->cellText(i, 0);
        return names;
    }
    std::set<std::string> listedFiles()
    {
        std::set<std::string> files;
        for (int i = 0; i < window_->ProfilesListBox()->rowCount(); ++i)
            files.insert(window_->DoGetProfileFolderItemFromList(i));
        return files;
    }
    // The selection, the panel, the buttons and the counter agree.
    void expectAgreement(const char* step)
    {
        SCOPED_TRACE(step);
        ProfileManagement& w = *window_;
        ListBox* list = w.ProfilesListBox();
        const int rows = list->rowCount();
        EXPECT_EQ(view().text("FullPathName"), QString::number(rows) + (rows > 1 ? " profiles" : " profile"));
        const int row = list->listIndex();
        const QStringList buttons = {"SetButton", "RenameButton", "DeleteButton", "DuplicateButton"};
        if (row < 0) {
            EXPECT_EQ(view().text("InfoText"), "Select a profile in the list to see more options.");
            for (const QString& b : buttons)
                EXPECT_FALSE(view().isEnabled(b)) << b.toStdString() << " with nothing selected";
            return;
        }
        const std::string file = w.DoGetProfileFolderItemFromList(row);
        const QString described = QString::fromStdString(UtilityProfiles::ProfileHandle::open(file).description());
        EXPECT_EQ(list->cellText(row, 0), described) << "the selected row shows its file's name";
        EXPECT_EQ(view().text("InfoText").section('\n', 0, 0).section(" (", 0, 0), described)
            << "the panel describes the selected row's file";
        auto& profiles = qprofile::ProfileServices::instance();
        const bool current = file == profiles.currentProfilePath(BrowserWorld::mainDisplayUuid());
        bool anyDisplays = false;
        for (const auto& d : profiles.displays().activeDisplays())
            anyDisplays = anyDisplays || file == profiles.currentProfilePath(d.uuid);
        // The files directly in the system's folder are protected; its subfolders' are not.
        const bool system = QFileInfo(QString::fromStdString(file)).absolutePath() ==
                            QString::fromStdString(BrowserWorld::system());
        EXPECT_EQ(view().isEnabled("SetButton"), !current) << file;
        EXPECT_EQ(view().isEnabled("DeleteButton"), !current && !anyDisplays && !system) << file;
        EXPECT_EQ(view().isEnabled("RenameButton"), !current && !system) << file;
    }

    std::vector<QString> offered;
};

TEST_F(FileOperationsByClicks, RenameDuplicateAndDeleteKeepTheRowThePanelAndTheButtonsTogether)
{
    const std::string office = userProfile("office.icc", spec("Office", 2));
    const std::string beta = userProfile("beta.icc", spec("Beta", 3));
    userProfile("alpha.icc", spec("Alpha", 4));
    userProfile("alpha-1.icc", spec("Alpha-1", 5));
    const std::string system = fixtures::writeProfile(BrowserWorld::system() + "/sRGB.icc", spec("sRGB", 6));
    // Beta was the display's profile before Office.
    associate(beta);
    associate(office);
    ProfileManagement& w = open();
    testsupport::WindowDriver driver;
    expectAgreement("at open");

    // The offered name is one no profile has yet.
    clickRow("Alpha");
    answerPrompt(driver, std::nullopt, true);
    view().click("RenameButton");
    waitForList("Rename");
    EXPECT_EQ(offered.back(), "Alpha-2");
    expectAgreement("after a cancelled rename");

    // Rename: the renamed profile stays selected, in its sorted place.
    clickRow("Beta");
    answerPrompt(driver, QStringLiteral("Zeta"));
    view().click("RenameButton");
    waitForList("Rename");
    ASSERT_TRUE(driver.allAnswered());
    const std::string zeta = BrowserWorld::user() + "/Zeta.icc";
    ASSERT_TRUE(fs::exists(zeta));
    EXPECT_FALSE(fs::exists(beta));
    EXPECT_EQ(w.DoGetProfileFolderItemFromList(w.ProfilesListBox()->listIndex()), zeta);
    expectAgreement("after rename");
    // Its sorted place: Refresh List puts no row elsewhere.
    const QStringList renamedOrder = rowNames();
    view().click("RefreshButton");
    waitForList("Refresh List");
    EXPECT_EQ(rowNames(), renamedOrder);
    clickRow("Zeta");

    // The display's history names the new file: without Office the display falls
    // back to the renamed profile.
    const std::string officeAside = BrowserWorld::root() + "/office.aside";
    fs::rename(office, officeAside);
    EXPECT_EQ(qprofile::ProfileServices::instance().currentProfilePath(BrowserWorld::mainDisplayUuid()), zeta);
    fs::rename(officeAside, office);

    // Duplicate: the copy selected in its sorted place.
    answerPrompt(driver, QStringLiteral("Delta"));
    view().click("DuplicateButton");
    waitForList("Duplicate");
    ASSERT_TRUE(driver.allAnswered());
    EXPECT_EQ(offered.back(), "Zeta-1");
    const std::string delta = BrowserWorld::user() + "/Delta.icc";
    ASSERT_TRUE(fs::exists(delta));
    EXPECT_EQ(w.DoGetProfileFolderItemFromList(w.ProfilesListBox()->listIndex()), delta);
    const QStringList duplicatedOrder = rowNames();
    EXPECT_EQ(listedFiles(), (std::set<std::string>{office, zeta, delta, BrowserWorld::user() + "/alpha.icc",
                                                     BrowserWorld::user() + "/alpha-1.icc", system}));
    expectAgreement("after duplicate");
    EXPECT_EQ(duplicatedOrder.size(), renamedOrder.size() + 1);

    // Delete removes exactly the file the panel describes; the row that followed it
    // is selected after.
    const int deletedRow = w.ProfilesListBox()->listIndex();
    const QString following = w.ProfilesListBox()->cellText(deletedRow + 1, 0);
    answerPrompt(driver, std::nullopt);
    view().click("DeleteButton");
    waitForList("Delete");
    ASSERT_TRUE(driver.allAnswered());
    EXPECT_TRUE(inTrash("Delta.icc"));
    EXPECT_TRUE(fs::exists(zeta) && fs::exists(office) && fs::exists(system));
    EXPECT_EQ(listedFiles().count(delta), 0u);
    EXPECT_EQ(w.ProfilesListBox()->selectedText(), following);
    expectAgreement("after delete");

    // Neither the display's profile nor a system profile is offered for deletion.
    for (const char* name : {"Office", "sRGB"}) {
        clickRow(name);
        expectAgreement(name);
        EXPECT_FALSE(view().isEnabled("DeleteButton")) << name;
    }
}

// The domains hold the files directly in their folders: a profile further down is
// listed under All Domains only, and its folder does not protect it.
TEST_F(FileOperationsByClicks, ProfilesInSubfoldersAreListedUnderAllDomainsOnlyAndNotProtectedByTheirFolder)
{
    fixtures::writeProfile(BrowserWorld::system() + "/vendor/panels/panel.icc", spec("Vendor Panel", 2));
    fixtures::writeProfile(BrowserWorld::local() + "/site/shared.icc", spec("Site Shared", 3));
    userProfile("mine/own.icc", spec("My Own", 4));
    open();
    for (const QString& name : {QStringLiteral("Vendor Panel"), QStringLiteral("Site Shared"), QStringLiteral("My Own")}) {
        SCOPED_TRACE(name.toStdString());
        clickRow(name);
        expectAgreement("a profile in a subfolder");
        EXPECT_TRUE(view().isEnabled("SetButton"));
        EXPECT_TRUE(view().isEnabled("RenameButton"));
        EXPECT_TRUE(view().isEnabled("DeleteButton"));
        for (int domain = 1; domain <= 3; ++domain) {
            view().choose("DomainFilterPopup", domain);
            waitForList("the domain filter");
            EXPECT_FALSE(rowNames().contains(name)) << "under " << view().text("DomainFilterPopup").toStdString();
        }
        view().choose("DomainFilterPopup", 0);
        waitForList("the domain filter");
        EXPECT_TRUE(rowNames().contains(name));
    }
}

TEST_F(FileOperationsByClicks, AProfileThatAnotherDisplayUsesIsNotOfferedForDeletion)
{
    userProfile("other.icc", spec("Other", 2));
    userProfile("free.icc", spec("Free", 3));
    userProfile("studio_low.icc", spec("Studio_low", 4));
    userProfile("studio_med.icc", spec("Studio_med", 5));
    userProfile("studio_high.icc", spec("Studio_high", 6));
    auto& profiles = qprofile::ProfileServices::instance();
    const auto displays = profiles.displays().activeDisplays();
    ASSERT_GE(displays.size(), 2u);
    const std::string mainOwn = userProfile("main.icc", spec("Main", 7));
    associate(mainOwn);
    ProfileManagement& w = open();
    ASSERT_EQ(w.fMyScreen, 0) << "the window stands on the main display";
    struct Case {
        const char* usedBySecond; // the second display's profile
        QString clicked;
        bool deletable;
    };
    const Case cases[] = {
        {"other.icc", "Other", false},
        {"other.icc", "Free", true},
        {"studio_high.icc", "Studio_low", false}, // deleting the set would take Studio_high
        {"free.icc", "Other", true},
        {"free.icc", "Studio_med", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked.toStdString() + " while the second display uses " + c.usedBySecond);
        ASSERT_EQ(profiles.setDisplayProfile(displays[1].uuid, BrowserWorld::user() + "/" + c.usedBySecond), 0);
        view().click("RefreshButton");
        waitForList("Refresh List");
        clickRow(c.clicked);
        EXPECT_EQ(view().isEnabled("DeleteButton"), c.deletable);
        EXPECT_TRUE(view().isEnabled("SetButton")) << "another display's profile may be this one's too";
        if (!c.clicked.startsWith("Studio"))
            expectAgreement("a profile beside another display's");
    }
    profiles.clearDisplayProfile(displays[1].uuid);
}

// Both displays had Office; Set As made Studio the first one's. The window moved
// onto the second display showed Studio in bold as that display's profile too, with
// Set As refused for it, because the file the screen search compares with was still
// Office. Moved there, it shows the second display's own profile and names it.
TEST_F(FileOperationsByClicks, MovedToTheOtherDisplayAfterSetAsItShowsThatDisplaysProfile)
{
    const std::string office = userProfile("office.icc", spec("Office", 2));
    const std::string studio = userProfile("studio.icc", spec("Studio", 3));
    auto& profiles = qprofile::ProfileServices::instance();
    const auto displays = profiles.displays().activeDisplays();
    ASSERT_GE(displays.size(), 2u);
    for (const auto& d : displays)
        ASSERT_EQ(profiles.setDisplayProfile(d.uuid, office), 0);
    ProfileManagement& w = open();
    ASSERT_EQ(w.fMyScreen, 0);
    clickRow("Studio");
    view().click("SetButton");
    waitForList("Set As");
    ASSERT_EQ(profiles.currentProfilePath(displays[0].uuid), studio);
    ASSERT_EQ(profiles.currentProfilePath(displays[1].uuid), office);
    ListBox* list = w.ProfilesListBox();
    ASSERT_TRUE(list->cellBold(rowOf("Studio"), 0));

    // Moved wholly onto the second display, as a drag leaves it.
    const qdisplay::Rect& second = displays[1].bounds;
    w.move(second.x + 100, second.y + 100);
    runUntil([&] { return w.fMyScreen == 1 && !w.fWindowMovedTimer && !w.ProfilesListLoading(); });
    ASSERT_EQ(w.fMyScreen, 1) << "the window's screen search did not run within 20 s of the move";
    waitForList("the move");
    EXPECT_EQ(w.fDisplayProfileFolderItem, office);
    EXPECT_EQ(w.fDisplayID, displays[1].id);
    EXPECT_TRUE(w.windowTitle().contains("[" + UtilityDisplays::ShownDisplayName(displays[1].id) + "]"))
        << w.windowTitle().toStdString();
    EXPECT_TRUE(list->cellBold(rowOf("Office"), 0)) << "the second display's profile";
    EXPECT_FALSE(list->cellBold(rowOf("Studio"), 0)) << "the first display's profile";
    clickRow("Studio");
    EXPECT_TRUE(view().isEnabled("SetButton")) << "Studio is not this display's profile";
    clickRow("Office");
    EXPECT_FALSE(view().isEnabled("SetButton")) << "Office is this display's profile";
    for (const auto& d : displays)
        profiles.clearDisplayProfile(d.uuid);
}

// After Rename, Duplicate and Set As the list is read again and the command's row is
// selected as it comes in. A row the user clicks before it comes in stayed selected
// only until then: the command's row took the selection from under the pointer.
TEST_F(FileOperationsByClicks, ARowClickedWhileTheListIsReadAgainStaysSelected)
{
    for (int i = 1000; i < 2500; ++i)
        userProfile("p" + std::to_string(i) + ".icc", spec("Panel " + std::to_string(i), 2));
    for (int i = 1000; i < 2000; ++i)
        userProfile("q" + std::to_string(i) + ".icc", spec("Quad " + std::to_string(i), 2));
    associate(userProfile("office.icc", spec("Office", 3)));
    ProfileManagement& w = open();
    testsupport::WindowDriver driver;
    ListBox* list = w.ProfilesListBox();
    // Until the row of that name (any row: "") of the reading under way is in, 20 s
    // at most; false when the reading ended first.
    const auto inWhileRead = [&](const QString& name) {
        const auto in = [&] { return name.isEmpty() ? list->rowCount() > 0 : rowOf(name) >= 0; };
        runUntil([&] { return in() || !w.ProfilesListLoading(); });
        return in() && w.ProfilesListLoading();
    };
    struct Case {
        const char* button;
        const char* commanded;
        const char* reply; // the prompt's answer; none for Set As
        const char* clicked;
    };
    // The new files' names ("zz...") are read after every other file, and Set As's
    // profile after the clicked one, with many behind it.
    const Case cases[] = {
        {"RenameButton", "Panel 1010", "zz Renamed", "Panel 1001"},
        {"DuplicateButton", "Panel 1011", "zz Copy", "Panel 1002"},
        {"SetButton", "Panel 2400", nullptr, "Panel 1003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.reply) {
            clickRow(QString::fromUtf8(c.commanded));
            answerPrompt(driver, QString::fromUtf8(c.reply));
        } else {
            // Set As reads the list again where it is still coming in.
            view().click("RefreshButton");
            if (!inWhileRead(QString::fromUtf8(c.commanded)))
                GTEST_SKIP() << "the list was read whole before a row could be chosen in it";
            clickRow(QString::fromUtf8(c.commanded));
        }
        view().click(c.button);
        ASSERT_TRUE(driver.allAnswered());
        if (!inWhileRead(QString::fromUtf8(c.clicked)))
            GTEST_SKIP() << "the list was read whole before a row could be clicked in it";
        clickRow(QString::fromUtf8(c.clicked));
        waitForList(c.button);
        EXPECT_EQ(list->selectedText(), QString::fromUtf8(c.clicked));
        expectAgreement("after the list came in");
    }
}

// Delete selects the row that followed the deleted one, and at the end of the list
// the row before it; for a room-light set, the row after the set's first row.
TEST_F(FileOperationsByClicks, DeleteSelectsTheRowThatFollowedTheDeletedOne)
{
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        userProfile(QString::fromUtf8(name).toLower().toStdString() + ".icc", spec(name, 2));
    for (const char* level : {"_low", "_med", "_high"})
        userProfile(std::string("room") + level + ".icc", spec(std::string("Room") + level, 3));
    associate(userProfile("office.icc", spec("Office", 4)));
    open();
    testsupport::WindowDriver driver;
    struct Case {
        const char* deleted;
        const char* selectedAfter;
    };
    // In the list's order: Alpha, Beta, Delta, Gamma, Office, Room_high, Room_low, Room_med.
    const Case cases[] = {
        {"Beta", "Delta"},
        {"Room_low", "Office"}, // the whole set goes; it was the end of the list
        {"Gamma", "Office"},
        {"Alpha", "Delta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        clickRow(QString::fromUtf8(c.deleted));
        answerPrompt(driver, std::nullopt);
        view().click("DeleteButton");
        waitForList("Delete");
        ASSERT_TRUE(driver.allAnswered());
        EXPECT_EQ(rowOf(QString::fromUtf8(c.deleted)), -1);
        EXPECT_EQ(window_->ProfilesListBox()->selectedText(), QString::fromUtf8(c.selectedAfter));
        expectAgreement("after delete");
    }
}

// Rename, Duplicate and Delete of a profile in a folder the user cannot write (as
// the colour folders of the system are), or on a full disk: the user is told which
// file could not be written and why, and the files stay as they were.
TEST_F(FileOperationsByClicks, CommandsThatCannotWriteSayTheFileAndTheReason)
{
    struct Case {
        const char* folder; // under the user's profile folder
        const char* button;
        const char* said;   // the message's start
        const char* reason;
        const char* written; // the file the command would have made; "" for Delete
    };
    const Case cases[] = {
        {"locked", "RenameButton", "The profile could not be renamed: cannot write ", "Permission denied", "Zeta.icc"},
        {"locked", "DuplicateButton", "The profile could not be duplicated: cannot write ", "Permission denied",
         "Zeta.icc"},
        {"locked", "DeleteButton", "Error: couldn't delete.\ncannot move ", "Permission denied", ""},
        {"full", "RenameButton", "The profile could not be renamed: cannot write ", "No space left on device",
         "Zeta.icc"},
        {"full", "DuplicateButton", "The profile could not be duplicated: cannot write ", "No space left on device",
         "Zeta.icc"},
    };
    const std::string locked = BrowserWorld::user() + "/locked";
    const std::string full = BrowserWorld::user() + "/full";
    const std::string lockedProfile = userProfile("locked/vendor.icc", spec("Vendor", 2));
    testsupport::SmallDisk disk(QString::fromStdString(full), 256);
    const bool diskFull = disk.mounted() && !userProfile("full/vendor.icc", spec("Vendor Full", 3)).empty() && disk.fill();
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    open();
    testsupport::WindowDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " in " + c.folder);
        const bool isFull = std::string(c.folder) == "full";
        if (isFull && !diskFull) {
            std::cout << "[  SKIPPED ] on a full disk: " << disk.why().toStdString() << "\n";
            continue;
        }
        const std::string file = isFull ? full + "/vendor.icc" : lockedProfile;
        const std::vector<uint8_t> before = fixtures::readBytes(file);
        clickRow(isFull ? "Vendor Full" : "Vendor");
        QString said;
        // The command's own prompt (the new name, or the confirmation), then its message.
        answerPrompt(driver, *c.written ? std::optional<QString>(QStringLiteral("Zeta")) : std::nullopt);
        driver.whenModal("TextPromptWindow", [&](testsupport::Window& prompt) {
            said = prompt.text("PromptText");
            prompt.click("OKButton");
        });
        {
            testsupport::ObeyFileModes asTheUser;
            view().click(c.button);
        }
        waitForList(c.button);
        EXPECT_TRUE(driver.allAnswered()) << "no message";
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromStdString(*c.written ? (isFull ? full : locked) + "/" + c.written : file)))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(QString::fromUtf8(c.reason) + ".")) << said.toStdString();
        EXPECT_EQ(fixtures::readBytes(file), before);
        if (*c.written) {
            EXPECT_FALSE(fs::exists((isFull ? full : locked) + "/" + c.written));
        }
        EXPECT_FALSE(inTrash("vendor.icc"));
        expectAgreement("after the failed command");
    }
    ::chmod(locked.c_str(), 0755);
    disk.release();
}

TEST_F(FileOperationsByClicks, ShowOnDiskTellsTheUserWhenNoFileManagerOpens)
{
    // The offscreen platform opens no folder; a session bus with a file manager would.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value())
        GTEST_SKIP() << "a file manager answers on this session bus";
    userProfile("office.icc", spec("Office", 2));
    open();
    testsupport::WindowDriver driver;
    clickRow("Office");
    QString shown;
    driver.whenModal("TextPromptWindow", [&](testsupport::Window& prompt) {
        shown = prompt.text("PromptText");
        prompt.click("OKButton");
    });
    view().click("ShowOnDiskButton");
    ASSERT_TRUE(driver.allAnswered()) << "no message";
    EXPECT_EQ(shown, "The profile can't be shown on disk: no file manager could be opened.");
}

} // namespace
