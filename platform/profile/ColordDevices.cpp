// The colord back end of the profile publishers: org.freedesktop.ColorManager on the
// system bus. Each display's device (the one the desktop made for the output, found
// by its X output name or the MD5 of its EDID, else one made here) gets the display's
// profile as a hard relation and as its default; a desktop that applies colord's
// default (or a loader following colord) then puts the same curves in force as the
// utility, and colour-managed programs that ask colord find the same profile.
//
// The other way round, a default the user chose in the desktop's colour settings is
// the user's latest choice: what was last handed to colord (or taken from it) for
// each display is remembered, so that a hard default that differs from it is told
// apart from the profile the utility put there and from a profile the desktop only
// guessed (a soft relation, as a profile made from the EDID).
//
// colord may be missing, slow or gone: every call has a short limit, and once a
// call went unanswered colord is left alone for a while.

#include "platform/profile/ProfilePublishing.h"
#include "platform/profile/XMonitorOrder.h"

#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"
#include "platform/profile/IccContainer.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace qprofile {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ColorManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/ColorManager");
const QString kManager = QStringLiteral("org.freedesktop.ColorManager");
const QString kDevice = QStringLiteral("org.freedesktop.ColorManager.Device");
const QString kProfile = QStringLiteral("org.freedesktop.ColorManager.Profile");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// colord answers in milliseconds; a limit this short keeps a hung daemon from
// holding the utility up noticeably.
constexpr int kCallLimitMs = 2000;
// Starting colord on demand reads its databases and the profile folders first.
constexpr int kStartLimitMs = 5000;
// After a call went unanswered colord is left alone this long.
constexpr std::int64_t kQuietAfterNoReplyUs = 60LL * 1000 * 1000;

// The devices this back end makes itself, when the desktop made none for an output.
const QString kOwnDevicePrefix = QStringLiteral("quello-display-");

using StringMap = QMap<QString, QString>;

QString hexMd5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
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

class ColordWatch;

class ColordDevices final : public ProfilePublisher {
public:
    ColordDevices(std::string xDisplayName, std::string syncFile)
        : xDisplayName_(std::move(xDisplayName)), syncFile_(std::move(syncFile))
    {
        qDBusRegisterMetaType<StringMap>();
        loadSync();
    }

    void publish(const std::vector<PublishedDisplay>& displays) override
    {
        std::lock_guard lock(mutex_);
        if (!reachable())
            return;
        const std::vector<detail::XMonitor> monitors = xMonitors();
        for (const PublishedDisplay& d : displays) {
            if (d.profilePath.empty() || gaveUp_)
                continue;
            const std::optional<DeviceFacts> device = deviceOf(d.display, monitors, true);
            if (!device)
                continue;
            const QString profile = profileObject(d.profilePath);
            if (profile.isEmpty())
                continue;
            const QString uuid = QString::fromStdString(d.display.uuid);
            const QString path = QString::fromStdString(d.profilePath);
            if (device->defaultProfile == profile) {
                remember(uuid, path);
                continue;
            }
            // A choice the user made in the desktop's colour settings and the utility
            // has not taken over yet stays: the utility takes it over next. Only the
            // user's own choice in the utility replaces it.
            if (!d.chosenNow && pendingChoice(uuid, *device))
                continue;
            if (gaveUp_)
                break;
            // "Already has profile" answers a second hand-over; the default is what counts.
            (void)call(device->object, kDevice, QStringLiteral("AddProfile"),
                       {QStringLiteral("hard"), QVariant::fromValue(QDBusObjectPath(profile))});
            const QDBusMessage made = call(device->object, kDevice, QStringLiteral("MakeProfileDefault"),
                                           {QVariant::fromValue(QDBusObjectPath(profile))});
            if (made.type() == QDBusMessage::ReplyMessage)
                remember(uuid, path);
        }
    }

