// Notifications through org.freedesktop.Notifications on the session bus.
#include "platform/notifications/Notifications.h"
#include "platform/notifications/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

#include <mutex>

namespace qnotify {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// How long the bus keeps the call's answer waited for.
constexpr int kNotifyLimitMs = 5000;

// The freedesktop notification has a summary and a body; the second line leads
// the body. Bodies may carry markup, so the texts are escaped.
class DBusNotificationCenter final : public NotificationCenter {
public:
    bool available() override
    {
        QDBusConnection bus = sessionConnection();
        return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
    }

    bool deliver(const Notification& n) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        QString body = n.subtitle.toHtmlEscaped();
        if (!n.text.isEmpty())
            body += (body.isEmpty() ? QString() : QStringLiteral("\n")) + n.text.toHtmlEscaped();
        call << QStringLiteral("QuelloUtility") << uint(0) << QString() << n.title << body << QStringList()
             << QVariantMap() << int(-1);
        // Sent without waiting for the answer: a notification service that holds
        // its name and does not answer must not hold the caller (the GUI thread).
        // The answer, the notification's id, is not used.
        const QDBusPendingCall pending = sessionConnection().asyncCall(call, kNotifyLimitMs);
        return !(pending.isFinished() && pending.isError());
    }
};

std::mutex gMutex;
NotificationCenter* gInstalled = nullptr;

} // namespace

std::unique_ptr<NotificationCenter> makeDBusNotificationCenter()
{
    return std::make_unique<DBusNotificationCenter>();
}

NotificationCenter& notificationCenter()
{
    static DBusNotificationCenter dbus;
    std::lock_guard lock(gMutex);
    return gInstalled ? *gInstalled : dbus;
}

NotificationCenter* setNotificationCenter(NotificationCenter* center)
{
    std::lock_guard lock(gMutex);
    return std::exchange(gInstalled, center);
}

} // namespace qnotify
