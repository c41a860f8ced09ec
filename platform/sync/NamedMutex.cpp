#include "platform/sync/NamedMutex.h"

#include "platform/world/World.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qsync {

namespace {

bool validName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 200)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string locksFolder()
{
    const std::string dir = qworld::stateDir() + "/locks";
    qworld::ensurePrivateFolder(dir);
    return dir;
}

// Opens the lock file; -1 when it cannot be had safely. O_NOFOLLOW keeps a
// planted link from turning the lock into a write to some other file.
int openLockFile(const std::string& name)
{
    std::string folder;
    try {
        folder = locksFolder();
    } catch (const std::exception&) {
        return -1;
    }
    if (folder.empty())
        return -1;
    const std::string path = folder + "/" + name + ".lock";
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool tryFlock(int fd)
{
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name))
{
    if (!validName(name_))
        throw std::invalid_argument("not a mutex name: \"" + name_ + "\"");
}

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor of the file drops the lock
}

bool NamedMutex::tryLock()
{
    if (depth_ > 0) {
        ++depth_;
        return true;
    }
    if (fd_ < 0)
        fd_ = openLockFile(name_);
    if (fd_ < 0)
        return false;
    if (!tryFlock(fd_))
        return false;
    depth_ = 1;
    return true;
}

void NamedMutex::unlock()
{
    if (depth_ == 0)
        return;
    if (--depth_ == 0)
        ::flock(fd_, LOCK_UN);
}

bool NamedMutex::isLockedElsewhere() const
{
    // While we hold it nobody else can.
    if (depth_ > 0)
        return false;
    return isLockedElsewhere(name_);
}

bool NamedMutex::isLockedElsewhere(const std::string& name)
{
    if (!validName(name))
        return false;
    const int fd = openLockFile(name);
    if (fd < 0)
        return false;
    const bool taken = !tryFlock(fd);
    ::close(fd);
    return taken;
}

std::string NamedMutex::lockPath(const std::string& name)
{
    return qworld::stateDir() + "/locks/" + name + ".lock";
}

} // namespace qsync
