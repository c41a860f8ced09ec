/*
 * Puts together the texts of the two notifications and posts them through the platform's
 * notification centre. Both start from prepared texts, fill the "#" placeholder and adjust product
 * names, then go out through DoNotifications; nothing is kept between calls.
 */
#include "utility/statusmenu/UserNotifications.h"

#include "platform/notifications/Notifications.h"
#include "shared/settings/Preferences.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

namespace statusmenu {

namespace {

bool LanguageIs(const char* code)
{
    return WhatsNewCheckTexts::kLanguage().compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

// text is a copy, so the caller's string stays as it is; every occurrence is replaced, whatever
// its letter case.
QString ReplaceAll(QString text, const QString& what, const QString& with)
{
    return text.replace(what, with, Qt::CaseInsensitive);
}

} // namespace

void DoNotifications(const QString& title, const QString& subtitle, const QString& text)
{
    qnotify::notificationCenter().post({title, subtitle, text});
}

void DoNotificationWelcome(Preferences& settings, bool sensorConnected)
{
    if (!settings.GetValueBoolean(QStringLiteral("NotificationsOnStartup")))
        return;
    // Italian takes the plain word "menu" where the other languages take the menu bar text.
    const QString hint = LanguageIs("ITA") ? QStringLiteral("menu") : FennickStrings::kMenuBar();
    const QString subtitle = ReplaceAll(FennickStrings::kWelcomeToQuelloUtility2(), QStringLiteral("#"), hint);
    QString sensor = ReplaceAll(FennickStrings::kYourQuelloSensorStatus(), QStringLiteral("#"),
                                sensorConnected ? FennickStrings::kConnected() : FennickStrings::kNotConnected());
    // Works on sensor in place; the product name is adjusted after it, so that the replacement
    // also covers what this call put in.
    Utils::Load5orXHelpStringScanAndUpdate(sensor);
    sensor = ReplaceAll(sensor, QStringLiteral("QuelloS"), QStringLiteral("Quello"));
    DoNotifications(FennickStrings::kWelcomeToQuelloUtility1(), subtitle, sensor);
}

void DoNotificationWhatsNew()
{
    QString second = FennickStrings::kNotificationWhatsNew2();
    // Done before the placeholder is filled, so the menu bar text is not touched by it.
    if (LanguageIs("RUS"))
        second = ReplaceAll(second, QStringLiteral("QuelloUtility"), QStringLiteral("QuelloUtil."));
    const QString subtitle = ReplaceAll(second, QStringLiteral("#"), FennickStrings::kMenuBar());
    const QString title = ReplaceAll(FennickStrings::kNotificationWhatsNew1(), QStringLiteral("QuelloE"),
                                     QStringLiteral("Quello"));
    DoNotifications(title, subtitle, FennickStrings::kNotificationWhatsNew3());
}

} // namespace statusmenu
