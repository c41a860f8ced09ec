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
    // True when the desktop offers notifications.
    virtual bool available() = 0;
    // Shows one notification now; false when it could not be handed over.
    virtual bool deliver(const Notification& notification) = 0;
};

// org.freedesktop.Notifications over D-Bus.
std::unique_ptr<NotificationCenter> makeDBusNotificationCenter();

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
