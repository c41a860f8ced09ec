/*
 * Checks how display records are read from a folder of XML files, matched to a display and copied
 * into its properties. The fixture supplies one display and a tracker that holds it; a test writes
 * files, then calls ReadDatabase alone or link(), which reads the folder and ties the display to a
 * record. Results show up in three places: the static record list, the display's properties with
 * its mDI_Index link, and the messages the fixture collects. Later tests cover value access
 * through that link, sequence numbers and the folder name.
 */
#include "shared/displays/DisplayInfo.h"

#include "FakeDisplays.h"

#include "platform/display/DisplayServices.h"
#include "tests/support/PrivateWorld.h"

#include <QDir>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using displays_test::DatabaseFixture;
using displays_test::FakeDisplay;
using displays_test::FakeTracker;

// The display services answer from a virtual world of this test program's own,
// entered before anything asks them.
const std::string kWorld = testsupport::enterPrivateWorld("quello-display-records");

const QString kCompany = QStringLiteral("Veltrano");
const QString kProgram = QStringLiteral("Quello");

// The eleven facts a record must carry to be taken, with the given overrides.
std::vector<std::pair<const char*, const char*>> facts(std::vector<std::pair<const char*, const char*>> extra = {})
{
    // These defaults describe a desktop LCD: DisplayType 1 with DisplayTechnology 2 yields
    // monitorType 0 in the table of CopiesFactsAndDerivesTheMonitorType.
    std::vector<std::pair<const char*, const char*>> keys = {
        {"DisplayType", "1"},   {"DisplayTechnology", "2"}, {"BacklightTechnology", "2"}, {"UseThisDisplay", "1"},
        {"CertifyThisDisplay", "0"}, {"HasBrightness", "0"}, {"HasContrast", "1"}, {"HasBacklight", "0"},
        {"HasKelvinPresets", "1"}, {"HasKelvinSlider", "0"}, {"HasRGBSliders", "1"},
    };
    // An override of a default key replaces its value in place, and another key is appended. So
    // overriding DisplayType still leaves eleven entries, while adding UUID makes twelve. Keys
    // must match in letter case here, although the reader itself ignores case.
    for (const auto& [key, value] : extra) {
        bool replaced = false;
        for (auto& existing : keys)
            if (QByteArray(existing.first) == key) {
                // Only the pointer is stored, so the caller's text must live until RecordXml has
                // run. A temporary such as toLatin1().constData() is good only within the same
                // full expression.
                existing.second = value;
                replaced = true;
            }
        if (!replaced)
            keys.emplace_back(key, value);
    }
    return keys;
}

class DisplaysDatabaseReader : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // The platform's display and the fake one are paired by handle 11. As the first display
        // listed, it gets the composed name "Quello V24-1", which the matching tests rely on.
        platform.add(11, QStringLiteral("Quello V24"));
        display.handle = 11;
        display.uuid = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
        // The last number is the colour depth, which records give as ColorDepth.
        display.bounds = {0, 0, 1920, 1080, 8};
        tracker.displays = {&display};
    }

    void write(const QString& name, const QByteArray& xml) { WriteFile(Database() + QLatin1Char('/') + name, xml); }
    void link() { DisplayInfo::UpdateGammaObjects(tracker, kCompany, kProgram); }

    // The tracker keeps the address of this member, so the display is declared first and thereby
    // destroyed last.
    FakeDisplay display;
    FakeTracker tracker;
};

