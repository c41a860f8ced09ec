#pragma once
// The one way both programs talk to a server: HTTPS only, certificate and host
// name verified against the system's trusted certificates, redirects never
// followed. A transfer is bounded twice: the connection attempt gives up after
// connectSeconds, and the whole transfer is cut off at the first progress report
// that comes more than limitMicroseconds (on the suite's clock) after its start.
// A cancel flag set from another thread stops it at its next progress report.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace qnet {

struct TransferOptions {
    long connectSeconds = 5;
    std::int64_t limitMicroseconds = 5'000'000;
    // The start of the limit on qclock::Clock::instance().microseconds(); taken
    // when the transfer begins when unset.
    std::optional<std::int64_t> startMicroseconds;
    // A reply body longer than this ends the transfer (Outcome::TooLarge).
    std::size_t maxBodyBytes = std::numeric_limits<std::size_t>::max();
    const std::atomic<bool>* cancel = nullptr;
    // Trusted certificates (PEM) in place of the system's; for tests only. Empty:
    // the file set by setTestCertificateFile, else the system's.
    std::string certificateFile;
};

// For tests: the certificates every later transfer trusts in place of the
// system's (empty: the system's again).
void setTestCertificateFile(std::string path);

enum class Outcome {
    Completed,   // a reply came back (any HTTP status)
    Refused,     // not sent: the address is not an https:// URL
    TimedOut,    // cut off by the limit or the connection time-out
    Cancelled,   // the cancel flag was set
    TooLarge,    // the reply body passed maxBodyBytes
    Failed,      // connection, TLS or protocol failure
};

struct Reply {
    Outcome outcome = Outcome::Failed;
    long status = 0;      // the HTTP status when a reply came back
    std::string body;     // what was received (also when cut off)
    std::string error;    // a readable reason when it did not complete
    bool ok2xx() const { return outcome == Outcome::Completed && status >= 200 && status < 300; }
};

// True for an absolute https:// URL with a host.
bool isHttpsUrl(std::string_view url);

// The URL https://<host>/<path> for a host setting of the form host[:port]
// (letters, digits, '-', '.', and a port of 1 to 65535); none for anything else,
// so a setting can never change the scheme, add a path or a user.
std::optional<std::string> urlForHost(std::string_view hostSetting, std::string_view path);

// A POST of one multipart form part: the given part name, file name and bytes.
Reply postFilePart(const std::string& url, const std::string& partName, const std::string& fileName,
                   const std::string& bytes, const TransferOptions& options);

// A GET.
Reply get(const std::string& url, const TransferOptions& options);

} // namespace qnet
