#include "analysis/share/ShareInfo.h"
#include "analysis/share/SystemFacts.h"

#include "shared/displays/DisplayInfo.h"
#include "tests/shared/displays/FakeDisplays.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <zip.h>

namespace {

QStringList ChildNames(const QDomNode& node)
{
    QStringList names;
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

QString Text(const QDomDocument& document, const QString& path)
{
    QDomElement e = document.documentElement();
    for (const QString& name : path.split('/'))
        e = e.firstChildElement(name);
    return e.text();
}

// Two displays, the first linked to a database record, and a fixed clock.
class ShareRecord : public displays_test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        DisplayInfo::Record record;
        for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
                 {"DisplayName", "Quello V24"}, {"Manufacturer", "QLO"}, {"ResolutionHorizontal", "1920"},
                 {"SensorVersion", "E2"}, {"SensorMode", "3"}})
            record.set(QString::fromLatin1(key), QString::fromLatin1(value));
        DisplayInfo::DisplayInfoDB.push_back(record);
        DisplayInfo::numRecords = 1;
        first.SetProperty("mDI_Index", 0);
        first.monitorType = 0;
        second.monitorType = -1;
        tracker.displays = {&first, &second};
        auto& env = ShareInfo::environment();
        saved = env;
        env = {};
        env.tracker = &tracker;
        env.current = &first;
        env.refreshDisplays = [this] { ++refreshed; };
        env.profileSensorSerial = [this](DisplayInfo::DisplayObject&) { return profileSerial; };
        env.sensorMode = [](DisplayInfo::DisplayObject& d) { return d.GetMonitorType() == 0 ? 2 : -1; };
        env.unixTime = [] { return std::int64_t(1425715502); };
        env.localNow = [] { return QDateTime(QDate(2015, 3, 7), QTime(9, 5, 2)); };
        ShareInfo::pending() = {};
        ShareInfo::gReportData().clear();
    }
    void TearDown() override
    {
        ShareInfo::environment() = saved;
        ShareInfo::pending() = {};
        ShareInfo::gReportData().clear();
        DatabaseFixture::TearDown();
    }

    displays_test::FakeDisplay first, second;
    displays_test::FakeTracker tracker;
    ShareInfo::Environment saved;
    QString profileSerial;
    int refreshed = 0;
};

} // namespace

