// The colord back end of the profile publishers: org.freedesktop.ColorManager on the
// system bus. Each display's device gets the display's profile as a hard relation and
// as its default; a desktop that applies colord's default (or a loader following
// colord) then puts the same curves in force as the utility, and colour-managed
// programs that ask colord find the same profile. The display's device is:
//   - the one the desktop made for the X output, found by its output name or the
//     MD5 of its EDID;
//   - on a Wayland desktop, where Xwayland names its outputs itself and shows no
//     EDID, the one the compositor made for the monitor: the only display device of
//     another program's while one monitor is connected; with several, the one the
//     compositor marks as its primary monitor's for the display on Xwayland's
//     primary output, and with two the other one for the other display. Where
//     nothing tells the compositor's devices apart, the profile goes to none of
//     them (nor to the monitor's X atom: ProfilePublishing.cpp), and the user is
//     told;
//   - else one made here, where nobody made one.
//
// colord refusing the account a change (polkit's answer) is said, with colord's
// words and what colord keeps. Each default made here is marked in the device's
// metadata with the copy of the suite that made it, so that another copy on the
// same desktop (root's, another home's) takes it for no choice of the user's.
//
// The other way round, a default the user chose in the desktop's colour settings is
// the user's latest choice: what was last handed to colord (or taken from it) for
// each display is remembered by the profile's identity (its file's MD5, and colord's
// checksum, which for a profile with an ID in its header is that ID), so that a hard
// default that differs from it is told apart from the profile the utility put there
// (under whatever file colord knows it) and from a profile the desktop only guessed
// (a soft relation, as a profile made from the EDID).
//
// colord may be missing, slow or gone: it is spoken to on a thread of its own, every
// call has a short limit, and once a call went unanswered colord is left alone for a
// while. The main thread only hands the displays' profiles over and reads what the
// thread last found; colord's reports (a device added, a default changed, colord
// started again) reach the thread, which hands the profiles over again where a
// device is new.

#include "platform/profile/ProfilePublishing.h"
#include "platform/profile/XMonitorOrder.h"

#include "platform/clock/Clock.h"
#include "platform/display/XServer.h"
#include "platform/folders/Folders.h"
#include "platform/notifications/SessionBus.h"
#include "platform/profile/IccContainer.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace qprofile {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ColorManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/ColorManager");
const QString kManager = QStringLiteral("org.freedesktop.ColorManager");
const QString kDevice = QStringLiteral("org.freedesktop.ColorManager.Device");
const QString kProfile = QStringLiteral("org.freedesktop.ColorManager.Profile");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// colord answers in milliseconds; a limit this short keeps a hung daemon from
// holding the hand-over up noticeably.
constexpr int kCallLimitMs = 2000;
// After a call went unanswered colord is left alone this long.
constexpr std::int64_t kQuietAfterNoReplyUs = 60LL * 1000 * 1000;

// The devices this back end makes itself, when nobody made one for a display.
const QString kOwnDevicePrefix = QStringLiteral("quello-display-");

// The device's metadata that names the copy of the suite that made its default:
// "<profile MD5>|<uid>|<settings folder>". Two copies on one desktop (root's with
// its own home and the user's, or two homes of one account) know each other's
// hand-over by it, and a default the user chose since by its other MD5.
const QString kPublisherKey = QStringLiteral("QuelloPublishedBy");

// The process that made the mark, "<pid>:<start time>" (the start time in clock ticks
// after boot, as /proc gives it), beside the mark: a mark whose process is gone (the
// copy quit, crashed, or the machine restarted) names no copy, and counts for nothing.
// A mark without it, of an earlier version, names its copy alone.
const QString kPublisherProcessKey = QStringLiteral("QuelloPublishedByProcess");

// The start time of a running process, as field 22 of /proc/<pid>/stat; "" when
// there is no such process.
QString processStart(long pid)
{
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return {};
    // The command name in parentheses may hold blanks: the fields count from its end.
    const QByteArray stat(buffer, int(got));
    const int end = stat.lastIndexOf(')');
    if (end < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // Field 3 (the state) is the first after the name; the start time is field 22.
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}

QString thisProcess()
{
    static const QString process = QString::number(::getpid()) + QLatin1Char(':') + processStart(::getpid());
    return process;
}

// Whether the process a mark names is gone; false for a mark that names none.
bool markedProcessGone(const QString& process)
{
    if (process.isEmpty())
        return false;
    bool number = false;
    const long pid = process.section(QLatin1Char(':'), 0, 0).toLong(&number);
    return !number || pid <= 0 || processStart(pid) != process.section(QLatin1Char(':'), 1);
}

// This copy, as the mark names it.
QString copyId()
{
    return QString::number(::getuid()) + QLatin1Char('|') + QString::fromStdString(qfolders::configHome());
}

// A copy as the user reads of it: its account and settings folder.
QString copyDescription(const QString& id)
{
    const uid_t uid = uid_t(id.section(QLatin1Char('|'), 0, 0).toULong());
    QString account = QStringLiteral("uid ") + QString::number(uid);
    // On colord's thread: the reentrant look-up.
    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        account = QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("account %1, settings in %2").arg(account, id.section(QLatin1Char('|'), 1));
}

using StringMap = QMap<QString, QString>;

QString hexMd5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString hexMd5(const std::vector<uint8_t>& bytes)
{
    return hexMd5(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
}

QList<QDBusObjectPath> pathsOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) {
        QList<QDBusObjectPath> paths;
        value.value<QDBusArgument>() >> paths;
        return paths;
    }
    return qvariant_cast<QList<QDBusObjectPath>>(value);
}

StringMap stringMapOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) {
        StringMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return qvariant_cast<StringMap>(value);
}

QString systemBusAddress()
{
    const char* given = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return given && *given ? QString::fromLocal8Bit(given) : QStringLiteral("unix:path=/run/dbus/system_bus_socket");
}

