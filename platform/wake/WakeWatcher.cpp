#include "platform/wake/WakeWatcher.h"

#include <QDBusConnection>

namespace qwake {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

} // namespace

WakeWatcher::WakeWatcher(std::function<void()> onWake) : mOnWake(std::move(onWake))
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        mListening = bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(prepareForSleep(bool)));
}

WakeWatcher::~WakeWatcher()
{
    if (mListening)
        QDBusConnection::systemBus().disconnect(kService, kPath, kInterface, kSignal, this,
                                                SLOT(prepareForSleep(bool)));
}

void WakeWatcher::prepareForSleep(bool start)
{
    // True announces the sleep, false the wake.
    if (!start && mOnWake)
        mOnWake();
}

} // namespace qwake

#include "moc_WakeWatcher.cpp"
