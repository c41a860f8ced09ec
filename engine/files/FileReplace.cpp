#include "engine/files/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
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

// The process's file-creation mask, from the kernel's account of the process:
// umask() reads the mask only by changing it, and for that moment every thread of
// the process would create its files with a mask of 0.
std::optional<mode_t> maskFromProc()
{
    // Plain reads: this runs while the library is loaded, before Qt may be ready.
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, std::size_t(n));
    }
    ::close(fd);
    const std::size_t at = text.find("\nUmask:");
    if (at == std::string::npos)
        return std::nullopt;
    std::size_t i = at + 7;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    mode_t mask = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i, ++digits)
        mask = mode_t(mask * 8 + mode_t(text[i] - '0'));
    if (digits == 0)
        return std::nullopt;
    return mask & 0777;
}

// Where /proc is not mounted: the mask taken as the library is loaded. Only then is
// the mask changed to be read, and a program that links the library is then still
// making its static objects, before any thread.
const mode_t gMaskAtLoad = [] {
    if (const std::optional<mode_t> mask = maskFromProc())
        return *mask;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();

// Where a replace of target happens: target itself, or the name the last link of a
// chain of symbolic links points at, so that the links stay links (as editors keep
// them). A relative link is read from its own folder. As the kernel does, a link in a
// shared sticky folder such as /tmp is followed only when it is the user's own or the
// folder owner's. False, with errno, when the chain cannot be followed.
bool followLinks(const std::string& path, std::string& target)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = at;
            return true;
        }
        const std::size_t slash = at.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : at.substr(0, slash));
        if (struct stat dir {}; ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) &&
                                st.st_uid != ::geteuid() && st.st_uid != dir.st_uid) {
            errno = EACCES;
            return false;
        }
        std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
        if (n < 0)
            return false;
        if (std::size_t(n) >= buf.size() || n == 0) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        const std::string link(buf.data(), std::size_t(n));
        at = link.front() == '/' ? link : (folder == "/" ? "/" + link : folder + "/" + link);
    }
    errno = ELOOP;
    return false;
}

} // namespace

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error)
{
    std::string target;
    if (!followLinks(QFile::encodeName(path).toStdString(), target))
        return fail(error, QStringLiteral("cannot write ") + path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return fail(error, QStringLiteral("cannot write ") + path);
    }
    // Only a file is replaced: a device, FIFO or folder in the target's place (or at
    // the end of a link there) stays. A rename over /dev/null would take the null
    // device from every program of the machine.
    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        if (error)
            *error = QStringLiteral("cannot write ") + path + QStringLiteral(": not a regular file");
        return false;
    }
    // Named unpredictably and created exclusively: nobody can slip a link in at it.
    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create a temporary file in ") + QFile::decodeName(folder.c_str()));
    const std::string temporary(name.data());
    const mode_t bits = exists ? (existing.st_mode & 07777) : (0666 & ~maskFromProc().value_or(gMaskAtLoad));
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