// colord's checksum of a profile (its metadata's FILE_checksum, and the id colord
// gives a profile it finds itself, "icc-" and the checksum): the profile ID in the
// file's header where it has one, as the system profiles colord installs do, else
// the MD5 of the whole file.
QString colordChecksum(const std::vector<uint8_t>& bytes)
{
    constexpr std::size_t kIdAt = 84, kIdSize = 16;
    if (bytes.size() >= 128 && std::any_of(bytes.begin() + kIdAt, bytes.begin() + kIdAt + kIdSize,
                                           [](uint8_t b) { return b != 0; }))
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(bytes.data() + kIdAt), int(kIdSize)).toHex());
    return hexMd5(bytes);
}

// A profile as it was handed over or taken over: its file and its identity.
struct Handed {
    QString path;
    QString md5;      // the file's MD5; "" where the file could not be read, or in a
                      // record of an earlier version, which knew the file only
    QString checksum; // colord's checksum of it; "" in a record of an earlier version

    Handed() = default;
    Handed(QString file, const std::vector<uint8_t>& bytes)
        : path(std::move(file)), md5(hexMd5(bytes)), checksum(colordChecksum(bytes))
    {
    }

    // The same profile, known by what it is: the files' MD5s where both are known,
    // else colord's checksum, else the file.
    bool same(const Handed& other) const
    {
        if (!md5.isEmpty() && !other.md5.isEmpty())
            return md5 == other.md5;
        if (!checksum.isEmpty() && !other.checksum.isEmpty())
            return checksum == other.checksum;
        // A profile without an ID in its header: colord's checksum is the file's MD5.
        if ((!md5.isEmpty() && md5 == other.checksum) || (!other.md5.isEmpty() && other.md5 == checksum))
            return true;
        return path == other.path;
    }

    // Whether the profile is the one of that file MD5 (as a copy's mark names it).
    bool hasMd5(const QString& fileMd5) const
    {
        return !md5.isEmpty() ? md5 == fileMd5 : checksum == fileMd5;
    }
};

// One display device as colord lists it.
struct DeviceFacts {
    QString object;
    QString deviceId;
    QString defaultProfile; // object path; "" when the device has no profile
    StringMap metadata;
};

// A display's device, as found.
struct Found {
    DesktopReach reach = DesktopReach::Unknown;
    std::optional<DeviceFacts> device;
    // The number of the compositor's devices, where they could not be told apart.
    int candidates = 0;
};

} // namespace

namespace detail {

class ColordDevices;

// The watch handed to the program: lives on the main thread, where changed runs.
class ColordWatch final : public QObject, public PublishingWatch {
    Q_OBJECT
public:
    ColordWatch(ColordDevices& owner, std::function<void(bool)> changed);
    ~ColordWatch() override;

    // On the main thread: once for every burst of reports.
    void report(bool serviceCame)
    {
        serviceCame_ = serviceCame_ || serviceCame;
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                const bool came = serviceCame_;
                serviceCame_ = false;
                if (changed_)
                    changed_(came);
            },
            Qt::QueuedConnection);
    }

private:
    ColordDevices& owner_;
    std::function<void(bool)> changed_;
    bool pending_ = false;
    bool serviceCame_ = false;
};

// The thread's side: every word with colord. Made on the thread and living there,
// so that colord's signals are delivered to it there.
class ColordWorker final : public QObject {
    Q_OBJECT
public:
    explicit ColordWorker(ColordDevices& owner) : owner_(owner) {}
    ~ColordWorker() override;

    // Connects to the system bus where it answers, listens to colord, and asks the
    // bus to start colord where nothing started it yet.
    void begin();
    // Hands the latest displays over, then reads back what colord holds.
    void flush();

public slots:
    void deviceAdded(const QDBusObjectPath& object);
    void changed();
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    bool ready();
    QDBusMessage call(const QString& object, const QString& interface, const QString& method,
                      const QVariantList& arguments);
    QVariant property(const QString& object, const QString& interface, const QString& name);
    static QString firstPath(const QDBusMessage& reply);
    std::vector<DeviceFacts> devices();
    std::vector<detail::XMonitor> xMonitors();
    Found deviceOf(const qdisplay::DisplayInfo& display, const std::vector<detail::XMonitor>& monitors,
                   const std::vector<DeviceFacts>& devices);
    Found compositorDeviceOf(int m, const std::vector<detail::XMonitor>& monitors,
                             const std::vector<const DeviceFacts*>& others);
    std::optional<DeviceFacts> makeOwnDevice(const qdisplay::DisplayInfo& display,
                                             const std::vector<detail::XMonitor>& monitors);
    QString profileObject(const std::string& path, const std::vector<uint8_t>& bytes);
    std::optional<Handed> hardDefault(const DeviceFacts& device);
    QString otherCopyOf(const DeviceFacts& device, const Handed& chosen) const;
    bool markedByLiveCopy(const DeviceFacts& device) const;
    // Marks the device's default as this copy's hand-over of the profile of that MD5.
    void mark(const DeviceFacts& device, const QString& md5);
    QString profileFile(const QString& object);
    void remember(const QString& uuid, const Handed& handed);
    void loadSync();
    void scheduleFlush();

    ColordDevices& owner_;
    QString connectionName_;
    bool connected_ = false;
    std::unique_ptr<detail::XConnection> x_;
    std::map<QString, Handed> sync_;
    bool syncLoaded_ = false;
    std::int64_t quietUntilUs_ = 0;
    bool gaveUp_ = false;
    bool flushPosted_ = false;
    // The next flush hands every display over again: a device is new or colord is.
    bool serviceCame_ = false;
    int xwayland_ = -1;
    // What the user was last told per display and kind, so that each is said once.
    std::map<QString, QString> told_;
    // colord's last refusal of a change (its error's name and words), since cleared.
    QString refusal_;
    // The devices made here, and those of them deleted since.
    std::set<QString> made_;
    std::set<QString> deleted_;
};

