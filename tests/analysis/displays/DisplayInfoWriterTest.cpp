/*
 * Checks the XML records kept for each display, from creation through restarts, renames and
 * failures. The fixture puts two virtual displays and a fixed clock behind the platform.
 * writeDatabase plays one program start, which links each fake display to a record through its
 * mDI_Index property and writes the files, and the tests read those back. Setting mDI_Index to -1
 * unlinks a display, as after a restart, so the next write has to find its record among the files.
 * Errors arrive in messages.
 */
#include "analysis/displays/DisplayInfoWriter.h"

#include "analysis/state/ProgramUtilities.h"
#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "tests/shared/displays/FakeDisplays.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using displays_test::DatabaseFixture;
using displays_test::FakeDisplay;
using displays_test::FakeTracker;

const QString kCompany = QStringLiteral("Veltrano");
const QString kProgram = QStringLiteral("Quello");

// 5 March 2024, 14:07:09 UTC (the tests run with TZ=UTC).
constexpr std::chrono::seconds kWallStart{1709647629};

class DisplaysDatabaseWriter : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // Dates in the records use the default locale's short format, so it is fixed here and the
        // expected texts are built with the same one.
        QLocale::setDefault(QLocale::c());
        mPreviousClock = qclock::Clock::setInstance(&mClock);
        ASSERT_TRUE(mState.isValid());
        // The virtual displays keep their state in a folder of the test's own. The platform lists
        // and the fake displays are both filled from them, so handles, UUIDs and bounds agree on
        // both sides.
        mDisplays = qdisplay::DisplayServices::createVirtual("", mState.path().toStdString());
        const auto virtualPlatform = quello::DisplayPlatform::over(*mDisplays);
        platform.displays = virtualPlatform->activeDisplays();
        platform.screenList = virtualPlatform->screens();

        const auto active = mDisplays->activeDisplays();
        ASSERT_EQ(active.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            FakeDisplay& display = i == 0 ? main : wide;
            display.handle = active[i].id;
            display.uuid = QString::fromStdString(active[i].uuid);
            const auto& b = active[i].bounds;
            // The order is top, left, width, height, depth, so y comes before x. The wide display
            // starts at x = 1920, which makes a mix-up show as DesktopLocationTop 1920.
            display.bounds = {b.y, b.x, b.width, b.height, 8};
        }
        main.properties.insert({{"mDisplayType", 1}, {"mDisplayTechnology", 2}, {"mBacklightTechnology", 2},
                                {"mCalibrateThisDisplay", 1}, {"mHasBrightness", 1}, {"mHasRGBSliders", 1}});
        wide.targetName = QStringLiteral("D50 Print");
        wide.profileName = QStringLiteral("Wide Gamut");
        // With no extension the record holds the bare name, Wide Gamut, with no dot added, against
        // Display.icc for the main display.
        wide.profileExtension = QString();
        wide.ambient.Y = 0.25;
        // The order here decides the place in the table: in an empty database main gets index 0
        // and wide index 1.
        tracker.displays = {&main, &wide};

        mComputer = Utils::GetComputerName();
        // ValidateFileName changes the string in place; the file names and the ComputerName
        // element are expected in that form.
        Utils::ValidateFileName(mComputer);
    }

    void TearDown() override
    {
        // The global clock pointer refers to a member of the fixture, so it must be put back
        // before the fixture is destroyed.
        qclock::Clock::setInstance(mPreviousClock);
        QLocale::setDefault(QLocale::system());
        DatabaseFixture::TearDown();
    }

    QString recordPath(const QString& rawName) const
    {
        // The raw name is the product and place number without the vendor prefix: DisplayName "QLO
        // Quello V24-1" goes with a file ending in "_Quello V24-1_Information.xml".
        return Database() + QLatin1Char('/') + mComputer + QLatin1Char('_') + rawName + QStringLiteral("_Information.xml");
    }

    void writeDatabase() { DisplayInfo::WriteDatabase(kCompany, kProgram, tracker); }

    FakeDisplay main;
    FakeDisplay wide;
    FakeTracker tracker;
    QString mComputer;

