#include "shared/settings/PreferencesFiles.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reason names the settings file, also where its folder refused the temporary file.
QString CannotWrite(const QString& path, long long error)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(int(error))));
}

PreferencesFiles::WriteFailure KeptReadOnly(const QString& path)
{
    return {PreferencesFiles::WriteFailure::Step::Open, EACCES,
            QStringLiteral("%1 is read-only: its settings are read and the file is kept as it is").arg(path), true};
}

class FileSystemFiles final : public PreferencesFiles {
public:
    qfolders::UserFile read(const QString& path, std::size_t maxBytes) override
    {
        // Another program, or the user, may have left anything at a settings
        // path: it is read without blocking and only as a regular file.
        return qfolders::readUserFile(path.toStdString(), maxBytes);
    }
    bool exists(const QString& path) override { return QFileInfo::exists(path); }
    bool isSymLink(const QString& path) override { return QFileInfo(path).isSymLink(); }
    std::optional<WriteFailure> write(const QString& path, const QByteArray& bytes) override
    {
        using Step = WriteFailure::Step;
        // A folder at the path cannot be opened as the file: said as such,
        // before a temporary file is made for nothing.
        if (QFileInfo(path).isDir())
            return WriteFailure{Step::Open, EISDIR, CannotWrite(path, EISDIR)};
        // A file the user made read-only is kept as the user wants it, as an editor
        // keeps it: by its permission bits, since root may write anything.
        if (struct stat st {}; ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                               (st.st_mode & S_IWUSR) == 0)
            return KeptReadOnly(path);
        // The checked writer replaces only files. A FIFO or a socket at the settings
        // path itself holds no settings (the read has said so), and gives way to the
        // file; a device, or anything at the end of a link, stays and is refused.
        if (struct stat st {}; ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
                               (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
            ::unlink(QFile::encodeName(path).constData());
        qfolders::WriteFailure failure;
        if (qfolders::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                          std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                          qfolders::kKeepMode, failure))
            return std::nullopt;
        Step step = Step::Open;
        switch (failure.step) {
        case qfolders::WriteStep::Create: step = Step::Open; break;
        case qfolders::WriteStep::Write: step = Step::Write; break;
        case qfolders::WriteStep::Flush: step = Step::Flush; break;
        case qfolders::WriteStep::Rename: step = Step::Rename; break;
        }
        // The system's words, or the writer's own where the system said nothing
        // ("not a regular file"). Where the folder refused the new file, the
        // folder is named: the file itself may be writable.
        const QString cause = QString::fromLocal8Bit(failure.cause.c_str());
        if (!failure.folder.empty())
            return WriteFailure{step, failure.error,
                                QStringLiteral("cannot write %1: the folder %2 cannot be written (%3)")
                                    .arg(path, QString::fromStdString(failure.folder), cause)};
        return WriteFailure{step, failure.error, QStringLiteral("cannot write %1: %2").arg(path, cause)};
    }
    bool rename(const QString& from, const QString& to) override { return QFile::rename(from, to); }
    std::optional<WriteFailure> keepCopy(const QString& original, const QString& copy, const QByteArray& bytes) override
    {
        struct stat st {};
        const unsigned mode = ::stat(QFile::encodeName(original).constData(), &st) == 0 ? (st.st_mode & 0777) : 0600;
        std::string error;
        if (qfolders::writeNewFile(QFile::encodeName(copy).toStdString(),
                                   std::string_view(bytes.constData(), std::size_t(bytes.size())), mode, &error))
            return std::nullopt;
        return WriteFailure{WriteFailure::Step::Open, errno, QString::fromLocal8Bit(error.c_str())};
    }
    void remove(const QString& path) override
    {
        QFile file(path);
        if (file.exists())
            file.remove();
    }
};

FileSystemFiles gFileSystem;
std::atomic<PreferencesFiles*> gInstalled{nullptr};

} // namespace

PreferencesFiles& PreferencesFiles::instance()
{
    PreferencesFiles* installed = gInstalled.load();
    return installed ? *installed : gFileSystem;
}

PreferencesFiles* PreferencesFiles::setInstance(PreferencesFiles* files)
{
    return gInstalled.exchange(files);
}

qfolders::UserFile FilesInMemory::read(const QString& path, std::size_t maxBytes)
{
    qfolders::UserFile file;
    const auto found = mFiles.find(path);
    if (found == mFiles.end())
        file.status = qfolders::UserFileStatus::NotFound;
    else if (static_cast<std::size_t>(found->second.size()) > maxBytes)
        file.status = qfolders::UserFileStatus::TooLarge;
    else {
        file.status = qfolders::UserFileStatus::Ok;
        file.bytes = found->second.toStdString();
    }
    if (!file.ok())
        file.message = qfolders::userFileStatusText(file.status);
    return file;
}

std::optional<PreferencesFiles::WriteFailure> FilesInMemory::write(const QString& path, const QByteArray& bytes)
{
    if (mFailAt)
        return WriteFailure{*mFailAt, mFailError, CannotWrite(path, mFailError)};
    mFiles[path] = bytes;
    return std::nullopt;
}

bool FilesInMemory::rename(const QString& from, const QString& to)
{
    const auto found = mFiles.find(from);
    // As on disk, a rename does not replace a file already there.
    if (found == mFiles.end() || mFiles.count(to) != 0)
        return false;
    QByteArray bytes = std::move(found->second);
    mFiles.erase(found);
    mFiles[to] = std::move(bytes);
    return true;
}
