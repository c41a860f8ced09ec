#include "platform/profile/ProfileServices.h"

#include "platform/display/FileLock.h"
#include "platform/folders/Folders.h"
#include "platform/profile/IccContainer.h"
#include "platform/text/AsciiCase.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <lcms2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace qprofile {

namespace {

// How many earlier profiles of a display are remembered as associated.
constexpr int kHistoryLength = 16;

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

bool opensWithLcms(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    ProfileHandle p(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    return p != nullptr;
}

// Far more than any number of displays can fill.
constexpr std::size_t kMaxStoreBytes = 16 * 1024 * 1024;

// The store as read: its associations, or why it cannot be read. No store at all
// (or an empty one) holds nothing and is no failure.
struct StoreRead {
    QJsonObject store;
    std::string failure;
};

StoreRead readStore(const std::string& path)
{
    StoreRead read;
    // The reason the system gives, in its words, before the file is read whole.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            read.failure = "cannot read " + path + ": " + std::strerror(errno);
        return read;
    }
    ::close(fd);
    const qfolders::UserFile file = qfolders::readUserFile(path, kMaxStoreBytes);
    if (file.status == qfolders::UserFileStatus::NotFound)
        return read;
    if (!file.ok()) {
        read.failure = "cannot read " + file.message;
        return read;
    }
    if (file.bytes.find_first_not_of(" \t\r\n") == std::string::npos)
        return read;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(file.bytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        read.failure = path + " is no list of display profiles (" +
                       (error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                                : std::string("not a JSON object")) +
                       ")";
    else
        read.store = document.object();
    return read;
}

// The store as it stands between two writers. A reader needs no lock file it can
// write, and none at all where no writer ever made one: writers replace the store
// whole, so an unlocked read still sees one version or the other.
StoreRead readStoreShared(const std::string& path)
{
    qdisplay::FileLock lock(path + ".lock", qdisplay::FileLock::Shared);
    return readStore(path);
}

// Why the store's lock could not be had. The lock file is made on demand, so in a
// folder the user cannot write the folder is what the user has to know about.
std::string lockFailure(const qdisplay::FileLock& lock, const std::string& storePath)
{
    const std::string folder = folderOf(storePath);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "cannot write in the folder " + folder + ": " + std::strerror(errno);
    return lock.error();
}

// A store that cannot be read is never replaced: what it holds would be lost.
std::string keptUnread(const std::string& failure)
{
    return failure + "; the file is kept as it is";
}

bool writeStore(const std::string& path, const QJsonObject& store, std::string* error)
{
    if (!qfolders::makeFolders(folderOf(path), 0700)) {
        if (error)
            *error = "cannot make the folder " + folderOf(path) + ": " + std::strerror(errno);
        return false;
    }
    const QByteArray bytes = QJsonDocument(store).toJson();
    // A store the user made readable for others (or narrower) stays so; a new one
    // is the user's alone.
    const unsigned mode = isRegularFile(path) ? qfolders::kKeepMode : 0600;
    std::string why;
    if (qfolders::writeFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), mode,
                                      &why))
        return true;
    // The user is told which file: a reason about the temporary file beside it
    // names only the folder.
    if (error)
        *error = why.find(path) != std::string::npos ? why : "cannot write " + path + " (" + why + ")";
    return false;
}

std::vector<std::string> historyOf(const QJsonObject& store, const std::string& uuid)
{
    std::vector<std::string> out;
    const QJsonObject entry = store.value("displays").toObject().value(QString::fromStdString(uuid)).toObject();
    const std::string current = entry.value("current").toString().toStdString();
    if (!current.empty())
        out.push_back(current);
    for (const QJsonValue& v : entry.value("history").toArray()) {
        const std::string p = v.toString().toStdString();
        if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    }
    return out;
}

