#include "utility/profileops/ProfileFiles.h"

#include "platform/folders/Folders.h"
#include "platform/profile/IccContainer.h"
#include "utility/profiles/ProfileHandle.h"
#include "utility/profiles/ProfileNaming.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <lcms2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProfileOps {

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using LcmsProfile = std::unique_ptr<void, ProfileCloser>;

// The 'desc' tag's bytes for a text, as Little CMS writes it for a profile of the
// given version (textDescriptionType before version 4, multiLocalizedUnicodeType after).
std::vector<uint8_t> descriptionTagBytes(const QString& text, double version)
{
    LcmsProfile scratch(cmsCreateProfilePlaceholder(nullptr));
    if (!scratch)
        return {};
    cmsSetProfileVersion(scratch.get(), version > 0 ? version : 2.4);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const std::wstring wide = text.toStdWString();
    cmsMLUsetWide(mlu, cmsNoLanguage, cmsNoCountry, wide.c_str());
    const bool written = cmsWriteTag(scratch.get(), cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    if (!written)
        return {};
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(scratch.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(scratch.get(), bytes.data(), &size))
        return {};
    LcmsProfile reread(cmsOpenProfileFromMem(bytes.data(), size));
    if (!reread)
        return {};
    const cmsUInt32Number tagSize = cmsReadRawTag(reread.get(), cmsSigProfileDescriptionTag, nullptr, 0);
    std::vector<uint8_t> tag(tagSize);
    if (tagSize == 0 || cmsReadRawTag(reread.get(), cmsSigProfileDescriptionTag, tag.data(), tagSize) != tagSize)
        return {};
    return tag;
}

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
        reply.contains(QLatin1Char('/')) || reply.contains(QChar(0)))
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
    const std::vector<uint8_t> desc = descriptionTagBytes(reply, profile.version());
    if (desc.empty())
        return SaveResult::Failed;
    container->setTag(qprofile::sig("desc"), desc);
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

bool MoveToTrash(const std::string& path)
{
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    // Qt puts the Trash's "files" and "info" folders into the working folder when the
    // user's data folder does not exist yet; make the home Trash first.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !qfolders::makeFolders((data + QStringLiteral("/Trash/files")).toStdString()) ||
        !qfolders::makeFolders((data + QStringLiteral("/Trash/info")).toStdString()))
        return false;
    return QFile::moveToTrash(QString::fromStdString(path));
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