TEST_F(DisplaysDatabaseReader, MissingOrEmptyFolderHoldsNoRecord)
{
    // Starting from a stale link makes the check meaningful: the -1 below must have been written
    // by link().
    display.SetProperty("mDI_Index", 3);
    link();
    EXPECT_EQ(DisplayInfo::numRecords, 0);
    EXPECT_EQ(display.index(), -1);
    // The second pass covers a folder that exists but is empty. Neither pass may raise a message,
    // since having no records yet is a normal state.
    QDir().mkpath(Database());
    link();
    EXPECT_EQ(DisplayInfo::numRecords, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DisplaysDatabaseReader, ReadsXmlFilesOfAnyLetterCaseOnly)
{
    const QByteArray xml = RecordXml({{"Key", "v"}});
    // Three of the seven names count: a.XML, b.Xml and the bare .xml, whose leading dot does not
    // hide it. The ending must be the whole last extension, which rules out d.xm and f.xml.old.
    for (const char* name : {"a.XML", "b.Xml", ".xml", "c.txt", "d.xm", "e.BAD", "f.xml.old"})
        write(QString::fromLatin1(name), xml);
    DisplayInfo::ReadDatabase(kCompany, kProgram);
    EXPECT_EQ(DisplayInfo::numRecords, 3);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DisplaysDatabaseReader, FlattensNestingAndDropsEmptyElements)
{
    write("a.xml", "<?xml version=\"1.0\"?><Root><Outer><Inner>deep</Inner><Empty/><UUID></UUID>"
                   "<key>first</key><!-- note --><![CDATA[ignored]]><KEY>second</KEY></Outer>"
                   "<Spaced>  kept  </Spaced></Root>");
    DisplayInfo::ReadDatabase(kCompany, kProgram);
    ASSERT_EQ(DisplayInfo::numRecords, 1);
    const DisplayInfo::Record& record = DisplayInfo::DisplayInfoDB[0];
    // The key is the element's own name, without the names of the elements around it.
    EXPECT_EQ(record.value("Inner"), "deep");
    EXPECT_FALSE(record.contains("Empty"));
    EXPECT_FALSE(record.contains("UUID"));
    // Keys differing in letter case are one key; the later value wins.
    EXPECT_EQ(record.value("key"), "second");
    EXPECT_EQ(record.value("Spaced"), "  kept  ");
    // The three entries are Inner, key and Spaced. Root and Outer only hold other elements and
    // give no entry, and neither the comment nor the loose CDATA text adds one.
    EXPECT_EQ(record.size(), 3u);
}

TEST_F(DisplaysDatabaseReader, UnreadableFileIsSetAsideAndTheRestRead)
{
    write("broken.xml", "<DisplayInformation><Record>");
    // A file set aside earlier already holds the name that broken.xml will be renamed to. The new
    // one has to replace it, as the content check below shows, or the bad file would stay and be
    // reported on each start.
    write("broken.BAD", "older");
    write("good.xml", RecordXml({{"Key", "v"}}));
    // Declared entities are refused rather than expanded.
    write("entity.Xml", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"boom\">]><r><k>&e;</k></r>");
    DisplayInfo::ReadDatabase(kCompany, kProgram);

    EXPECT_EQ(DisplayInfo::numRecords, 1);
    const QDir folder(Database());
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), (QStringList{"broken.BAD", "entity.BAD", "good.xml"}));
    EXPECT_EQ(ReadFile(folder.filePath("broken.BAD")), "<DisplayInformation><Record>");
    ASSERT_EQ(messages.size(), 2u);
    // Messages follow the order of the file names, so the one for broken.xml comes before the one
    // for entity.Xml.
    EXPECT_EQ(messages[0].title, "Quello 1.0");
    EXPECT_EQ(messages[0].text, "DisplayInfo.ReadRecord\nerr=3\nwhat=XMLException\nwhere=2\nname=broken.xml\n");
    EXPECT_TRUE(messages[1].text.startsWith("DisplayInfo.ReadRecord\nerr=1\nwhat=XMLException\nwhere=2\n"));
}

// Any program can leave a special file named like a record in the folder. It is
// set aside like a broken record, without blocking: a reader that blocked would
// hang the start-up, so this test gives up after a bound and unblocks it.
TEST_F(DisplaysDatabaseReader, SpecialFilesAreSetAsideWithoutBlocking)
{
    write("good.xml", RecordXml({{"Key", "v"}}));
    // The folder must exist by now, because mkfifo does not create parent folders; writing
    // good.xml first sees to that.
    const QByteArray fifo = (Database() + "/pipe.xml").toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(Database() + "/folder.xml"));
    // The link names itself as its target, relative to its own folder, so following it can never
    // reach a file.
    ASSERT_EQ(::symlink("loop.xml", (Database() + "/loop.xml").toLocal8Bit().constData()), 0);

    // Reading runs on a second thread so that this one can stop waiting. An ordinary open of a
    // FIFO for reading waits until some program opens it for writing.
    auto reading = std::async(std::launch::async, [&] { DisplayInfo::ReadDatabase(kCompany, kProgram); });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opening the writing end releases a reader stuck in open, and closing it gives that
        // reader an end of file. With O_NONBLOCK this call fails instead of hanging when nobody is
        // reading. The release has to come before leaving the test, because the future's
        // destructor waits for the thread too.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        reading.wait();
        FAIL() << "reading the database blocked on a FIFO";
    }
    EXPECT_EQ(DisplayInfo::numRecords, 1);
    const QDir folder(Database());
    // QDir::System is needed to list the FIFO and the link, which dangles once it is renamed to
    // loop.BAD while still pointing at loop.xml.
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              (QStringList{"folder.BAD", "good.xml", "loop.BAD", "pipe.BAD"}));
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& message : messages) {
        EXPECT_TRUE(message.text.startsWith("DisplayInfo.ReadRecord\nerr=1\nwhat=UnknownException\nwhere=2\n"))
            << message.text.toStdString();
    }
}

