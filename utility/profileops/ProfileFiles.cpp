#include "utility/profileops/ProfileFiles.h"

#include "platform/folders/Folders.h"
#include "platform/launch/UserEnvironment.h"
#include "platform/notifications/SessionBus.h"
#include "platform/profile/IccContainer.h"
#include "utility/profiles/ProfileHandle.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/profiles/ProfileText.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProfileOps {

namespace {

// The permissions a profile written from source gets: the source's own, so that a
// copy of a private profile stays private. (A source that is gone meanwhile leaves
// the new file the user's alone.)
mode_t modeFrom(const std::string& source)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return 0600;
}

// Writes bytes to a new temporary file in folder and links it to target, which must
// not exist: the link fails rather than replace a file that appeared meanwhile. On
// Failed, *error names the target and gives the system's reason.
SaveResult writeNewFile(const std::string& folder, const std::string& target, const std::vector<uint8_t>& bytes,
                        mode_t mode, std::string* error)
{
    const auto fail = [&](int code) {
        if (error)
            *error = "cannot write " + target + ": " + std::strerror(code);
        return SaveResult::Failed;
    };
    std::string temp = folder + "/.quello-profile-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(errno);
    std::size_t done = 0;
    int code = 0;
    while (done < bytes.size() && code == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            code = errno;
        else if (n == 0)
            code = EIO;
    }
    if (code == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    SaveResult result = SaveResult::Failed;
    if (code == 0) {
        if (::link(temp.c_str(), target.c_str()) == 0)
            result = SaveResult::Saved;
        else if (errno == EEXIST)
            result = SaveResult::Exists;
        else
            code = errno;
    }
    ::unlink(temp.c_str());
    return code == 0 ? result : fail(code);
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

namespace {

// The profile at source with the reply as its description, as bytes; none, with
// *error set, when source is no profile.
std::optional<std::vector<uint8_t>> renamedBytes(const std::string& source, const QString& reply, std::string* error)
{
    std::optional<qprofile::IccContainer> container = qprofile::IccContainer::fromFile(source);
    const UtilityProfiles::ProfileHandle profile = UtilityProfiles::ProfileHandle::open(source);
    if (!container || !profile) {
        if (error)
            *error = "cannot read " + source + " as a profile";
        return std::nullopt;
    }
    container->setTag(qprofile::sig("desc"), UtilityProfiles::descriptionTag(reply.toStdString(), profile.version()));
    // The old profile ID no longer matches the bytes: a profile that had one gets the
    // new bytes' ID, one without keeps none.
    const auto& id = container->header().profileId;
    const bool hadId = std::any_of(id.begin(), id.end(), [](uint8_t b) { return b != 0; });
    return container->toBytes(hadId ? qprofile::IccContainer::ProfileIdMode::Compute
                                    : qprofile::IccContainer::ProfileIdMode::Zero);
}

// The path of the reply's file beside source; empty when the reply is no name.
std::string renamedPath(const std::string& source, const QString& reply)
{
    if (!IsAcceptableProfileName(reply))
        return {};
    return UtilityProfiles::parentFolder(source) + "/" + ProfileFileNameFor(reply).toStdString();
}

} // namespace

SaveResult WriteRenamedProfile(const std::string& source, const QString& reply, std::string& newPath,
                               std::string* error)
{
    const std::string target = renamedPath(source, reply);
    if (target.empty())
        return SaveResult::Refused;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0)
        return SaveResult::Exists;
    const std::optional<std::vector<uint8_t>> bytes = renamedBytes(source, reply, error);
    if (!bytes)
        return SaveResult::Failed;
    const SaveResult result =
        writeNewFile(UtilityProfiles::parentFolder(source), target, *bytes, modeFrom(source), error);
    if (result == SaveResult::Saved)
        newPath = target;
    return result;
}

SaveResult LinkRenamedProfile(const std::string& link, const QString& reply, std::string& newPath, std::string* error)
{
    const std::string target = renamedPath(link, reply);
    if (target.empty())
        return SaveResult::Refused;
    std::vector<char> text(4096);
    const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    if (n < 0 || std::size_t(n) >= text.size()) {
        if (error)
            *error = "cannot read the link " + link + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
        return SaveResult::Failed;
    }
    // The same text in the same folder names the same file, also when it is relative.
    if (::symlink(std::string(text.data(), std::size_t(n)).c_str(), target.c_str()) == 0) {
        newPath = target;
        return SaveResult::Saved;
    }
    if (errno == EEXIST)
        return SaveResult::Exists;
    if (error)
        *error = "cannot write " + target + ": " + std::strerror(errno);
    return SaveResult::Failed;
}

bool WriteProfileDescription(const std::string& path, const QString& reply, std::string* error)
{
    const std::optional<std::vector<uint8_t>> bytes = renamedBytes(path, reply, error);
    if (!bytes)
        return false;
    qfolders::WriteFailure failure;
    if (qfolders::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                      qfolders::kKeepMode, failure))
        return true;
    if (error)
        *error = failure.reason;
    return false;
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
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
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

bool failWith(std::string* error, const std::string& what, int code)
{
    if (error)
        *error = what + ": " + std::strerror(code);
    return false;
}

// Moves a regular file from another file system: a copy in the Trash with the
// source's mode and times (as a rename would keep them, so that a restore gives the
// same file back), then the source removed; the copy goes again when the source stays.
bool copyIntoTrash(const std::string& from, const struct stat& source, const std::string& to, std::string* error)
{
    const qfolders::UserFile file = qfolders::readUserFile(from, std::size_t(1) << 30, false);
    if (!file.ok()) {
        if (error)
            *error = file.message.empty() ? "cannot read " + from : file.message;
        return false;
    }
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failWith(error, "cannot write " + to, errno);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    const bool copied = writeAll(fd, file.bytes.data(), file.bytes.size()) &&
                        ::fchmod(fd, source.st_mode & 07777) == 0 && ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
    int code = copied ? 0 : errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0) {
        if (::unlink(from.c_str()) == 0)
            return true;
        const int removeCode = errno;
        ::unlink(to.c_str());
        return failWith(error, "cannot remove " + from, removeCode);
    }
    ::unlink(to.c_str());
    return failWith(error, "cannot write " + to, code);
}

} // namespace

