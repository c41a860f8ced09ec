/*
 * Runs the HTTPS client against a loopback server and checks which addresses it accepts, which
 * bytes it sends and how each kind of ending is reported. A transfer test starts a server of its
 * own with a fixed reply, then compares the client's Reply with the server's record of what
 * arrived. Where the server stays silent, the transfer runs on a second thread, and the test waits
 * for the request before it moves the clock or cancels.
 */
#include "shared/net/HttpsClient.h"

#include "platform/clock/Clock.h"
#include "tests/shared/net/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <future>

using nettest::HttpsTestServer;

namespace {

// The certificate file lies in the server's temporary folder, so these options are of use only
// while that server exists.
qnet::TransferOptions trusting(const HttpsTestServer& server)
{
    qnet::TransferOptions options;
    options.certificateFile = server.trustedCertificate();
    return options;
}

} // namespace

TEST(HttpsClient, HostSettingMakesOnlyHttpsAddresses)
{
    const struct {
        const char* setting;
        const char* url; // "" when refused
    } cases[] = {
        {"help.example.com", "https://help.example.com/errorreport/"},
        {"localhost:8443", "https://localhost:8443/errorreport/"},
        {"10.0.0.1:1", "https://10.0.0.1:1/errorreport/"},
        {"", ""},
        {"http://help.example.com", ""},
        {"help.example.com/other", ""},
        {"user@help.example.com", ""},
        {"help.example.com:0", ""},
        {"help.example.com:65536", ""},
        {"help.example.com:", ""},
        {"help.example.com:80x", ""},
        {"-bad.example.com", ""},
        {"help example.com", ""},
        {"help.example.com?x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto url = qnet::urlForHost(c.setting, "/errorreport/");
        // A refusal has no value and is compared as an empty text. Ports 1 and 8443 pass, while 0
        // and 65536, just outside the range, do not.
        EXPECT_EQ(url.value_or(""), c.url);
    }
    EXPECT_TRUE(qnet::isHttpsUrl("HTTPS://example.com/x"));
    for (const char* url : {"http://example.com/", "file:///etc/passwd", "https://", "https:///path", "ftp://x/"})
        EXPECT_FALSE(qnet::isHttpsUrl(url)) << url;
}

TEST(HttpsClient, PostsOneFilePartAndReadsTheReply)
{
    HttpsTestServer server("200", " OK\n");
    // The explicit length keeps the text from ending at its inner NUL. The literal spells 19
    // bytes, so 20 takes in its closing NUL too. The line end followed by two dashes resembles the
    // start of a multipart boundary, which the body must survive.
    const std::string zip("PK\x03\x04\x00\xff binary \r\n--x", 20);
    const qnet::Reply reply = qnet::postFilePart(server.url("/shareinfo/"), "Report", "7.3.2015-9.5.2.zip", zip,
                                                 trusting(server));
    EXPECT_EQ(reply.outcome, qnet::Outcome::Completed) << reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, " OK\n");
    ASSERT_EQ(server.requests(), 1);
    const QByteArray request = server.request();
    EXPECT_TRUE(request.startsWith("POST /shareinfo/ HTTP/1.1\r\n")) << request.left(80).toStdString();
    EXPECT_TRUE(request.contains("Content-Type: multipart/form-data; boundary="));
    EXPECT_TRUE(request.contains("Content-Disposition: form-data; name=\"Report\"; filename=\"7.3.2015-9.5.2.zip\"\r\n"));
    // The zip's bytes arrive unchanged, NUL and line ends included.
    EXPECT_TRUE(request.contains(QByteArray(zip.data(), int(zip.size())) + "\r\n--"));
}

TEST(HttpsClient, ErrorStatusStillDeliversItsBody)
{
    HttpsTestServer server("500", "server fault\n");
    const qnet::Reply reply = qnet::get(server.url("/news/"), trusting(server));
    // Completed says only that a whole reply came. Whether the server was content is told by the
    // status, and ok2xx() is false for 500.
    EXPECT_EQ(reply.outcome, qnet::Outcome::Completed);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "server fault\n");
    EXPECT_FALSE(reply.ok2xx());
}

