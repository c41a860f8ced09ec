#pragma once
// Desktop notifications: text-only banners (a title, a second line and a body;
// no action, no sound). The real back end posts through the freedesktop
// notification service on the session bus; the recorder keeps what was posted,
// for tests. One back end is in force per process.

#include <QString>

#include <memory>
#include <vector>

namespace qnotify {

struct Notification {
    QString title;
    QString subtitle;
    QString text;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // True when the desktop offers notifications. May wait for the desktop's answer.
    virtual bool available() = 0;
    // Shows one notification now; false when it could not be handed over.
    virtual bool deliver(const Notification& notification) = 0;
    // Shows the notification where the desktop offers notifications; what a program
    // calls. The caller never waits on the desktop: a back end whose question may
    // take a while asks it, and delivers, off the caller's thread.
    virtual void post(const Notification& notification)
    {
        if (available())
            deliver(notification);
    }
};

// org.freedesktop.Notifications over D-Bus. available() asks the bus daemon for the
// service's owner with a limit (kNotificationServiceLimitMs); post() asks and
// delivers on a worker thread of the application's pool, which the application
// waits for at its end.
std::unique_ptr<NotificationCenter> makeDBusNotificationCenter();
inline constexpr int kNotificationServiceLimitMs = 2000;

// Keeps every notification delivered, in order.
class RecordingNotificationCenter final : public NotificationCenter {
public:
    bool isAvailable = true;
    std::vector<Notification> delivered;

    bool available() override { return isAvailable; }
    bool deliver(const Notification& notification) override
    {
        delivered.push_back(notification);
        return true;
    }
};

// The back end in force: the D-Bus one unless a test installed another.
NotificationCenter& notificationCenter();
// Installs a back end (null restores the D-Bus one); answers the previous one.
// The caller keeps ownership.
NotificationCenter* setNotificationCenter(NotificationCenter* center);

} // namespace qnotify
