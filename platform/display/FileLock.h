#pragma once
// A flock on a lock file, held for one read-modify-write (exclusive) or one read
// (shared) of a state file that several processes share. Blocks until the lock is
// had; locked() is false when the lock file cannot be opened, and error() then says
// which file and why.
//
// flock takes either kind of lock on a descriptor opened for reading, so a lock file
// that this user may not write (one that a run under another account left behind)
// still serves. An exclusive lock makes a missing lock file; a shared one writes
// nothing, and finds no lock file when no writer has made one yet (its reader then
// reads unlocked, which the writers' atomic replacing makes safe).

#include "platform/folders/Folders.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qdisplay {

class FileLock {
public:
    enum Kind { Exclusive, Shared };

    explicit FileLock(const std::string& path, Kind kind = Exclusive)
    {
        if (kind == Exclusive)
            fd_ = qfolders::openUserFile(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (kind == Shared || (fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))) {
            const int refused = errno;
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd_ < 0 && kind == Exclusive)
                errno = refused;
        }
        if (fd_ < 0) {
            error_ = "cannot open the lock file " + path + ": " + std::strerror(errno);
            return;
        }
        while (::flock(fd_, kind == Shared ? LOCK_SH : LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = "cannot lock " + path + ": " + std::strerror(errno);
                ::close(fd_);
                fd_ = -1;
                break;
            }
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace qdisplay
