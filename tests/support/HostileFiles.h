#pragma once
// The file system as an ordinary user meets it on a hostile machine: a disk filled
// to its last block, a folder made read-only, a file or lock that another account
// owns. Tests usually run as root (CI does), and root passes over file modes; so
// what runs "as the user" here runs without the capabilities that let it do that,
// and then meets exactly the refusals a normal account meets.

#include <QProcess>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace testsupport {

// For the lifetime of the guard the calling thread obeys file modes, also as
// root: CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER leave its effective
// set and come back at the end. Capabilities belong to a thread: work that another
// thread does meanwhile keeps them.
class ObeyFileModes {
public:
    ObeyFileModes();
    ~ObeyFileModes();
    ObeyFileModes(const ObeyFileModes&) = delete;
    ObeyFileModes& operator=(const ObeyFileModes&) = delete;

private:
    bool mDropped = false;
    std::uint32_t mEffective[2] = {0, 0};
};

// A process started as an ordinary account would start it: the program it runs
// obeys file modes (the capabilities above leave its bounding set, so an exec as
// root does not give them back). Not root, nothing changes: the modes hold anyway.
class ModeBoundProcess : public QProcess {
protected:
    void setupChildProcess() override;
};

// Called in a child between fork and exec (only async-signal-safe calls): the
// program about to run obeys file modes.
void DropFileOverridesInChild();

// Makes path a file of another account: owned by nobody (uid and gid 65534) with
// mode 0644 when the test can change owners (root), else mode 0444; either way the
// user can read it and cannot open it for writing. False when it cannot be done.
bool MakeOthersFile(const QString& path);
// Makes path a file the user cannot read: another account's at mode 0600 when the
// test can change owners (root, who reads it only while it obeys file modes), else
// the user's own at mode 0000. False when it cannot be done.
bool MakeUnreadableFile(const QString& path);

// A small file system of its own (tmpfs) mounted on a folder, which can be filled
// to its last block: every write that needs a new block then fails with
// ENOSPC, while files can still be created, opened and renamed, as on a full disk.
// Mounting needs root; where it cannot be mounted, mounted() is false and why()
// says why (the test then skips). Unmounted (lazily) at the end.
class SmallDisk {
public:
    // Mounts a file system of kib KiB on folder (made when missing).
    SmallDisk(const QString& folder, int kib = 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mMounted; }
    const QString& why() const { return mWhy; }
    const QString& folder() const { return mFolder; }

    // Takes every free block with a hidden filler file; true when the disk then
    // refuses a one-byte write to a new file.
    bool fill();
    // Gives the filler's blocks back.
    void release();
    // Free bytes as the file system reports them.
    std::int64_t freeBytes() const;

private:
    QString mFolder;
    QString mWhy;
    bool mMounted = false;
};

// A pattern (for QTemporaryDir, or mkdtemp's trailing XXXXXX) of a fresh folder on
// a memory file system (/dev/shm), where a file is made, synced and removed without
// waiting for a disk: a race test's tries then cost what the race needs, not the
// disk's journal. The temporary folder's pattern where the machine has none.
QString MemoryFolderPattern(const QString& prefix);

// A thread that, for as long as it lives, creates files (mode 0666) in a folder one
// after another and counts those that came out with a bit of mask set: with the
// process's umask at mask, none may, unless some other thread changes the umask,
// even for a moment.
class UmaskProbe {
public:
    UmaskProbe(const QString& folder, unsigned mask);
    ~UmaskProbe();
    UmaskProbe(const UmaskProbe&) = delete;
    UmaskProbe& operator=(const UmaskProbe&) = delete;

    int created() const { return mCreated.load(); }
    int escaped() const { return mEscaped.load(); }
    // Ends the thread; the counts stay.
    void stop();

private:
    std::atomic<bool> mStop{false};
    std::atomic<int> mCreated{0};
    std::atomic<int> mEscaped{0};
    std::thread mThread;
};

} // namespace testsupport