// The store keys a display's associations may stand under, the most particular
// first: the key of its EDID on its connector (what earlier versions wrote for every
// display, and what tells two monitors with identical EDIDs apart), its own UUID,
// and the key of its EDID alone (what it had when no twin was connected beside it).
std::vector<QString> keysOf(const qdisplay::DisplayInfo& display)
{
    std::vector<QString> keys;
    const auto add = [&keys](const std::string& key) {
        const QString k = QString::fromStdString(key);
        if (!k.isEmpty() && std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    };
    add(display.formerUuid);
    add(display.uuid);
    if (!display.edid.empty())
        add(qdisplay::monitorUuid(display.edid));
    return keys;
}

// The key the display's associations are found under: the first of keysOf that
// holds an entry; its own UUID when none does.
std::string storeKeyOf(const QJsonObject& store, const qdisplay::DisplayInfo& display)
{
    const QJsonObject displays = store.value("displays").toObject();
    for (const QString& key : keysOf(display))
        if (displays.contains(key))
            return key.toStdString();
    return display.uuid;
}

// The key a new association of the display is written under: where its entry is
// found, unless that is the entry of its EDID alone while a twin is connected
// beside it, which stays the other twin's as much as this one's.
std::string writeKeyOf(const QJsonObject& store, const qdisplay::DisplayInfo& display)
{
    const std::string found = storeKeyOf(store, display);
    return found == display.formerUuid || found == display.uuid ? found : display.uuid;
}

bool isProfileName(const std::string& name)
{
    if (name.size() < 5 || name[name.size() - 4] != '.')
        return false;
    // ASCII case: under tr_TR the C library does not lower "I" to "i".
    const std::string ext = qascii::lowered(std::string_view(name).substr(name.size() - 3));
    return ext == "icc" || ext == "icm";
}

// How deep below a profile folder profiles are looked for.
constexpr int kMaxFolderDepth = 16;

// One listing's walk: the profile folders as they really are, what was seen, and the
// entries read so far.
struct Listing {
    std::vector<std::string> roots; // real paths, each ending in '/'
    std::set<std::pair<dev_t, ino_t>> folders;
    std::set<std::pair<dev_t, ino_t>> files;
    std::vector<std::string> out;
    std::size_t entries = 0;

    // Whether a linked folder, by its real path, lies in one of the profile folders.
    bool inside(const std::string& path) const
    {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved))
            return false;
        const std::string real = std::string(resolved) + "/";
        return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return real.starts_with(root); });
    }
};

// Appends the profile files of a folder and of its subfolders, depth first, each
// folder's entries in byte order of their names. Links are followed, a folder link
// only into the profile folders: one link to "/" would list the whole disk. A folder
// or file already seen (a link that loops back, a second link to one profile) is
// passed over, and so is anything that is neither a folder nor a regular file (a
// FIFO, a socket, a device) and a folder that cannot be read. Only stat and readdir
// touch the entries, so nothing here can block on a FIFO.
void collectProfiles(const std::string& folder, int depth, Listing& listing)
{
    struct stat st {};
    if (depth > kMaxFolderDepth || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !listing.folders.insert({st.st_dev, st.st_ino}).second)
        return;
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (listing.entries < ProfileServices::kMaxListingEntries) {
            const dirent* entry = ::readdir(dir);
            if (!entry)
                break;
            ++listing.entries;
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.size() > 1 && folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        struct stat entry {};
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &entry) != 0)
            continue;
        if (S_ISDIR(entry.st_mode)) {
            if (!S_ISLNK(link.st_mode) || listing.inside(path))
                collectProfiles(path, depth + 1, listing);
        } else if (S_ISREG(entry.st_mode) && isProfileName(name) &&
                   listing.files.insert({entry.st_dev, entry.st_ino}).second) {
            listing.out.push_back(path);
        }
    }
}

// Serialises the read-modify-write of the store within this process; the file lock
// does it between processes.
std::mutex storeMutex;

} // namespace

bool isReadableProfile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return readProfileFile(path, bytes) && opensWithLcms(bytes);
}

