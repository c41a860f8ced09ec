/*
 * Sets up file system conditions that a normal account meets, even when the tests run as root:
 * lost capabilities, foreign or unreadable files, a full tmpfs and a watch on the umask.
 * ObeyFileModes lowers the rights of one thread for a scope, while DropFileOverridesInChild cuts
 * them for a program about to run. MakeOthersFile and MakeUnreadableFile belong before an
 * ObeyFileModes guard, because as root their chmod on a file already given away needs CAP_FOWNER.
 */
#include "tests/support/HostileFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// Version 3 of the call splits each capability set into two 32-bit words, hence data[2]; pid 0 in
// the header means the calling thread.
struct ThreadCaps {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
};

} // namespace

ObeyFileModes::ObeyFileModes()
{
    ThreadCaps caps;
    if (!caps.read())
        return;
    mEffective[0] = caps.data[0].effective;
    mEffective[1] = caps.data[1].effective;
    // CAP_FOWNER is 3, so it is bit 3 of word 0 and the mask clears the value 8. Only the
    // effective set changes; the permitted set keeps the bit, which is what lets the destructor
    // raise it again.
    for (int cap : kOverrides)
        caps.data[cap / 32].effective &= ~(1u << (cap % 32));
    mDropped = caps.write();
}

ObeyFileModes::~ObeyFileModes()
{
    if (!mDropped)
        return;
    ThreadCaps caps;
    if (!caps.read())
        return;
    caps.data[0].effective = mEffective[0];
    caps.data[1].effective = mEffective[1];
    caps.write();
}

void DropFileOverridesInChild()
{
    // Not root: EPERM, and nothing to drop anyway.
    for (int cap : kOverrides)
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
}

void ModeBoundProcess::setupChildProcess()
{
    DropFileOverridesInChild();
}

bool MakeOthersFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::geteuid() == 0)
        return ::chown(name.constData(), 65534, 65534) == 0 && ::chmod(name.constData(), 0644) == 0;
    return ::chmod(name.constData(), 0444) == 0;
}

bool MakeUnreadableFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::geteuid() == 0)
        return ::chown(name.constData(), 65534, 65534) == 0 && ::chmod(name.constData(), 0600) == 0;
    return ::chmod(name.constData(), 0) == 0;
}

SmallDisk::SmallDisk(const QString& folder, int kib) : mFolder(folder)
{
    if (!QDir().mkpath(folder)) {
        mWhy = QStringLiteral("cannot make the folder %1").arg(folder);
        return;
    }
    const QByteArray options = QStringLiteral("size=%1k,mode=0755,uid=%2,gid=%3")
                                   .arg(kib)
                                   .arg(::geteuid())
                                   .arg(::getegid())
                                   .toLatin1();
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        mWhy = QStringLiteral("a small file system cannot be mounted here (%1); a full disk needs root")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mMounted = true;
}

SmallDisk::~SmallDisk()
{
    if (mMounted)
        ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    if (!mMounted)
        return false;
    const QByteArray filler = QFile::encodeName(mFolder + QStringLiteral("/.filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<char> block(65536, 'x');
    // Halving the chunk from 65536 down to 1 fills the space that a larger write no longer fits
    // in. A short or failed write ends the inner loop, and O_APPEND puts each write at the end of
    // the filler.
    for (std::size_t chunk = block.size(); chunk > 0; chunk /= 2) {
        while (::write(fd, block.data(), chunk) == static_cast<ssize_t>(chunk)) {
        }
    }
    ::close(fd);
    const QByteArray probe = QFile::encodeName(mFolder + QStringLiteral("/.probe"));
    const int p = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (p < 0)
        return false;
    // Creating the probe needs no data block but its first byte does, so a full disk shows here
    // and not at open. errno is read before close and unlink can change it.
    const bool refused = ::write(p, "x", 1) < 0 && errno == ENOSPC;
    ::close(p);
    ::unlink(probe.constData());
    return refused;
}

void SmallDisk::release()
{
    ::unlink(QFile::encodeName(mFolder + QStringLiteral("/.filler")).constData());
}

std::int64_t SmallDisk::freeBytes() const
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(mFolder).constData(), &s) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes: 256 free blocks of 4096 bytes give 1048576.
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

QString MemoryFolderPattern(const QString& prefix)
{
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK | X_OK) == 0)
        return QStringLiteral("/dev/shm/") + prefix + QStringLiteral("-XXXXXX");
    return QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX");
}

UmaskProbe::UmaskProbe(const QString& folder, unsigned mask)
{
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/.umask-probe"));
    mThread = std::thread([this, name, mask] {
        while (!mStop.load()) {
            // O_EXCL makes sure the file is new, so its mode is 0666 less the umask of that
            // moment. With mask 077, a umask of 077 gives 0600 and no hit; a moment at 022 gives
            // 0644, where 0644 & 077 is 044, and counts as escaped.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && (st.st_mode & mask) != 0)
                ++mEscaped;
            ++mCreated;
            ::close(fd);
            ::unlink(name.constData());
        }
    });
}

UmaskProbe::~UmaskProbe() { stop(); }

void UmaskProbe::stop()
{
    // May be called more than once: after the join the thread is no longer joinable, so the
    // destructor's call does nothing more.
    mStop = true;
    if (mThread.joinable())
        mThread.join();
}

} // namespace testsupport
