#include "platform/folders/Folders.h"

#include "platform/account/RunAccount.h"
#include "platform/world/World.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qfolders {

namespace {

// An absolute path from the variable, else empty: the XDG rules tell us to
// ignore relative values.
std::string absoluteVariable(const char* variable)
{
    const char* v = std::getenv(variable);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string xdgFolder(const char* variable, const char* fallbackUnderHome)
{
    std::string v = absoluteVariable(variable);
    return v.empty() ? homeFolder() + "/" + fallbackUnderHome : v;
}

// A name used as one folder level: no separators, no "." or "..".
bool plainName(std::string_view s)
{
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos;
}

std::string programFolder(const std::string& base, std::string_view maker, std::string_view program)
{
    if (!plainName(maker) || !plainName(program))
        return {};
    std::string dir = base + "/" + std::string(maker) + "/" + std::string(program);
    makeFolders(dir, 0700);
    return dir;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool report(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

// The process's file-creation mask, from the kernel's own account of the process
// (Linux 4.7 and later): umask() can only read the mask by changing it, and for that
// moment every thread of the process would create its files with a mask of 0.
std::optional<mode_t> maskFromProc()
{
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
        text.append(buf, static_cast<std::size_t>(n));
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
        mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(text[i] - '0'));
    if (digits == 0)
        return std::nullopt;
    return mask & 0777;
}

// Where /proc is not mounted: the mask as the process started, taken while the
// program's static objects are made, before main() and so before any thread.
const mode_t gMaskAtStart = [] {
    if (const std::optional<mode_t> mask = maskFromProc())
        return *mask;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();

mode_t currentUmask()
{
    return maskFromProc().value_or(gMaskAtStart);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
}

// Where a replace of path happens: path itself, or, when path is a symbolic link (or a
// chain of them), the name the last link points at, whether or not a file is there yet.
// A relative link is read from the folder that holds it. As the kernel does for a
// link it follows, a link in a shared sticky folder (such as /tmp) is followed only
// when it is the user's own or the folder owner's. (A privileged run with another
// account's folders follows that account's links with the account's own rights:
// qaccount::takeFoldersAccount.) False, with errno, when the chain cannot be followed.
bool replaceTarget(const std::string& path, std::string& target)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = at;
            return true;
        }
        const std::string folder = folderOf(at);
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) != 0)
            return false;
        if ((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && st.st_uid != qaccount::filesAccount() &&
            st.st_uid != dir.st_uid) {
            errno = EACCES;
            return false;
        }
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) >= buf.size() || n == 0) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG; // changed while read, or empty
            return false;
        }
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        at = link.front() == '/' ? link : (folder == "/" ? "/" + link : folder + "/" + link);
    }
    errno = ELOOP;
    return false;
}


} // namespace