ProfileServices& ProfileServices::instance()
{
    static ProfileServices& services = [] () -> ProfileServices& {
        static ProfileServices made(qdisplay::DisplayServices::instance());
        made.setPublisher(createProfilePublisher(made.displays()));
        return made;
    }();
    return services;
}

ProfileServices::ProfileServices(qdisplay::DisplayServices& displays, std::string storePath)
    : displays_(displays), storePath_(storePath.empty() ? defaultStorePath() : std::move(storePath))
{
}

std::string ProfileServices::defaultStorePath()
{
    return qfolders::configHome() + "/quello/display-profiles.json";
}

std::vector<std::string> ProfileServices::profileFolders() const
{
    {
        std::lock_guard lock(foldersMutex_);
        if (!folders_.empty())
            return folders_;
    }
    std::vector<std::string> folders;
    if (const char* env = std::getenv("QUELLO_PROFILE_FOLDERS"); env && *env) {
        for (const QString& f : QString::fromLocal8Bit(env).split(':', Qt::SkipEmptyParts))
            folders.push_back(f.toStdString());
        if (!folders.empty())
            return folders;
    }
    return {qfolders::dataHome() + "/icc", "/usr/local/share/color/icc", "/usr/share/color/icc"};
}

void ProfileServices::setProfileFolders(std::vector<std::string> folders)
{
    std::lock_guard lock(foldersMutex_);
    folders_ = std::move(folders);
}

std::string ProfileServices::userProfileFolder() const
{
    return profileFolders().front();
}

std::string ProfileServices::defaultProfilePath(const std::string& displayUuid)
{
    const auto display = displays_.displayByUuid(displayUuid);
    return display ? defaultProfilePath(*display) : std::string();
}

std::string ProfileServices::defaultProfilePath(const qdisplay::DisplayInfo& display)
{
    const std::string& displayUuid = display.uuid;
    std::string path;
    bool made = false;
    if (qdisplay::VirtualWorld* world = displays_.virtualWorld()) {
        path = folderOf(world->stateFilePath()) + "/" + displayUuid + "-default.icc";
        if (isRegularFile(path))
            return path;
        const qdisplay::PanelModel* panel = world->panel(display.id);
        made = panel && writePanelProfile(*panel, display.productName, path);
    } else {
        path = qfolders::cacheHome() + "/quello/sRGB-default.icc";
        if (isRegularFile(path))
            return path;
        ProfileHandle srgb(cmsCreate_sRGBProfile());
        cmsUInt32Number size = 0;
        if (srgb && qfolders::makeFolders(folderOf(path), 0700) && cmsSaveProfileToMem(srgb.get(), nullptr, &size)) {
            std::string bytes(size, '\0');
            made = cmsSaveProfileToMem(srgb.get(), bytes.data(), &size) &&
                   qfolders::writeFileAtomically(path, bytes, 0644);
        }
    }
    return made ? path : std::string();
}

std::string ProfileServices::chosenProfilePath(const std::string& displayUuid)
{
    const auto display = displays_.displayByUuid(displayUuid);
    return display ? chosenProfilePath(*display) : std::string();
}

std::string ProfileServices::chosenProfilePath(const qdisplay::DisplayInfo& display)
{
    std::vector<std::string> history;
    {
        std::lock_guard lock(storeMutex);
        storePendingChoice(display);
        if (const auto unstored = unstored_.find(display.uuid); unstored != unstored_.end())
            history.push_back(unstored->second);
        const QJsonObject store = readStoreShared(storePath_).store;
        const std::vector<std::string> stored = historyOf(store, storeKeyOf(store, display));
        history.insert(history.end(), stored.begin(), stored.end());
    }
    for (const std::string& path : history)
        if (isRegularFile(path))
            return path;
    return {};
}