class ColordDevices final : public ProfilePublisher {
public:
    ColordDevices(std::string xDisplayName, std::string syncFile)
        : xDisplayName_(std::move(xDisplayName)), syncFile_(std::move(syncFile))
    {
        qDBusRegisterMetaType<StringMap>();
    }

    ~ColordDevices() override
    {
        if (!thread_)
            return;
        // No further call starts; one in progress ends within its limit.
        ending_ = true;
        thread_->quit();
        thread_->wait();
    }

    void publish(const std::vector<PublishedDisplay>& displays) override
    {
        std::lock_guard lock(mutex_);
        latest_ = displays;
        for (const PublishedDisplay& d : displays)
            if (d.chosenNow)
                chosenNow_.insert(QString::fromStdString(d.display.uuid));
        havePublish_ = true;
        postFlush();
    }

    std::optional<DesktopChoice> desktopChoice(const qdisplay::DisplayInfo& display) override
    {
        std::lock_guard lock(mutex_);
        const auto found = choices_.find(QString::fromStdString(display.uuid));
        if (found == choices_.end())
            return std::nullopt;
        return found->second;
    }

    void refuseDesktopChoice(const qdisplay::DisplayInfo& display) override
    {
        std::lock_guard lock(mutex_);
        const QString uuid = QString::fromStdString(display.uuid);
        if (const auto found = choiceIds_.find(uuid); found != choiceIds_.end())
            refused_[uuid] = found->second;
        choices_.erase(uuid);
        postFlush();
    }

    DisplayReach desktopReach(const qdisplay::DisplayInfo& display) override
    {
        std::lock_guard lock(mutex_);
        const auto found = reach_.find(QString::fromStdString(display.uuid));
        return found == reach_.end() ? DisplayReach{} : found->second;
    }

    std::vector<std::string> takeDesktopNotes() override
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> notes;
        notes.swap(notes_);
        return notes;
    }

    std::unique_ptr<PublishingWatch> watchDesktop(std::function<void(bool)> changed) override
    {
        auto watch = std::make_unique<ColordWatch>(*this, std::move(changed));
        {
            std::lock_guard lock(mutex_);
            watch_ = watch.get();
            postFlush();
        }
        return watch;
    }

    void forgetWatch(ColordWatch* watch)
    {
        std::lock_guard lock(mutex_);
        if (watch_ == watch)
            watch_ = nullptr;
    }

private:
    friend class ColordWorker;

    // The thread, started with the first publish or watch. Caller holds mutex_.
    void postFlush()
    {
        if (!thread_) {
            thread_.reset(QThread::create([this] {
                ColordWorker worker(*this);
                {
                    std::lock_guard lock(mutex_);
                    worker_ = &worker;
                }
                worker.begin();
                worker.flush();
                QEventLoop loop;
                loop.exec();
                std::lock_guard lock(mutex_);
                worker_ = nullptr;
            }));
            thread_->start();
            return;
        }
        if (worker_)
            QMetaObject::invokeMethod(worker_, [w = worker_] { w->flush(); }, Qt::QueuedConnection);
    }

    // On the thread: tells the main thread. Caller holds mutex_.
    void tellMain(bool serviceCame)
    {
        if (!watch_)
            return;
        QPointer<ColordWatch> watch = watch_;
        QMetaObject::invokeMethod(
            watch_,
            [watch, serviceCame] {
                if (watch)
                    watch->report(serviceCame);
            },
            Qt::QueuedConnection);
    }

    std::string xDisplayName_;
    std::string syncFile_;
    std::mutex mutex_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> ending_{false};
    ColordWorker* worker_ = nullptr;
    ColordWatch* watch_ = nullptr;
    // What the main thread handed over last, and what the thread found.
    std::vector<PublishedDisplay> latest_;
    bool havePublish_ = false;
    std::set<QString> chosenNow_;
    std::map<QString, DesktopChoice> choices_;
    std::map<QString, Handed> choiceIds_;
    std::map<QString, Handed> refused_;
    std::map<QString, DisplayReach> reach_;
    std::vector<std::string> notes_;
};

ColordWatch::ColordWatch(ColordDevices& owner, std::function<void(bool)> changed)
    : owner_(owner), changed_(std::move(changed))
{
}

ColordWatch::~ColordWatch()
{
    owner_.forgetWatch(this);
}

ColordWorker::~ColordWorker()
{
    if (connectionName_.isEmpty())
        return;
    if (connected_) {
        QDBusConnection bus(connectionName_);
        for (const char* signal : {"DeviceChanged", "ProfileAdded", "ProfileChanged"})
            bus.disconnect(kService, kManagerPath, kManager, QString::fromLatin1(signal), this, SLOT(changed()));
        bus.disconnect(kService, kManagerPath, kManager, QStringLiteral("DeviceAdded"), this,
                       SLOT(deviceAdded(QDBusObjectPath)));
        bus.disconnect(kBus, kBusPath, kBus, QStringLiteral("NameOwnerChanged"), this,
                       SLOT(ownerChanged(QString, QString, QString)));
    }
    QDBusConnection::disconnectFromBus(connectionName_);
}

void ColordWorker::begin()
{
    loadSync();
    const QString address = systemBusAddress();
    // Qt's connection waits for the bus's greeting without a limit of its own.
    if (!qnotify::busAnswers(address.toStdString(), kCallLimitMs))
        return;
    connectionName_ = QStringLiteral("quello-colord-devices");
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
    if (!bus.isConnected())
        return;
    connected_ = true;
    for (const char* signal : {"DeviceChanged", "ProfileAdded", "ProfileChanged"})
        bus.connect(kService, kManagerPath, kManager, QString::fromLatin1(signal), this, SLOT(changed()));
    bus.connect(kService, kManagerPath, kManager, QStringLiteral("DeviceAdded"), this,
                SLOT(deviceAdded(QDBusObjectPath)));
    // colord started or restarted: its devices are new.
    bus.connect(kBus, kBusPath, kBus, QStringLiteral("NameOwnerChanged"), this,
                SLOT(ownerChanged(QString, QString, QString)));
    // Where nothing started colord yet, asking for it starts it, as any client of it
    // does; its name coming brings the hand-over.
    QDBusMessage start = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("StartServiceByName"));
    start << kService << 0u;
    (void)bus.asyncCall(start, kCallLimitMs);
}

