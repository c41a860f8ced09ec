#pragma once
// The utility's two notifications: the welcome at start-up and the news of the
// What's New check. Both go to the notification back end in force
// (platform/notifications).

#include <QString>

class Preferences;

namespace statusmenu {

// UtilityApp.DoNotifications: posts one notification when the desktop offers them.
void DoNotifications(const QString& title, const QString& subtitle, const QString& text);
// UtilityApp.DoNotificationWelcome; sensorConnected answers UtilityApp.IsSensorAvailable.
void DoNotificationWelcome(Preferences& settings, bool sensorConnected);
// UtilityApp.DoNotificationWhatsNew.
void DoNotificationWhatsNew();

} // namespace statusmenu
