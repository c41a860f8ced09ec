/*
 * Follows news from an XML reply to the dialog that shows it. The first tests parse records,
 * expiry dates and addresses directly; the fixture tests then run DoWhatsNewCheck against a local
 * HTTPS server, which on a usable reply stores the record in the settings and sets the app's
 * version, show and expired fields. Time, message box and tool tip are replaced through a shared
 * service table, which SetUp must save and TearDown restore. The last test gives the dialog its
 * own services and a counting check, so it needs no server.
 */
#include "utility/statusmenu/WhatsNew.h"
#include "utility/statusmenu/WhatsNewTimer.h"

#include "platform/clock/Clock.h"
#include "shared/net/HttpsClient.h"
#include "shared/settings/Preferences.h"
#include "tests/shared/net/HttpsTestServer.h"
#include "utility/app/UtilityApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using nettest::HttpsTestServer;
using statusmenu::ReadWhatsNewRecord;

namespace {

class NewsSettings : public Preferences {
public:
    NewsSettings() : Preferences("Veltrano", "NewsTest", "Preferences", DeferLoad{}) { Load(); }
};

// 7 March 2024, 10:00 local time.
const QDateTime kNow(QDate(2024, 3, 7), QTime(10, 0, 0));

class WhatsNew : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        savedXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        settings = std::make_unique<NewsSettings>();
        app = std::make_unique<UtilityApp>();
        // A copy is kept here, while the next line takes a reference, so the assignments below
        // change the table the tested code reads until TearDown writes the copy back. The lambdas
        // hold this fixture's pointer and must not outlive it.
        saved = statusmenu::whatsNewServices();
        auto& services = statusmenu::whatsNewServices();
        services.now = [] { return kNow; };
        services.messageBox = [this](const QString& text) { messages << text; };
        services.setToolTip = [this](UtilityApp&) { ++toolTips; };
    }
    void TearDown() override
    {
        statusmenu::whatsNewServices() = saved;
        qnet::setTestCertificateFile({});
        app.reset();
        settings.reset();
        qputenv("XDG_CONFIG_HOME", savedXdg);
    }

    void serve(const HttpsTestServer& server)
    {
        // Both halves are needed: the certificate lets the client accept this server, and the host
        // setting sends the check to it. A new server needs a new call.
        qnet::setTestCertificateFile(server.trustedCertificate());
        settings->SetValue(statusmenu::kWhatsNewHostKey, QString::fromStdString(server.host()), true);
    }

    QTemporaryDir config;
    QByteArray savedXdg;
    std::unique_ptr<NewsSettings> settings;
    std::unique_ptr<UtilityApp> app;
    statusmenu::WhatsNewServices saved;
    QStringList messages;
    int toolTips = 0;
};

// The DEU record comes first and the wanted tags are in lower case, so taking the first record
// would give version 9, and matching by exact case would find nothing for ENU.
const QByteArray kNews = "<?xml version=\"1.0\"?><News><DEU><Version>9</Version></DEU>"
                         "<enu><version>2.5</version><Expiration>3.8.24</Expiration>"
                         "<URL>https://example.com/news</URL><Reason>New &amp; better</Reason></enu></News>";

} // namespace

TEST(WhatsNewRecord, FieldsOfTheLanguageRecordAnyLetterCase)
{
    const auto record = ReadWhatsNewRecord(kNews, "ENU");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, "2.5");
    EXPECT_EQ(record->expiration, "3.8.24");
    EXPECT_EQ(record->url, "https://example.com/news");
    EXPECT_EQ(record->reason, "New & better");

    // A field split by a child element keeps its last piece; CDATA gives nothing.
    const auto split = ReadWhatsNewRecord(
        "<n><ENU><Version>1<b>x</b>3</Version><Reason><![CDATA[hidden]]></Reason></ENU><ENU><URL>u</URL></ENU></n>",
        "ENU");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->version, "3");
    EXPECT_EQ(split->reason, "");
    EXPECT_EQ(split->url, ""); // a later record of the same language is ignored

    bool missing = false;
    EXPECT_FALSE(ReadWhatsNewRecord("<n><DEU/></n>", "ENU", &missing));
    EXPECT_TRUE(missing);
    // Not well-formed, or declaring entities: no record, and no message either.
    for (const QByteArray& bad : {QByteArray("<n><ENU>"), QByteArray("<!DOCTYPE n [<!ENTITY e \"x\">]><n><ENU><URL>&e;</URL>"
                                                                     "</ENU></n>")}) {
        // On the first pass missing is still true from the call above, so this also shows that the
        // function resets it.
        EXPECT_FALSE(ReadWhatsNewRecord(bad, "ENU", &missing));
        EXPECT_FALSE(missing);
    }
}

