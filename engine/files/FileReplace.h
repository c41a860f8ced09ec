#pragma once
// The library's one way to put a file in place, on the suite's own rules for it
// (platform/folders: which file a chain of links leads to, the creation mask): the
// bytes go to a temporary file beside the target, every write, the flush, the sync
// and the close are checked, and only then is the temporary file renamed over the
// target. On any failure the temporary file is removed and the target stays as it
// was. Its pieces go to the disk while a long file is still being written.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>

#include <sys/types.h>
#include <sys/uio.h>

namespace trelmo {

// Replaces the file at path with bytes. A file replaced keeps its permissions; a
// new one gets 0666 less the umask. Where path is a symbolic link (or a chain of
// them), the file the last link names is replaced beside itself and the links stay;
// a device, FIFO or folder in the target's place is refused. False on failure, with errno set to the
// system's reason and, when error is given, the reason in words with the path
// ("cannot write /x/y.icc: No space left on device").
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same replace for a writer that makes a long file as it goes: each piece goes to
// the temporary file when it is written, and the disk takes it (a long file is synced
// step by step on a thread of its own) while the writer makes the next, so that the
// sync before the rename has little left to wait for. The target changes only in commit(), with the checks and the end of
// replaceFile; a replacement given up (or dropped before commit) removes its
// temporary file and leaves the target as it was.
class FileReplacement {
public:
    // Follows the links and makes the temporary file; a failure here is kept and
    // answered by commit().
    explicit FileReplacement(const QString& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // True while the file is open and every step so far has succeeded.
    bool ok() const { return mFd >= 0; }
    // Appends bytes to the file; false (and the replacement given up) on failure.
    bool write(const char* data, std::size_t size);
    // Appends the pieces in order, in as few writes as the system takes.
    bool write(const iovec* pieces, int count);
    // Syncs, closes and renames the file over the target. False on failure (now or in
    // an earlier step), with errno and the reason in words as replaceFile gives them.
    bool commit(QString* error = nullptr);

private:
    struct StepSync;
    void giveUp(const QString& what);
    // Stops the step sync; the first failure it met, or 0.
    int stopStepSync();

    QString mPath;
    std::string mTarget;
    std::string mFolder;
    std::string mTemporary;
    int mFd = -1;
    mode_t mBits = 0;
    off_t mOldSize = 0;    // of the file replaced, 0 when there is none
    off_t mWritten = 0;
    off_t mOnItsWay = 0;   // written up to here and handed to the disk
    off_t mAnnounced = 0;  // written up to here and told to the step sync
    std::unique_ptr<StepSync> mStepSync;
    QString mError;
    int mErrno = 0;
};

} // namespace trelmo
