// The display and profile look-ups and the maker test, on the virtual world.

#include "tests/utility/displaymonitor/UtilityWorld.h"

#include "utility/displaymonitor/DisplayLookups.h"
#include "utility/displaymonitor/MakerTest.h"

#include "platform/folders/Folders.h"

using namespace UtilityDisplays;

namespace {

// Runs each test on the virtual displays and puts a tracker into Globals::gGammaTracker, where the
// look-ups find their displays.
class DisplayLookups : public utilitytest::UtilityWorldTest {
protected:
    void SetUp() override
    {
        UtilityWorldTest::SetUp();
        Globals::gGammaTracker = host.NewGammaTracker();
    }

    // The first and second display objects of the installed tracker.
    DisplayInfo::DisplayObject& Object(int position)
    {
        // Position 0 is the first display and each step asks the tracker for the one after it. The
        // result is dereferenced without a test, so position must belong to a tracked display.
        DisplayInfo::DisplayObject* d = Globals::gGammaTracker->GetFirstGammaObject();
        for (int i = 0; i < position; ++i)
            d = Globals::gGammaTracker->GetNextGammaObject(d);
        return *d;
    }

    // The file name is also written as the profile's description, which is why a look-up that
    // answers with a description can be compared with "Wide.icc". No version means a profile
    // without that private entry.
    std::string Profile(const std::string& name, std::optional<std::uint32_t> version = std::nullopt,
                        int iccMajor = 2)
    {
        const std::string path = TestFolder() + "/" + name;
        WriteProfile(path, name, version, "T1", iccMajor);
        return path;
    }

    // Goes through the profile services by the display's UUID. The ASSERT ends only this helper
    // and not the calling test, though the test is still marked as failed.
    void Assign(std::size_t display, const std::string& path)
    {
        ASSERT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(Display(display).uuid, path),
                  qprofile::kProfileSuccess);
    }
};

// A display object that only knows its name and profile path.
class NamedDisplay : public DisplayInfo::DisplayObject {
public:
    QString name;
    QString path;
    // One value serves every property name: both accessors ignore the key.
    std::int32_t index = -1;

    std::int32_t Property(std::string_view) override { return index; }
    void SetProperty(std::string_view, std::int32_t value) override { index = value; }
    // A fixed number, which the name test expects back as the display's ID.
    std::uint32_t GetMonitorHandle() override { return 7; }
    QString GetMonitorName() override { return name; }
    QString GetDeviceUUIDString() override { return {}; }
    DisplayInfo::MonitorBounds GetMonitorBounds() override { return {}; }
    std::int32_t GetMonitorType() override { return 0; }
    void SetMonitorType(std::int32_t) override {}
    QString GetTargetName() override { return {}; }
    void GetProfileName(QString& n, QString& e) override { n = e = QString(); }
    QString GetProfilePath() override { return path; }
    DisplayInfo::AmbientLight GetAmbientLight() override { return {}; }
};

} // namespace

TEST(DisplayLookupFolders, DomainCodesChooseTheProfileFolders)
{
    const QString user = QString::fromStdString(qfolders::dataHome()) + "/icc";
    // An unset folder means that the code stands for no profile folder.
    struct Case {
        std::int64_t code;
        std::optional<QString> folder;
    };
    // -32763 + 0x30000 is 0x28005. Its low half 0x8005, read as a signed 16-bit number, is -32763
    // again, so the user folder is chosen.
    const Case cases[] = {
        {0, user},
        {-32763, user},
        {-32763 + 0x10000 * 3, user}, // only the low 16 bits count
        {-32765, QString("/usr/local/share/color/icc")},
        {-32766, QString("/usr/share/color/icc")},
        {-32764, std::nullopt},
        {5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoGetSystemProfilesFolder(c.code), c.folder) << c.code;
    // No parent gives no folder. Any other parent just gets "/icc" added.
    EXPECT_EQ(DoGetCSProfileFolderFromParent(std::nullopt), std::nullopt);
    EXPECT_EQ(DoGetCSProfileFolderFromParent(QString("/nowhere")), QString("/nowhere/icc"))
        << "existence is not tested";
}

TEST(DisplayLookupNames, TheDisplayNameLosesAShortLastPiece)
{
    // Only the piece after the last hyphen can go, together with that hyphen: "A-B-C" keeps "A-B".
    // Pieces of no or one character are cut, while "1234" and "27QHD" are long enough to stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Color LCD", "Color LCD"}, {"Panel 27-2", "Panel 27"}, {"A-B-C", "A-B"},
        {"Name-", "Name"},          {"Panel-27QHD", "Panel-27QHD"}, {"X-1234", "X-1234"},
    };
    for (const auto& [reported, expected] : cases) {
        NamedDisplay d;
        d.name = reported;
        QString name, user;
        std::uint32_t id = 0;
        GetDisplayNameAndIDConvoluted(&d, name, user, id);
        EXPECT_EQ(name, expected);
        EXPECT_EQ(user, expected) << "no record: the user's name is the display's";
        EXPECT_EQ(id, 7u);
    }
    // Starts with values that are not empty, so the checks prove that a null display clears all
    // three results.
    QString name = "x", user = "y";
    std::uint32_t id = 9;
    GetDisplayNameAndIDConvoluted(nullptr, name, user, id);
    EXPECT_EQ(name, "");
    EXPECT_EQ(user, "");
    EXPECT_EQ(id, 0u);
}

