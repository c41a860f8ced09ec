/*
 * Keeps the utility's news state: an XML record is fetched, read for the interface language,
 * checked for a usable expiry date and only then written to both the settings and the application
 * object. DoWhatsNewPrefsCheck restores that state from the settings without a request and also
 * loads the last version seen, so it has to run before the first DoWhatsNewCheck. Both end in
 * Recompute, which derives the show and expired flags, and then refresh the tool tip. Clock,
 * network, message box and tool tip are reached through one replaceable set of services.
 */
#include "utility/statusmenu/WhatsNew.h"

#include "platform/clock/Clock.h"
#include "shared/net/HttpsClient.h"
#include "shared/settings/NumberText.h"
#include "shared/settings/Preferences.h"
#include "shared/ui/MessageBox.h"
#include "utility/app/UtilityApp.h"
#include "utility/statusmenu/StatusIcon.h"
#include "utility/texts/UtilityTexts.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <vector>

namespace statusmenu {

namespace {

// 66 years with 17 leap days: (66 * 365 + 17) * 86400 = 2082844800.
constexpr double kSeconds1904To1970 = 2082844800.0;
constexpr std::size_t kMaxNewsBytes = 64 * 1024;
constexpr std::int64_t kWaitLimitMicroseconds = 6'000'000;

double NumberOf(const QString& text)
{
    return quello::LeadingNumberOrZero(text.toStdString());
}

// Server text goes into the settings as plain text: characters XML cannot hold
// (other than tab and line ends) are dropped and the length is capped.
QString SettingText(const QString& text)
{
    QString clean;
    // The cut counts UTF-16 units before any are dropped, so the result can be shorter than the
    // cap.
    for (const QChar c : text.left(kMaxWhatsNewText)) {
        const ushort u = c.unicode();
        if (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D)
            clean += c;
    }
    return clean;
}

std::optional<QByteArray> FetchOverHttps(const std::string& url)
{
    qnet::TransferOptions options;
    options.limitMicroseconds = kWaitLimitMicroseconds;
    options.maxBodyBytes = kMaxNewsBytes;
    const qnet::Reply reply = qnet::get(url, options);
    if (!reply.ok2xx())
        return std::nullopt;
    return QByteArray::fromStdString(reply.body);
}

QDateTime ClockNow()
{
    const auto now = qclock::Clock::instance().now();
    // fromMSecsSinceEpoch() gives local time, which TotalSeconds and ExpiryInstant rely on.
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

// To be called after the version and expiry fields are set. The two tests meet without a gap: with
// an expiry of 1000, unseen news is still shown at 999 and is expired at 1000. A version equal to
// the last one seen is not shown.
void Recompute(UtilityApp& app, double now)
{
    app.fWhatsNewShow = app.fWhatsNewVersionCurrent > app.fWhatsNewVersionLastSeen && app.fWhatsNewExpiration > now;
    app.fWhatsNewExpired = now >= app.fWhatsNewExpiration;
}

void SetToolTip(UtilityApp& app)
{
    if (whatsNewServices().setToolTip)
        whatsNewServices().setToolTip(app);
}

} // namespace

WhatsNewServices& whatsNewServices()
{
    static WhatsNewServices services{
        FetchOverHttps,
        ClockNow,
        [](const QString& text) { qui::MsgBox(text); },
        DoSetToolTip,
    };
    return services;
}

// One pass over the tokens, with a stack of open element names that tells the depth and the field
// a text belongs to. Element names and language are lower-cased so that letter case does not
// matter.
std::optional<WhatsNewRecord> ReadWhatsNewRecord(const QByteArray& bytes, const QString& language,
                                                 bool* missingLanguage)
{
    if (missingLanguage)
        *missingLanguage = false;
    const QString wanted = language.toLower();
    QXmlStreamReader reader(bytes);
    std::vector<QString> open; // element names, lower-cased, outermost first
    bool inRecord = false, recordDone = false, found = false;
    std::size_t recordDepth = 0;
    std::map<QString, QString> fields;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return std::nullopt;
        case QXmlStreamReader::StartElement:
            open.push_back(reader.name().toString().toLower());
            // Depth 2 is a direct child of the root; the first match is taken and later elements
            // of that name are passed over.
            if (!found && !recordDone && open.size() == 2 && open.back() == wanted) {
                found = inRecord = true;
                recordDepth = open.size();
            }
            break;
        case QXmlStreamReader::EndElement:
            // Compared before the pop, while the closing element still counts: a field ends at
            // depth 3, the record itself at depth 2.
            if (inRecord && open.size() == recordDepth) {
                inRecord = false;
                recordDone = true;
            }
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Each text node names its field after the element that holds it; a
            // later text for the same name replaces an earlier one. CDATA gives nothing.
            if (inRecord && !reader.isCDATA())
                fields[open.back()] = reader.text().toString();
            break;
        default:
            break;
        }
    }
    // Tested before found, so a file broken after its record is refused as well, and without
    // missingLanguage being set.
    if (reader.hasError())
        return std::nullopt;
    if (!found) {
        if (missingLanguage)
            *missingLanguage = true;
        return std::nullopt;
    }
    // A field the record lacks comes out empty; without an expiration, ExpiryInstant then gives
    // none and the check ignores the record.
    return WhatsNewRecord{fields[QStringLiteral("version")], fields[QStringLiteral("expiration")],
                          fields[QStringLiteral("url")], fields[QStringLiteral("reason")]};
}