TEST(WhatsNewRecord, ExpiryDatesAndLearnMoreAddresses)
{
    const auto twoDigit = statusmenu::ExpiryInstant("3.8.24", kNow);
    const auto fourDigit = statusmenu::ExpiryInstant("3.8.2024", kNow);
    ASSERT_TRUE(twoDigit && fourDigit);
    EXPECT_EQ(*twoDigit, *fourDigit);
    // Dates read month.day.year, and the second argument lends its time of day: 3.8.24 becomes 8
    // March 2024 at 10:00, exactly 86400 seconds after kNow, and 3.7.2024 is kNow itself.
    EXPECT_EQ(*twoDigit - statusmenu::TotalSeconds(kNow), 86400.0);
    EXPECT_EQ(statusmenu::ExpiryInstant("3.7.2024", kNow), statusmenu::TotalSeconds(kNow));
    for (const char* text : {"", "3.8", "13.40.2024", "x.y.z"})
        EXPECT_FALSE(statusmenu::ExpiryInstant(text, kNow)) << text;
    EXPECT_TRUE(statusmenu::MayOpenLearnMore("https://example.com/news"));
    for (const char* url : {"file:///etc/passwd", "http://example.com/", "javascript:alert(1)", ""})
        EXPECT_FALSE(statusmenu::MayOpenLearnMore(url)) << url;
}

TEST_F(WhatsNew, FetchStoresTheRecordAndShowsUnseenNews)
{
    HttpsTestServer server("200", kNews);
    serve(server);
    statusmenu::DoWhatsNewCheck(*app, *settings);
    ASSERT_EQ(server.requests(), 1);
    EXPECT_TRUE(server.request().startsWith("GET /users/di_updates/QuelloWhatsNew_1.xml HTTP/1.1"));
    EXPECT_EQ(settings->GetValue("WhatsNewVersionCurrent"), "2.5");
    EXPECT_EQ(settings->GetValue("WhatsNewReason"), "New & better");
    EXPECT_EQ(settings->GetValue("WhatsNewURL"), "https://example.com/news");
    EXPECT_EQ(settings->GetValueDouble("WhatsNewExpiration"), statusmenu::TotalSeconds(kNow) + 86400.0);
    EXPECT_EQ(app->fWhatsNewVersionCurrent, 2.5);
    EXPECT_TRUE(app->fWhatsNewShow);
    EXPECT_FALSE(app->fWhatsNewExpired);
    EXPECT_EQ(toolTips, 1);

    // Seen at version 2.5: no longer unseen; a day later it has expired.
    settings->SetValue(QStringLiteral("WhatsNewVersionLastSeen"), 2.5);
    statusmenu::DoWhatsNewPrefsCheck(*app, *settings);
    EXPECT_FALSE(app->fWhatsNewShow);
    // One day on is the stored expiry to the second, so news counts as expired at that instant and
    // not only after it.
    statusmenu::whatsNewServices().now = [] { return kNow.addDays(1); };
    statusmenu::DoWhatsNewPrefsCheck(*app, *settings);
    EXPECT_TRUE(app->fWhatsNewExpired);
}

