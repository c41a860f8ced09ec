/*
 * Sends one request per call through libcurl and reports how it ended. The entry points make a
 * fresh handle and choose the request's method; perform then adds the address, TLS, time and size
 * rules, runs the transfer on the calling thread and sorts the result into an Outcome. The
 * callbacks share a Transfer with perform and note there why they stopped, since libcurl's code
 * alone does not tell. Between calls only the library's one-time set-up and the test certificate
 * path remain.
 */
#include "shared/net/HttpsClient.h"

#include "platform/clock/Clock.h"
#include "platform/text/AsciiCase.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace qnet {

namespace {

// Must run before a handle is made. A second thread arriving during the set-up waits in call_once
// until it is done.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex gTestCertificateMutex;
std::string gTestCertificateFile;

// Returns a copy, so the lock is not held during a transfer and a later change leaves a running
// one alone.
std::string testCertificateFile()
{
    std::lock_guard lock(gTestCertificateMutex);
    return gTestCertificateFile;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

struct Transfer {
    const TransferOptions* options = nullptr;
    std::int64_t start = 0;
    std::string body;
    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;
};

size_t onWrite(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before appending, so the body never passes the limit: with a limit of 10 and 8 bytes
    // held, a block of 3 is dropped whole and 8 bytes remain.
    if (transfer->body.size() + bytes > transfer->options->maxBodyBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Called regularly while the transfer lasts, the connection phase included;
// a non-zero answer aborts it.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    // Looked at before the clock, so a transfer that is both cancelled and late counts as
    // cancelled.
    if (transfer->options->cancel && transfer->options->cancel->load()) {
        transfer->cancelled = true;
        return 1;
    }
    if (qclock::Clock::instance().microseconds() - transfer->start > transfer->options->limitMicroseconds) {
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

bool isHostCharacter(char c)
{
    return qascii::isAlnum(c) || c == '-' || c == '.';
}

Reply perform(CURL* easy, const std::string& url, const TransferOptions& options)
{
    Reply reply;
    // Tested before libcurl is given the address, so a refused one causes no traffic.
    if (!isHttpsUrl(url)) {
        reply.outcome = Outcome::Refused;
        reply.error = "not an https:// address";
        return reply;
    }
    Transfer transfer;
    transfer.options = &options;
    // A caller can give several requests one start and so a common limit: with a start 2 seconds
    // ago and a limit of 5, this transfer has 3 seconds left.
    transfer.start = options.startMicroseconds ? *options.startMicroseconds : qclock::Clock::instance().microseconds();
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // HTTPS alone, for the request and for anything it might lead to.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A redirect therefore counts as a completed reply with its 3xx status, for which ok2xx is
    // false.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host; the peer check alone would accept a
    // valid certificate issued for another one.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string certificates =
        options.certificateFile.empty() ? testCertificateFile() : options.certificateFile;
    if (!certificates.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, certificates.c_str());
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectSeconds);
    // The asterisk matches every host, so proxy settings in the environment have no effect.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only when this is 0; without it neither the overall
    // limit nor the cancel flag would work.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(easy);
    reply.body = std::move(transfer.body);
    if (code == CURLE_OK) {
        reply.outcome = Outcome::Completed;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
        return reply;
    }
    // The flags come before the general failure because a callback that stops the transfer shows
    // up in the code only as an aborted callback or a write error. The time-out code covers the
    // connection limit, which libcurl watches itself.
    if (transfer.cancelled)
        reply.outcome = Outcome::Cancelled;
    else if (transfer.timedOut || code == CURLE_OPERATION_TIMEDOUT)
        reply.outcome = Outcome::TimedOut;
    else if (transfer.tooLarge)
        reply.outcome = Outcome::TooLarge;
    else
        reply.outcome = Outcome::Failed;
    reply.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    return reply;
}

} // namespace

void setTestCertificateFile(std::string path)
{
    std::lock_guard lock(gTestCertificateMutex);
    gTestCertificateFile = std::move(path);
}

bool isHttpsUrl(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    // Besides refusing a bare scheme, this guarantees that the character after the scheme, read
    // below, exists.
    if (url.size() <= scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (qascii::toLower(url[i]) != scheme[i])
            return false;
    const char first = url[scheme.size()];
    return first != '/' && first != '?' && first != '#';
}

std::optional<std::string> urlForHost(std::string_view hostSetting, std::string_view path)
{
    // Without a colon the whole text is the host. A second colon, as in "a:1:2", falls into the
    // port and fails the digit test.
    const std::size_t colon = hostSetting.find(':');
    const std::string_view host = hostSetting.substr(0, colon);
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return std::nullopt;
    for (char c : host)
        if (!isHostCharacter(c))
            return std::nullopt;
    if (colon != std::string_view::npos) {
        const std::string_view port = hostSetting.substr(colon + 1);
        // At most five digits keep the sum below at 99999 or less, so it can't overflow before the
        // range test.
        if (port.empty() || port.size() > 5)
            return std::nullopt;
        long value = 0;
        for (char c : port) {
            if (!qascii::isDigit(c))
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535)
            return std::nullopt;
    }
    std::string url = "https://";
    url.append(hostSetting);
    // Keeps the path apart from the host: "host:8443" and "v1" end in "host:8443/v1", and an empty
    // path leaves just the slash.
    if (path.empty() || path.front() != '/')
        url += '/';
    url.append(path);
    return url;
}

Reply postFilePart(const std::string& url, const std::string& partName, const std::string& fileName,
                   const std::string& bytes, const TransferOptions& options)
{
    initialiseOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return Reply{Outcome::Failed, 0, {}, "no transfer handle"};
    // The handle only refers to the form, so the form must last until perform returns. Declared
    // after the handle, it is also freed before it.
    std::unique_ptr<curl_mime, MimeDeleter> form(curl_mime_init(easy.get()));
    curl_mimepart* part = curl_mime_addpart(form.get());
    curl_mime_name(part, partName.c_str());
    curl_mime_filename(part, fileName.c_str());
    // The size is passed along, so zero bytes within the data do not cut it short.
    curl_mime_data(part, bytes.data(), bytes.size());
    curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, form.get());
    return perform(easy.get(), url, options);
}

Reply get(const std::string& url, const TransferOptions& options)
{
    initialiseOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return Reply{Outcome::Failed, 0, {}, "no transfer handle"};
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
    return perform(easy.get(), url, options);
}

} // namespace qnet
