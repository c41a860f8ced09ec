/*
 * Acts as an assistive tool for the programs on one X display, over a private D-Bus daemon that
 * serves as both session and accessibility bus. The constructor brings up the bus, the root window
 * property, the registry, the monitor and the event registrations in that order, and stops at the
 * first failure with mFailure set. The monitor writes state changes to a file, from which the menu
 * and focus queries each take what is new to them. The tree queries ask the programs directly over
 * mConnection, which they use unchecked, so they need a constructor that got that far.
 */
#include "tests/support/ScreenReader.h"

#include "tests/support/PrivateWorld.h"
#include "tests/support/XClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace testsupport {

namespace {

// This limit holds for each of the three waits of the constructor separately, so together they can
// take about 90 s.
constexpr int kStartMs = 30000;
constexpr int kCallMs = 5000;
const char* const kAccessible = "org.a11y.atspi.Accessible";
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

// The registry daemon usually lies outside the PATH, in a folder that differs between
// distributions; the first executable one is taken, and an empty string means none.
QString Registryd()
{
    for (const char* path : {"/usr/libexec/at-spi2-registryd", "/usr/lib/at-spi2-core/at-spi2-registryd",
                             "/usr/lib/at-spi2/at-spi2-registryd"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    return {};
}

} // namespace

// Answers the first tool that is missing, or an empty string when all are there.
QString ScreenReader::missingTool()
{
    for (const char* tool : {"dbus-daemon", "dbus-monitor"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    if (Registryd().isEmpty())
        return QStringLiteral("at-spi2-registryd");
    return {};
}

ScreenReader::ScreenReader(const QString& display) : mDisplay(display)
{
    mFolder = QString::fromStdString(makeTempFolder("screen-reader"));
    mAddress = QStringLiteral("unix:path=") + mFolder + QStringLiteral("/bus");
    {
        // The block closes the file, and so flushes it, before the daemon is started to read it.
        QFile config(mFolder + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly)) {
            mFailure = QStringLiteral("cannot write the bus configuration");
            return;
        }
        // The policy has to let any connection own a name, or the registry could not claim its
        // own; the eavesdrop rules let a connection receive messages not addressed to it.
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>%1</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)")
                         .arg(mAddress)
                         .toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), mAddress);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), mAddress);
    for (QProcess* process : {&mBus.process, &mRegistry.process, &mMonitor.process}) {
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
    }
    // Output goes to a file, so nobody has to drain a pipe while the process runs.
    mBus.process.setStandardOutputFile(mFolder + QStringLiteral("/bus.txt"));
    mBus.process.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + mFolder + QStringLiteral("/bus.conf")});
    // QtDBus keeps connections by name for the whole process, so the folder's name goes in to tell
    // one reader's connection from another's.
    const QString name = QStringLiteral("screen-reader-") + QFileInfo(mFolder).fileName();
    const bool connected = WaitUntil([&] {
        if (!QFileInfo::exists(mFolder + QStringLiteral("/bus")))
            return false;
        // connectToBus hands back the existing connection of that name, even one that failed, so
        // the earlier attempt is dropped before each new one.
        QDBusConnection::disconnectFromBus(name);
        mConnection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(mAddress, name));
        return mConnection->isConnected();
    }, kStartMs);
    if (!connected) {
        mFailure = QStringLiteral("the accessibility bus did not come up within %1 s").arg(kStartMs / 1000);
        return;
    }

    // Where the toolkit looks for the accessibility bus of the display.
    mX = XClient::kept(display);
    if (!mX->setRootString("AT_SPI_BUS", mAddress.toUtf8())) {
        mFailure = QStringLiteral("could not name the bus on the root window of ") + display;
        return;
    }

    mRegistry.process.setStandardOutputFile(mFolder + QStringLiteral("/registry.txt"));
    mRegistry.process.start(Registryd(), QStringList());
    // A started process is not yet a usable registry; owning its bus name is the sign. A failed
    // query reads as false and the wait goes on.
    const auto registered = [&] {
        return mConnection->interface()->isServiceRegistered(QStringLiteral("org.a11y.atspi.Registry")).value();
    };
    if (!WaitUntil(registered, kStartMs)) {
        mFailure = QStringLiteral("the accessibility registry did not come up within %1 s").arg(kStartMs / 1000);
        return;
    }

    // The monitor writes every state change; it is in place once it has written a
    // change this reader sends itself.
    mMonitor.process.setStandardOutputFile(mFolder + QStringLiteral("/events.txt"));
    mMonitor.process.start(QStringLiteral("dbus-monitor"),
                   {QStringLiteral("--address"), mAddress,
                    QStringLiteral("type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'")});
    // The signal is sent again on each try, because one sent before the monitor has subscribed is
    // lost.
    const bool listening = WaitUntil([&] {
        QDBusMessage ready = QDBusMessage::createSignal(QStringLiteral("/screenreader/ready"),
                                                        QStringLiteral("org.a11y.atspi.Event.Object"),
                                                        QStringLiteral("StateChanged"));
        // The arguments have the shape of a real state change, so newEvents counts these signals
        // too; their state "ready" is one that neither menuShown nor focusTaken looks for.
        ready << QStringLiteral("ready") << 1 << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
        mConnection->send(ready);
        QFile events(mFolder + QStringLiteral("/events.txt"));
        return events.open(QIODevice::ReadOnly) && events.readAll().contains("/screenreader/ready");
    }, kStartMs);
    if (!listening) {
        mFailure = QStringLiteral("the bus monitor wrote nothing within %1 s").arg(kStartMs / 1000);
        return;
    }

    // The toolkit sends only the events someone listens to, as the registry tells it.
    for (const char* event : {"object:state-changed:showing", "object:state-changed:focused"}) {
        QDBusMessage listen = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        listen << QString::fromLatin1(event) << QStringList() << QString();
        const QDBusMessage reply = mConnection->call(listen, QDBus::Block, kCallMs);
        // A call that runs into its time limit also comes back as an error message, so it ends up
        // here as well.
        if (reply.type() == QDBusMessage::ErrorMessage) {
            mFailure = QStringLiteral("the registry refused to pass on %1: %2").arg(event, reply.errorMessage());
            return;
        }
    }
}