TEST_F(WhatsNew, FailedOrUnusableRepliesChangeNothing)
{
    // Only the well-formed reply without an ENU record brings up a message. In the fourth row the
    // expiry lacks a year, and that discards the whole record, its version 3 included. The last
    // row puts 71680 spaces ahead of the good news and is dropped silently.
    const struct {
        const char* status;
        QByteArray body;
        int messages;
    } cases[] = {
        {"404", "<html>not found</html>", 0},
        {"500", kNews, 0},
        {"200", "<News><DEU/></News>", 1},
        {"200", "<News><ENU><Version>3</Version><Expiration>3.8</Expiration></ENU></News>", 0},
        {"200", QByteArray(70 * 1024, ' ') + kNews, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        messages.clear();
        HttpsTestServer server(c.status, c.body);
        serve(server);
        statusmenu::DoWhatsNewCheck(*app, *settings);
        EXPECT_EQ(server.requests(), 1);
        EXPECT_EQ(settings->GetValue("WhatsNewVersionCurrent"), "");
        EXPECT_EQ(app->fWhatsNewVersionCurrent, 0.0);
        EXPECT_EQ(int(messages.size()), c.messages);
        EXPECT_EQ(toolTips, 0);
    }
}

TEST_F(WhatsNew, NoHostNoRequest)
{
    HttpsTestServer server("200", kNews);
    qnet::setTestCertificateFile(server.trustedCertificate());
    for (const QString& host : {QString(), QStringLiteral("file:///etc"), QStringLiteral("http://x/")}) {
        // The setting takes a bare host name; an empty value or one with a scheme ends the check
        // before the tool tip is touched.
        settings->SetValue(statusmenu::kWhatsNewHostKey, host, true);
        statusmenu::DoWhatsNewCheck(*app, *settings);
    }
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(toolTips, 0);
}

// The check waits at most 6 s on the suite's clock for a silent server.
TEST_F(WhatsNew, SilentServerIsGivenUpAfterSixSeconds)
{
    HttpsTestServer server("silent", "");
    serve(server);
    qclock::FakeClock clock(1'000'000);
    // The fake clock goes in before the check starts, so its time limit is counted on that clock.
    qclock::Clock* previous = qclock::Clock::setInstance(&clock);
    auto check = std::async(std::launch::async, [&] { statusmenu::DoWhatsNewCheck(*app, *settings); });
    // The check blocks on its own thread. Advancing before its request is out could let the limit
    // be counted from the later time, with nothing left to move the clock again.
    ASSERT_TRUE(server.waitForRequest(1));
    clock.advanceMs(6001);
    ASSERT_EQ(check.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    qclock::Clock::setInstance(previous);
    EXPECT_EQ(app->fWhatsNewVersionCurrent, 0.0);
    EXPECT_EQ(toolTips, 0);
}

TEST_F(WhatsNew, DialogShowsTheNewsOpensOnlyHttpsAndMarksUnexpiredNewsSeen)
{
    statusmenu::WhatsNewDialogServices services;
    QStringList prompts, opened;
    bool cancelButton = false, cancel = false;
    services.prompt = [&](const QString& text, bool withCancel) {
        prompts << text;
        cancelButton = withCancel;
        return cancel;
    };
    services.openUrl = [&](const QString& url) { opened << url; };
    // A server is set; the check itself is the test's.
    settings->SetValue(statusmenu::kWhatsNewHostKey, QStringLiteral("news.example"), true);
    const QString expiredText = "The current What's New information has expired. It will be shown again once new "
                                "information is available.";
    struct Case {
        const char* name;
        QString url;
        bool expired;
        bool cancel;
        QString prompt;
        bool withCancel;
        QStringList opened;
        bool markedSeen;
    };
    // Pressing cancel and having an address refused still mark the news as seen; only expired news
    // keeps the old 1.0. It also gets the fixed text, no cancel button and nothing opened.
    const Case cases[] = {
        {"Learn More", "https://example.com/news", false, false, "<b>New</b>", true, {"https://example.com/news"}, true},
        {"cancelled", "https://example.com/news", false, true, "<b>New</b>", true, {}, true},
        {"expired", "https://example.com/news", true, false, expiredText, false, {}, false},
        {"file address", "file:///etc/passwd", false, false, "<b>New</b>", true, {}, true},
        {"plain http", "http://example.com/news", false, false, "<b>New</b>", true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This hides the fixture's app: the dialog changes the fields, so each row starts from a
        // new one, while the shared settings are set back to 1.0 by hand.
        UtilityApp app;
        int checks = 0;
        app.fWhatsNewURL = c.url;
        app.fWhatsNewReason = "<b>New</b>";
        app.fWhatsNewExpired = c.expired;
        app.fWhatsNewShow = !c.expired;
        app.fWhatsNewVersionCurrent = 2.5;
        app.fWhatsNewVersionLastSeen = 1.0;
        settings->SetValue("WhatsNewVersionLastSeen", 1.0);
        prompts.clear();
        opened.clear();
        cancel = c.cancel;

        // The check is passed in and only counts, so the news fields set above survive; it runs
        // once even for expired news.
        statusmenu::DoWhatsNewDialog(app, *settings, [&] { ++checks; }, services);
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(prompts, QStringList{c.prompt});
        EXPECT_EQ(cancelButton, c.withCancel);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(app.fWhatsNewVersionLastSeen, c.markedSeen ? 2.5 : 1.0);
        EXPECT_EQ(settings->GetValueDouble("WhatsNewVersionLastSeen"), c.markedSeen ? 2.5 : 1.0);
        // This comes out false in every row: unexpired news has just been seen, and expired news
        // started as not shown.
        EXPECT_EQ(app.fWhatsNewShow, !c.expired && !c.markedSeen);
    }
}