    std::optional<DesktopChoice> desktopChoice(const qdisplay::DisplayInfo& display) override
    {
        std::lock_guard lock(mutex_);
        if (!reachable())
            return std::nullopt;
        const std::optional<DeviceFacts> device = deviceOf(display, xMonitors(), false);
        if (!device)
            return std::nullopt;
        const QString filename = hardDefault(*device);
        if (filename.isEmpty())
            return std::nullopt;
        const auto last = sync_.find(QString::fromStdString(display.uuid));
        if (last != sync_.end() && last->second == filename)
            return std::nullopt;
        return DesktopChoice{filename.toStdString(), last != sync_.end()};
    }

    std::unique_ptr<PublishingWatch> watchDesktop(std::function<void()> changed) override;

    // Called with a report from colord's side: a default that differs from the
    // remembered one is the user's again, and colord is worth asking again.
    void heardFromColord()
    {
        std::lock_guard lock(mutex_);
        quietUntilUs_ = 0;
    }

private:
    struct DeviceFacts {
        QString object;
        QString deviceId;
        QString defaultProfile; // object path; "" when the device has no profile
    };

    QDBusConnection bus() const { return QDBusConnection::systemBus(); }

    // Whether colord can be asked now: a system bus, colord on it (started on demand
    // once), and no call of it unanswered lately.
    bool reachable()
    {
        gaveUp_ = false;
        if (quietUntilUs_ > qclock::Clock::instance().microseconds())
            return false;
        QDBusConnection connection = bus();
        if (!connection.isConnected())
            return false;
        QDBusMessage has = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("NameHasOwner"));
        has << kService;
        const QDBusMessage owned = connection.call(has, QDBus::Block, kCallLimitMs);
        if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
            owned.arguments().first().toBool())
            return true;
        if (triedStart_)
            return false;
        // Where nothing started colord yet, asking for it starts it, as any client of
        // it does; once, so that a system without it costs one call.
        triedStart_ = true;
        QDBusMessage start = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                            QStringLiteral("/org/freedesktop/DBus"),
                                                            QStringLiteral("org.freedesktop.DBus"),
                                                            QStringLiteral("StartServiceByName"));
        start << kService << 0u;
        return connection.call(start, QDBus::Block, kStartLimitMs).type() == QDBusMessage::ReplyMessage;
    }

    QDBusMessage call(const QString& object, const QString& interface, const QString& method,
                      const QVariantList& arguments)
    {
        if (gaveUp_)
            return {};
        QDBusMessage message = QDBusMessage::createMethodCall(kService, object, interface, method);
        message.setArguments(arguments);
        QDBusMessage reply = bus().call(message, QDBus::Block, kCallLimitMs);
        if (reply.type() == QDBusMessage::ErrorMessage &&
            (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
             reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout") ||
             reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Disconnected"))) {
            gaveUp_ = true;
            quietUntilUs_ = qclock::Clock::instance().microseconds() + kQuietAfterNoReplyUs;
        }
        return reply;
    }

    QVariant property(const QString& object, const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call(object, kProperties, QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QString firstPath(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusObjectPath>().path();
    }

    QString filenameOf(const QString& profile) { return property(profile, kProfile, QStringLiteral("Filename")).toString(); }

    std::vector<detail::XMonitor> xMonitors()
    {
        if (!x_)
            x_ = std::make_unique<detail::XConnection>(xDisplayName_);
        return x_->open() ? x_->monitors() : std::vector<detail::XMonitor>{};
    }

    // The display's device: the desktop's one for the output (its X output name, else
    // its EDID), else the one made here, made now when `make`.
    std::optional<DeviceFacts> deviceOf(const qdisplay::DisplayInfo& display, const std::vector<detail::XMonitor>& monitors,
                                        bool make)
    {
        const int m = detail::monitorOf(monitors, display);
        const QString output = m >= 0 ? QString::fromStdString(monitors[std::size_t(m)].outputName) : QString();
        const QString edidMd5 = display.edid.empty()
                                    ? QString()
                                    : hexMd5(QByteArray(reinterpret_cast<const char*>(display.edid.data()),
                                                        int(display.edid.size())));
        const QString ownId = kOwnDevicePrefix + QString::fromStdString(display.uuid);

        const QDBusMessage listed = call(kManagerPath, kManager, QStringLiteral("GetDevicesByKind"), {QStringLiteral("display")});
        if (listed.type() != QDBusMessage::ReplyMessage || listed.arguments().isEmpty())
            return std::nullopt;
        std::optional<DeviceFacts> byName, byEdid, own;
        for (const QDBusObjectPath& object : pathsOf(listed.arguments().first())) {
            const QDBusMessage all = call(object.path(), kProperties, QStringLiteral("GetAll"), {kDevice});
            if (all.type() != QDBusMessage::ReplyMessage || all.arguments().isEmpty())
                continue;
            QVariantMap facts;
            all.arguments().first().value<QDBusArgument>() >> facts;
            DeviceFacts device{object.path(), facts.value(QStringLiteral("DeviceId")).toString(), {}};
            const QList<QDBusObjectPath> profiles = pathsOf(facts.value(QStringLiteral("Profiles")));
            if (!profiles.isEmpty())
                device.defaultProfile = profiles.first().path();
            const StringMap metadata = stringMapOf(facts.value(QStringLiteral("Metadata")));
            if (device.deviceId == ownId)
                own = device;
            else if (!output.isEmpty() && metadata.value(QStringLiteral("XRANDR_name")) == output && !byName)
                byName = device;
            else if (!edidMd5.isEmpty() && metadata.value(QStringLiteral("OutputEdidMd5")) == edidMd5 && !byEdid)
                byEdid = device;
        }
        std::optional<DeviceFacts> desktops = byName ? byName : byEdid;
        if (desktops) {
            // The desktop made one since: the output has one device, the desktop's.
            if (own && make)
                (void)call(kManagerPath, kManager, QStringLiteral("DeleteDevice"),
                           {QVariant::fromValue(QDBusObjectPath(own->object))});
            return desktops;
        }
        if (own || !make)
            return own;

        const qdisplay::EdidFacts edid = qdisplay::parseEdid(display.edid);
        StringMap properties{{QStringLiteral("Kind"), QStringLiteral("display")},
                             {QStringLiteral("Mode"), QStringLiteral("physical")},
                             {QStringLiteral("Colorspace"), QStringLiteral("rgb")},
                             {QStringLiteral("Vendor"), QString::fromStdString(edid.valid ? edid.vendorCode : "Unknown")},
                             {QStringLiteral("Model"), QString::fromStdString(display.productName)},
                             {QStringLiteral("Serial"), QString::number(display.serialNumber)}};
        if (!output.isEmpty())
            properties.insert(QStringLiteral("XRANDR_name"), output);
        if (!edidMd5.isEmpty())
            properties.insert(QStringLiteral("OutputEdidMd5"), edidMd5);
        const QString made = firstPath(call(kManagerPath, kManager, QStringLiteral("CreateDevice"),
                                            {ownId, QStringLiteral("normal"), QVariant::fromValue(properties)}));
        if (made.isEmpty())
            return std::nullopt;
        return DeviceFacts{made, ownId, {}};
    }

    // colord's profile object of the file: the one it knows by the file's name or
    // contents, else one made here from the file.
    QString profileObject(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (!readProfileFile(path, bytes) || bytes.empty())
            return {};
        const QString filename = QString::fromStdString(path);
        if (QString found = firstPath(call(kManagerPath, kManager, QStringLiteral("FindProfileByFilename"), {filename}));
            !found.isEmpty())
            return found;
        const QString id = QStringLiteral("icc-") +
                           hexMd5(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
        if (QString found = firstPath(call(kManagerPath, kManager, QStringLiteral("FindProfileById"), {id}));
            !found.isEmpty())
            return found;
        const StringMap properties{{QStringLiteral("Filename"), filename}};
        // colord runs as an account of its own that may not read the user's folders:
        // the file goes to it open.
        if (bus().connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) {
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

    // The file of the device's default profile where it is a hard relation, the
    // user's own choice; "" for none, or for a profile the desktop only guessed.
    QString hardDefault(const DeviceFacts& device)
    {
        if (device.defaultProfile.isEmpty())
            return {};
        const QDBusMessage relation = call(device.object, kDevice, QStringLiteral("GetProfileRelation"),
                                           {QVariant::fromValue(QDBusObjectPath(device.defaultProfile))});
        if (relation.type() != QDBusMessage::ReplyMessage || relation.arguments().isEmpty() ||
            relation.arguments().first().toString() != QStringLiteral("hard"))
            return {};
        return filenameOf(device.defaultProfile);
    }

    // Whether the device's default is a choice the user made in the desktop's colour
    // settings since the utility last handed one over or took one over. Before any
    // hand-over the utility's own choice counts.
    bool pendingChoice(const QString& uuid, const DeviceFacts& device)
    {
        const auto last = sync_.find(uuid);
        if (last == sync_.end())
            return false;
        const QString filename = hardDefault(device);
        return !filename.isEmpty() && filename != last->second;
    }

    // What was last handed over or taken over, kept for the next start.
    void remember(const QString& uuid, const QString& path)
    {
        auto& entry = sync_[uuid];
        if (entry == path)
            return;
        entry = path;
        if (syncFile_.empty())
            return;
        QJsonObject json;
        for (const auto& [key, value] : sync_)
            json.insert(key, value);
        const QByteArray bytes = QJsonDocument(json).toJson();
        const auto slash = syncFile_.rfind('/');
        if (slash != std::string::npos)
            (void)qfolders::makeFolders(syncFile_.substr(0, slash), 0700);
        // A file that cannot be written only costs the memory of the next start.
        (void)qfolders::writeFileAtomically(syncFile_, std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                            0600);
    }

    void loadSync()
    {
        if (syncFile_.empty())
            return;
        const qfolders::UserFile file = qfolders::readUserFile(syncFile_, 1024 * 1024);
        if (!file.ok())
            return;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(file.bytes)).object();
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.value().isString())
                sync_[it.key()] = it.value().toString();
    }

    std::string xDisplayName_;
    std::string syncFile_;
    std::unique_ptr<detail::XConnection> x_;
    std::map<QString, QString> sync_;
    std::recursive_mutex mutex_;
    std::int64_t quietUntilUs_ = 0;
    bool gaveUp_ = false;
    bool triedStart_ = false;
};

} // namespace

namespace detail {

// colord's reports of its devices and profiles, coalesced: a burst of them (a device
// and its profiles added, a default changed) is answered once, after the burst.
class ColordWatch final : public QObject, public PublishingWatch {
    Q_OBJECT
public:
    ColordWatch(std::function<void()> changed, std::function<void()> heard)
        : changed_(std::move(changed)), heard_(std::move(heard))
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return;
        for (const char* signal : kSignals)
            bus.connect(kService, kManagerPath, kManager, QString::fromLatin1(signal), this, SLOT(report()));
        // colord started or restarted: its devices are new.
        bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                    SLOT(ownerChanged(QString, QString, QString)));
    }

    ~ColordWatch() override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return;
        for (const char* signal : kSignals)
            bus.disconnect(kService, kManagerPath, kManager, QString::fromLatin1(signal), this, SLOT(report()));
        bus.disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                       SLOT(ownerChanged(QString, QString, QString)));
    }

private slots:
    void report()
    {
        if (heard_)
            heard_();
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                if (changed_)
                    changed_();
            },
            Qt::QueuedConnection);
    }

    void ownerChanged(const QString& name, const QString&, const QString& newOwner)
    {
        if (name == kService && !newOwner.isEmpty())
            report();
    }

private:
    static constexpr const char* kSignals[] = {"DeviceAdded", "DeviceChanged", "ProfileAdded", "ProfileChanged"};
    std::function<void()> changed_;
    std::function<void()> heard_;
    bool pending_ = false;
};

} // namespace detail

namespace {

std::unique_ptr<PublishingWatch> ColordDevices::watchDesktop(std::function<void()> changed)
{
    return std::make_unique<detail::ColordWatch>(std::move(changed), [this] { heardFromColord(); });
}

} // namespace

std::unique_ptr<ProfilePublisher> createColordDevices(const std::string& xDisplayName, const std::string& syncFile)
{
    return std::make_unique<ColordDevices>(xDisplayName, syncFile);
}

} // namespace qprofile

#include "ColordDevices.moc"
