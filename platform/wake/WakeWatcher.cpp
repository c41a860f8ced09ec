#include "platform/wake/WakeWatcher.h"

#include "platform/notifications/SessionBus.h"

#include <QDBusConnection>
#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace qwake {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");
// How long the system bus has to answer the handshake.
constexpr std::int64_t kAnswerLimitMs = 2000;

std::string systemBusAddress()
{
    const char* given = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return given && *given ? given : "unix:path=/run/dbus/system_bus_socket";
}

} // namespace

WakeWatcher::WakeWatcher(std::function<void()> onWake, std::function<void(bool)> onSettled)
    : mOnWake(std::move(onWake)), mOnSettled(std::move(onSettled)),
      mConnectionName(QStringLiteral("quello-wake-%1").arg(quintptr(this), 0, 16))
{
    mThread.reset(QThread::create([this] {
        const std::string address = systemBusAddress();
        bool listening = false;
        // Qt's connection waits for the bus's greeting without a limit of its own.
        if (qnotify::busAnswers(address, kAnswerLimitMs)) {
            QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), mConnectionName);
            if (bus.isConnected())
                listening = bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(prepareForSleep(bool)));
        }
        mListening = listening;
        QMetaObject::invokeMethod(
            this,
            [this, listening] {
                if (mOnSettled)
                    mOnSettled(listening);
            },
            Qt::QueuedConnection);
    }));
    mThread->start();
}

WakeWatcher::~WakeWatcher()
{
    // The thread's work ends within the bus's answer limit.
    mThread->wait();
    if (mListening)
        QDBusConnection(mConnectionName)
            .disconnect(kService, kPath, kInterface, kSignal, this, SLOT(prepareForSleep(bool)));
    QDBusConnection::disconnectFromBus(mConnectionName);
}

void WakeWatcher::prepareForSleep(bool start)
{
    // True announces the sleep, false the wake.
    if (!start && mOnWake)
        mOnWake();
}

} // namespace qwake

#include "moc_WakeWatcher.cpp"