std::string ProfileServices::givenProfilePath(const qdisplay::DisplayInfo& display)
{
    if (std::string chosen = chosenProfilePath(display); !chosen.empty())
        return chosen;
    bool lost = false;
    {
        std::lock_guard lock(storeMutex);
        lost = std::any_of(lostToDefault_.begin(), lostToDefault_.end(),
                           [&](const auto& entry) { return entry.first == display.uuid; });
    }
    return lost ? defaultProfilePath(display) : std::string();
}

std::vector<ProfileServices::LostChoice> ProfileServices::settleLostChoices()
{
    std::vector<LostChoice> lost;
    for (const qdisplay::DisplayInfo& display : displays_.activeDisplays()) {
        std::lock_guard lock(storeMutex);
        storePendingChoice(display);
        std::vector<std::string> history;
        const auto unstored = unstored_.find(display.uuid);
        if (unstored != unstored_.end())
            history.push_back(unstored->second);
        const QJsonObject store = readStoreShared(storePath_).store;
        const std::vector<std::string> stored = historyOf(store, storeKeyOf(store, display));
        history.insert(history.end(), stored.begin(), stored.end());
        if (history.empty() || isRegularFile(history.front()))
            continue;
        const auto found = std::find_if(history.begin() + 1, history.end(), isRegularFile);
        LostChoice choice{display.uuid, history.front(), found == history.end() ? std::string() : *found};
        if (choice.nowPath.empty()) {
            if (lostToDefault_.insert({display.uuid, choice.lostPath}).second)
                lost.push_back(std::move(choice));
            continue;
        }
        std::string failure;
        if (storeAssociation(display, choice.nowPath, failure)) {
            if (unstored != unstored_.end())
                unstored_.erase(unstored);
        } else {
            unstored_[display.uuid] = choice.nowPath;
        }
        lost.push_back(std::move(choice));
    }
    return lost;
}

std::string ProfileServices::currentProfilePath(const std::string& displayUuid)
{
    const auto display = displays_.displayByUuid(displayUuid);
    return display ? currentProfilePath(*display) : std::string();
}

std::string ProfileServices::currentProfilePath(const qdisplay::DisplayInfo& display)
{
    if (std::string chosen = chosenProfilePath(display); !chosen.empty())
        return chosen;
    return defaultProfilePath(display);
}

int ProfileServices::setDisplayProfile(const std::string& displayUuid, const std::string& path,
                                      std::string* storeError)
{
    const auto display = displays_.displayByUuid(displayUuid);
    if (!display)
        return kProfileNoSuchDisplay;
    const std::string absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    std::vector<uint8_t> bytes;
    if (path.empty() || !readProfileFile(absolute, bytes) || !opensWithLcms(bytes))
        return kProfileUnreadable;

    // The default profile stands in for "no association", and the current profile is
    // already associated: setting either only reloads its curves. Everything else is
    // stored first; a store that cannot be written keeps no display from its curves.
    std::string failure;
    // The display as listed above answers throughout: one switching off and on
    // meanwhile would otherwise look as if it had no profile yet.
    const std::string defaultPath = defaultProfilePath(*display);
    const bool chosenNow = absolute != defaultPath && absolute != currentProfilePath(*display);
    if (absolute != defaultPath &&
        (chosenNow || unstored_.count(displayUuid) != 0)) {
        std::lock_guard lock(storeMutex);
        if (!storeAssociation(*display, absolute, failure))
            unstored_[displayUuid] = absolute;
        else
            unstored_.erase(displayUuid);
    }

    {
        std::lock_guard lock(storeMutex);
        moveFormerEntry(*display);
    }

    qdisplay::GammaTable curves = qdisplay::GammaTable::identity();
    if (auto container = IccContainer::fromBytes(bytes)) {
        if (const auto* vcgt = container->tagData(sig("vcgt")))
            curves = decodeVcgt(*vcgt).value_or(curves);
    }
    const bool loaded = displays_.setGammaTable(display->id, curves) == qdisplay::kDisplaySuccess;
    // Every load publishes: the desktop's other programs see the profile whose
    // curves are in force, also after a display change moved the monitors.
    publishProfiles(chosenNow ? displayUuid : std::string());
    if (!failure.empty() && storeError)
        *storeError = failure;
    if (!loaded)
        return kProfileGammaFailed;
    return failure.empty() ? kProfileSuccess : kProfileNotStored;
}

