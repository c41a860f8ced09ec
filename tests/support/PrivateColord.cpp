/*
 * Runs a colord daemon on a throwaway folder and a given bus, and talks to it over D-Bus the way a
 * desktop does. The constructor works in a fixed order: check the machine, start the daemon, open
 * a named connection, poll for colord's bus name, then give polkit the time that is left; a step
 * that fails leaves its reason in mFailure. The queries and changes go through call(), which turns
 * an error reply into text and success into an empty string, and they find their device with
 * displayDevices(). The connection is looked up by mConnectionName, so they work only once the
 * constructor has opened it.
 */
#include "tests/support/PrivateColord.h"

#include "tests/support/PrivateWorld.h"

#include "platform/clock/Clock.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QVariantMap>

#include <unistd.h>

namespace testsupport {

namespace {

// The bus name has the same text as the manager's interface below, but call() uses it as the
// destination while kManager goes in as the interface.
const QString kService = QStringLiteral("org.freedesktop.ColorManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/ColorManager");
const QString kManager = QStringLiteral("org.freedesktop.ColorManager");
const QString kDevice = QStringLiteral("org.freedesktop.ColorManager.Device");
const QString kProfile = QStringLiteral("org.freedesktop.ColorManager.Profile");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Must exist before the daemon starts, because a bind mount needs a target that is already there;
// missing() checks for it.
const QString kStateFolder = QStringLiteral("/var/lib/colord");
// polkit's daemon (Debian's polkitd), which colord asks whether an account other
// than root may change its devices and profiles.
const QString kPolkitd = QStringLiteral("/usr/lib/polkit-1/polkitd");

using StringMap = QMap<QString, QString>;

// Where Debian and others put the daemon (`dpkg -L colord`: /usr/libexec/colord).
QString ColordBinary()
{
    // The first executable in this order wins, so a machine with several of them uses the one in
    // libexec.
    for (const char* path : {"/usr/libexec/colord", "/usr/lib/colord/colord", "/usr/lib/x86_64-linux-gnu/colord/colord"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    return {};
}

// A daemon for the bus, its output in the log file; not started yet.
std::unique_ptr<QProcess> DaemonOnBus(const QString& busAddress, const QString& logFile)
{
    auto daemon = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only in the child's environment: it sends the daemon to the test's bus while the test
    // process keeps its own settings.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
    daemon->setProcessEnvironment(env);
    // Output goes to a file and not a pipe, so nobody has to drain it while the daemon runs, and
    // log() can read it at any time.
    daemon->setStandardOutputFile(logFile);
    daemon->setStandardErrorFile(logFile, QIODevice::Append);
    return daemon;
}

// Asks with terminate() first and kills only after 10 s, then waits up to 5 s more, so one daemon
// can hold up the caller for about 15 s. Null is accepted because polkit, or colord after an early
// failure, may never have been created.
void EndDaemon(QProcess* daemon)
{
    if (!daemon || daemon->state() == QProcess::NotRunning)
        return;
    daemon->terminate();
    if (!daemon->waitForFinished(10000)) {
        daemon->kill();
        daemon->waitForFinished(5000);
    }
}

QList<QDBusObjectPath> PathsOf(const QVariant& value)
{
    QList<QDBusObjectPath> paths;
    // An array of object paths can arrive still marshalled, as a QDBusArgument to be streamed out,
    // or already converted to a list; both forms end up in the same result.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> paths;
    else
        paths = qvariant_cast<QList<QDBusObjectPath>>(value);
    return paths;
}

} // namespace

QString PrivateColord::missing()
{
    // The mount namespace and the bind mount both need root's rights, so the effective user is
    // what counts.
    if (::geteuid() != 0)
        return QStringLiteral("colord needs root to run in a mount namespace of its own");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare is not installed");
    if (ColordBinary().isEmpty())
        return QStringLiteral("colord is not installed");
    if (!QFileInfo(kStateFolder).isDir())
        return QStringLiteral("there is no ") + kStateFolder + QStringLiteral(" to bind a private folder over");
    return {};
}

PrivateColord::PrivateColord(const QString& busAddress, int timeoutMs)
{
    // Must come before the first CreateDevice or CreateProfile: Qt can put a string map into a
    // message as a{ss} only once the type is registered.
    qDBusRegisterMetaType<StringMap>();
    // Returning here leaves mFolder, mConnectionName and mDaemon empty, and the destructor tests
    // for each of these.
    if (const QString why = missing(); !why.isEmpty()) {
        mFailure = why;
        return;
    }
    mFolder = QString::fromStdString(makeTempFolder("quello-colord"));
    // The source of the bind mount has to exist before the shell command runs; if the mount fails,
    // the && keeps colord from starting on the machine's real databases.
    QDir().mkpath(mFolder + QStringLiteral("/state"));
    mDaemon = DaemonOnBus(busAddress, mFolder + QStringLiteral("/colord.log"));
    // unshare and sh exec in turn, so the process started here is colord itself.
    mDaemon->start(QStringLiteral("unshare"),
                   {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                    QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount --bind '%1/state' %2 && exec %3 --verbose")
                        .arg(mFolder, kStateFolder, ColordBinary())});
    if (!mDaemon->waitForStarted(timeoutMs)) {
        mFailure = QStringLiteral("unshare did not start");
        return;
    }
    // Qt keeps connections by name for the whole process, so the name takes the folder's unique
    // last part: /tmp/quello-colord-ab12CD gives quello-test-colord-quello-colord-ab12CD. Two
    // fixtures in one process therefore do not share a connection.
    mConnectionName = QStringLiteral("quello-test-colord-") + mFolder.section(QLatin1Char('/'), -1);
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, mConnectionName);
    if (!bus.isConnected()) {
        mFailure = QStringLiteral("no connection to the bus ") + busAddress;
        return;
    }
    qclock::Clock& clock = qclock::Clock::instance();
    // The limit starts anew here, after waitForStarted() has had up to timeoutMs of its own. The
    // cast comes before the multiplication because a 32-bit int would overflow above 2,147,483 ms.
    const std::int64_t end = clock.microseconds() + std::int64_t(timeoutMs) * 1000;
    for (;;) {
        if (NameOwned(kService)) {
            // Polkit gets the same end time, not a fresh limit: with 5000 ms and colord up after
            // 3000, about 2000 remain for it.
            StartPolkit(busAddress, end);
            return;
        }
        if (mDaemon->state() == QProcess::NotRunning || clock.microseconds() >= end) {
            mFailure = QStringLiteral("colord did not take its name on the bus within %1 ms; its log:\n%2")
                           .arg(timeoutMs)
                           .arg(log());
            return;
        }
        clock.sleepMs(100);
    }
}

// Asks the bus itself and not the service, so the question has an answer even while nobody owns
// the name. An error reply or a timeout counts as not owned.
bool PrivateColord::NameOwned(const QString& name) const
{
    QDBusMessage has = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("NameHasOwner"));
    has << name;
    const QDBusMessage reply = QDBusConnection(mConnectionName).call(has, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

void PrivateColord::StartPolkit(const QString& busAddress, std::int64_t endUs)
{
    // Neither a missing polkitd nor one that is too slow sets mFailure; the fixture stays usable
    // for root callers.
    if (!QFileInfo(kPolkitd).isExecutable())
        return;
    mPolkit = DaemonOnBus(busAddress, mFolder + QStringLiteral("/polkit.log"));
    mPolkit->start(kPolkitd, {QStringLiteral("--no-debug")});
    qclock::Clock& clock = qclock::Clock::instance();
    // Waits for polkit's name on the bus; without it colord refuses every other
    // account all the same, saying that it could not ask.
    while (mPolkit->state() != QProcess::NotRunning && clock.microseconds() < endUs &&
           !NameOwned(QStringLiteral("org.freedesktop.PolicyKit1")))
        clock.sleepMs(100);
}

PrivateColord::~PrivateColord()
{
    // Polkit ends first, while colord is still on the bus, and the folder goes last because both
    // daemons keep their logs, and colord its state, inside it.
    EndDaemon(mPolkit.get());
    if (!mConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(mConnectionName);
    EndDaemon(mDaemon.get());
    if (!mFolder.isEmpty())
        QDir(mFolder).removeRecursively();
}

QString PrivateColord::log() const
{
    // Only the last 20,000 bytes are returned, which keeps a failure message readable; a log that
    // cannot be opened gives an empty string.
    QFile file(mFolder + QStringLiteral("/colord.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(20000)) : QString();
}

QString PrivateColord::call(const QString& object, const QString& interface, const QString& method,
                            const QVariantList& arguments, QVariant* answer) const
{
    QDBusConnection bus(mConnectionName);
    QDBusMessage message = QDBusMessage::createMethodCall(kService, object, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
    // A timeout or a lost connection also comes back as an error message, so it takes this path as
    // well. The answer is then left untouched, which chooseDefault() relies on when it tries a
    // second call with the same variable.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return method + QStringLiteral(": ") + reply.errorName() + QStringLiteral(" ") + reply.errorMessage();
    if (answer)
        *answer = reply.arguments().value(0);
    return {};
}

// An output name that is null selects every display device, but one that is empty and not null is
// compared like any other, and so matches devices without an XRANDR_name. A failed listing looks
// the same as no devices.
QStringList PrivateColord::displayDevices(const QString& outputName) const
{
    QStringList found;
    QVariant listed;
    if (!call(kManagerPath, kManager, QStringLiteral("GetDevicesByKind"), {QStringLiteral("display")}, &listed).isEmpty())
        return found;
    for (const QDBusObjectPath& device : PathsOf(listed)) {
        QVariant metadata;
        // A device whose metadata cannot be read is left out and the search goes on.
        if (!call(device.path(), kProperties, QStringLiteral("Get"), {kDevice, QStringLiteral("Metadata")}, &metadata)
                 .isEmpty())
            continue;
        StringMap map;
        // Properties.Get wraps its result in a variant, so the map needs three steps: the
        // QDBusVariant, the marshalled argument inside it, then the string map.
        metadata.value<QDBusVariant>().variant().value<QDBusArgument>() >> map;
        if (outputName.isNull() || map.value(QStringLiteral("XRANDR_name")) == outputName)
            found << device.path();
    }
    return found;
}

QStringList PrivateColord::displayDeviceIds() const
{
    QStringList ids;
    for (const QString& device : displayDevices(QString())) {
        QVariant id;
        // A device that does not tell its id is dropped, so the list can be shorter than the one
        // from displayDevices().
        if (call(device, kProperties, QStringLiteral("Get"), {kDevice, QStringLiteral("DeviceId")}, &id).isEmpty())
            ids << id.value<QDBusVariant>().variant().toString();
    }
    return ids;
}

int PrivateColord::devicesOf(const QString& outputName) const
{
    return int(displayDevices(outputName).size());
}

QString PrivateColord::defaultProfileOf(const QString& outputName) const
{
    // With several devices for one output only the first is looked at, the same one that
    // chooseDefault() changes.
    const QStringList devices = displayDevices(outputName);
    if (devices.isEmpty())
        return {};
    QVariant profiles;
    if (!call(devices.first(), kProperties, QStringLiteral("Get"), {kDevice, QStringLiteral("Profiles")}, &profiles)
             .isEmpty())
        return {};
    // The first entry of Profiles is taken as the default. No device, no profile and a failed call
    // all give an empty string here.
    const QList<QDBusObjectPath> list = PathsOf(profiles.value<QDBusVariant>().variant());
    if (list.isEmpty())
        return {};
    QVariant filename;
    if (!call(list.first().path(), kProperties, QStringLiteral("Get"), {kProfile, QStringLiteral("Filename")}, &filename)
             .isEmpty())
        return {};
    return filename.value<QDBusVariant>().variant().toString();
}

QString PrivateColord::makeDisplayDevice(const QString& outputName)
{
    // XRANDR_name is the key by which displayDevices() finds the device again; for the output DP-1
    // the device id becomes xrandr-desktop-DP-1.
    const StringMap properties{{QStringLiteral("Kind"), QStringLiteral("display")},
                               {QStringLiteral("Mode"), QStringLiteral("physical")},
                               {QStringLiteral("Colorspace"), QStringLiteral("rgb")},
                               {QStringLiteral("XRANDR_name"), outputName}};
    return call(kManagerPath, kManager, QStringLiteral("CreateDevice"),
                {QStringLiteral("xrandr-desktop-") + outputName, QStringLiteral("normal"),
                 QVariant::fromValue(properties)},
                nullptr);
}

QString PrivateColord::chooseDefault(const QString& outputName, const QString& profileFile)
{
    const QStringList devices = displayDevices(outputName);
    if (devices.isEmpty())
        return QStringLiteral("colord holds no display device for ") + outputName;
    QVariant profile;
    // Any error counts as "not known yet" and leads to CreateProfile, so the profile is read from
    // disk only in that case.
    if (!call(kManagerPath, kManager, QStringLiteral("FindProfileByFilename"), {profileFile}, &profile).isEmpty()) {
        QFile file(profileFile);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + profileFile;
        // The id depends on the contents alone: icc- and the 32 hex digits of the MD5 sum. The
        // file's name plays no part in it.
        const QString id = QStringLiteral("icc-") +
                           QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
        const StringMap properties{{QStringLiteral("Filename"), profileFile}};
        if (QString why = call(kManagerPath, kManager, QStringLiteral("CreateProfile"),
                               {id, QStringLiteral("normal"), QVariant::fromValue(properties)}, &profile);
            !why.isEmpty())
            return why;
    }
    // Both calls answer with a plain object path, so no variant has to be unwrapped as with
    // Properties.Get.
    const QDBusObjectPath path = profile.value<QDBusObjectPath>();
    // "Already has profile" is no failure: the default is what counts.
    (void)call(devices.first(), kDevice, QStringLiteral("AddProfile"),
               {QStringLiteral("hard"), QVariant::fromValue(path)}, nullptr);
    // The profile must already belong to the device, hence AddProfile before this; only this
    // call's result reaches the caller.
    return call(devices.first(), kDevice, QStringLiteral("MakeProfileDefault"), {QVariant::fromValue(path)}, nullptr);
}

} // namespace testsupport