void ColordWorker::scheduleFlush()
{
    if (flushPosted_)
        return;
    flushPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushPosted_ = false;
            flush();
        },
        Qt::QueuedConnection);
}

void ColordWorker::deviceAdded(const QDBusObjectPath& object)
{
    // A device made here is nothing new.
    if (made_.count(object.path()))
        return;
    quietUntilUs_ = 0;
    serviceCame_ = true;
    scheduleFlush();
}

void ColordWorker::changed()
{
    quietUntilUs_ = 0;
    scheduleFlush();
}

void ColordWorker::ownerChanged(const QString& name, const QString&, const QString& newOwner)
{
    if (name != kService || newOwner.isEmpty())
        return;
    quietUntilUs_ = 0;
    serviceCame_ = true;
    scheduleFlush();
}

bool ColordWorker::ready()
{
    gaveUp_ = false;
    if (!connected_ || quietUntilUs_ > qclock::Clock::instance().microseconds())
        return false;
    QDBusMessage has = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("NameHasOwner"));
    has << kService;
    const QDBusMessage owned = QDBusConnection(connectionName_).call(has, QDBus::Block, kCallLimitMs);
    return owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
           owned.arguments().first().toBool();
}

QDBusMessage ColordWorker::call(const QString& object, const QString& interface, const QString& method,
                                const QVariantList& arguments)
{
    if (gaveUp_ || owner_.ending_)
        return {};
    QDBusMessage message = QDBusMessage::createMethodCall(kService, object, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = QDBusConnection(connectionName_).call(message, QDBus::Block, kCallLimitMs);
    // colord asks polkit whether this account may change its devices and profiles.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        (reply.errorName().endsWith(QStringLiteral(".FailedToAuthenticate")) ||
         reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")))
        refusal_ = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    if (reply.type() == QDBusMessage::ErrorMessage &&
        (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
         reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout") ||
         reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Disconnected"))) {
        gaveUp_ = true;
        quietUntilUs_ = qclock::Clock::instance().microseconds() + kQuietAfterNoReplyUs;
    }
    return reply;
}

QVariant ColordWorker::property(const QString& object, const QString& interface, const QString& name)
{
    const QDBusMessage reply = call(object, kProperties, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QString ColordWorker::firstPath(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusObjectPath>().path();
}

std::vector<detail::XMonitor> ColordWorker::xMonitors()
{
    if (!x_)
        x_ = std::make_unique<detail::XConnection>(owner_.xDisplayName_);
    return x_->open() ? x_->monitors() : std::vector<detail::XMonitor>{};
}

std::vector<DeviceFacts> ColordWorker::devices()
{
    std::vector<DeviceFacts> list;
    const QDBusMessage listed = call(kManagerPath, kManager, QStringLiteral("GetDevicesByKind"), {QStringLiteral("display")});
    if (listed.type() != QDBusMessage::ReplyMessage || listed.arguments().isEmpty())
        return list;
    for (const QDBusObjectPath& object : pathsOf(listed.arguments().first())) {
        const QDBusMessage all = call(object.path(), kProperties, QStringLiteral("GetAll"), {kDevice});
        if (all.type() != QDBusMessage::ReplyMessage || all.arguments().isEmpty())
            continue;
        QVariantMap facts;
        all.arguments().first().value<QDBusArgument>() >> facts;
        DeviceFacts device{object.path(), facts.value(QStringLiteral("DeviceId")).toString(), {}, {}};
        const QList<QDBusObjectPath> profiles = pathsOf(facts.value(QStringLiteral("Profiles")));
        if (!profiles.isEmpty())
            device.defaultProfile = profiles.first().path();
        device.metadata = stringMapOf(facts.value(QStringLiteral("Metadata")));
        list.push_back(std::move(device));
    }
    return list;
}

// The compositor's device of the display shown on monitors[m], among the devices
// no X output names: the only one while one monitor is connected; else the one the
// compositor marks as its primary monitor's (mutter's OutputPriority), which is the
// monitor it makes Xwayland's primary output, so that the root window's
// _ICC_PROFILE and that device hold the same profile; and the only other one beside
// it while two monitors are connected. Undecided wherever that leaves a choice.
Found ColordWorker::compositorDeviceOf(int m, const std::vector<detail::XMonitor>& monitors,
                                       const std::vector<const DeviceFacts*>& others)
{
    Found found;
    const auto decided = [&found](const DeviceFacts* device) {
        found.reach = DesktopReach::CompositorDevice;
        found.device = *device;
        return found;
    };
    if (others.size() == 1 && monitors.size() == 1)
        return decided(others.front());
    std::vector<const DeviceFacts*> primaries, rest;
    for (const DeviceFacts* device : others)
        (device->metadata.value(QStringLiteral("OutputPriority")) == QStringLiteral("primary") ? primaries : rest)
            .push_back(device);
    const auto xPrimaries = std::count_if(monitors.begin(), monitors.end(), [](const auto& x) { return x.primary; });
    const bool told = primaries.size() == 1 && xPrimaries == 1 && m >= 0;
    if (told && monitors[std::size_t(m)].primary)
        return decided(primaries.front());
    if (told && rest.size() == 1 && monitors.size() == 2)
        return decided(rest.front());
    found.reach = DesktopReach::Undecided;
    found.candidates = int(told ? rest.size() : others.size());
    return found;
}

Found ColordWorker::deviceOf(const qdisplay::DisplayInfo& display, const std::vector<detail::XMonitor>& monitors,
                             const std::vector<DeviceFacts>& devices)
{
    const int m = detail::monitorOf(monitors, display);
    const QString output = m >= 0 ? QString::fromStdString(monitors[std::size_t(m)].outputName) : QString();
    const QString edidMd5 = display.edid.empty() ? QString() : hexMd5(display.edid);
    const QString ownId = kOwnDevicePrefix + QString::fromStdString(display.uuid);
    std::optional<DeviceFacts> byName, byEdid, own;
    std::vector<const DeviceFacts*> others;
    std::set<QString> xOutputs;
    for (const detail::XMonitor& monitor : monitors)
        xOutputs.insert(QString::fromStdString(monitor.outputName));
    for (const DeviceFacts& device : devices) {
        const QString name = device.metadata.value(QStringLiteral("XRANDR_name"));
        if (device.deviceId == ownId)
            own = device;
        else if (device.deviceId.startsWith(kOwnDevicePrefix))
            continue; // another display's, made here
        else if (!output.isEmpty() && name == output && !byName)
            byName = device;
        else if (!edidMd5.isEmpty() && device.metadata.value(QStringLiteral("OutputEdidMd5")) == edidMd5 && !byEdid)
            byEdid = device;
        else if (!xOutputs.count(name))
            others.push_back(&device);
    }
    Found found;
    if (byName || byEdid) {
        found.reach = DesktopReach::DesktopDevice;
        found.device = byName ? byName : byEdid;
    } else if (xwayland_ == 1 && !others.empty()) {
        // Xwayland's outputs are its own names for the compositor's monitors.
        found = compositorDeviceOf(m, monitors, others);
    } else if (own) {
        found.reach = DesktopReach::OwnDevice;
        found.device = own;
        return found;
    } else {
        found.reach = DesktopReach::OwnDevice;
        return found;
    }
    // Another program's device is the display's (or nothing tells which is): a
    // device made here before goes, once.
    if (own && deleted_.insert(own->object).second)
        (void)call(kManagerPath, kManager, QStringLiteral("DeleteDevice"), {QVariant::fromValue(QDBusObjectPath(own->object))});
    return found;
}

std::optional<DeviceFacts> ColordWorker::makeOwnDevice(const qdisplay::DisplayInfo& display,
                                                       const std::vector<detail::XMonitor>& monitors)
{
    const int m = detail::monitorOf(monitors, display);
    const QString output = m >= 0 ? QString::fromStdString(monitors[std::size_t(m)].outputName) : QString();
    const QString ownId = kOwnDevicePrefix + QString::fromStdString(display.uuid);
    const qdisplay::EdidFacts edid = qdisplay::parseEdid(display.edid);
    StringMap properties{{QStringLiteral("Kind"), QStringLiteral("display")},
                         {QStringLiteral("Mode"), QStringLiteral("physical")},
                         {QStringLiteral("Colorspace"), QStringLiteral("rgb")},
                         {QStringLiteral("Vendor"), QString::fromStdString(edid.valid ? edid.vendorCode : "Unknown")},
                         {QStringLiteral("Model"), QString::fromStdString(display.productName)},
                         {QStringLiteral("Serial"), QString::number(display.serialNumber)}};
    if (!output.isEmpty())
        properties.insert(QStringLiteral("XRANDR_name"), output);
    if (!display.edid.empty())
        properties.insert(QStringLiteral("OutputEdidMd5"), hexMd5(display.edid));
    const QString made = firstPath(call(kManagerPath, kManager, QStringLiteral("CreateDevice"),
                                        {ownId, QStringLiteral("normal"), QVariant::fromValue(properties)}));
    if (made.isEmpty())
        return std::nullopt;
    made_.insert(made);
    deleted_.erase(made);
    return DeviceFacts{made, ownId, {}, {}};
}

// colord's profile object of the file: the one it knows by the file's name or
// contents (its id is the contents' MD5), else one made here from the file.
QString ColordWorker::profileObject(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const QString filename = QString::fromStdString(path);
    if (QString found = firstPath(call(kManagerPath, kManager, QStringLiteral("FindProfileByFilename"), {filename}));
        !found.isEmpty())
        return found;
    const QString id = QStringLiteral("icc-") + hexMd5(bytes);
    if (QString found = firstPath(call(kManagerPath, kManager, QStringLiteral("FindProfileById"), {id})); !found.isEmpty())
        return found;
    const StringMap properties{{QStringLiteral("Filename"), filename}};
    // colord runs as an account of its own that may not read the user's folders:
    // the file goes to it open.
    if (QDBusConnection(connectionName_).connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0) {
            const QDBusUnixFileDescriptor handle(fd);
            ::close(fd);
            if (QString made = firstPath(call(kManagerPath, kManager, QStringLiteral("CreateProfileWithFd"),
                                              {id, QStringLiteral("normal"), QVariant::fromValue(handle),
                                               QVariant::fromValue(properties)}));
                !made.isEmpty())
                return made;
        }
    }
    return firstPath(call(kManagerPath, kManager, QStringLiteral("CreateProfile"),
                          {id, QStringLiteral("normal"), QVariant::fromValue(properties)}));
}

// The device's default profile where it is a hard relation, the user's own choice:
// its file and its identity; none for no default, or for a profile the desktop only
// guessed.
std::optional<Handed> ColordWorker::hardDefault(const DeviceFacts& device)
{
    if (device.defaultProfile.isEmpty())
        return std::nullopt;
    const QDBusMessage relation = call(device.object, kDevice, QStringLiteral("GetProfileRelation"),
                                       {QVariant::fromValue(QDBusObjectPath(device.defaultProfile))});
    if (relation.type() != QDBusMessage::ReplyMessage || relation.arguments().isEmpty() ||
        relation.arguments().first().toString() != QStringLiteral("hard"))
        return std::nullopt;
    const QDBusMessage all = call(device.defaultProfile, kProperties, QStringLiteral("GetAll"), {kProfile});
    if (all.type() != QDBusMessage::ReplyMessage || all.arguments().isEmpty())
        return std::nullopt;
    QVariantMap facts;
    all.arguments().first().value<QDBusArgument>() >> facts;
    Handed handed;
    handed.path = facts.value(QStringLiteral("Filename")).toString();
    // The file itself where it can be read; else colord's checksum, which is in the
    // profile's metadata, and in its id where colord found the profile itself. The
    // id's form says nothing: the system profiles' ids carry their header's ID.
    std::vector<uint8_t> bytes;
    if (!handed.path.isEmpty() && readProfileFile(handed.path.toStdString(), bytes) && !bytes.empty())
        handed = Handed(handed.path, bytes);
    const QString id = facts.value(QStringLiteral("ProfileId")).toString();
    const QString checksum = stringMapOf(facts.value(QStringLiteral("Metadata"))).value(QStringLiteral("FILE_checksum"));
    if (handed.checksum.isEmpty())
        handed.checksum = checksum.size() == 32 ? checksum
                          : id.startsWith(QStringLiteral("icc-")) && id.size() == 36 ? id.mid(4)
                                                                                     : QString();
    if (handed.path.isEmpty())
        return std::nullopt;
    return handed;
}

// The copy of the suite that made the device's default, where its mark names this
// profile and that copy is not this one: its description; else "".
QString ColordWorker::otherCopyOf(const DeviceFacts& device, const Handed& chosen) const
{
    const QString mark = device.metadata.value(kPublisherKey);
    const QString md5 = mark.section(QLatin1Char('|'), 0, 0);
    const QString copy = mark.section(QLatin1Char('|'), 1);
    if (md5.isEmpty() || !chosen.hasMd5(md5) || copy.isEmpty() || copy == copyId() ||
        markedProcessGone(device.metadata.value(kPublisherProcessKey)))
        return {};
    return copyDescription(copy);
}

// Whether the device's mark names a copy that runs: this one, or another whose
// process is there (or, marked by an earlier version, names no process). A copy
// that runs may be handing its profile over right now; a device whose default came
// without a living copy's mark is marked by this one.
bool ColordWorker::markedByLiveCopy(const DeviceFacts& device) const
{
    const QString copy = device.metadata.value(kPublisherKey).section(QLatin1Char('|'), 1);
    const QString process = device.metadata.value(kPublisherProcessKey);
    if (copy.isEmpty())
        return false;
    if (copy == copyId())
        return process == thisProcess();
    return !markedProcessGone(process);
}

void ColordWorker::mark(const DeviceFacts& device, const QString& md5)
{
    // The copy first, its process after: between the two the mark names this copy
    // with the process of the copy before, which another copy takes for a copy that
    // runs, never for a mark to be replaced.
    (void)call(device.object, kDevice, QStringLiteral("SetProperty"),
               {kPublisherKey, md5 + QLatin1Char('|') + copyId()});
    (void)call(device.object, kDevice, QStringLiteral("SetProperty"), {kPublisherProcessKey, thisProcess()});
}

QString ColordWorker::profileFile(const QString& object)
{
    return property(object, kProfile, QStringLiteral("Filename")).toString();
}

void ColordWorker::flush()
{
    std::vector<PublishedDisplay> displays;
    std::set<QString> chosenNow;
    std::map<QString, Handed> refused;
    bool havePublish = false;
    {
        std::lock_guard lock(owner_.mutex_);
        displays = owner_.latest_;
        chosenNow.swap(owner_.chosenNow_);
        refused.swap(owner_.refused_);
        havePublish = owner_.havePublish_;
    }
    const bool serviceCame = serviceCame_;
    serviceCame_ = false;
    for (const auto& [uuid, handed] : refused)
        remember(uuid, handed);
    if (!havePublish)
        return;
    std::map<QString, DisplayReach> reach;
    std::map<QString, DesktopChoice> choices;
    std::map<QString, Handed> choiceIds;
    std::vector<std::string> notes;
    std::map<QString, int> candidates;
    // colord's refusal of a display's hand-over, and the defaults another copy of
    // the suite made (its description and the profile's file), by display.
    std::map<QString, QString> refusals;
    std::map<QString, std::pair<QString, QString>> copies;
    // colord's object of the profile handed over for each display.
    std::map<QString, QString> handedObjects;
    std::vector<DeviceFacts> listedAfter;
    std::vector<detail::XMonitor> monitors;
    const bool up = ready();
    if (xwayland_ < 0)
        xwayland_ = qdisplay::isXwayland(owner_.xDisplayName_) ? 1 : 0;
    if (!up) {
        for (const PublishedDisplay& d : displays)
            reach[QString::fromStdString(d.display.uuid)] = {DesktopReach::NoService, {}};
    } else {
        monitors = xMonitors();
        std::vector<DeviceFacts> listed = devices();
        bool madeOrDeleted = false;
        // The hand-over of one display; colord's refusal of any step is kept for it.
        const auto handOver = [&](const PublishedDisplay& d) {
            const QString uuid = QString::fromStdString(d.display.uuid);
            Found found = deviceOf(d.display, monitors, listed);
            if (found.reach == DesktopReach::Undecided) {
                reach[uuid] = {found.reach, {}};
                candidates[uuid] = found.candidates;
                return;
            }
            std::vector<uint8_t> bytes;
            if (d.profilePath.empty() || gaveUp_ || !readProfileFile(d.profilePath, bytes) || bytes.empty())
                return;
            if (!found.device) {
                found.device = makeOwnDevice(d.display, monitors);
                madeOrDeleted = true;
                if (!found.device)
                    return;
            }
            const DeviceFacts& device = *found.device;
            reach[uuid] = {found.reach, device.deviceId.toStdString()};
            const QString profile = profileObject(d.profilePath, bytes);
            if (profile.isEmpty())
                return;
            const Handed ours(QString::fromStdString(d.profilePath), bytes);
            handedObjects[uuid] = profile;
            if (device.defaultProfile == profile) {
                // A device that came with the profile already its default (colord
                // restarted with its records, xiccd's device made from the atom) is
                // marked as the devices handed over are.
                if (!gaveUp_ && !markedByLiveCopy(device)) {
                    mark(device, ours.md5);
                    madeOrDeleted = true;
                }
                remember(uuid, ours);
                return;
            }
            // A choice the user made in the desktop's colour settings and the utility
            // has not taken over yet stays: the utility takes it over next. Only the
            // user's own choice in the utility replaces it. So does another copy's
            // profile: two copies that replaced each other's would never end.
            const auto last = sync_.find(uuid);
            if (!chosenNow.count(uuid) && last != sync_.end()) {
                const std::optional<Handed> chosen = hardDefault(device);
                if (chosen && !chosen->same(last->second))
                    return;
            }
            if (gaveUp_)
                return;
            // Another copy of the suite on this desktop knows the default as this
            // copy's, not as a choice of the user's: marked before it is made, so
            // that no copy ever sees it unmarked.
            mark(device, ours.md5);
            // "Already has profile" answers a second hand-over; the default is what counts.
            (void)call(device.object, kDevice, QStringLiteral("AddProfile"),
                       {QStringLiteral("hard"), QVariant::fromValue(QDBusObjectPath(profile))});
            const QDBusMessage made = call(device.object, kDevice, QStringLiteral("MakeProfileDefault"),
                                           {QVariant::fromValue(QDBusObjectPath(profile))});
            if (made.type() == QDBusMessage::ReplyMessage)
                remember(uuid, ours);
            madeOrDeleted = true;
        };
        for (const PublishedDisplay& d : displays) {
            refusal_.clear();
            handOver(d);
            if (!refusal_.isEmpty())
                refusals[QString::fromStdString(d.display.uuid)] = refusal_;
            if (gaveUp_)
                break;
        }
        // What colord holds now: a hard default that is not the profile last handed
        // over or taken over is the user's choice in the desktop's colour settings.
        if (madeOrDeleted)
            listed = devices();
        listedAfter = listed;
        for (const PublishedDisplay& d : displays) {
            const QString uuid = QString::fromStdString(d.display.uuid);
            const Found found = deviceOf(d.display, monitors, listed);
            if (!found.device)
                continue;
            if (!reach.count(uuid))
                reach[uuid] = {found.reach, found.device->deviceId.toStdString()};
            const std::optional<Handed> chosen = hardDefault(*found.device);
            if (!chosen)
                continue;
            const auto last = sync_.find(uuid);
            if (last != sync_.end() && chosen->same(last->second))
                continue;
            // Another copy of the suite on this desktop (root's, another home's) put
            // it there: no choice of the user's.
            if (QString copy = otherCopyOf(*found.device, *chosen); !copy.isEmpty()) {
                copies[uuid] = {std::move(copy), chosen->path};
                continue;
            }
            choices[uuid] = DesktopChoice{chosen->path.toStdString(), last != sync_.end()};
            choiceIds[uuid] = *chosen;
        }
    }
    // Each is said once, until it changes.
    const auto say = [&](const QString& uuid, const char* kind, const QString& note) {
        QString& told = told_[uuid + QLatin1Char(':') + QLatin1String(kind)];
        if (note.isEmpty() || told == note)
            return;
        told = note;
        notes.push_back(note.toStdString());
    };
    const QString canDo = QStringLiteral(
        " To see the profile's calibration on the screen, log in to an X11 session, or to a desktop whose "
        "compositor applies colord's profiles.");
    for (const PublishedDisplay& d : displays) {
        const QString uuid = QString::fromStdString(d.display.uuid);
        const QString name = QString::fromStdString(qdisplay::messageName(d.display));
        const QString profile = QFileInfo(QString::fromStdString(d.profilePath)).fileName();
        if (const auto refused = refusals.find(uuid); refused != refusals.end()) {
            const Found found = deviceOf(d.display, monitors, listedAfter);
            const QString kept = found.device && !found.device->defaultProfile.isEmpty()
                                     ? QStringLiteral("it keeps %1 as the display's profile")
                                           .arg(QFileInfo(profileFile(found.device->defaultProfile)).fileName())
                                     : QStringLiteral("it holds no profile for the display");
            say(uuid, "refused",
                QStringLiteral("colord, the desktop's colour service, refused QuelloUtility the profile %1 of %2 "
                               "(%3): %4, so colour-managed programs, and a desktop that applies colord's "
                               "profiles, use another profile than the one QuelloUtility loads. An administrator "
                               "can allow this account to change colord's devices and profiles (polkit's "
                               "org.freedesktop.color-manager actions); or choose %1 for the display in the "
                               "desktop's colour settings.")
                    .arg(profile, name, refused->second, kept));
        }
        if (const auto copy = copies.find(uuid); copy != copies.end())
            say(uuid, "copy",
                QStringLiteral("Another copy of QuelloUtility (%1) made %2 the default of %3 in colord, the "
                               "desktop's colour service: this copy takes that for no choice of yours and keeps "
                               "%4 for the display. Two copies on one desktop hand it different profiles: quit "
                               "one of them, or choose the same profile in both.")
                    .arg(copy->second.first, QFileInfo(copy->second.second).fileName(), name,
                         profile.isEmpty() ? QStringLiteral("no profile of its own") : profile));
    }
    // On a Wayland desktop the user is told where the profile went, once.
    if (xwayland_ == 1) {
        for (const PublishedDisplay& d : displays) {
            const QString uuid = QString::fromStdString(d.display.uuid);
            const auto r = reach.find(uuid);
            if (r == reach.end())
                continue;
            const QString name = QString::fromStdString(qdisplay::messageName(d.display));
            const QString profile = QFileInfo(QString::fromStdString(d.profilePath)).fileName();
            QString note;
            // What the compositor's device holds now, which is what the desktop applies:
            // the profile handed over, or what another copy or the user left there.
            QString held;
            if (r->second.reach == DesktopReach::CompositorDevice && !d.profilePath.empty()) {
                const Found found = deviceOf(d.display, monitors, listedAfter);
                held = found.device ? found.device->defaultProfile : QString();
                if (const auto handed = handedObjects.find(uuid); handed != handedObjects.end() && held == handed->second)
                    held = QStringLiteral("ours");
            }
            if (held == QLatin1String("ours"))
                note = QStringLiteral("The profile %1 of %2 is the default of the compositor's colord device %3: "
                                      "the desktop applies it to the screen.")
                           .arg(profile, name, QString::fromStdString(r->second.deviceId));
            else if (r->second.reach == DesktopReach::CompositorDevice && !d.profilePath.empty())
                note = (held.isEmpty()
                            ? QStringLiteral("The compositor's colord device %3 of %2 holds no profile, not %1: the "
                                             "desktop applies none to the screen.")
                            : QStringLiteral("The compositor's colord device %3 of %2 holds %4 as its default, not %1: "
                                             "the desktop applies %4 to the screen."))
                           .arg(profile, name, QString::fromStdString(r->second.deviceId),
                                held.isEmpty() ? QString() : QFileInfo(profileFile(held)).fileName());
            else if (r->second.reach == DesktopReach::Undecided && !d.profilePath.empty()) {
                const int m = detail::monitorOf(monitors, d.display);
                const QString atom =
                    m >= 0 ? QString::fromStdString(detail::atomName(std::size_t(m))) : QStringLiteral("_ICC_PROFILE_n");
                note = QStringLiteral("colord holds %1 display devices of the compositor and nothing tells which "
                                      "one is %2: its profile %3 was handed to none of them, and the root window's "
                                      "%4 does not name it either, so neither the desktop nor colour-managed "
                                      "programs take it for the monitor's. Choose the profile for the display in "
                                      "the desktop's colour settings.")
                           .arg(QString::number(candidates[uuid]), name, profile, atom);
            }
            else if (r->second.reach == DesktopReach::NoService && !d.profilePath.empty())
                note = QStringLiteral("No colour service (colord) answers on this desktop, so nothing here puts "
                                      "the profile %1 of %2 on the screen.")
                           .arg(profile, name) +
                       canDo;
            else if (r->second.reach == DesktopReach::OwnDevice && !d.profilePath.empty())
                note = QStringLiteral("The compositor of this desktop made no colord device for %1, so nothing "
                                      "here applies its profile %2 to the screen; colour-managed programs that "
                                      "ask colord find it.")
                           .arg(name, profile) +
                       canDo;
            say(uuid, "reach", note);
        }
    }
    bool tell = serviceCame || !notes.empty();
    std::lock_guard lock(owner_.mutex_);
    // The X atoms follow whether a display's device is undecided.
    const auto undecided = [](const std::map<QString, DisplayReach>& reaches) {
        std::set<QString> found;
        for (const auto& [uuid, r] : reaches)
            if (r.reach == DesktopReach::Undecided)
                found.insert(uuid);
        return found;
    };
    tell = tell || undecided(reach) != undecided(owner_.reach_);
    tell = tell || (!choices.empty() && choices.size() != owner_.choices_.size()) ||
           std::any_of(choices.begin(), choices.end(), [&](const auto& c) {
               const auto was = owner_.choices_.find(c.first);
               return was == owner_.choices_.end() || was->second.profilePath != c.second.profilePath;
           });
    owner_.choices_ = std::move(choices);
    owner_.choiceIds_ = std::move(choiceIds);
    owner_.reach_ = std::move(reach);
    owner_.notes_.insert(owner_.notes_.end(), notes.begin(), notes.end());
    if (tell)
        owner_.tellMain(serviceCame);
}

// What was last handed over or taken over, kept for the next start.
void ColordWorker::remember(const QString& uuid, const Handed& handed)
{
    auto& entry = sync_[uuid];
    if (entry.path == handed.path && entry.md5 == handed.md5 && entry.checksum == handed.checksum)
        return;
    entry = handed;
    const std::string& file = owner_.syncFile_;
    if (file.empty())
        return;
    QJsonObject json;
    for (const auto& [key, value] : sync_)
        json.insert(key, QJsonObject{{"path", value.path}, {"md5", value.md5}, {"checksum", value.checksum}});
    const QByteArray bytes = QJsonDocument(json).toJson();
    const auto slash = file.rfind('/');
    if (slash != std::string::npos)
        (void)qfolders::makeFolders(file.substr(0, slash), 0700);
    // A file that cannot be written only costs the memory of the next start.
    (void)qfolders::writeFileAtomically(file, std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600);
}

void ColordWorker::loadSync()
{
    const std::string& file = owner_.syncFile_;
    if (syncLoaded_ || file.empty())
        return;
    syncLoaded_ = true;
    const qfolders::UserFile read = qfolders::readUserFile(file, 1024 * 1024);
    if (!read.ok())
        return;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(read.bytes)).object();
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!it.value().isString() && !it.value().isObject())
            continue;
        Handed& handed = sync_[it.key()];
        // Earlier versions kept the file alone, then its MD5 beside it.
        if (it.value().isString()) {
            handed.path = it.value().toString();
        } else {
            const QJsonObject entry = it.value().toObject();
            handed.path = entry.value("path").toString();
            handed.md5 = entry.value("md5").toString();
            handed.checksum = entry.value("checksum").toString();
        }
    }
}

} // namespace detail

std::unique_ptr<ProfilePublisher> createColordDevices(const std::string& xDisplayName, const std::string& syncFile)
{
    return std::make_unique<detail::ColordDevices>(xDisplayName, syncFile);
}

} // namespace qprofile

#include "ColordDevices.moc"