void ProfileServices::storePendingChoice(const qdisplay::DisplayInfo& display)
{
    const auto unstored = unstored_.find(display.uuid);
    if (unstored == unstored_.end() || !isRegularFile(unstored->second))
        return;
    std::string failure;
    if (storeAssociation(display, unstored->second, failure))
        unstored_.erase(unstored);
}

bool ProfileServices::storeAssociation(const qdisplay::DisplayInfo& display, const std::string& absolute,
                                       std::string& failure)
{
    if (!qfolders::makeFolders(folderOf(storePath_), 0700)) {
        failure = "cannot make the folder " + folderOf(storePath_) + ": " + std::strerror(errno);
        return false;
    }
    qdisplay::FileLock fileLock(storePath_ + ".lock");
    if (!fileLock.locked()) {
        failure = lockFailure(fileLock, storePath_);
        return false;
    }
    const StoreRead read = readStore(storePath_);
    if (!read.failure.empty()) {
        failure = keptUnread(read.failure);
        return false;
    }
    QJsonObject store = read.store;
    const std::string key = writeKeyOf(store, display);
    auto history = historyOf(store, storeKeyOf(store, display));
    std::erase(history, absolute);
    history.insert(history.begin(), absolute);
    if (history.size() > std::size_t(kHistoryLength))
        history.resize(kHistoryLength);
    QJsonArray list;
    for (const std::string& p : history)
        list.append(QString::fromStdString(p));
    QJsonObject displays = store.value("displays").toObject();
    displays.insert(QString::fromStdString(key),
                    QJsonObject{{"current", QString::fromStdString(absolute)}, {"history", list}});
    store.insert("displays", displays);
    if (!writeStore(storePath_, store, &failure))
        return false;
    // A new choice ends the default that stood in for a lost one.
    std::erase_if(lostToDefault_, [&](const auto& entry) { return entry.first == display.uuid; });
    return true;
}

void ProfileServices::moveFormerEntry(const qdisplay::DisplayInfo& display)
{
    const QString former = QString::fromStdString(display.formerUuid);
    const QString own = QString::fromStdString(display.uuid);
    // Only a display known by its EDID alone has an id of its own to move to; a
    // twin's entry stays under its connector's key, which is what tells it apart.
    if (former.isEmpty() || former == own)
        return;
    const auto movable = [&](const QJsonObject& displays) { return displays.contains(former) && !displays.contains(own); };
    if (!movable(readStoreShared(storePath_).store.value("displays").toObject()))
        return;
    // Moved only where the store can be written: elsewhere the entry goes on being
    // found under the former UUID, and nobody needs telling.
    qdisplay::FileLock fileLock(storePath_ + ".lock");
    if (!fileLock.locked())
        return;
    const StoreRead read = readStore(storePath_);
    if (!read.failure.empty())
        return;
    QJsonObject store = read.store;
    QJsonObject displays = store.value("displays").toObject();
    if (!movable(displays))
        return;
    // A twin that was connected alone when its entry moved finds it again under its
    // EDID's key once the other twin is back (keysOf), so nothing is lost.
    displays.insert(own, displays.take(former));
    store.insert("displays", displays);
    (void)writeStore(storePath_, store, nullptr);
}

void ProfileServices::setPublisher(std::unique_ptr<ProfilePublisher> publisher)
{
    publisher_ = std::move(publisher);
}

ProfileServices::PublishBatch::PublishBatch(ProfileServices& services) : services_(services)
{
    ++services_.batches_;
}