private:
    qclock::FakeClock mClock{0, std::chrono::system_clock::time_point(kWallStart)};
    qclock::Clock* mPreviousClock = nullptr;
    QTemporaryDir mState;
    std::unique_ptr<qdisplay::DisplayServices> mDisplays;
};

TEST_F(DisplaysDatabaseWriter, TwoVirtualDisplaysGiveTheirRecordFiles)
{
    writeDatabase();
    // The text after << is evaluated only on failure, when messages has at least one entry, so
    // front() isn't called on an empty list.
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();

    const QString date = QLocale::c().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    const QString time = QLocale::c().toString(QTime(14, 7, 9), QLocale::ShortFormat);
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Compared as a whole, so the order of the elements and the lack of white space between them
    // are fixed too. The text replacements in later tests rely on that layout.
    const QString mainExpected = head +
        "<DisplayInformation DisplayName=\"Quello V24-1\"><Record DateTime=\"" + date + " " + time + "\">"
        "<FirstCal>1</FirstCal><Gamut>-1</Gamut><Backlight>-1</Backlight><Version>1</Version>"
        "<DateCreated>" + date + "</DateCreated><TimeCreated>" + time + "</TimeCreated>"
        "<ComputerName>" + mComputer + "</ComputerName>"
        "<DisplayName>QLO Quello V24-1</DisplayName><DisplayNameUser>QLO Quello V24-1</DisplayNameUser>"
        "<DisplayNameUserWritten>QLO Quello V24-1</DisplayNameUserWritten>"
        "<DisplayType>1</DisplayType><DisplayTechnology>2</DisplayTechnology>"
        "<BacklightTechnology>2</BacklightTechnology><UseThisDisplay>1</UseThisDisplay>"
        "<CertifyThisDisplay>0</CertifyThisDisplay><CertificationTarget>Standard</CertificationTarget>"
        "<ProfileName>Display.icc</ProfileName><AmbientEnvironment>120.5</AmbientEnvironment>"
        "<ResolutionHorizontal>1920</ResolutionHorizontal><ResolutionVertical>1080</ResolutionVertical>"
        "<DesktopLocationTop>0</DesktopLocationTop><DesktopLocationLeft>0</DesktopLocationLeft>"
        "<ColorDepth>8</ColorDepth><HasBrightness>1</HasBrightness><HasContrast>0</HasContrast>"
        "<HasBacklight>0</HasBacklight><HasKelvinPresets>0</HasKelvinPresets>"
        "<HasKelvinSlider>0</HasKelvinSlider><HasRGBSliders>1</HasRGBSliders><GrayBalanced>0</GrayBalanced>"
        "<MacID>Quello1,1</MacID><UUID>" + main.uuid + "</UUID><VID>458F</VID><PID>2401</PID>"
        "</Record></DisplayInformation>";
    // Properties the wide display lacks, such as mHasBrightness, are written as 0 and their
    // elements aren't left out. DesktopLocationLeft 1920 is the main display's width.
    const QString wideExpected = head +
        "<DisplayInformation DisplayName=\"Quello W27-2\"><Record DateTime=\"" + date + " " + time + "\">"
        "<FirstCal>1</FirstCal><Gamut>-1</Gamut><Backlight>-1</Backlight><Version>1</Version>"
        "<DateCreated>" + date + "</DateCreated><TimeCreated>" + time + "</TimeCreated>"
        "<ComputerName>" + mComputer + "</ComputerName>"
        "<DisplayName>QLO Quello W27-2</DisplayName><DisplayNameUser>QLO Quello W27-2</DisplayNameUser>"
        "<DisplayNameUserWritten>QLO Quello W27-2</DisplayNameUserWritten>"
        "<DisplayType>0</DisplayType><DisplayTechnology>0</DisplayTechnology>"
        "<BacklightTechnology>0</BacklightTechnology><UseThisDisplay>0</UseThisDisplay>"
        "<CertifyThisDisplay>0</CertifyThisDisplay><CertificationTarget>D50 Print</CertificationTarget>"
        "<ProfileName>Wide Gamut</ProfileName><AmbientEnvironment>0.25</AmbientEnvironment>"
        "<ResolutionHorizontal>2560</ResolutionHorizontal><ResolutionVertical>1440</ResolutionVertical>"
        "<DesktopLocationTop>0</DesktopLocationTop><DesktopLocationLeft>1920</DesktopLocationLeft>"
        "<ColorDepth>8</ColorDepth><HasBrightness>0</HasBrightness><HasContrast>0</HasContrast>"
        "<HasBacklight>0</HasBacklight><HasKelvinPresets>0</HasKelvinPresets>"
        "<HasKelvinSlider>0</HasKelvinSlider><HasRGBSliders>0</HasRGBSliders><GrayBalanced>0</GrayBalanced>"
        "<MacID>Quello1,1</MacID><UUID>" + wide.uuid + "</UUID><VID>458F</VID><PID>2702</PID>"
        "</Record></DisplayInformation>";
    EXPECT_EQ(QString::fromUtf8(ReadFile(recordPath("Quello V24-1"))), mainExpected);
    EXPECT_EQ(QString::fromUtf8(ReadFile(recordPath("Quello W27-2"))), wideExpected);
    EXPECT_EQ(QDir(Database()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(main.index(), 0);
    EXPECT_EQ(wide.index(), 1);
    // A record made in this run leaves monitorType at -1; the restart test shows it being set once
    // a record is found.
    EXPECT_EQ(main.monitorType, -1);
}

TEST_F(DisplaysDatabaseWriter, RestartKeepsTheUsersNameAndForeignKeys)
{
    writeDatabase();
    // The user renames the display and the main calibration program adds its keys.
    QString text = QString::fromUtf8(ReadFile(recordPath("Quello V24-1")));
    // The ampersand is escaped in the file and must come back as a plain one when read.
    text.replace("<DisplayNameUser>QLO Quello V24-1</DisplayNameUser>", "<DisplayNameUser>Desk &amp; left</DisplayNameUser>");
    text.replace("<FirstCal>1</FirstCal>", "<FirstCal>0</FirstCal><LastCalibrated>2024-01-02 03:04:05</LastCalibrated>");
    text.replace("<Gamut>-1</Gamut>", "<Gamut>87</Gamut>");
    WriteFile(recordPath("Quello V24-1"), text.toUtf8());

    // Next start: new objects, the same displays.
    FakeDisplay again = main;
    again.properties = {{"mDI_Index", -1}};
    // Starts at 5 so that the 0 expected below can't be a leftover.
    again.monitorType = 5;
    tracker.displays = {&again, &wide};
    wide.properties = {{"mDI_Index", -1}};
    writeDatabase();

    DisplayInfo::DisplayInfoDB.clear();
    DisplayInfo::Record record;
    ASSERT_EQ(DisplayInfo::ReadRecord(recordPath("Quello V24-1"), record), 0);
    EXPECT_EQ(record.value("DisplayNameUser"), "Desk & left");
    EXPECT_EQ(record.value("DisplayName"), "QLO Quello V24-1");
    EXPECT_EQ(record.value("LastCalibrated"), "2024-01-02 03:04:05");
    EXPECT_EQ(record.value("FirstCal"), "0");
    EXPECT_EQ(record.value("Gamut"), "87");
    // Linked to its record, so no new record and the monitor type comes from the facts.
    EXPECT_EQ(again.monitorType, 0); // desktop LCD
    // numRecords is a count apart from the table cleared above. A 3 would mean that a display
    // wasn't matched with its record.
    EXPECT_EQ(DisplayInfo::numRecords, 2);
    EXPECT_EQ(QDir(Database()).entryList(QDir::Files).size(), 2);
}

// A name the user typed stays the user's at every start, however much it looks like
// one the program writes (the composed name without its number, another display's
// number, an "UNKNOWN" one), whether the record carries the program's mark or comes
// from an earlier version without one. Two starts, each with new display objects.
TEST_F(DisplaysDatabaseWriter, NamesTheUserTypedSurviveEveryStartHoweverAutomaticTheyLook)
{
    struct Case {
        const char* typed;
        bool markKept; // false: the record as an earlier version left it
    } const cases[] = {
        {"QLO Quello V24", true},   {"QLO Quello V24", false}, {"QLO Quello W27-2", true},
        {"Quello V24-1 ", true},    {"UNKNOWN-X-1", true},     {"UNKNOWN desk", false},
        {"qlo quello v24-2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.markKept ? " (marked record)" : " (record without the mark)"));
        // Each case starts without records, so names from the case before can't be found again.
        QDir(Database()).removeRecursively();
        main.properties["mDI_Index"] = -1;
        wide.properties["mDI_Index"] = -1;
        writeDatabase();
        QString text = QString::fromUtf8(ReadFile(recordPath("Quello V24-1")));
        // QString::replace does nothing when the text isn't found, so without this check a changed
        // layout would run the case with no typed name in the file.
        ASSERT_TRUE(text.contains("<DisplayNameUser>QLO Quello V24-1</DisplayNameUser>"));
        text.replace("<DisplayNameUser>QLO Quello V24-1</DisplayNameUser>",
                     QStringLiteral("<DisplayNameUser>%1</DisplayNameUser>").arg(QString::fromLatin1(c.typed)));
        if (!c.markKept)
            text.replace("<DisplayNameUserWritten>QLO Quello V24-1</DisplayNameUserWritten>", QString());
        WriteFile(recordPath("Quello V24-1"), text.toUtf8());
        // The second start reads what the first one wrote, which catches a name or mark that is
        // lost only on being written back.
        for (int start = 1; start <= 2; ++start) {
            main.properties["mDI_Index"] = -1;
            wide.properties["mDI_Index"] = -1;
            writeDatabase();
            DisplayInfo::Record record;
            ASSERT_EQ(DisplayInfo::ReadRecord(recordPath("Quello V24-1"), record), 0);
            EXPECT_EQ(record.value("DisplayNameUser"), QString::fromLatin1(c.typed)) << "start " << start;
            // The mark holds the name the program last wrote, so a DisplayNameUser that differs
            // from it is the user's. With no mark and a name other than the composed one, none is
            // added.
            EXPECT_EQ(record.get(DisplayInfo::kWrittenNameKey),
                      c.markKept ? std::optional<QString>(QStringLiteral("QLO Quello V24-1")) : std::nullopt)
                << "start " << start;
            EXPECT_EQ(DisplayInfo::ShownDisplayName(main), QString::fromLatin1(c.typed)) << "start " << start;
        }
    }
}

// The name the program wrote itself follows the display's place: after the two
// displays trade places each record names its display by its new number, and the
// record of an earlier version that holds the display's composed name is taken as
// the program's.
TEST_F(DisplaysDatabaseWriter, TheProgramsOwnNameFollowsThePlace)
{
    writeDatabase();
    QString text = QString::fromUtf8(ReadFile(recordPath("Quello W27-2")));
    // Without the mark the name itself decides: it equals the composed "QLO Quello W27-2", so the
    // record counts as the program's and gains the mark.
    text.replace("<DisplayNameUserWritten>QLO Quello W27-2</DisplayNameUserWritten>", QString());
    WriteFile(recordPath("Quello W27-2"), text.toUtf8());
    main.properties["mDI_Index"] = -1;
    wide.properties["mDI_Index"] = -1;
    writeDatabase();
    DisplayInfo::Record earlier;
    ASSERT_EQ(DisplayInfo::ReadRecord(recordPath("Quello W27-2"), earlier), 0);
    EXPECT_EQ(earlier.value(DisplayInfo::kWrittenNameKey), "QLO Quello W27-2");

    // Both lists are swapped alike, since they describe the same displays by position. A display's
    // place gives its number, so main turns from Quello V24-1 into Quello V24-2 and wide from
    // Quello W27-2 into Quello W27-1.
    std::swap((*platform.displays)[0], (*platform.displays)[1]);
    std::swap((*platform.screenList)[0], (*platform.screenList)[1]);
    main.properties["mDI_Index"] = -1;
    wide.properties["mDI_Index"] = -1;
    writeDatabase();
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    for (const auto& [file, name] : {std::pair{"Quello V24-2", "QLO Quello V24-2"}, {"Quello W27-1", "QLO Quello W27-1"}}) {
        DisplayInfo::Record record;
        ASSERT_EQ(DisplayInfo::ReadRecord(recordPath(QString::fromLatin1(file)), record), 0) << file;
        EXPECT_EQ(record.value("DisplayNameUser"), QString::fromLatin1(name));
        EXPECT_EQ(record.value(DisplayInfo::kWrittenNameKey), QString::fromLatin1(name));
    }
    // The records were read from the files of the displays' former names: those go.
    EXPECT_EQ(QDir(Database()).entryList(QDir::Files, QDir::Name),
              (QStringList{QFileInfo(recordPath("Quello V24-2")).fileName(), QFileInfo(recordPath("Quello W27-1")).fileName()}));
}

// Two displays of one model that trade places each write the file the other was
// read from: both records stay, each under its display's new name.
TEST_F(DisplaysDatabaseWriter, TwinsThatTradePlacesKeepBothRecords)
{
    (*platform.displays)[1].productNames = (*platform.displays)[0].productNames;
    (*platform.screenList)[1].localizedName = (*platform.screenList)[0].localizedName;
    (*platform.displays)[1].vendorNumber = (*platform.displays)[0].vendorNumber;
    writeDatabase();
    ASSERT_EQ(QDir(Database()).entryList(QDir::Files).size(), 2);
    // Read through main's link to its record, so it has to be fetched before mDI_Index is reset.
    const QString firstUuid = DisplayInfo::GetValue(main, "UUID");

    std::swap((*platform.displays)[0], (*platform.displays)[1]);
    std::swap((*platform.screenList)[0], (*platform.screenList)[1]);
    main.properties["mDI_Index"] = -1;
    wide.properties["mDI_Index"] = -1;
    writeDatabase();
    // Each old name is also a new name here: main goes from V24-1 to V24-2, the name wide's record
    // was read from. Removing the files of former names without regard to what was just written
    // would lose a record.
    EXPECT_EQ(QDir(Database()).entryList(QDir::Files).size(), 2);
    DisplayInfo::Record record;
    ASSERT_EQ(DisplayInfo::ReadRecord(recordPath("Quello V24-2"), record), 0);
    EXPECT_EQ(record.value("UUID"), firstUuid);
}

TEST_F(DisplaysDatabaseWriter, ComposedNames)
{
    // A generic product name such as "Color LCD" gives way to the screen's name. The vendor's name
    // goes in front unless the name already begins with it, in whatever case, and the place number
    // follows. With vendor 0 and no screen, nothing but "-1" remains.
    struct Case {
        const char* product;
        const char* screen;
        std::int64_t vendor;
        const char* composed;
    } cases[] = {
        {"Generic PnP Monitor", "U2720Q", 0x10AC, "Dell U2720Q-1"},
        {"Color LCD", "DELL U2720Q", 0x10AC, "DELL U2720Q-1"},
        {"Quello V24", "Quello V24", 0x10AC, "Dell Quello V24-1"},
        {"Dell P2415Q", "Dell P2415Q", 0x10AC, "Dell P2415Q-1"},
        {"Default Monitor", "", 0, "-1"},
    };
    for (const Case& c : cases) {
        platform.displays->clear();
        platform.screenList->clear();
        platform.add(7, QString::fromLatin1(c.product), c.vendor);
        (*platform.screenList)[0].localizedName = QString::fromLatin1(c.screen);
        // An empty screen name in the table means no screen at all, so the list is emptied again.
        if (!*c.screen)
            platform.screenList->clear();
        EXPECT_EQ(DisplayInfo::ComposedDisplayName(7), QString::fromLatin1(c.composed)) << c.product;
    }
}

TEST_F(DisplaysDatabaseWriter, FailedVendorLookupKeepsTheEarlierIds)
{
    writeDatabase();
    messages.clear();
    platform.displays->pop_back(); // the wide display's id is no longer active
    // The link is dropped, yet the earlier record is found again, as the ids checked at the end
    // show.
    wide.properties = {{"mDI_Index", -1}};
    main.properties["mDI_Index"] = -1;
    writeDatabase();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "GetMonitorVIDPID failed");
    DisplayInfo::Record record;
    // The display's name is now "UNKNOWN-X", so its record went to a file of that name.
    ASSERT_EQ(DisplayInfo::ReadRecord(recordPath("UNKNOWN-X"), record), 0);
    EXPECT_EQ(record.value("VID"), "458F");
    EXPECT_EQ(record.value("PID"), "2702");
}

TEST_F(DisplaysDatabaseWriter, FailingStepIsReportedAndTheRecordStillWritten)
{
    // Makes one step of the update throw. UseThisDisplay is filled in before that step;
    // CertificationTarget and the later UUID stay out, and the partly filled record still reaches
    // the disk.
    wide.failTargetName = true;
    writeDatabase();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "DisplayInfo.UpdateRecord\nwhat=UnknownException\nwhere=13\n");
    DisplayInfo::Record record;
    ASSERT_EQ(DisplayInfo::ReadRecord(recordPath("Quello W27-2"), record), 0);
    EXPECT_EQ(record.value("UseThisDisplay"), "0");
    EXPECT_FALSE(record.contains("CertificationTarget"));
    EXPECT_FALSE(record.contains("UUID"));
}

TEST_F(DisplaysDatabaseWriter, FileNamesStayInsideTheDatabaseFolder)
{
    (*platform.displays)[0].productNames = std::map<QString, QString>{{"en_US", "../..\\evil:*?\"<>|"}};
    writeDatabase();
    const QStringList files = QDir(Database()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    // Slashes, backslashes and the characters after "evil" are dropped, which leaves "....evil",
    // and the place number -1 follows. With no separator left, the dots don't lead to a parent
    // folder.
    EXPECT_EQ(files[0], mComputer + "_....evil-1_Information.xml");
    // The root attribute keeps the name as the display gave it.
    EXPECT_TRUE(ReadFile(Database() + "/" + files[0]).contains("DisplayName=\"../..\\evil:*?&quot;&lt;&gt;|-1\""));
}

TEST_F(DisplaysDatabaseWriter, TableGrowsPastTheReadLimit)
{
    const QByteArray xml = RecordXml({{"UUID", "00000000-0000-0000-0000-000000000000"}});
    // These 1024 records carry a UUID that is neither display's, so both displays get new ones
    // behind them, at 1024 and 1025, and the count ends at 1026.
    for (int i = 0; i < 1024; ++i)
        WriteFile(Database() + QStringLiteral("/other%1.xml").arg(i), xml);
    writeDatabase();
    EXPECT_EQ(DisplayInfo::numRecords, 1026);
    EXPECT_EQ(main.index(), 1024);
    EXPECT_EQ(wide.index(), 1025);
    EXPECT_TRUE(QFileInfo::exists(recordPath("Quello W27-2")));
    EXPECT_TRUE(messages.empty());
}

TEST_F(DisplaysDatabaseWriter, UnwritableFolderIsReported)
{
    // A plain file at the folder's path keeps the folder from being created, so each of the two
    // records fails with its own message.
    WriteFile(ConfigHome() + "/Veltrano/Quello/DisplayInformation", "a file where the folder belongs");
    writeDatabase();
    ASSERT_EQ(messages.size(), 2u);
    const QString expected = "DisplayInfo.WriteRecord\noutfile err=0\noutfile IsWriteable=True\noutfile AbsolutePath=" +
        Database() + "\ntxtOut=NIL\nwhat=UnknownException\nwhere=6\nname=\n";
    EXPECT_EQ(messages[0].text, expected);
}

TEST_F(DisplaysDatabaseWriter, UnlinkedDisplayIsNotWritten)
{
    // Called without writeDatabase, so mDI_Index is still -1. The record has to be refused before
    // the folder is made, hence the last check.
    DisplayInfo::WriteRecord(kCompany, kProgram, main);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "DisplayInfo.WriteRecord--gamma.mDI_Index equals -1");
    EXPECT_FALSE(QDir(Database()).exists());
}

} // namespace