double TotalSeconds(const QDateTime& local)
{
    // Adding the UTC offset yields wall-clock seconds: 1 January 1970, 00:00 at UTC+1 is -3600 +
    // 3600 + 2082844800. Compare the result only with values made the same way.
    return double(local.toSecsSinceEpoch()) + double(local.offsetFromUtc()) + kSeconds1904To1970;
}

std::optional<double> ExpiryInstant(const QString& expiration, const QDateTime& now)
{
    const QStringList parts = expiration.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return std::nullopt;
    const auto whole = [](const QString& text) { return int(std::trunc(NumberOf(text))); };
    const int month = whole(parts[0]);
    const int day = whole(parts[1]);
    int year = whole(parts[2]);
    // Two-digit years belong to this century: "12.31.25" gives 31 December 2025.
    if (year < 100)
        year += 2000;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // With the time of day of now, news dated today is expired at once, and news dated tomorrow
    // lasts until this time tomorrow.
    return TotalSeconds(QDateTime(date, now.time()));
}

std::optional<std::string> WhatsNewUrl(Preferences& settings)
{
    const QString host = settings.GetValue(QString::fromLatin1(kWhatsNewHostKey)).trimmed();
    if (host.isEmpty())
        return std::nullopt;
    return qnet::urlForHost(host.toStdString(), kWhatsNewPath);
}

void DoWhatsNewCheck(UtilityApp& app, Preferences& settings)
{
    WhatsNewServices& services = whatsNewServices();
    const std::optional<std::string> url = WhatsNewUrl(settings);
    if (!url || !services.fetch)
        return;
    const std::optional<QByteArray> body = services.fetch(*url);
    // A failed request changes nothing: the state from the last good check or from the settings
    // stays.
    if (!body)
        return;
    const QString language = WhatsNewCheckTexts::kLanguage();
    bool missingLanguage = false;
    const std::optional<WhatsNewRecord> record = ReadWhatsNewRecord(*body, language, &missingLanguage);
    if (!record) {
        // Only a missing language is reported; an unreadable file is passed over in silence.
        if (missingLanguage && services.messageBox)
            services.messageBox(
                QStringLiteral("WhatsNewCheck.ReadRecord.FindChild - there was an issue parsing the XML file ") +
                language);
        return;
    }
    const QDateTime now = services.now();
    // A record without a usable expiry date is ignored: nothing is stored.
    const std::optional<double> expiry = ExpiryInstant(record->expiration, now);
    if (!expiry)
        return;
    const QString versionText = SettingText(record->version);
    const QString urlText = SettingText(record->url);
    const QString reasonText = SettingText(record->reason);
    settings.SetValue(QStringLiteral("WhatsNewVersionCurrent"), versionText, true);
    settings.SetValue(QStringLiteral("WhatsNewExpiration"), *expiry);
    settings.SetValue(QStringLiteral("WhatsNewURL"), urlText, true);
    settings.SetValue(QStringLiteral("WhatsNewReason"), reasonText, true);
    app.fWhatsNewVersionCurrent = NumberOf(versionText);
    app.fWhatsNewExpiration = *expiry;
    app.fWhatsNewURL = urlText;
    app.fWhatsNewReason = reasonText;
    Recompute(app, TotalSeconds(now));
    SetToolTip(app);
}

void DoWhatsNewPrefsCheck(UtilityApp& app, Preferences& settings)
{
    const double now = TotalSeconds(whatsNewServices().now());
    app.fWhatsNewVersionLastSeen = settings.GetValueDouble(QStringLiteral("WhatsNewVersionLastSeen"));
    app.fWhatsNewVersionCurrent = settings.GetValueDouble(QStringLiteral("WhatsNewVersionCurrent"));
    app.fWhatsNewExpiration = settings.GetValueDouble(QStringLiteral("WhatsNewExpiration"));
    app.fWhatsNewURL = settings.GetValue(QStringLiteral("WhatsNewURL"));
    app.fWhatsNewReason = settings.GetValue(QStringLiteral("WhatsNewReason"));
    Recompute(app, now);
    SetToolTip(app);
}

bool MayOpenLearnMore(const QString& url)
{
    return qnet::isHttpsUrl(url.toStdString());
}

} // namespace statusmenu