ProfileServices::PublishBatch::~PublishBatch()
{
    if (--services_.batches_ > 0 || !services_.batchPublishes_)
        return;
    services_.batchPublishes_ = false;
    std::set<std::string> chosenNow;
    chosenNow.swap(services_.batchChosenNow_);
    services_.publishChosen(chosenNow);
}

void ProfileServices::publishProfiles(const std::string& chosenNowUuid)
{
    if (!publisher_)
        return;
    std::set<std::string> chosenNow;
    if (!chosenNowUuid.empty())
        chosenNow.insert(chosenNowUuid);
    if (batches_ > 0) {
        batchPublishes_ = true;
        batchChosenNow_.insert(chosenNow.begin(), chosenNow.end());
        return;
    }
    publishChosen(chosenNow);
}

void ProfileServices::publishChosen(const std::set<std::string>& chosenNow)
{
    std::vector<PublishedDisplay> published;
    for (qdisplay::DisplayInfo& display : displays_.activeDisplays()) {
        PublishedDisplay entry;
        entry.profilePath = givenProfilePath(display);
        entry.chosenNow = chosenNow.count(display.uuid) != 0;
        entry.display = std::move(display);
        published.push_back(std::move(entry));
    }
    publisher_->publish(published);
}

std::vector<std::string> ProfileServices::adoptDesktopChoices(std::vector<RefusedChoice>* refused)
{
    std::vector<std::string> adopted;
    if (!publisher_)
        return adopted;
    bool answered = false;
    for (const qdisplay::DisplayInfo& display : displays_.activeDisplays()) {
        const std::optional<DesktopChoice> choice = publisher_->desktopChoice(display);
        if (!choice)
            continue;
        const std::string chosen = chosenProfilePath(display.uuid);
        // Before any hand-over the utility's own choice stands; the desktop's counts
        // where the utility has none.
        if (choice->profilePath == chosen || (!choice->sinceHandOver && !chosen.empty()))
            continue;
        std::vector<uint8_t> bytes;
        std::string why;
        const bool read = readProfileFile(choice->profilePath, bytes, &why);
        if (!read || !opensWithLcms(bytes)) {
            if (refused)
                refused->push_back({display.uuid, choice->profilePath,
                                    !read ? (why.empty() ? std::string("the file cannot be read") : why)
                                          : std::string("the file is no ICC profile")});
            publisher_->refuseDesktopChoice(display);
            answered = true;
            continue;
        }
        // The same profile under another file: the one the utility handed over.
        std::vector<uint8_t> mine;
        if (!chosen.empty() && readProfileFile(chosen, mine) && mine == bytes)
            continue;
        const int status = setDisplayProfile(display.uuid, choice->profilePath);
        if (status == kProfileSuccess || status == kProfileNotStored)
            adopted.push_back(display.uuid);
    }
    if (answered)
        publishProfiles();
    return adopted;
}

bool ProfileServices::clearDisplayProfile(const std::string& displayUuid)
{
    const bool cleared = forgetAssociation(displayUuid);
    publishProfiles();
    return cleared;
}

bool ProfileServices::forgetAssociation(const std::string& displayUuid)
{
    std::lock_guard lock(storeMutex);
    unstored_.erase(displayUuid);
    std::erase_if(lostToDefault_, [&](const auto& entry) { return entry.first == displayUuid; });
    // The display's entry may still stand under the UUID an earlier version gave it.
    QStringList keys{QString::fromStdString(displayUuid)};
    if (const auto display = displays_.displayByUuid(displayUuid); display && !display->formerUuid.empty())
        keys.append(QString::fromStdString(display->formerUuid));
    const auto named = [&keys](const QJsonObject& displays) {
        return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return displays.contains(k); });
    };
    if (!named(readStoreShared(storePath_).store.value("displays").toObject()))
        return true;
    qdisplay::FileLock fileLock(storePath_ + ".lock");
    if (!fileLock.locked())
        return false;
    const StoreRead read = readStore(storePath_);
    if (!read.failure.empty())
        return false;
    QJsonObject store = read.store;
    QJsonObject displays = store.value("displays").toObject();
    if (!named(displays))
        return true;
    for (const QString& key : keys)
        displays.remove(key);
    store.insert("displays", displays);
    return writeStore(storePath_, store, nullptr);
}