TEST_F(DisplayLookups, TheDisplayThatUsesAProfileFileAnswersItsNamesAndId)
{
    // Display 0 has a user's name in its record and display 1 has a record without one, so the two
    // look-ups below can tell a missing key from a given name.
    WriteRecord(Display(0), {{"DisplayNameUser", "Studio"}});
    WriteRecord(Display(1));
    const std::string shared = Profile("Shared.icc");
    const std::string own = Profile("Own.icc");
    Assign(0, own);
    Assign(1, shared);

    QString name, user;
    std::uint32_t id = 0;
    // Another spelling of the same path finds it.
    DoGetThisDisplayInfo("ignored", QString::fromStdString(TestFolder() + "/./Shared.icc"), name, user, id);
    EXPECT_EQ(name, "Quello W27");
    EXPECT_EQ(user, "") << "a record without the key gives an empty name";
    EXPECT_EQ(id, Display(1).id);

    DoGetThisDisplayInfo({}, QString::fromStdString(own), name, user, id);
    EXPECT_EQ(name, "Quello V24");
    EXPECT_EQ(user, "Studio");
    EXPECT_EQ(id, Display(0).id);

    // Paths are compared exactly: another letter case is another file.
    name = user = QString();
    id = 0;
    DoGetThisDisplayInfo({}, QString::fromStdString(TestFolder() + "/shared.icc"), name, user, id);
    EXPECT_EQ(name, "");
    EXPECT_EQ(id, 0u);

    // Two displays on one file: the first in tracker order.
    Assign(0, shared);
    DoGetThisDisplayInfo({}, QString::fromStdString(shared), name, user, id);
    EXPECT_EQ(id, Display(0).id);

    // Without a tracker the names become fixed "Unknown" texts and the ID is not written, which
    // the 42 shows.
    Globals::gGammaTracker.reset();
    id = 42;
    DoGetThisDisplayInfo({}, QString::fromStdString(shared), name, user, id);
    EXPECT_EQ(name, "Unknown displayName (-1)");
    EXPECT_EQ(user, "Unknown displayNameUser (-1)");
    EXPECT_EQ(id, 42u);
}

TEST_F(DisplayLookups, TheColourSpaceAndProfileUnderAWindow)
{
    const std::string wideProfile = Profile("Wide.icc");
    Assign(1, wideProfile);
    // Only display 1 was given a profile here, so the main display's path is asked from the
    // services and not assumed.
    const QString mainProfile =
        QString::fromStdString(qprofile::ProfileServices::instance().currentProfilePath(Display(0).uuid));

    // Exactly the wide display, edges included; across both: the main display's.
    EXPECT_EQ(DoGetNSColorSpaceForWindow({1920, 0, 2560, 1440}).displayID, Display(1).id);
    EXPECT_EQ(DoGetNSColorSpaceForWindow({1920, 0, 2560, 1440}).profilePath, QString::fromStdString(wideProfile));
    // The window reaches from x 1800 to 2200 and so crosses the border at 1920. It is not wholly
    // on the wide display, and the main display answers.
    EXPECT_EQ(DoGetNSColorSpaceForWindow({1800, 100, 400, 300}).profilePath, mainProfile);

    UtilityProfiles::ProfileHandle profile;
    // The centre lies at 1900 + 200 = 2100, beyond the border at 1920, although the window starts
    // on the main display.
    EXPECT_EQ(GetWindowProfile(0, 1900, 100, 400, 300, profile), "Wide.icc") << "the centre decides";
    EXPECT_TRUE(profile.isOpen());
    // This window ends at x -100 and meets no display. The answer is a message, and the handle
    // keeps the profile of the call before.
    EXPECT_EQ(GetWindowProfile(0, -500, 100, 400, 300, profile), "(Cannot identify the monitor)");
    EXPECT_EQ(profile.description(), "Wide.icc") << "left as it was";
    // A window whose centre lies off every display goes by the displays it meets.
    const QString answer = GetWindowProfile(0, -200, -200, 400, 300, profile);
    EXPECT_EQ(answer, QString::fromStdString(UtilityProfiles::ProfileHandle::open(mainProfile.toStdString()).description()));
    EXPECT_EQ(answer, QString::fromStdString(profile.description()));

    const WindowRect onMain{100, 100, 400, 300};
    EXPECT_TRUE(DoGetDisplayProfile(&onMain).isOpen());
    // With no window there is no display to ask, and the handle comes back closed.
    EXPECT_FALSE(DoGetDisplayProfile(nullptr).isOpen());
}

// Result 0 stands for the maker's profile and needs version 3 or higher; a lower or missing
// version gives -1. But 0 also comes back when the profile cannot be read or there is none, so it
// is not proof that a maker's profile was found.
TEST_F(DisplayLookups, TheMakerTestReadsThePrivateBlockVersion)
{
    struct Case {
        const char* name;
        std::optional<std::uint32_t> version;
        int iccMajor;
        std::int64_t result;
    };
    const Case cases[] = {
        {"v2.icc", 2u, 2, -1},
        {"v3.icc", 3u, 2, 0},
        {"v5.icc", 5u, 2, 0},
        {"none.icc", std::nullopt, 2, -1},
        {"major1.icc", 3u, 1, 0}, // unreadable: the test cannot be made
    };
    for (const Case& c : cases) {
        Assign(0, Profile(c.name, c.version, 2));
        if (c.iccMajor != 2) {
            // The header is broken after it was assigned, as a file edited by hand.
            WriteProfile(TestFolder() + "/" + c.name, c.name, c.version, "T1", c.iccMajor);
        }
        // Object(0) is the tracker's view of the display that Assign(0, ...) has just changed, so
        // each case reads its own file.
        EXPECT_EQ(IsVeltranoProfile(Object(0)), c.result) << c.name;
    }
    NamedDisplay noProfile;
    // A NamedDisplay has an empty profile path unless one is set, which is the case with nothing
    // to test.
    EXPECT_EQ(IsVeltranoProfile(noProfile), 0);
}
