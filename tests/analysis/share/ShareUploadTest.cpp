/*
 * Drives ShareInfo's sending of a record file against a local HTTPS server and checks what reaches
 * the server, what the caller gets back and which files stay on disk. The fixture writes one small
 * XML record into a temporary folder, and the tests send it either waiting for the reply or on a
 * thread of its own. Threaded uploads collect in a list that outlives each test, so every fixture
 * test ends by finishing and clearing it. The last test stands apart: it checks the settings that
 * decide whether sharing is allowed and which address is used.
 */
#include "analysis/share/ShareInfo.h"
#include "analysis/share/ShareUpload.h"

#include "shared/net/HttpsClient.h"
#include "shared/settings/Preferences.h"
#include "tests/shared/net/HttpsTestServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using nettest::HttpsTestServer;

namespace {

class ShareUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        record = folder.filePath("ReportTarsel.xml");
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Report><ReportType>ErrorReportTarsel</ReportType></Report>");
    }
    void TearDown() override
    {
        // The uploads are finished before the list is cleared, and the list before the next test,
        // which may count its entries from zero.
        ShareInfo::FinishUploads(std::chrono::seconds(20));
        ShareInfo::mRunningUploads().clear();
        qnet::setTestCertificateFile({});
    }
    QStringList zips() const { return QDir(folder.path()).entryList({"*.zip"}, QDir::Files); }

    QTemporaryDir folder;
    QString record;
};

} // namespace

TEST_F(ShareUpload, ErrorReportPostsTheZipAndAnswersTheTrimmedReply)
{
    // The status does not decide the answer: a 500 with body "\t fault text \r\n" gives "fault
    // text" just as a 200 with " OK\n" gives "OK". An empty body gives an empty answer.
    const struct {
        const char* status;
        QByteArray body;
        const char* answer;
    } cases[] = {{"200", " OK\n", "OK"}, {"500", "\t fault text \r\n", "fault text"}, {"200", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        HttpsTestServer server(c.status, c.body);
        qnet::setTestCertificateFile(server.trustedCertificate());
        // With true as the second argument SendXML waits for the transfer, so the reply and the
        // server's record can be checked straight after it.
        EXPECT_EQ(ShareInfo::SendXML(record, true, server.url("/errorreport/")), c.answer);
        EXPECT_TRUE(zips().isEmpty()); // deleted after the transfer, whatever the reply
        ASSERT_EQ(server.requests(), 1);
        const QByteArray request = server.request();
        EXPECT_TRUE(request.startsWith("POST /errorreport/ HTTP/1.1"));
        EXPECT_TRUE(request.contains("name=\"Report\"; filename=\"")) << request.toStdString();
        EXPECT_TRUE(request.contains(".zip\"\r\n"));
        EXPECT_TRUE(request.contains("\r\n\r\nPK\x03\x04")); // the zip's bytes follow the part head
        EXPECT_TRUE(QFile::exists(record));                   // the record file stays
    }
}

TEST_F(ShareUpload, NothingToSendAnswersEmpty)
{
    EXPECT_EQ(ShareInfo::SendXML(QString(), true, "https://localhost:1/errorreport/"), "");
    EXPECT_EQ(ShareInfo::SendXML(folder.filePath("missing.xml"), true, "https://localhost:1/errorreport/"), "");
    EXPECT_TRUE(zips().isEmpty());
}

TEST_F(ShareUpload, ShareUploadsRunOnTheirOwnThreadsAndStopAtQuit)
{
    HttpsTestServer server("silent", "");
    qnet::setTestCertificateFile(server.trustedCertificate());
    // With false the call answers empty without the server's reply, and the upload goes on in
    // mRunningUploads.
    EXPECT_EQ(ShareInfo::SendXML(record, false, server.url("/shareinfo/")), "");
    EXPECT_EQ(ShareInfo::SendXML(record, false, server.url("/shareinfo/")), "");
    ASSERT_EQ(ShareInfo::mRunningUploads().size(), 2u);
    // Both requests must have reached the server before the cancel, so that FinishUploads meets
    // transfers under way and not threads still connecting.
    ASSERT_TRUE(server.waitForRequest(2));
    EXPECT_TRUE(server.request(1).startsWith("POST /shareinfo/ HTTP/1.1"));
    // Cancel, then a bounded join: both end and their zips are gone.
    EXPECT_TRUE(ShareInfo::FinishUploads(std::chrono::seconds(20)));
    for (const auto& upload : ShareInfo::mRunningUploads())
        EXPECT_TRUE(upload->Finished());
    EXPECT_TRUE(zips().isEmpty());
    EXPECT_TRUE(QFile::exists(record));
}

// An upload whose thread never started (its start failed) holds nothing up at quit.
TEST_F(ShareUpload, AnUploadThatNeverStartedDoesNotHoldUpTheQuit)
{
    const QString zip = ShareInfo::CompressXML(record);
    ASSERT_FALSE(zip.isEmpty());
    ShareInfo::mRunningUploads().push_back(
        std::make_shared<ShareInfo::UploadCURLThread>(zip, "https://localhost:1/shareinfo/"));
    EXPECT_TRUE(ShareInfo::FinishUploads(std::chrono::seconds(2)));
    // No thread ran to delete this zip, so the test does it.
    QFile::remove(zip);
}

namespace {

class GateSettings : public Preferences {
public:
    explicit GateSettings(const QString& folder)
        : Preferences("Veltrano", "GateTest", "Preferences", DeferLoad{})
    {
        // The variable must point at the temporary folder before Load looks for the settings file.
        // DeferLoad keeps the base constructor from loading earlier.
        qputenv("XDG_CONFIG_HOME", folder.toUtf8());
        Load();
    }
};

} // namespace

// Nothing leaves the machine unless sharing is on and a valid host is set.
TEST(ShareGate, SharingNeedsTheSettingAndAHost)
{
    QTemporaryDir config;
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    {
        // The inner block ends the life of the settings while XDG_CONFIG_HOME still names the
        // temporary folder; the old value comes back after it.
        GateSettings settings(config.path());
        // A host is a bare name with an optional port: a scheme, or a path with a query, makes it
        // invalid even when sharing is on.
        const struct {
            bool share;
            const char* host;
            bool allowed;
        } cases[] = {
            {true, "", false},
            {false, "help.example.com", false},
            {true, "http://help.example.com", false},
            {true, "help.example.com/evil?", false},
            {true, "help.example.com", true},
            {true, "localhost:8443", true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.host);
            settings.SetValue("shareInformation", c.share);
            settings.SetValue(ShareInfo::kUploadHostKey, QString::fromLatin1(c.host), true);
            EXPECT_EQ(ShareInfo::SharingAllowed(settings), c.allowed);
        }
        // This relies on the last case, which left localhost:8443 as the host. Reordering the
        // cases changes the expected address.
        EXPECT_EQ(ShareInfo::UploadUrl(settings, false).value_or(""), "https://localhost:8443/shareinfo/");
    }
    qputenv("XDG_CONFIG_HOME", savedXdg);
}