bool MoveToTrash(const std::string& path, std::string* error)
{
    struct stat st {};
    if (path.empty())
        return failWith(error, "no file", ENOENT);
    if (::lstat(path.c_str(), &st) != 0)
        return failWith(error, "cannot find " + path, errno);
    std::string absolute = path;
    if (absolute.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return failWith(error, "cannot find the working folder", errno);
        absolute = std::string(cwd) + "/" + path;
    }
    const std::string trash = qfolders::dataHome() + "/Trash";
    for (const std::string& folder : {trash + "/files", trash + "/info"})
        if (!qfolders::makeFolders(folder))
            return failWith(error, "cannot make the Trash folder " + folder, errno);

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
            return failWith(error, "cannot write " + infoPath, errno);
        }
        const bool written = writeAll(fd, info.data(), info.size());
        int code = written ? 0 : errno;
        if (::close(fd) != 0 && code == 0)
            code = errno;
        struct stat taken {};
        if (code == 0 && ::lstat(filesPath.c_str(), &taken) != 0) {
            if (::rename(absolute.c_str(), filesPath.c_str()) == 0)
                return true;
            const int renameCode = errno;
            const bool crossDevice = renameCode == EXDEV && S_ISREG(st.st_mode);
            if (crossDevice && copyIntoTrash(absolute, st, filesPath, error))
                return true;
            ::unlink(infoPath.c_str());
            // A failed copy has said why already.
            return crossDevice ? false : failWith(error, "cannot move " + absolute + " to the Trash", renameCode);
        }
        ::unlink(infoPath.c_str());
        if (code != 0)
            return failWith(error, "cannot write " + infoPath, code);
    }
    return failWith(error, "cannot find a free name in the Trash for " + absolute, EEXIST);
}

FileManager desktopFileManager()
{
    FileManager m;
    m.showItems = [](const QStringList& uris) {
        QDBusConnection bus = qnotify::sessionConnection();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        // Not waited for on the caller's (the GUI) thread: a file manager that
        // holds its name and does not answer would hold the utility. When the
        // call fails or gets no answer in time, the folder of the first item opens
        // instead.
        const QString first = QUrl::fromEncoded(uris.value(0).toLatin1()).toLocalFile();
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(first).absolutePath());
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
            if (done->isError())
                qlaunch::openUrl(folder);
            done->deleteLater();
        });
        return true;
    };
    m.openFolder = [](const QUrl& folder) { return qlaunch::openUrl(folder); };
    return m;
}

bool ShowFileOnDisk(const std::string& path, const FileManager& manager)
{
    const QFileInfo file(QString::fromStdString(path));
    if (path.empty() || !file.exists())
        return false;
    // Fully encoded: a space, '%' and letters outside ASCII all as %XX, as file
    // managers parse the URI.
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded(QUrl::FullyEncoded));
    if (manager.showItems && manager.showItems({uri}))
        return true;
    return manager.openFolder && manager.openFolder(QUrl::fromLocalFile(file.absolutePath()));
}

} // namespace ProfileOps