TEST_F(ShareRecord, ErrorReportHoldsItsElementsInOrderOnce)
{
    ShareInfo::SetError(42, "boom", "App.UnhandledException", "NilObjectException", {"Sub A.B()", "Sub C.D()"}, {});
    ShareInfo::gReportData() = "extra";
    const QDomDocument report = ShareInfo::CreateRecord(&first, nullptr);
    EXPECT_EQ(ChildNames(report.documentElement()),
              (QStringList{"ReportType", "Version", "DateUnix", "DateText", "Application", "OperatingSystem",
                           "Information", "Hardware", "Error", "Data"}));
    EXPECT_EQ(Text(report, "ReportType"), "ErrorReportTarsel");
    EXPECT_EQ(Text(report, "Version"), "1.0");
    EXPECT_EQ(Text(report, "DateUnix"), "1425715502");
    EXPECT_EQ(Text(report, "DateText"), "2015-03-07 09:05:02");
    EXPECT_EQ(ChildNames(report.documentElement().firstChildElement("Application")),
              (QStringList{"Name", "Version", "Language"}));
    EXPECT_EQ(Text(report, "Application/Language"), "ENU");
    EXPECT_EQ(ChildNames(report.documentElement().firstChildElement("OperatingSystem")),
              (QStringList{"Platform", "Version", "IsAdministrator", "MAC", "ProfilePath", "MacModel"}));
    EXPECT_EQ(Text(report, "OperatingSystem/Platform"), "Mac");
    EXPECT_EQ(Text(report, "OperatingSystem/ProfilePath"), "/profiles/Display.icc");
    EXPECT_FALSE(Text(report, "OperatingSystem/MAC").contains(':'));
    const QDomElement monitor = report.documentElement().firstChildElement("Information").firstChildElement("Monitor");
    EXPECT_EQ(ChildNames(monitor),
              (QStringList{"SystemName", "UserName", "Manufacturer", "Model", "Type", "ResolutionHorizontal",
                           "ResolutionVertical", "ColorDepth", "Gamut", "Backlight", "Key", "VID", "PID",
                           "MonitorList"}));
    EXPECT_EQ(monitor.firstChildElement("SystemName").text(), "Quello V24");
    EXPECT_EQ(monitor.firstChildElement("Model").text(), ""); // missing key: empty
    EXPECT_EQ(monitor.firstChildElement("Type").text(), "LCD");
    EXPECT_EQ(monitor.firstChildElement("MonitorList").text(), "2");
    EXPECT_EQ(ChildNames(report.documentElement().firstChildElement("Hardware")),
              (QStringList{"NumberOfMonitors", "SensorSerialNumber", "SensorVersion", "SensorMode"}));
    EXPECT_EQ(Text(report, "Hardware/NumberOfMonitors"), "2");
    EXPECT_EQ(Text(report, "Hardware/SensorSerialNumber"), "*"); // none in the record, none in the profile
    EXPECT_EQ(Text(report, "Hardware/SensorMode"), "3");
    EXPECT_EQ(ChildNames(report.documentElement().firstChildElement("Error")),
              (QStringList{"Where", "Date", "Code", "Message", "ExceptionType", "Stack", "RawStack"}));
    EXPECT_EQ(Text(report, "Error/Stack"), "Sub A.B()\nSub C.D()");
    EXPECT_EQ(Text(report, "Error/RawStack"), "-NoRawStackDump-");
    EXPECT_EQ(Text(report, "Data/gReportData"), "extra");

    // The error is reported once: the next record is a share record.
    profileSerial = "60012345";
    const QDomDocument next = ShareInfo::CreateRecord(&first, nullptr);
    EXPECT_EQ(Text(next, "ReportType"), "ShareInfoTarsel");
    EXPECT_TRUE(next.documentElement().firstChildElement("Error").isNull());
    EXPECT_EQ(Text(next, "Hardware/SensorSerialNumber"), "60012345*");
}

TEST_F(ShareRecord, ShareRecordListsEveryDisplayAndCopiesTheResults)
{
    QDomDocument results;
    ASSERT_TRUE(results.setContent(QByteArray("<Tarsel><Test><Name>Gamut</Name></Test></Tarsel>")));
    const QDomDocument record = ShareInfo::CreateRecord(nullptr, &results);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(ChildNames(record.documentElement()),
              (QStringList{"ReportType", "Version", "DateUnix", "DateText", "Application", "OperatingSystem",
                           "Information", "Information", "Hardware", "Tarsel"}));
    EXPECT_EQ(Text(record, "OperatingSystem/ProfilePath"), "");
    const QDomElement secondMonitor =
        record.documentElement().firstChildElement("Information").nextSiblingElement("Information").firstChildElement(
            "Monitor");
    EXPECT_EQ(secondMonitor.firstChildElement("Type").text(), "Unknown (-1)");
    EXPECT_EQ(secondMonitor.firstChildElement("MonitorList").text(), "-1");
    EXPECT_EQ(Text(record, "Tarsel/Test/Name"), "Gamut");
}

TEST_F(ShareRecord, RecordWithoutACurrentDisplayFailsAndKeepsTheErrorPending)
{
    ShareInfo::environment().current = nullptr;
    ShareInfo::SetError(1, "m", "w", "t", {}, {});
    EXPECT_THROW(ShareInfo::CreateRecord(&first, nullptr), std::runtime_error);
    EXPECT_TRUE(ShareInfo::pending().mWasError);
    // WriteFile swallows the failure, writes nothing and empties the extra data.
    ShareInfo::gReportData() = "x";
    ShareInfo::WriteFile(&first, "ReportTarsel", nullptr);
    EXPECT_TRUE(ShareInfo::gReportData().isEmpty());
    EXPECT_EQ(ShareInfo::FindXML(), "");
}