ScreenReader::~ScreenReader()
{
    // The processes end with their members, the bus last.
    if (mConnection) {
        // The name is taken first because the handle must go before the disconnect: QtDBus closes
        // a connection only once no object refers to it any more.
        const QString name = mConnection->name();
        mConnection.reset();
        QDBusConnection::disconnectFromBus(name);
    }
}

// Only the session bus is replaced. DISPLAY stays as base has it, so the caller must have set it
// to the display this reader was made for.
QProcessEnvironment ScreenReader::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), mAddress);
    return base;
}

// Reads the whole file each time and counts matches, not bytes: with read at 3 and five matches in
// the file, it returns the last two and sets read to 5. A change that is only half written does
// not match yet and is picked up by a later call.
std::vector<ScreenReader::Event> ScreenReader::newEvents(int& read) const
{
    std::vector<Event> events;
    QFile file(mFolder + QStringLiteral("/events.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return events;
    const QString text = QString::fromUtf8(file.readAll());
    // Only a value of 1, a state gained, matches; the same state being lost is written with 0 and
    // is passed over.
    static const QRegularExpression change(QStringLiteral(
        "signal [^\\n]*sender=(\\S+) [^\\n]*path=([^;]+); interface=org\\.a11y\\.atspi\\.Event\\.Object; "
        "member=StateChanged\\n\\s+string \"(\\w+)\"\\n\\s+int32 1\\n"));
    int index = 0;
    for (auto it = change.globalMatch(text); it.hasNext(); ++index) {
        const auto m = it.next();
        if (index >= read)
            events.push_back({m.captured(1), m.captured(2), m.captured(3)});
    }
    read = std::max(read, index);
    return events;
}

// Calls a method and gives its first result as text. An error, a timeout and a reply without
// arguments all give an empty string, so a caller cannot tell them from an empty answer.
QString ScreenReader::call(const QString& sender, const QString& path, const char* interface, const char* method,
                           const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(sender, path, QString::fromLatin1(interface),
                                                          QString::fromLatin1(method));
    message.setArguments(arguments);
    const QDBusMessage reply = mConnection->call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant first = reply.arguments().front();
    // Properties.Get wraps its value in a variant, which is opened here; a method such as
    // GetRoleName answers the plain string.
    return first.canConvert<QDBusVariant>() ? first.value<QDBusVariant>().variant().toString() : first.toString();
}

// Each child comes with its own bus name as well as its path, since it may live in another process
// than its parent. A failed call looks like an object without children.
std::vector<std::pair<QString, QString>> ScreenReader::children(const QString& sender, const QString& path) const
{
    std::vector<std::pair<QString, QString>> found;
    QDBusMessage message = QDBusMessage::createMethodCall(sender, path, QString::fromLatin1(kAccessible),
                                                          QStringLiteral("GetChildren"));
    const QDBusMessage reply = mConnection->call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return found;
    // The begin and end calls must follow the nesting of the reply, an array of structures, or the
    // values are misread.
    const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString bus;
        QDBusObjectPath child;
        list.beginStructure();
        list >> bus >> child;
        list.endStructure();
        found.emplace_back(bus, child.path());
    }
    list.endArray();
    return found;
}

// Makes two blocking calls, one for the name and one for the role. The enabled flag is not asked
// for here; menuShown fills it in.
ScreenReader::Item ScreenReader::item(const QString& sender, const QString& path) const
{
    return {call(sender, path, "org.freedesktop.DBus.Properties", "Get",
                 {QString::fromLatin1(kAccessible), QStringLiteral("Name")}),
            call(sender, path, kAccessible, "GetRoleName")};
}

bool ScreenReader::enabled(const QString& sender, const QString& path) const
{
    // The state set: two words of bits, ENABLED (8) in the first.
    constexpr uint kEnabled = 1u << 8;
    QDBusMessage message =
        QDBusMessage::createMethodCall(sender, path, QString::fromLatin1(kAccessible), QStringLiteral("GetState"));
    const QDBusMessage reply = mConnection->call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QList<uint> states;
    reply.arguments().front().value<QDBusArgument>() >> states;
    // A first word of 256 has just bit 8 set and gives true. The emptiness check comes first
    // because front() needs an element.
    return !states.isEmpty() && (states.front() & kEnabled);
}

// Gives the items of the last menu shown since the previous call, or nothing when none was. It
// keeps its own count of events read, apart from focusTaken's, so neither query uses up events the
// other still needs.
std::optional<std::vector<ScreenReader::Item>> ScreenReader::menuShown()
{
    std::optional<std::vector<Item>> shown;
    for (const Event& event : newEvents(mMenusRead)) {
        if (event.state != QLatin1String("showing"))
            continue;
        const QString role = call(event.sender, event.path, kAccessible, "GetRoleName");
        // A "popup menu" passes and a "menu item" does not. An object that has gone by now answers
        // no role, so it is skipped too.
        if (!role.contains(QLatin1String("menu")) || role.contains(QLatin1String("item")))
            continue;
        std::vector<Item> items;
        for (const auto& [bus, child] : children(event.sender, event.path)) {
            items.push_back(item(bus, child));
            items.back().enabled = enabled(bus, child);
        }
        shown = items;
    }
    return shown;
}

// Gives the name of the last object focused since the previous call. The name is asked for now,
// not recorded with the event, so an object that has gone or has no name gives an empty text
// rather than no value.
std::optional<QString> ScreenReader::focusTaken()
{
    std::optional<QString> taken;
    for (const Event& event : newEvents(mFocusRead))
        if (event.state == QLatin1String("focused"))
            taken = item(event.sender, event.path).text;
    return taken;
}

void ScreenReader::collectTexts(const QString& sender, const QString& path, int depth, QStringList& texts) const
{
    const QString name = item(sender, path).text;
    if (!name.isEmpty())
        texts << name;
    // From 0 to -1 means the whole text. An object without the Text interface answers with an
    // error, which call turns into an empty string.
    const QString text = call(sender, path, "org.a11y.atspi.Text", "GetText", {0, -1});
    // A label often has the same name and content, which is then listed once.
    if (!text.isEmpty() && text != name)
        texts << text;
    // The window itself is depth 0, so objects down to depth 8 are read and deeper ones are left
    // out; this also bounds the number of blocking calls.
    if (depth < 8)
        for (const auto& [bus, child] : children(sender, path))
            collectTexts(bus, child, depth + 1, texts);
}

// The children of the registry's root are the running applications, and their children are the
// windows. A window without any text still gets its own, empty, list.
std::vector<QStringList> ScreenReader::windowTexts() const
{
    std::vector<QStringList> windows;
    for (const auto& [app, root] : children(QStringLiteral("org.a11y.atspi.Registry"), kRoot))
        for (const auto& [bus, window] : children(app, root)) {
            QStringList texts;
            collectTexts(bus, window, 0, texts);
            windows.push_back(texts);
        }
    return windows;
}

std::pair<bool, QStringList> ScreenReader::waitForText(const std::function<bool(const QString&)>& wanted,
                                                       int limitMs) const
{
    QStringList said;
    const bool found = WaitUntil(
        [&] {
            // Each try starts afresh, so the caller gets the texts of the last look only, which on
            // failure show what was there instead. The predicate sees one text at a time, never
            // several joined.
            said.clear();
            for (const QStringList& window : windowTexts())
                said << window;
            return std::any_of(said.begin(), said.end(), wanted);
        },
        limitMs);
    return {found, said};
}

// Does nothing when the constructor failed before it had its X client.
void ScreenReader::key(const QString& name) const
{
    if (mX)
        mX->keys({name});
}

// Presses the key until the wanted object takes the focus, and returns the names heard on the way.
// A press that moves no focus costs the full 10 s and adds no name, so three such presses take 30
// s. Reading starts after the last focus event already read, so an unread earlier change can
// answer the first press.
std::pair<bool, QStringList> ScreenReader::keyUntilFocused(const QString& name, const QString& wanted, int maxPresses)
{
    QStringList heard;
    for (int press = 0; press < maxPresses; ++press) {
        key(name);
        if (const auto taken = WaitUntil([&] { return focusTaken(); }, 10000)) {
            heard << *taken;
            if (*taken == wanted)
                return {true, heard};
        }
    }
    return {false, heard};
}

} // namespace testsupport