TEST_F(DisplaysDatabaseReader, VanishedFileIsReported)
{
    DisplayInfo::Record record;
    // ReadRecord is called directly, as a folder listing would not offer a file that is already
    // gone. The message gives the bare file name, not the path.
    EXPECT_EQ(DisplayInfo::ReadRecord(Database() + "/gone.xml", record), 9);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "DisplayInfo.ReadRecord - there was an issue parsing the XML file (1) gone.xml");
}

TEST_F(DisplaysDatabaseReader, KeepsAtMost1024RecordsPerRead)
{
    const QByteArray xml = RecordXml({{"Key", "v"}});
    // This writes six files more than the limit of 1024. They must lead to one message for the
    // whole read, not one for each extra file.
    for (int i = 0; i < 1030; ++i)
        write(QStringLiteral("r%1.xml").arg(i, 4, 10, QLatin1Char('0')), xml);
    DisplayInfo::ReadDatabase(kCompany, kProgram);
    EXPECT_EQ(DisplayInfo::numRecords, 1024);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "DisplayInfo.ReadDatabase - numRecords >= kMaxDisplayInfoRecords DisplayInformation");
    // Files beyond the limit are left alone: all 1030 keep their names and none is set aside as
    // .BAD.
    EXPECT_EQ(QDir(Database()).entryList({"*.xml"}, QDir::Files).size(), 1030);
}

TEST_F(DisplaysDatabaseReader, MatchesByUuidFirstAndTakesTheLowerPosition)
{
    // This record fits the display by name, size and depth but carries another UUID. The next two
    // carry the display's UUID in different letter case. Matching by UUID ignores case and beats
    // the geometry, and of the two fitting records the lower position, 1, is taken.
    write("1.xml", RecordXml(facts({{"UUID", "bbbbbbbb-0000-0000-0000-000000000001"}, {"DisplayName", "Quello V24-1"},
                                    {"ResolutionHorizontal", "1920"}, {"ResolutionVertical", "1080"},
                                    {"ColorDepth", "8"}})));
    write("2.xml", RecordXml(facts({{"UUID", "aaaaaaaa-0000-0000-0000-000000000001"}, {"DisplayType", "2"}})));
    write("3.xml", RecordXml(facts({{"UUID", "AAAAAAAA-0000-0000-0000-000000000001"}, {"DisplayType", "3"}})));
    link();
    EXPECT_EQ(display.index(), 1);
    EXPECT_EQ(display.Property("mDisplayType"), 2);
    EXPECT_EQ(display.monitorType, 3);
}

// Records written when a display's id was its EDID and its connector together: the
// display's record all the same, unless one names its own id.
TEST_F(DisplaysDatabaseReader, ARecordUnderTheDisplaysFormerIdIsItsUnlessOneNamesItsOwn)
{
    const auto listed = qdisplay::DisplayServices::instance().activeDisplays();
    ASSERT_FALSE(listed.empty());
    const qdisplay::DisplayInfo& info = listed.front();
    // If both ids were equal, the two steps below could not be told apart.
    ASSERT_NE(info.formerUuid, info.uuid);
    display.uuid = QString::fromStdString(info.uuid);
    const QByteArray former = QByteArray::fromStdString(info.formerUuid);
    const QByteArray own = QByteArray::fromStdString(info.uuid);

    // With no record under the display's own id, the one under the former id is linked.
    write("1.xml", RecordXml(facts({{"UUID", former.constData()}, {"DisplayType", "2"}})));
    link();
    EXPECT_EQ(display.index(), 0);
    EXPECT_EQ(display.Property("mDisplayType"), 2);

    // The record with the own id now wins at position 1, although the former-id record stands at
    // the lower position 0. The lower position decides only between equally good matches.
    write("2.xml", RecordXml(facts({{"UUID", own.constData()}, {"DisplayType", "3"}})));
    link();
    EXPECT_EQ(display.index(), 1);
    EXPECT_EQ(display.Property("mDisplayType"), 3);
}

