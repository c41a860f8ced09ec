#pragma once
// The What's New check: the maker's small news file is fetched over HTTPS, the
// record of the interface language is read from it and kept in the settings and
// in the application object, and the status item's tool tip and notifications
// follow whether there is news the user has not seen.
//
// The host that serves the file is the setting "WhatsNewHost" (host[:port]),
// empty by default: with none, no request is made. The reply is taken only with
// a 2xx status, within 64 KiB and 6 seconds; a document type declaration makes
// the file unreadable, so no entity is ever declared or expanded.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class UtilityApp;
class Preferences;

namespace statusmenu {

inline constexpr const char* kWhatsNewHostKey = "WhatsNewHost";
inline constexpr const char* kWhatsNewPath = "/users/di_updates/QuelloWhatsNew_1.xml";
// Longest URL and Reason texts kept; a longer server text is cut.
inline constexpr int kMaxWhatsNewText = 4096;

struct WhatsNewRecord {
    QString version;
    QString expiration;
    QString url;
    QString reason;
};

// Reads the record of language from the file's bytes. None for bytes that are
// not well-formed XML or carry a DOCTYPE; none with missingLanguage set when the
// document has no child element named language (letter case ignored).
std::optional<WhatsNewRecord> ReadWhatsNewRecord(const QByteArray& bytes, const QString& language,
                                                 bool* missingLanguage = nullptr);

// Seconds since 1 January 1904, 00:00, local time.
double TotalSeconds(const QDateTime& local);
// The expiry instant of an Expiration text "month.day.year" at the time of day
// of now; none when it has fewer than three parts or names no valid date.
std::optional<double> ExpiryInstant(const QString& expiration, const QDateTime& now);

// What the check uses of the world around it; tests replace it.
struct WhatsNewServices {
    // GET of the news file: the body for a 2xx reply within the limits, else none.
    std::function<std::optional<QByteArray>(const std::string& url)> fetch;
    std::function<QDateTime()> now;
    std::function<void(const QString& text)> messageBox;
    std::function<void(UtilityApp&)> setToolTip;
};
WhatsNewServices& whatsNewServices();

// The address of the news file for the configured host; none without one.
std::optional<std::string> WhatsNewUrl(Preferences& settings);

// UtilityApp.DoWhatsNewCheck: fetch, read, store, recompute, tool tip.
void DoWhatsNewCheck(UtilityApp& app, Preferences& settings);
// UtilityApp.DoWhatsNewPrefsCheck: recompute from the stored settings alone.
void DoWhatsNewPrefsCheck(UtilityApp& app, Preferences& settings);

// A Learn More address is opened only when it is an https:// URL.
bool MayOpenLearnMore(const QString& url);

} // namespace statusmenu
