/*
 * Starts a dbus-daemon with a wide-open configuration in a temporary folder and plays logind on
 * it. The constructor writes the configuration, starts the daemon and waits for the address it
 * prints; mAddress stays empty if a step fails. becomeLogind() opens the connection, so it, or
 * serveLogindTo() which calls it, has to run before someoneWatchesSleep() and sendSleepAndWake(),
 * which look the connection up by name and answer false without it.
 */
#include "tests/support/PrivateSystemBus.h"

#include "tests/support/PrivateWorld.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QVariantMap>

namespace testsupport {

namespace {

// Programs may listen for signals from this sender only, so the signals have to come from the
// connection that owns this name.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// A system bus that only this test uses: every connection may own any name and
// send and receive anything.
QByteArray Configuration(const QString& socket)
{
    // EXTERNAL takes the account from the socket's credentials, and the default policy then lets
    // every account in. The allow rules for owning and sending are needed because the bus's
    // defaults would refuse names and method calls that no rule permits.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>system</type>\n"
           "  <listen>unix:path=" + socket.toUtf8() + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_type=\"method_call\"/>\n"
           "    <allow send_type=\"signal\"/>\n"
           "    <allow send_type=\"method_return\"/>\n"
           "    <allow send_type=\"error\"/>\n"
           "    <allow receive_type=\"method_call\"/>\n"
           "    <allow receive_type=\"signal\"/>\n"
           "    <allow receive_type=\"method_return\"/>\n"
           "    <allow receive_type=\"error\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

} // namespace

bool PrivateSystemBus::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

PrivateSystemBus::PrivateSystemBus(int timeoutMs)
{
    mFolder = QString::fromStdString(makeTempFolder("quello-system-bus"));
    // Other accounts (a program run as an ordinary account, a daemon's own) reach
    // the socket, and only the socket: the folder cannot be listed.
    QFile::setPermissions(mFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ExeGroup | QFileDevice::ExeOther);
    const QString config = mFolder + QStringLiteral("/system.conf");
    QFile file(config);
    // A write that fails returns -1, so both an unopened file and a failed write end here, with
    // mAddress empty.
    if (!file.open(QIODevice::WriteOnly) || file.write(Configuration(mFolder + QStringLiteral("/bus"))) < 0) {
        mFailure = QStringLiteral("cannot write ") + config;
        return;
    }
    // Closing flushes the text to disk; the daemon reads it as soon as it starts.
    file.close();
    mDaemon = std::make_unique<QProcess>();
    // Standard output must carry nothing but the address line, while standard error is kept apart
    // for the failure message.
    mDaemon->setProcessChannelMode(QProcess::SeparateChannels);
    mDaemon->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!mDaemon->waitForStarted(timeoutMs)) {
        mFailure = QStringLiteral("dbus-daemon did not start");
        return;
    }
    // The daemon prints its address once it accepts connections.
    while (!mDaemon->canReadLine()) {
        // A read may bring only part of the line, hence the loop. The limit applies to each wait
        // and not to their sum; a daemon that exits early, for example over its configuration,
        // also ends the wait.
        if (!mDaemon->waitForReadyRead(timeoutMs)) {
            mFailure = QStringLiteral("dbus-daemon printed no address within the limit: ") +
                       QString::fromLocal8Bit(mDaemon->readAllStandardError());
            return;
        }
    }
    // The line ends in a newline that would spoil the address, both for connecting and in the
    // environment variable.
    mAddress = QString::fromLatin1(mDaemon->readLine()).trimmed();
    // Set only once the bus runs, so the destructor has nothing to disconnect after a failed
    // start. The folder's unique last part keeps several buses in one process apart.
    mConnectionName = QStringLiteral("quello-test-logind-") + mFolder.section(QLatin1Char('/'), -1);
}

PrivateSystemBus::~PrivateSystemBus()
{
    if (!mConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(mConnectionName);
    // Only the daemon is ended here; the folder stays until the process ends, when
    // makeTempFolder()'s registration removes it.
    if (mDaemon && mDaemon->state() != QProcess::NotRunning) {
        mDaemon->terminate();
        if (!mDaemon->waitForFinished(10000)) {
            mDaemon->kill();
            mDaemon->waitForFinished(5000);
        }
    }
}

bool PrivateSystemBus::becomeLogind()
{
    if (mAddress.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::connectToBus(mAddress, mConnectionName);
    return bus.isConnected() && bus.registerService(kLogind);
}

QString PrivateSystemBus::serveLogindTo(QProcessEnvironment& env)
{
    // On failure env is left as it was, so a program started with it would not be pointed at this
    // bus.
    if (mAddress.isEmpty())
        return mFailure.isEmpty() ? QStringLiteral("dbus-daemon gave no address") : mFailure;
    if (!becomeLogind())
        return QStringLiteral("the stand-in could not take org.freedesktop.login1");
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), mAddress);
    return QString();
}

bool PrivateSystemBus::someoneWatchesSleep() const
{
    QDBusConnection bus(mConnectionName);
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Debug.Stats"), QStringLiteral("GetAllMatchRules"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    // A bus without this statistics interface answers with an error, which also gives false, so
    // false does not prove that nobody listens.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // a{sas}: each connection with its match rules.
    const QDBusArgument rules = reply.arguments().first().value<QDBusArgument>();
    QMap<QString, QStringList> byConnection;
    rules >> byConnection;
    // The rules are searched as text. A rule with member='PrepareForSleep' counts whatever its
    // sender or path; one that names no member is not counted, although it would let the signal
    // through.
    for (const QStringList& list : byConnection)
        for (const QString& rule : list)
            if (rule.contains(QStringLiteral("member='PrepareForSleep'")))
                return true;
    return false;
}

bool PrivateSystemBus::sendSleepAndWake()
{
    QDBusConnection bus(mConnectionName);
    if (!bus.isConnected())
        return false;
    // True goes first and false second, and messages from one connection keep their order. A
    // signal reaches only connections whose match rule is already in place, so a test should see
    // someoneWatchesSleep() answer true first.
    for (bool start : {true, false}) {
        QDBusMessage signal = QDBusMessage::createSignal(kLogindPath, kManager, QStringLiteral("PrepareForSleep"));
        signal << start;
        // send() only queues the message: true means that both signals were handed over, not that
        // a program has reacted to them.
        if (!bus.send(signal))
            return false;
    }
    return true;
}

} // namespace testsupport