TEST(HttpsClient, NothingIsSentToAnUntrustedServerOrOverPlainHttp)
{
    HttpsTestServer server("200", " OK\n");
    qnet::TransferOptions untrusted;
    untrusted.certificateFile = server.untrustedCertificate();
    const qnet::Reply refusedCertificate =
        qnet::postFilePart(server.url("/errorreport/"), "Report", "a.zip", "secret", untrusted);
    EXPECT_EQ(refusedCertificate.outcome, qnet::Outcome::Failed);
    // The connection is made but the handshake fails, so the server has no request on record and
    // the file was never sent.
    EXPECT_EQ(server.requests(), 0);

    // host() includes the port, so this address leads to the same server and only the scheme
    // differs. It is refused before any connection is opened.
    const std::string plain = "http://" + server.host() + "/errorreport/";
    const qnet::Reply refusedScheme = qnet::postFilePart(plain, "Report", "a.zip", "secret", trusting(server));
    EXPECT_EQ(refusedScheme.outcome, qnet::Outcome::Refused);
    EXPECT_EQ(server.connections(), 1); // the TLS attempt above, nothing more
    EXPECT_EQ(server.requests(), 0);
}

TEST(HttpsClient, ReplyLargerThanTheCapIsRefused)
{
    // 70000 bytes pass the cap of 65536 set below. The reply may hold part of the body, but no
    // more than the cap.
    HttpsTestServer server("200", QByteArray(70000, 'n'));
    qnet::TransferOptions options = trusting(server);
    options.maxBodyBytes = 64 * 1024;
    const qnet::Reply reply = qnet::get(server.url("/news/"), options);
    EXPECT_EQ(reply.outcome, qnet::Outcome::TooLarge);
    EXPECT_LE(reply.body.size(), 64u * 1024u);
}

// The limit runs on the suite's clock: a silent server is given up at the first
// progress report after the clock has passed the limit.
TEST(HttpsClient, SilentServerIsGivenUpAfterTheLimit)
{
    HttpsTestServer server("silent", "");
    qclock::FakeClock clock(1'000'000);
    // The fake clock is in place before the transfer starts, so the start time and the later
    // checks come from the same clock.
    qclock::Clock* previous = qclock::Clock::setInstance(&clock);
    qnet::TransferOptions options = trusting(server);
    auto transfer = std::async(std::launch::async, [&] {
        return qnet::postFilePart(server.url("/errorreport/"), "Report", "a.zip", "zip", options);
    });
    // Moving the clock before the transfer has begun would only shift its start, and the limit
    // would never be passed.
    ASSERT_TRUE(server.waitForRequest(1));
    clock.advanceMs(5001);
    // These 20 seconds are real time and only keep a stuck transfer from passing unnoticed.
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const qnet::Reply reply = transfer.get();
    qclock::Clock::setInstance(previous);
    EXPECT_EQ(reply.outcome, qnet::Outcome::TimedOut);
    EXPECT_TRUE(reply.body.empty());
}

TEST(HttpsClient, CancelStopsATransferAtItsNextProgressReport)
{
    HttpsTestServer server("silent", "");
    // The flag is written here and read on the transfer's thread, hence the atomic. The options
    // hold just its address, so it must outlive the transfer.
    std::atomic<bool> cancel{false};
    qnet::TransferOptions options = trusting(server);
    options.cancel = &cancel;
    auto transfer = std::async(std::launch::async, [&] {
        return qnet::postFilePart(server.url("/shareinfo/"), "Report", "a.zip", "zip", options);
    });
    ASSERT_TRUE(server.waitForRequest(1));
    cancel = true;
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(transfer.get().outcome, qnet::Outcome::Cancelled);
}
