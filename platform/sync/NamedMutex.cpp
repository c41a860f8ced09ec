#include "platform/sync/NamedMutex.h"

#include "platform/clock/Clock.h"
#include "platform/world/World.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The folder of the lock files. A run under another account with this user's
// folders (root's, as `sudo -E` keeps them) can leave the usual folder as that
// account's; the locks then live beside it in the runtime folder, which the session
// gives this user alone, so every copy started meanwhile still meets every other.
// Empty, with the reasons in why, when neither can be had.
std::string locksFolder(std::string& why)
{
    std::string usual;
    try {
        const std::string dir = qworld::stateDir() + "/locks";
        qworld::ensurePrivateFolder(dir);
        return dir;
    } catch (const std::exception& e) {
        usual = e.what();
    }
    try {
        const std::string dir = qworld::runtimeFolder() + "/quello-locks";
        qworld::ensurePrivateFolder(dir);
        return dir;
    } catch (const std::exception& e) {
        why = usual + "; nor " + e.what();
    }
    return {};
}

// Whether any process holds a lock on the file (device, inode) right now, as the
// kernel lists them. A lock file of another account that a process of that account
// holds is a running copy, not a leftover.
bool lockedNow(dev_t device, ino_t inode)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the device in hex.
        std::size_t start = 0;
        while (start < line.size()) {
            const std::size_t end = std::min(line.find(' ', start), line.size());
            const std::string_view field(line.data() + start, end - start);
            start = end + 1;
            const std::size_t first = field.find(':');
            const std::size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
            if (second == std::string_view::npos)
                continue;
            unsigned long maj = 0, min = 0;
            std::uint64_t ino = 0;
            const char* f = field.data();
            if (std::from_chars(f, f + first, maj, 16).ec != std::errc()
                || std::from_chars(f + first + 1, f + second, min, 16).ec != std::errc()
                || std::from_chars(f + second + 1, f + field.size(), ino, 10).ec != std::errc())
                continue;
            if (maj == ::major(device) && min == ::minor(device) && ino == std::uint64_t(inode))
                return true;
        }
    }
    return false;
}

enum class Opened { File, HeldByAnother, Failed };

// Removes the lock file of another account that lies at name in the folder, so that
// one of this user's can take its place. The folder is this user's own, so its
// file can go whoever owns it. Replacers take turns on the folder itself: a
// replacer that looked before another replaced the file would otherwise remove the
// new file, which a copy may already hold, and two copies would both run.
Opened removeOthersFile(const std::string& folder, const std::string& name, std::string& why)
{
    const std::string path = folder + "/" + name;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        why = "cannot open " + folder + ": " + std::strerror(errno);
        return Opened::Failed;
    }
    // Another replacer holds the folder for a few system calls at most; a holder
    // that keeps it longer is no replacer of ours.
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t end = clock.microseconds() + 2000000;
    while (::flock(dir, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock.microseconds() >= end) {
            why = "cannot take turns on " + folder + ": " +
                  (errno == EWOULDBLOCK ? std::string("another process keeps it locked") : std::strerror(errno));
            ::close(dir);
            return Opened::Failed;
        }
        clock.sleepMs(2);
    }
    Opened result = Opened::File;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            why = "cannot inspect " + path + ": " + std::strerror(errno);
            result = Opened::Failed;
        }
    } else if (!S_ISREG(st.st_mode)) {
        why = path + " is not a regular file";
        result = Opened::Failed;
    } else if (st.st_uid != qworld::foldersOwner()) {
        if (lockedNow(st.st_dev, st.st_ino)) {
            why = path + " is held by a process of another account";
            result = Opened::HeldByAnother;
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            why = "cannot remove " + path + ", a file of another account: " + std::strerror(errno);
            result = Opened::Failed;
        }
    }
    ::close(dir); // and with it the turn
    return result;
}

// Opens the lock file, one of this user's own; O_NOFOLLOW keeps a planted link from
// turning the lock into a write to some other file. A lock file of another account
// (left by a run as root) is replaced by one of ours.
Opened openLockFile(const std::string& name, int& fd, std::string& why)
{
    const std::string folder = locksFolder(why);
    if (folder.empty())
        return Opened::Failed;
    const std::string file = name + ".lock";
    const std::string path = folder + "/" + file;
    for (int attempt = 0; attempt < 8; ++attempt) {
        do
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EACCES && errno != EPERM) {
            why = "cannot open " + path + ": " + std::strerror(errno);
            return Opened::Failed;
        }
        if (fd >= 0) {
            struct stat st {};
            const bool inspected = ::fstat(fd, &st) == 0;
            const int error = errno;
            if (!inspected || !S_ISREG(st.st_mode)) {
                why = !inspected ? "cannot inspect " + path + ": " + std::strerror(error)
                                 : path + " is not a regular file";
                ::close(fd);
                fd = -1;
                return Opened::Failed;
            }
            // A file of another account's here (root's, left by an older version) is
            // removed and made again, the account's own.
            if (st.st_uid == qworld::foldersOwner())
                return Opened::File;
            ::close(fd);
            fd = -1;
        }
        const Opened removed = removeOthersFile(folder, file, why);
        if (removed != Opened::File)
            return removed;
    }
    why = "cannot keep " + path + ": it was replaced again and again";
    return Opened::Failed;
}

bool tryFlock(int fd)
{
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether the file open at fd is still the one at the lock file's name: a lock
// taken on a file that was removed meanwhile keeps nobody out.
bool stillInPlace(int fd, const std::string& name)
{
    std::string ignored;
    const std::string folder = locksFolder(ignored);
    struct stat held {}, named {};
    return !folder.empty() && ::fstat(fd, &held) == 0 && ::lstat((folder + "/" + name + ".lock").c_str(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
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
    std::string reason;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (fd_ < 0) {
            const Opened opened = openLockFile(name_, fd_, reason);
            if (opened != Opened::File) {
                if (why)
                    *why = reason;
                return opened == Opened::HeldByAnother ? Entry::HeldElsewhere : Entry::Unavailable;
            }
        }
        if (!tryFlock(fd_)) {
            // The next try opens the file anew: the name may hold another by then.
            ::close(fd_);
            fd_ = -1;
            return Entry::HeldElsewhere;
        }
        if (stillInPlace(fd_, name_)) {
            depth_ = 1;
            return Entry::Entered;
        }
        ::close(fd_);
        fd_ = -1;
    }
    if (why)
        *why = "cannot keep " + lockPath(name_) + ": it was replaced again and again";
    return Entry::Unavailable;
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
    int fd = -1;
    std::string ignored;
    const Opened opened = openLockFile(name, fd, ignored);
    if (opened != Opened::File)
        return opened == Opened::HeldByAnother;
    const bool taken = !tryFlock(fd);
    ::close(fd);
    return taken;
}

std::string NamedMutex::lockPath(const std::string& name)
{
    std::string ignored;
    const std::string folder = locksFolder(ignored);
    return (folder.empty() ? qworld::stateDir() + "/locks" : folder) + "/" + name + ".lock";
}

} // namespace qsync
