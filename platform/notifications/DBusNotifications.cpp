// Notifications through org.freedesktop.Notifications on the session bus.
#include "platform/notifications/Notifications.h"
#include "platform/notifications/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

#include <mutex>

namespace qnotify {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// How long the bus keeps the call's answer waited for.
constexpr int kNotifyLimitMs = 5000;

// Whether the bus daemon names an owner of the service, asked with a limit: a
// daemon that hangs would hold the caller for libdbus's 25 s.
bool serviceThere()
{
    QDBusConnection bus = sessionConnection();
    if (!bus.isConnected())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("NameHasOwner"));
    ask << kService;
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kNotificationServiceLimitMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

// The freedesktop notification has a summary and a body; the second line leads
// the body. Bodies may carry markup, so the texts are escaped.
bool send(const Notification& n)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QString body = n.subtitle.toHtmlEscaped();
    if (!n.text.isEmpty())
        body += (body.isEmpty() ? QString() : QStringLiteral("\n")) + n.text.toHtmlEscaped();
    call << QStringLiteral("QuelloUtility") << uint(0) << QString() << n.title << body << QStringList()
         << QVariantMap() << int(-1);
    // Sent without waiting for the answer: a notification service that holds its
    // name and does not answer must not hold the caller. The answer, the
    // notification's id, is not used.
    const QDBusPendingCall pending = sessionConnection().asyncCall(call, kNotifyLimitMs);
    return !(pending.isFinished() && pending.isError());
}

class DBusNotificationCenter final : public NotificationCenter {
public:
    bool available() override { return serviceThere(); }
    bool deliver(const Notification& n) override { return send(n); }

    // Finding the bus (a bus that came late is probed first) and the question to
    // it can each take their limits: never on the caller's thread, the utility's
    // GUI thread. The job holds nothing of the center's.
    void post(const Notification& n) override
    {
        QThreadPool::globalInstance()->start([n] {
            if (serviceThere())
                send(n);
        });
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
