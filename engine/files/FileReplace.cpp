#include "engine/files/FileReplace.h"

#include "platform/files/FileRules.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

// Every byte of the pieces, in order: as many pieces a write as the system takes, and
// on from where a write that took fewer bytes stopped.
bool writeAll(int fd, const iovec* pieces, int count)
{
    std::vector<iovec> left(pieces, pieces + count);
    size_t first = 0;
    while (first < left.size()) {
        if (left[first].iov_len == 0) {
            first++;
            continue;
        }
        const int at = int(std::min<size_t>(left.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, left.data() + first, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (; n > 0; first++) {
            if (size_t(n) < left[first].iov_len) {
                left[first].iov_base = static_cast<char*>(left[first].iov_base) + n;
                left[first].iov_len -= size_t(n);
                break;
            }
            n -= ssize_t(left[first].iov_len);
        }
    }
    return true;
}

} // namespace

// Written pieces go to the disk in steps of this size at least: large enough that the
// disk takes long runs, small enough that it starts while the writer makes the rest.
constexpr off_t kWriteBackStep = 256 * 1024;

// A file longer than this is synced in steps of this size while it is written: the
// disk's own cache is emptied as the file grows, not all at once before the rename.
constexpr off_t kSyncStep = 1024 * 1024;

// The thread that syncs a long file step by step while its writer goes on. It holds
// no file of its own: the replacement stops it before it closes the file.
struct FileReplacement::StepSync {
    explicit StepSync(int fd) : thread([this, fd] { run(fd); }) {}

    // The writer has written up to `written`.
    void advance(off_t written)
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            announced = written;
        }
        wake.notify_one();
    }
    // Starts no further sync; one under way goes on.
    void stopSoon()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_one();
    }
    // Waits for a sync under way to end; the first failure met, or 0.
    int stop()
    {
        stopSoon();
        thread.join();
        return failure;
    }

private:
    void run(int fd)
    {
        off_t synced = 0;
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return stopping || announced - synced >= kSyncStep; });
            if (stopping)
                return;
            const off_t upTo = announced;
            hold.unlock();
            // A failure here is the file's: the final sync may not be told it again.
            const int result = ::fdatasync(fd) == 0 ? 0 : errno;
            hold.lock();
            if (result != 0 && failure == 0)
                failure = result;
            synced = upTo;
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    off_t announced = 0;
    bool stopping = false;
    int failure = 0;
    std::thread thread;   // last: it starts once the rest is ready
};

FileReplacement::FileReplacement(const QString& path) : mPath(path)
{
    // The links are followed by the suite's one rule for them (qfolders::linkTarget).
    if (!qfolders::linkTarget(QFile::encodeName(path).toStdString(), mTarget)) {
        giveUp(QStringLiteral("cannot write ") + path);
        return;
    }
    const std::size_t slash = mTarget.rfind('/');
    mFolder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : mTarget.substr(0, slash));
    const std::string base = slash == std::string::npos ? mTarget : mTarget.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        giveUp(QStringLiteral("cannot write ") + path);
        return;
    }
    // Only a file is replaced: a device, FIFO or folder in the target's place (or at
    // the end of a link there) stays. A rename over /dev/null would take the null
    // device from every program of the machine.
    struct stat existing {};
    const bool exists = ::lstat(mTarget.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        mErrno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        mError = QStringLiteral("cannot write ") + path + QStringLiteral(": not a regular file");
        return;
    }
    // Named unpredictably and created exclusively: nobody can slip a link in at it.
    std::string pattern = mFolder + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    mFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (mFd < 0) {
        giveUp(QStringLiteral("cannot create a temporary file in ") + QFile::decodeName(mFolder.c_str()));
        return;
    }
    mTemporary = name.data();
    mBits = exists ? (existing.st_mode & 07777) : (0666 & ~qfolders::fileCreationMask());
    mOldSize = exists ? existing.st_size : 0;
}

FileReplacement::~FileReplacement()
{
    stopStepSync();
    if (mFd >= 0) {
        const int saved = errno;
        ::close(mFd);
        ::unlink(mTemporary.c_str());
        errno = saved;
    }
}