TEST_F(DisplaysDatabaseReader, WithoutUuidMatchesByNameAndGeometry)
{
    const auto base = std::vector<std::pair<const char*, const char*>>{
        {"DisplayName", "quello v24-1"}, {"ResolutionHorizontal", "1920"}, {"ResolutionVertical", "1080"},
        {"ColorDepth", "8"}, {"UUID", ""}};
    write("1.xml", RecordXml(facts({{"DisplayName", "quello v24-1"}, {"ResolutionHorizontal", "1920"},
                                    {"ResolutionVertical", "1080"}})));       // no depth
    // Here the height alone differs, 1200 against 1080, which is enough to refuse the record. Only
    // the third record agrees in name, width, height and depth, and the name is compared without
    // regard to case.
    write("2.xml", RecordXml(facts({{"DisplayName", "quello v24-1"}, {"ResolutionHorizontal", "1920"},
                                    {"ResolutionVertical", "1200"}, {"ColorDepth", "8"}})));
    write("3.xml", RecordXml(facts(base)));
    link();
    EXPECT_EQ(display.index(), 2);
}

TEST_F(DisplaysDatabaseReader, IncompleteRecordIsGivenUpAfterCopying)
{
    auto keys = facts({{"UUID", "AAAAAAAA-0000-0000-0000-000000000001"}, {"HasKelvinSlider", "1"}});
    // Ten of the eleven facts remain. The key is wrapped in a QByteArray to compare text rather
    // than addresses, and it is certain to be found since facts() supplies it; erasing the end
    // iterator would be undefined.
    keys.erase(std::find_if(keys.begin(), keys.end(), [](auto& k) { return QByteArray(k.first) == "HasRGBSliders"; }));
    write("1.xml", RecordXml(keys));
    link();
    EXPECT_EQ(display.index(), -1);
    // Values copied before the gap was noticed stay in the display; only the link is taken back to
    // -1.
    EXPECT_EQ(display.Property("mHasKelvinSlider"), 1);
    EXPECT_EQ(display.Property("mCalibrateThisDisplay"), 1);
}

