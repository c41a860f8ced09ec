#include "platform/files/FileRules.h"

#include <cerrno>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qfolders {

namespace {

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

std::string linkFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
}

} // namespace

// A relative link is read from the folder that holds it. As the kernel does for a
// link it follows, a link in a shared sticky folder (such as /tmp) is followed only
// when it is the user's own or the folder owner's. (A privileged run with another
// account's folders follows that account's links with the account's own rights:
// qaccount::takeFoldersAccount.) A dangling link's target is named whether or not a
// file is there yet.
bool linkTarget(const std::string& path, std::string& target)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = at;
            return true;
        }
        const std::string folder = linkFolderOf(at);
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

unsigned fileCreationMask()
{
    return maskFromProc().value_or(gMaskAtStart);
}

} // namespace qfolders

namespace qaccount {

// setfsuid() answers the old id, and an id of -1 changes nothing.
uid_t filesAccount()
{
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

gid_t filesGroup()
{
    return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
}

} // namespace qaccount
