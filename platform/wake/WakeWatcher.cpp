#include "platform/wake/WakeWatcher.h"

#include <QDBusConnection>

namespace qwake {

WakeWatcher::WakeWatcher(std::function<void()> onWake, bool listen) : mOnWake(std::move(onWake))
{
    if (!listen)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        mListening = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                 this, SLOT(prepareForSleep(bool)));
}

WakeWatcher::~WakeWatcher()
{
    if (mListening)
        QDBusConnection::systemBus().disconnect(QStringLiteral("org.freedesktop.login1"),
                                                QStringLiteral("/org/freedesktop/login1"),
                                                QStringLiteral("org.freedesktop.login1.Manager"),
                                                QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void WakeWatcher::deliverWake()
{
    prepareForSleep(false);
}

void WakeWatcher::prepareForSleep(bool start)
{
    // True announces the sleep, false the wake.
    if (!start && mOnWake)
        mOnWake();
}

} // namespace qwake

#include "moc_WakeWatcher.cpp"
