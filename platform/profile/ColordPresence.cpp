/*
 * Asks the system bus whether colord is there, in two stages. A plain probe with a time limit
 * comes first, and only when it succeeds does Qt open a private, named connection for the real
 * questions. A failed probe, connection or call ends as false, the same as a clear no.
 */
#include "platform/profile/ColordPresence.h"

#include "platform/notifications/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

namespace qprofile {

namespace {

constexpr int kAnswerLimitMs = 1000;
const char* const kService = "org.freedesktop.ColorManager";

// Leaves result untouched on failure. An error reply, a timeout and a reply without arguments all
// give false, so constFirst() never meets an empty list.
bool busSays(QDBusConnection& bus, const char* method, const QVariantList& arguments, QVariant& result)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    result = reply.arguments().constFirst();
    return true;
}

} // namespace

bool colordRuns()
{
    const char* given = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // A variable that is set but empty counts as unset.
    const std::string address =
        given && *given ? std::string(given) : std::string("unix:path=/run/dbus/system_bus_socket");
    // Qt's connection waits for the bus's greeting without a limit of its own.
    if (!qnotify::busAnswers(address, kAnswerLimitMs))
        return false;
    const QString name = QStringLiteral("quello-colord-presence");
    bool runs = false;
    {
        // The inner scope drops this handle before disconnectFromBus(), since Qt keeps a
        // connection open while a handle to it lives.
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name);
        QVariant answer;
        if (bus.isConnected()) {
            const QString service = QString::fromLatin1(kService);
            // The second question is put only when nobody owns the name.
            runs = (busSays(bus, "NameHasOwner", {service}, answer) && answer.toBool()) ||
                   (busSays(bus, "ListActivatableNames", {}, answer) && answer.toStringList().contains(service));
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return runs;
}

} // namespace qprofile