std::string homeFolder()
{
    std::string home = absoluteVariable("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string cacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string runtimeFolder()
{
    return qworld::runtimeFolder();
}

std::string preferencesFolder(std::string_view maker, std::string_view program)
{
    return programFolder(configHome(), maker, program);
}

std::string userDataFolder(std::string_view maker, std::string_view program)
{
    return programFolder(dataHome(), maker, program);
}

std::string cacheFolder(std::string_view maker, std::string_view program)
{
    return programFolder(cacheHome(), maker, program);
}

bool makeFolders(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    for (std::size_t pos = 1;; ++pos) {
        pos = path.find('/', pos);
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
        if (pos == std::string::npos)
            break;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool linkTarget(const std::string& path, std::string& target)
{
    return replaceTarget(path, target);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode, std::string* error)
{
    WriteFailure failure;
    const bool ok = writeFileAtomically(path, bytes, mode, failure);
    if (!ok && error)
        *error = failure.reason;
    return ok;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode, WriteFailure& failure)
{
    const auto fail = [&](WriteStep step, const std::string& what) {
        failure.step = step;
        failure.error = errno;
        failure.cause = std::strerror(errno);
        report(&failure.reason, what);
        return false;
    };
    // A link stays a link: the file it ends at is replaced, beside itself.
    std::string target;
    if (!replaceTarget(path, target))
        return fail(WriteStep::Create, "cannot write " + path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return fail(WriteStep::Create, path);
    }
    // Only a file is replaced: a device, a FIFO or a socket in the target's place (or
    // at the end of a link there) stays. Renamed over by root, /dev/null would stop
    // being the null device for every program of the machine. (A folder refuses the
    // rename itself.)
    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        errno = EINVAL;
        failure.step = WriteStep::Create;
        failure.error = errno;
        failure.cause = "not a regular file";
        failure.reason = "cannot write " + path + ": " + failure.cause;
        return false;
    }
    // mkstemp names the temporary file unpredictably and creates it O_EXCL, so
    // nobody can slip a link in at its name. It starts hidden, beside the target.
    std::string tmpl = folder + "/." + base + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        failure.folder = folder;
        return fail(WriteStep::Create, "cannot create a temporary file in " + folder);
    }
    const std::string tmp(name.data());
    const mode_t mask = currentUmask();
    mode_t bits = static_cast<mode_t>(mode) & ~mask;
    if (mode == kKeepMode) {
        // A file replaced keeps its permissions, as an editor's save keeps them.
        bits = exists && S_ISREG(existing.st_mode) ? (existing.st_mode & 07777) : (0666 & ~mask);
    }
    bool ok = true;
    if (!writeAll(fd, bytes) || ::fchmod(fd, bits) != 0)
        ok = fail(WriteStep::Write, "cannot write " + path);
    else if (::fsync(fd) != 0)
        ok = fail(WriteStep::Flush, "cannot write " + path);
    if (::close(fd) != 0 && ok)
        ok = fail(WriteStep::Flush, "cannot write " + path);
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0)
        ok = fail(WriteStep::Rename, "cannot replace " + path);
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename is durable only once the folder itself is on disk.
    if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

unsigned fileCreationMask()
{
    return currentUmask();
}

int openUserFile(const std::string& path, int flags, unsigned mode)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeNewFile(const std::string& path, std::string_view bytes, unsigned mode, std::string* error)
{
    const int fd = openUserFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return report(error, "cannot create " + path);
    // The mode asked for exactly, whatever the umask: a private file's copy stays private.
    if (::fchmod(fd, static_cast<mode_t>(mode) & 0777) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        report(error, "cannot write " + path);
        const int saved = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = saved;
        return false;
    }
    if (::close(fd) != 0) {
        report(error, "cannot write " + path);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bytes = std::move(out);
    return true;
}

} // namespace qfolders

namespace qfolders {

UserFile readUserFile(const std::string& path, std::size_t maxBytes, bool followLinks)
{
    UserFile result;
    // error: the system's reason, said in its words where there is one.
    auto refuse = [&](UserFileStatus status, int error = 0) {
        result.status = status;
        result.bytes.clear();
        result.message = path + ": " + (error != 0 ? std::strerror(error) : userFileStatusText(status));
        return result;
    };
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    const int fd = openUserFile(path, flags);
    if (fd < 0) {
        if (errno == EACCES && followLinks) {
            // Said apart from a plain refusal: root followed no link of the account's here.
            if (struct stat st {}; ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                result.status = UserFileStatus::SymbolicLink;
                result.message = path + ": a link to a file of another account, not followed";
                return result;
            }
        }
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return refuse(UserFileStatus::NotFound);
        case ELOOP:
            return refuse(UserFileStatus::SymbolicLink);
        case EISDIR:
        case ENXIO: // a FIFO without a writer, opened for writing only; or a socket
            return refuse(UserFileStatus::NotRegular);
        default:
            return refuse(UserFileStatus::Unreadable, errno);
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(UserFileStatus::Unreadable, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(UserFileStatus::NotRegular);
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return refuse(UserFileStatus::TooLarge);
    }
    // A regular file never blocks; clear the flag anyway so a short read is a real end.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return refuse(UserFileStatus::Unreadable, error);
        }
        if (n == 0)
            break;
        // The file may have grown since fstat.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return refuse(UserFileStatus::TooLarge);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.status = UserFileStatus::Ok;
    result.bytes = std::move(out);
    return result;
}

const char* userFileStatusText(UserFileStatus status)
{
    switch (status) {
    case UserFileStatus::Ok: return "ok";
    case UserFileStatus::NotFound: return "no such file";
    case UserFileStatus::NotRegular: return "not a regular file";
    case UserFileStatus::SymbolicLink: return "a symbolic link, not followed";
    case UserFileStatus::TooLarge: return "larger than allowed";
    case UserFileStatus::Unreadable: return "cannot be read";
    }
    return "cannot be read";
}

} // namespace qfolders
