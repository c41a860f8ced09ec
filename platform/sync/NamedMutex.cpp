#include "platform/sync/NamedMutex.h"

#include "platform/world/World.h"

#include <cerrno>
#include <cstring>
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

// Opens the lock file; -1 when it cannot be had safely, with the file and the
// reason in *why when given. O_NOFOLLOW keeps a planted link from turning the
// lock into a write to some other file.
int openLockFile(const std::string& name, std::string* why = nullptr)
{
    const auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return -1;
    };
    std::string folder;
    try {
        folder = locksFolder();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (folder.empty())
        return fail("no folder for the lock files");
    const std::string path = folder + "/" + name + ".lock";
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    const bool inspected = ::fstat(fd, &st) == 0;
    const int error = errno;
    if (!inspected || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return fail(!inspected              ? "cannot inspect " + path + ": " + std::strerror(error)
                    : !S_ISREG(st.st_mode) ? path + " is not a regular file"
                                           : path + " belongs to another user");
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
    return tryEnter() == Entry::Entered;
}

NamedMutex::Entry NamedMutex::tryEnter(std::string* why)
{
    if (depth_ > 0) {
        ++depth_;
        return Entry::Entered;
    }
    if (fd_ < 0)
        fd_ = openLockFile(name_, why);
    if (fd_ < 0)
        return Entry::Unavailable;
    if (!tryFlock(fd_))
        return Entry::HeldElsewhere;
    depth_ = 1;
    return Entry::Entered;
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