TEST_F(ShareRecord, RecordFileIsReplacedWholeAndZippedAsOneDeflatedEntry)
{
    QDomDocument longResults;
    ASSERT_TRUE(longResults.setContent("<Tarsel><Note>" + QByteArray(4000, 'a') + "</Note></Tarsel>"));
    ShareInfo::WriteFile(&first, "Tarsel", &longResults);
    ShareInfo::WriteFile(&first, "Tarsel", nullptr);
    const QString record = ShareInfo::FindXML();
    ASSERT_FALSE(record.isEmpty());
    EXPECT_EQ(QFileInfo(record).fileName(), "Tarsel.xml");
    const QByteArray bytes = ReadFile(record);
    EXPECT_FALSE(bytes.contains("aaaa")); // no tail of the longer record

    const QString zipPath = ShareInfo::CompressXML(record);
    EXPECT_EQ(QFileInfo(zipPath).fileName(), "7.3.2015-9.5.2.zip");
    const QByteArray zipBytes = ReadFile(zipPath);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 1);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(archive, 0, 0, &st), 0);
    EXPECT_STREQ(st.name, "7.3.2015-9.5.2.xml");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_uint32_t length = 0;
    const char* comment = zip_file_get_comment(archive, 0, &length, ZIP_FL_ENC_RAW);
    EXPECT_EQ(std::string(comment, length), "comressed xml report");
    int archiveCommentLength = -1;
    zip_get_archive_comment(archive, &archiveCommentLength, 0);
    EXPECT_EQ(archiveCommentLength, 0);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 1;
    zip_file_get_external_attributes(archive, 0, 0, &opsys, &attributes);
    EXPECT_EQ(attributes, 0u);
    EXPECT_EQ(zip_file_extra_fields_count(archive, 0, ZIP_FL_LOCAL), 0);
    EXPECT_EQ(zip_file_extra_fields_count(archive, 0, ZIP_FL_CENTRAL), 0);
    QByteArray unpacked(int(st.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zip_fread(file, unpacked.data(), st.size), zip_int64_t(st.size));
    zip_fclose(file);
    zip_close(archive);
    EXPECT_EQ(unpacked, bytes);

    // The headers themselves: no extra field, internal attributes 0.
    ASSERT_TRUE(zipBytes.startsWith("PK\x03\x04"));
    EXPECT_EQ(quint8(zipBytes[28]) | quint8(zipBytes[29]) << 8, 0); // local extra field length
    // The entry's DOS time and date: the local 09:05:02 on 7 March 2015 of the compression.
    EXPECT_EQ(quint8(zipBytes[10]) | quint8(zipBytes[11]) << 8, (9 << 11) | (5 << 5) | (2 / 2));
    EXPECT_EQ(quint8(zipBytes[12]) | quint8(zipBytes[13]) << 8, ((2015 - 1980) << 9) | (3 << 5) | 7);
    const int central = zipBytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    EXPECT_EQ(quint8(zipBytes[central + 30]) | quint8(zipBytes[central + 31]) << 8, 0); // central extra length
    EXPECT_EQ(quint8(zipBytes[central + 36]) | quint8(zipBytes[central + 37]) << 8, 0); // internal attributes
    QFile::remove(zipPath);
}

TEST(ShareSystemFacts, OsReleaseAndHardwareAddressTexts)
{
    EXPECT_EQ(ShareInfo::OSVersionFromOsRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian "
                                                "GNU/Linux\"\nVERSION_ID=\"12\"\n"),
              "Debian GNU/Linux 12");
    EXPECT_EQ(ShareInfo::OSVersionFromOsRelease("PRETTY_NAME='Some Linux'\n"), "Some Linux");
    EXPECT_EQ(ShareInfo::OSVersionFromOsRelease(""), " ");
    EXPECT_EQ(ShareInfo::MacText("0A:1b:2C:3d:4E:5f"), "0A1b2C3d4E5f");
    EXPECT_EQ(ShareInfo::MacText("  "), "  ");
    EXPECT_EQ(ShareInfo::UniqueNameAt(QDateTime(QDate(2015, 12, 31), QTime(23, 0, 9)), "zip"), "31.12.2015-23.0.9.zip");
}