int FileReplacement::stopStepSync()
{
    if (!mStepSync)
        return 0;
    const int saved = errno;
    const int failure = mStepSync->stop();
    mStepSync.reset();
    errno = saved;
    return failure;
}

// Keeps the reason (errno now) and removes the temporary file, if there is one.
void FileReplacement::giveUp(const QString& what)
{
    mErrno = errno;
    fail(&mError, what);
    stopStepSync();
    if (mFd >= 0) {
        ::close(mFd);
        ::unlink(mTemporary.c_str());
        mFd = -1;
    }
    errno = mErrno;
}

bool FileReplacement::write(const char* data, std::size_t size)
{
    const iovec piece{const_cast<char*>(data), size};
    return write(&piece, 1);
}

bool FileReplacement::write(const iovec* pieces, int count)
{
    if (mFd < 0)
        return false;
    // The writer goes on after a long run: the run is synced meanwhile. (A file written
    // in one piece is synced once, by commit.) Without a thread, commit's sync does it all.
    if (mWritten - mAnnounced >= kSyncStep) {
        try {
            if (!mStepSync)
                mStepSync = std::make_unique<StepSync>(mFd);
            mStepSync->advance(mWritten);
        } catch (const std::exception&) {
        }
        mAnnounced = mWritten;
    }
    if (!writeAll(mFd, pieces, count)) {
        giveUp(QStringLiteral("cannot write ") + mPath);
        return false;
    }
    for (int i = 0; i < count; i++)
        mWritten += off_t(pieces[i].iov_len);
    // Only a start: the syncs are what wait, and they answer for every error the disk
    // reports meanwhile, so this one's own answer is not needed.
    if (mWritten - mOnItsWay >= kWriteBackStep) {
        ::sync_file_range(mFd, mOnItsWay, mWritten - mOnItsWay, SYNC_FILE_RANGE_WRITE);
        mOnItsWay = mWritten;
    }
    return true;
}

bool FileReplacement::commit(QString* error)
{
    if (mFd < 0) {
        if (error)
            *error = mError;
        errno = mErrno;
        return false;
    }
    // The last step's sync, if one is under way, ends beside the final one, and
    // either may be the one the disk tells of a failure.
    if (mStepSync)
        mStepSync->stopSoon();
    bool ok = ::fchmod(mFd, mBits) == 0 && ::fsync(mFd) == 0;
    int saved = errno;
    const int stepFailure = stopStepSync();
    if (ok && stepFailure != 0) {
        ok = false;
        saved = stepFailure;
    }
    if (::close(mFd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    mFd = -1;
    if (!ok) {
        ::unlink(mTemporary.c_str());
        errno = saved;
        mErrno = saved;
        return fail(error, QStringLiteral("cannot write ") + mPath);
    }
    // The old file is held open over the rename and let go on a thread of its own:
    // giving its blocks back is the longest wait of a save where the file system
    // discards freed blocks at once (ext4 mounted with "discard"; a rename over a table
    // of a megabyte or less took 2 to 8 ms there), and nothing the new file needs.
    // Where it cannot be held, the rename lets it go itself. (Over NFS the old file
    // stands as a hidden ".nfs" file in the folder until then.)
    const int old = mOldSize > 0 ? ::open(mTarget.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    if (::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
        saved = errno;
        ::unlink(mTemporary.c_str());
        if (old >= 0)
            ::close(old);
        errno = saved;
        mErrno = saved;
        return fail(error, QStringLiteral("cannot replace ") + mPath);
    }
    // The rename lasts only once the folder itself is on disk.
    if (const int dfd = ::open(mFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // Let go only now, so that the folder's sync does not wait behind it at the disk.
    if (old >= 0) {
        try {
            std::thread([old] { ::close(old); }).detach();
        } catch (const std::exception&) {
            ::close(old);
        }
    }
    return true;
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error)
{
    FileReplacement file(path);
    file.write(bytes.constData(), std::size_t(bytes.size()));
    return file.commit(error);
}

} // namespace trelmo