namespace {

// Renames a profile path throughout the store's associations; true when any changed.
bool renameInStore(QJsonObject& store, const QString& oldPath, const QString& newPath)
{
    QJsonObject displays = store.value("displays").toObject();
    bool changed = false;
    for (auto it = displays.begin(); it != displays.end(); ++it) {
        QJsonObject entry = it.value().toObject();
        if (entry.value("current").toString() == oldPath) {
            entry.insert("current", newPath);
            changed = true;
        }
        QJsonArray history = entry.value("history").toArray();
        for (int i = 0; i < history.size(); ++i)
            if (history.at(i).toString() == oldPath) {
                history.replace(i, newPath);
                changed = true;
            }
        entry.insert("history", history);
        it.value() = entry;
    }
    if (changed)
        store.insert("displays", displays);
    return changed;
}

} // namespace

bool ProfileServices::renameProfilePath(const std::string& from, const std::string& to, std::string* error)
{
    const QString oldPath = QFileInfo(QString::fromStdString(from)).absoluteFilePath();
    const QString newPath = QFileInfo(QString::fromStdString(to)).absoluteFilePath();
    std::lock_guard lock(storeMutex);
    for (auto& [uuid, unstored] : unstored_)
        if (unstored == oldPath.toStdString())
            unstored = newPath.toStdString();
    // A store that names no display's profile `from` (or no store at all) needs no write.
    QJsonObject seen = readStoreShared(storePath_).store;
    if (!renameInStore(seen, oldPath, newPath))
        return true;
    qdisplay::FileLock fileLock(storePath_ + ".lock");
    if (!fileLock.locked()) {
        if (error)
            *error = lockFailure(fileLock, storePath_);
        return false;
    }
    const StoreRead read = readStore(storePath_);
    if (!read.failure.empty()) {
        if (error)
            *error = keptUnread(read.failure);
        return false;
    }
    QJsonObject store = read.store;
    if (!renameInStore(store, oldPath, newPath))
        return true;
    return writeStore(storePath_, store, error);
}

std::string ProfileServices::storeProblem() const
{
    std::lock_guard lock(storeMutex);
    return readStoreShared(storePath_).failure;
}

std::vector<std::string> ProfileServices::installedProfiles()
{
    Listing listing;
    std::vector<std::string> folders;
    for (const std::string& folder : profileFolders()) {
        folders.push_back(QDir(QString::fromStdString(folder)).absolutePath().toStdString());
        if (char resolved[PATH_MAX]; ::realpath(folders.back().c_str(), resolved))
            listing.roots.push_back(std::string(resolved) == "/" ? std::string("/") : std::string(resolved) + "/");
    }
    for (const std::string& folder : folders)
        collectProfiles(folder, 0, listing);
    listingEntries_ = listing.entries;
    return std::move(listing.out);
}

std::vector<std::string> ProfileServices::associatedProfiles(const std::string& displayUuid)
{
    const auto display = displays_.displayByUuid(displayUuid);
    if (!display)
        return {};
    std::vector<std::string> history;
    {
        std::lock_guard lock(storeMutex);
        storePendingChoice(*display);
        const QJsonObject store = readStoreShared(storePath_).store;
        history = historyOf(store, storeKeyOf(store, *display));
        if (const auto unstored = unstored_.find(displayUuid); unstored != unstored_.end()) {
            std::erase(history, unstored->second);
            history.insert(history.begin(), unstored->second);
        }
    }
    std::erase_if(history, [](const std::string& p) { return !isRegularFile(p); });
    if (history.empty()) {
        if (std::string def = defaultProfilePath(displayUuid); !def.empty())
            history.push_back(def);
    }
    return history;
}

} // namespace qprofile
