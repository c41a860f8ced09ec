// The virtual world's profile publisher: what the X atoms and colord would hold,
// recorded in a file beside the world's state, so that tests of programs that run
// in the virtual world read what they published. A test stands in for the desktop's
// colour settings by writing "desktopChoices" into the same file.

#include "platform/profile/ProfilePublishing.h"

#include "platform/display/FileLock.h"
#include "platform/folders/Folders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qprofile {

namespace {

// A file that cannot be read, or whose bytes are no JSON object, gives an empty object, so callers
// start from a record with nothing in it. No lock is taken here; methods that write the record
// back hold one around both steps.
QJsonObject readRecord(const std::string& path)
{
    const qfolders::UserFile file = qfolders::readUserFile(path, 4 * 1024 * 1024);
    if (!file.ok())
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(file.bytes)).object();
}

// Two maps keyed by display UUID carry the state: "colord" holds the desktop's present choice,
// "handedOver" what was last settled with it. Where they differ, the desktop chose something not
// yet answered, and desktopChoice() reports it until publish() or refuseDesktopChoice() makes them
// equal again.
class VirtualPublishedProfiles final : public ProfilePublisher {
public:
    explicit VirtualPublishedProfiles(std::string path) : path_(std::move(path)) {}

    void publish(const std::vector<PublishedDisplay>& displays) override
    {
        // Held from the read to the write, since another writer's change made in between would be
        // overwritten.
        qdisplay::FileLock lock(path_ + ".lock");
        QJsonObject record = readRecord(path_);
        QJsonArray atoms;
        // Unlike the atoms, which are rebuilt on each call, both maps start from the stored ones,
        // so displays absent from the list keep their entries.
        QJsonObject colord = record.value("colord").toObject();
        QJsonObject handedOver = record.value("handedOver").toObject();
        for (const PublishedDisplay& d : displays) {
            const QString uuid = QString::fromStdString(d.display.uuid);
            const QString path = QString::fromStdString(d.profilePath);
            // Empty paths are appended too, so that an atom's index stays its display's position
            // in the list.
            atoms.append(path);
            if (path.isEmpty())
                continue;
            // As with colord: a desktop choice not taken over yet stays, unless the
            // user chose in the utility just now.
            const bool pending = handedOver.contains(uuid) && colord.contains(uuid) &&
                                 colord.value(uuid) != handedOver.value(uuid);
            // With A handed over and B in "colord", publishing A leaves B waiting for
            // desktopChoice(). Publishing B settles it, and a C chosen just now replaces both.
            if (pending && !d.chosenNow && colord.value(uuid).toString() != path)
                continue;
            colord.insert(uuid, path);
            handedOver.insert(uuid, path);
        }
        record.insert("xAtoms", atoms);
        record.insert("colord", colord);
        record.insert("handedOver", handedOver);
        const QByteArray bytes = QJsonDocument(record).toJson();
        (void)qfolders::writeFileAtomically(path_, std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600);
    }

    std::optional<DesktopChoice> desktopChoice(const qdisplay::DisplayInfo& display) override
    {
        qdisplay::FileLock lock(path_ + ".lock", qdisplay::FileLock::Shared);
        const QJsonObject record = readRecord(path_);
        const QString uuid = QString::fromStdString(display.uuid);
        const QString choice = record.value("colord").toObject().value(uuid).toString();
        const QJsonObject handedOver = record.value("handedOver").toObject();
        if (choice.isEmpty() || handedOver.value(uuid).toString() == choice)
            return std::nullopt;
        // The second value is false where "colord" names a profile but nothing was ever handed
        // over for this display.
        return DesktopChoice{choice.toStdString(), handedOver.contains(uuid)};
    }

    void refuseDesktopChoice(const qdisplay::DisplayInfo& display) override
    {
        qdisplay::FileLock lock(path_ + ".lock");
        QJsonObject record = readRecord(path_);
        const QString uuid = QString::fromStdString(display.uuid);
        QJsonObject handedOver = record.value("handedOver").toObject();
        // "colord" itself stays, so the refused choice no longer counts as pending and the next
        // publish() can replace it. Without a "colord" entry the value is undefined, and inserting
        // that removes the key.
        handedOver.insert(uuid, record.value("colord").toObject().value(uuid));
        record.insert("handedOver", handedOver);
        const QByteArray bytes = QJsonDocument(record).toJson();
        (void)qfolders::writeFileAtomically(path_, std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600);
    }

private:
    std::string path_;
};

} // namespace

std::unique_ptr<ProfilePublisher> createVirtualPublishedProfiles(const std::string& recordPath)
{
    return std::make_unique<VirtualPublishedProfiles>(recordPath);
}

VirtualPublished readVirtualPublished(const std::string& recordPath)
{
    VirtualPublished published;
    const QJsonObject record = readRecord(recordPath);
    for (const QJsonValue& v : record.value("xAtoms").toArray())
        published.xAtoms.push_back(v.toString().toStdString());
    const QJsonObject colord = record.value("colord").toObject();
    for (auto it = colord.begin(); it != colord.end(); ++it)
        published.colord[it.key().toStdString()] = it.value().toString().toStdString();
    return published;
}

// "/a/state.json" gives "/a/published-profiles.json"; a bare "state.json" gives
// "./published-profiles.json".
std::string virtualPublishedPath(const std::string& stateFilePath)
{
    const auto slash = stateFilePath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : stateFilePath.substr(0, slash)) + "/published-profiles.json";
}

} // namespace qprofile
