#include "utility/profileops/ProfileFiles.h"

#include "platform/folders/Folders.h"
#include "platform/profile/IccContainer.h"
#include "utility/profiles/ProfileHandle.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/profiles/ProfileText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProfileOps {

namespace {

// Writes bytes to a new temporary file in folder and links it to target, which must
// not exist: the link fails rather than replace a file that appeared meanwhile.
SaveResult writeNewFile(const std::string& folder, const std::string& target, const std::vector<uint8_t>& bytes)
{
    std::string temp = folder + "/.quello-profile-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return SaveResult::Failed;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += std::size_t(n);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    SaveResult result = SaveResult::Failed;
    if (ok) {
        if (::link(temp.c_str(), target.c_str()) == 0)
            result = SaveResult::Saved;
        else if (errno == EEXIST)
            result = SaveResult::Exists;
    }
    ::unlink(temp.c_str());
    return result;
}

} // namespace

QString ProfileFileNameFor(const QString& reply)
{
    if (reply.endsWith(QLatin1String(".icc"), Qt::CaseInsensitive) ||
        reply.endsWith(QLatin1String(".icm"), Qt::CaseInsensitive))
        return reply;
    return reply + QStringLiteral(".icc");
}

bool IsAcceptableProfileName(const QString& reply)
{
    if (reply.isEmpty() || reply == QLatin1String(".") || reply == QLatin1String("..") ||
        reply.contains(QLatin1Char('/')) || reply.contains(QChar(0)) || reply.contains(QChar(QChar::ReplacementCharacter)))
        return false;
    return ProfileFileNameFor(reply).toUtf8().size() <= 255;
}

SaveResult WriteRenamedProfile(const std::string& source, const QString& reply, std::string& newPath)
{
    if (!IsAcceptableProfileName(reply))
        return SaveResult::Refused;
    const std::string folder = UtilityProfiles::parentFolder(source);
    const std::string target = folder + "/" + ProfileFileNameFor(reply).toStdString();
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0)
        return SaveResult::Exists;

    std::optional<qprofile::IccContainer> container = qprofile::IccContainer::fromFile(source);
    const UtilityProfiles::ProfileHandle profile = UtilityProfiles::ProfileHandle::open(source);
    if (!container || !profile)
        return SaveResult::Failed;
    container->setTag(qprofile::sig("desc"), UtilityProfiles::descriptionTag(reply.toStdString(), profile.version()));
    // The old profile ID no longer matches the bytes: a profile that had one gets the
    // new bytes' ID, one without keeps none.
    const auto& id = container->header().profileId;
    const bool hadId = std::any_of(id.begin(), id.end(), [](uint8_t b) { return b != 0; });
    const SaveResult result = writeNewFile(
        folder, target,
        container->toBytes(hadId ? qprofile::IccContainer::ProfileIdMode::Compute : qprofile::IccContainer::ProfileIdMode::Zero));
    if (result == SaveResult::Saved)
        newPath = target;
    return result;
}

namespace {

// A path as the Trash's info file holds it: its bytes escaped as in URLs, '/' and the
// unreserved characters kept.
std::string escapedTrashPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = uint8_t(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

// The name a file takes in the Trash's "files" folder: its own, else "<base> (n)<.ext>".
std::string trashName(const std::string& name, int n)
{
    if (n == 1)
        return name;
    const auto dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    return (hasExt ? name.substr(0, dot) : name) + " (" + std::to_string(n) + ")" + (hasExt ? name.substr(dot) : "");
}

// Moves a regular file from another file system: a copy in the Trash, then the source
// removed; the copy goes again when the source stays.
bool copyIntoTrash(const std::string& from, const std::string& to)
{
    const qfolders::UserFile file = qfolders::readUserFile(from, std::size_t(1) << 30, false);
    if (!file.ok())
        return false;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool copied = writeAll(fd, file.bytes.data(), file.bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (copied && ::unlink(from.c_str()) == 0)
        return true;
    ::unlink(to.c_str());
    return false;
}

} // namespace

bool MoveToTrash(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return false;
    std::string absolute = path;
    if (absolute.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return false;
        absolute = std::string(cwd) + "/" + path;
    }
    const std::string trash = qfolders::dataHome() + "/Trash";
    if (!qfolders::makeFolders(trash + "/files") || !qfolders::makeFolders(trash + "/info"))
        return false;

    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info = "[Trash Info]\nPath=" + escapedTrashPath(absolute) + "\nDeletionDate=" + date + "\n";

    const std::string name = UtilityProfiles::fileName(absolute);
    for (int n = 1; n < 10000; ++n) {
        const std::string trashed = trashName(name, n);
        const std::string infoPath = trash + "/info/" + trashed + ".trashinfo";
        const std::string filesPath = trash + "/files/" + trashed;
        // The info file is made first and alone: it reserves the name.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = writeAll(fd, info.data(), info.size());
        ::close(fd);
        struct stat taken {};
        if (written && ::lstat(filesPath.c_str(), &taken) != 0) {
            if (::rename(absolute.c_str(), filesPath.c_str()) == 0)
                return true;
            if (errno == EXDEV && S_ISREG(st.st_mode) && copyIntoTrash(absolute, filesPath))
                return true;
            ::unlink(infoPath.c_str());
            return false;
        }
        ::unlink(infoPath.c_str());
        if (!written)
            return false;
    }
    return false;
}

FileManager desktopFileManager()
{
    FileManager m;
    m.showItems = [](const QStringList& uris) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    m.openFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    return m;
}

bool ShowFileOnDisk(const std::string& path, const FileManager& manager)
{
    const QFileInfo file(QString::fromStdString(path));
    if (path.empty() || !file.exists())
        return false;
    if (manager.showItems && manager.showItems({QUrl::fromLocalFile(file.absoluteFilePath()).toString()}))
        return true;
    return manager.openFolder && manager.openFolder(QUrl::fromLocalFile(file.absolutePath()));
}

} // namespace ProfileOps
