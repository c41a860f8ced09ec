#include "engine/files/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelmo {

namespace {

bool fail(QString* error, const QString& what)
{
    const int saved = errno;
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(saved));
    errno = saved;
    return false;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const std::string target = QFile::encodeName(path).toStdString();
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return fail(error, QStringLiteral("cannot write ") + path);
    }
    // Named unpredictably and created exclusively: nobody can slip a link in at it.
    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create a temporary file in ") + QFile::decodeName(folder.c_str()));
    const std::string temporary(name.data());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    const mode_t bits = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~mask);
    bool ok = writeAll(fd, bytes.constData(), std::size_t(bytes.size())) && ::fchmod(fd, bits) == 0 && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = saved;
        return fail(error, QStringLiteral("cannot write ") + path);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail(error, QStringLiteral("cannot replace ") + path);
    }
    // The rename lasts only once the folder itself is on disk.
    if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace trelmo
