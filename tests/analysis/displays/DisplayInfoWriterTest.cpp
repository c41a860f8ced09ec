#include "analysis/displays/DisplayInfoWriter.h"

#include "analysis/state/ProgramUtilities.h"
#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "tests/shared/displays/FakeDisplays.h"

#include <QDir>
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
        QLocale::setDefault(QLocale::c());
        mPreviousClock = qclock::Clock::setInstance(&mClock);
        ASSERT_TRUE(mState.isValid());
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
            display.bounds = {b.y, b.x, b.width, b.height, 8};
        }
        main.properties.insert({{"mDisplayType", 1}, {"mDisplayTechnology", 2}, {"mBacklightTechnology", 2},
                                {"mCalibrateThisDisplay", 1}, {"mHasBrightness", 1}, {"mHasRGBSliders", 1}});
        wide.targetName = QStringLiteral("D50 Print");
        wide.profileName = QStringLiteral("Wide Gamut");
        wide.profileExtension = QString();
        wide.ambient.Y = 0.25;
        tracker.displays = {&main, &wide};

        mComputer = Utils::GetComputerName();
        Utils::ValidateFileName(mComputer);
    }

    void TearDown() override
    {
        qclock::Clock::setInstance(mPreviousClock);
        QLocale::setDefault(QLocale::system());
        DatabaseFixture::TearDown();
    }

    QString recordPath(const QString& rawName) const
    {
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
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();

    const QString date = QLocale::c().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    const QString time = QLocale::c().toString(QTime(14, 7, 9), QLocale::ShortFormat);
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const QString mainExpected = head +
        "<DisplayInformation DisplayName=\"Quello V24-1\"><Record DateTime=\"" + date + " " + time + "\">"
        "<FirstCal>1</FirstCal><Gamut>-1</Gamut><Backlight>-1</Backlight><Version>1</Version>"
        "<DateCreated>" + date + "</DateCreated><TimeCreated>" + time + "</TimeCreated>"
        "<ComputerName>" + mComputer + "</ComputerName>"
        "<DisplayName>QLO Quello V24-1</DisplayName><DisplayNameUser>QLO Quello V24-1</DisplayNameUser>"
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
    const QString wideExpected = head +
        "<DisplayInformation DisplayName=\"Quello W27-2\"><Record DateTime=\"" + date + " " + time + "\">"
        "<FirstCal>1</FirstCal><Gamut>-1</Gamut><Backlight>-1</Backlight><Version>1</Version>"
        "<DateCreated>" + date + "</DateCreated><TimeCreated>" + time + "</TimeCreated>"
        "<ComputerName>" + mComputer + "</ComputerName>"
        "<DisplayName>QLO Quello W27-2</DisplayName><DisplayNameUser>QLO Quello W27-2</DisplayNameUser>"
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
    EXPECT_EQ(main.monitorType, -1);
}

TEST_F(DisplaysDatabaseWriter, RestartKeepsTheUsersNameAndForeignKeys)
{
    writeDatabase();
    // The user renames the display and the main calibration program adds its keys.
    QString text = QString::fromUtf8(ReadFile(recordPath("Quello V24-1")));
    text.replace("<DisplayNameUser>QLO Quello V24-1</DisplayNameUser>", "<DisplayNameUser>Desk &amp; left</DisplayNameUser>");
    text.replace("<FirstCal>1</FirstCal>", "<FirstCal>0</FirstCal><LastCalibrated>2024-01-02 03:04:05</LastCalibrated>");
    text.replace("<Gamut>-1</Gamut>", "<Gamut>87</Gamut>");
    WriteFile(recordPath("Quello V24-1"), text.toUtf8());

    // Next start: new objects, the same displays.
    FakeDisplay again = main;
    again.properties = {{"mDI_Index", -1}};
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
    EXPECT_EQ(DisplayInfo::numRecords, 2);
    EXPECT_EQ(QDir(Database()).entryList(QDir::Files).size(), 2);
}

TEST_F(DisplaysDatabaseWriter, ComposedNames)
{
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
    EXPECT_EQ(files[0], mComputer + "_....evil-1_Information.xml");
    // The root attribute keeps the name as the display gave it.
    EXPECT_TRUE(ReadFile(Database() + "/" + files[0]).contains("DisplayName=\"../..\\evil:*?&quot;&lt;&gt;|-1\""));
}

TEST_F(DisplaysDatabaseWriter, TableGrowsPastTheReadLimit)
{
    const QByteArray xml = RecordXml({{"UUID", "00000000-0000-0000-0000-000000000000"}});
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
    WriteFile(ConfigHome() + "/Veltrano/Quello/DisplayInformation", "a file where the folder belongs");
    writeDatabase();
    ASSERT_EQ(messages.size(), 2u);
    const QString expected = "DisplayInfo.WriteRecord\noutfile err=0\noutfile IsWriteable=True\noutfile AbsolutePath=" +
        Database() + "\ntxtOut=NIL\nwhat=UnknownException\nwhere=6\nname=\n";
    EXPECT_EQ(messages[0].text, expected);
}

TEST_F(DisplaysDatabaseWriter, UnlinkedDisplayIsNotWritten)
{
    DisplayInfo::WriteRecord(kCompany, kProgram, main);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "DisplayInfo.WriteRecord--gamma.mDI_Index equals -1");
    EXPECT_FALSE(QDir(Database()).exists());
}

} // namespace