TEST_F(DisplaysDatabaseReader, CopiesFactsAndDerivesTheMonitorType)
{
    // For types 1 and 2, other than a CRT, a brightness control is recorded as a backlight: the
    // first row gives HasBrightness 1 and HasBacklight 0, and ends with 0 and 1. DisplayType is
    // cut toward zero, so "1.9" becomes 1 and "-0.5" becomes 0, and text that is no number also
    // becomes 0. Types 0 and 4 have no monitor type and give -1.
    struct Case {
        const char* type;
        const char* technology;
        const char* brightness;
        int monitorType;
        int hasBrightness;
        int hasBacklight;
        int displayType;
    } cases[] = {
        {"1", "2", "1", 0, 0, 1, 1}, // desktop LCD: the brightness control is the backlight
        {"1", "1", "1", 1, 1, 0, 1}, // desktop CRT
        {"2", "0", "1", 3, 0, 1, 2}, // laptop
        {"3", "2", "1", 2, 1, 0, 3}, // front projector
        {"4", "2", "1", -1, 1, 0, 4},
        {"desk", "2", "1", -1, 1, 0, 0},
        {"1.9", "2", "0", 0, 0, 0, 1},
        {"-0.5", "2", "0", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QDir(Database()).removeRecursively();
        write("1.xml", RecordXml(facts({{"UUID", "AAAAAAAA-0000-0000-0000-000000000001"}, {"DisplayType", c.type},
                                        {"DisplayTechnology", c.technology}, {"HasBrightness", c.brightness},
                                        {"HasBacklight", "0"}})));
        // All properties are replaced, so a value left by the previous row cannot pass for one
        // copied in this row.
        display.properties = {{"mDI_Index", -1}};
        link();
        // A monitorType of -1 does not cost the display its record: the link is 0 in every row.
        EXPECT_EQ(display.index(), 0) << c.type;
        EXPECT_EQ(display.monitorType, c.monitorType) << c.type;
        EXPECT_EQ(display.Property("mDisplayType"), c.displayType) << c.type;
        EXPECT_EQ(display.Property("mHasBrightness"), c.hasBrightness) << c.type;
        EXPECT_EQ(display.Property("mHasBacklight"), c.hasBacklight) << c.type;
    }
}

TEST_F(DisplaysDatabaseReader, GrayBalancedOnlyWhenGiven)
{
    // The preset 7 reveals whether linking touches the property: it survives the first link and
    // gives way to 2 in the second.
    display.SetProperty("mGrayBalanced", 7);
    write("1.xml", RecordXml(facts({{"UUID", display.uuid.toLatin1().constData()}, {"GrayBalanced", ""}})));
    link();
    EXPECT_EQ(display.Property("mGrayBalanced"), 7);
    write("1.xml", RecordXml(facts({{"UUID", display.uuid.toLatin1().constData()}, {"GrayBalanced", "2"}})));
    link();
    EXPECT_EQ(display.Property("mGrayBalanced"), 2);
}

TEST_F(DisplaysDatabaseReader, ValuesOfLinkedAndUnlinkedDisplays)
{
    write("1.xml", RecordXml(facts({{"UUID", display.uuid.toLatin1().constData()}, {"Backlight", "5"}})));
    link();
    EXPECT_EQ(DisplayInfo::GetValue(display, "backlight", "-1"), "5");
    // The caller's default is returned only when the display has a record and the record lacks the
    // key.
    EXPECT_EQ(DisplayInfo::GetValue(display, "Missing", "-1"), "-1");
    DisplayInfo::SetValue(display, "Missing", "now");
    EXPECT_EQ(DisplayInfo::GetValue(display, "MISSING"), "now");

    FakeDisplay unlinked;
    // Without a link the answer is this fixed text, not the caller's default "-1".
    // ShownDisplayName treats the same text as having no record, so changing it affects more than
    // this test.
    EXPECT_EQ(DisplayInfo::GetValue(unlinked, "Backlight", "-1"), "DisplayInfo.GetValue");
    DisplayInfo::SetValue(unlinked, "Key", "v");
    // The single message comes from SetValue; GetValue on an unlinked display reports nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "DisplayInfo.SetValue( Key, v ) gamma.mDI_Index equals -1");
    EXPECT_EQ(messages[0].title, "");

    // A link left from an earlier, larger read counts as none.
    unlinked.SetProperty("mDI_Index", 40);
    EXPECT_EQ(DisplayInfo::GetValue(unlinked, "Backlight"), "DisplayInfo.GetValue");
}

TEST_F(DisplaysDatabaseReader, SequenceNumbers)
{
    // The part after the last hyphen counts, or the whole name if there is no hyphen, and only
    // when it reads as a number. So "a-1-3.5" gives "3.5", "12" gives itself and "Name-x" gives
    // nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"Dell U2720Q-2", "2"}, {"Name-x", ""}, {"Name-", ""}, {"12", "12"}, {"Name", ""}, {"a-1-3.5", "3.5"},
    };
    for (const auto& [name, sequence] : cases)
        EXPECT_EQ(DisplayInfo::GetSequence(QString::fromLatin1(name)), QString::fromLatin1(sequence)) << name;
}

TEST_F(DisplaysDatabaseReader, ArmAndTranslatedProcessesShareTheArmFolder)
{
    EXPECT_EQ(DisplayInfo::DatabaseFolderName(), "DisplayInformation");
    // Only the value 1 counts as translated; 2 leads back to the plain folder.
    platform.translated = 1;
    EXPECT_EQ(DisplayInfo::DatabaseFolderName(), "DisplayInformation_ARM");
    platform.translated = 2;
    EXPECT_EQ(DisplayInfo::DatabaseFolderName(), "DisplayInformation");
    // The translated value is still 2 here, so being an ARM process is enough by itself.
    platform.arm = true;
    EXPECT_EQ(DisplayInfo::DatabaseFolderName(), "DisplayInformation_ARM");
}

} // namespace
