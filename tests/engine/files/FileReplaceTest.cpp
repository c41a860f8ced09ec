// The library's checked writer, and the library's writers that use it, on a disk
// filled to its last block and in a folder the user cannot write: the old file
// stays byte for byte, no temporary file is left, and the reason names the file
// and what the system said.
#include "engine/data/CollectData.h"
#include "engine/files/FileReplace.h"
#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/lut/Create3DLut.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/support/HostileFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <vector>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(TrelmoFileReplace, ReplacesWholeFilesAndKeepsTheirPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("table.cube");
    ASSERT_TRUE(trelmo::replaceFile(path, "first"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(trelmo::replaceFile(path, QByteArray("second\0zero", 11)));
    EXPECT_EQ(ReadBytes(path), QByteArray("second\0zero", 11));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Entries(dir.path()), QStringList{"table.cube"});

    // A folder at the name cannot be replaced; it stays, and so does nothing else.
    QDir().mkpath(dir.filePath("taken"));
    QString why;
    EXPECT_FALSE(trelmo::replaceFile(dir.filePath("taken"), "x", &why));
    EXPECT_TRUE(why.contains(dir.filePath("taken"))) << why.toStdString();
    EXPECT_EQ(Entries(dir.path()), QStringList{"table.cube"});
}

// A FIFO (as a device) in the target's place, or at the end of a link there, is no
// file to replace: it stays what it was, and the reason says so.
TEST(TrelmoFileReplace, AnythingButAFileInTheTargetsPlaceStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(fifo, link));
    for (const QString& path : {fifo, link}) {
        SCOPED_TRACE(path.toStdString());
        QString why;
        EXPECT_FALSE(trelmo::replaceFile(path, "bytes", &why));
        EXPECT_EQ(why, "cannot write " + path + ": not a regular file");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Entries(dir.path()), (QStringList{"fifo", "link"}));
}

// A profile or table kept as a link (a chain of links, or a dangling one whose folder
// is there): the file the last link names is replaced and every link stays. A
// profile the library saves through such a link is the same case.
TEST(TrelmoFileReplace, ALinkStaysALinkAndItsFileIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("store"));
    QDir().mkpath(dir.filePath("icc"));
    const QByteArray profile = enginetest::builtin("sRGB Profile.icc");
    const QString source = enginetest::writeFile(dir, "source.icc", profile);
    struct Case {
        const char* name;
        QStringList links; // "name=what it holds", made in order
        QString target;
        bool targetExists;
        bool written;
    };
    const Case cases[] = {
        {"link into another folder", {"icc/display.icc=../store/display.icc"}, "store/display.icc", true, true},
        {"chain of links",
         {"store/current.icc=display.icc", "icc/display.icc=" + dir.filePath("store/current.icc")},
         "store/display.icc", true, true},
        {"dangling link", {"icc/display.icc=../store/fresh.icc"}, "store/fresh.icc", false, true},
        {"dangling link, no folder", {"icc/display.icc=../gone/fresh.icc"}, "gone/fresh.icc", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"icc", "store"})
            for (const QString& name : Entries(dir.filePath(folder)))
                QFile::remove(dir.filePath(folder) + "/" + name);
        if (c.targetExists) {
            ASSERT_TRUE(trelmo::replaceFile(dir.filePath(c.target), "old"));
            ASSERT_TRUE(QFile::setPermissions(dir.filePath(c.target), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        for (const QString& link : c.links)
            ASSERT_EQ(::symlink(QFile::encodeName(link.section('=', 1)).constData(),
                                QFile::encodeName(dir.filePath(link.section('=', 0, 0))).constData()),
                      0);
        const QString path = dir.filePath("icc/display.icc");
        for (const bool throughProfile : {false, true}) {
            QString why;
            bool ok = false;
            if (throughProfile) {
                std::unique_ptr<tsk_ColorProfileIF> p(tsk_ColorProfileIF::createProfile(source, false));
                ok = p && p->save(path);
            } else {
                ok = trelmo::replaceFile(path, "bytes", &why);
            }
            EXPECT_EQ(ok, c.written) << throughProfile << " " << why.toStdString();
            for (const QString& link : c.links) {
                const QString name = dir.filePath(link.section('=', 0, 0));
                char held[4096] = {};
                const ssize_t n = ::readlink(QFile::encodeName(name).constData(), held, sizeof held - 1);
                ASSERT_GT(n, 0) << name.toStdString() << " is no longer a link";
                EXPECT_EQ(QFile::decodeName(QByteArray(held, int(n))), link.section('=', 1));
            }
            if (c.written) {
                const QByteArray bytes = ReadBytes(dir.filePath(c.target));
                if (throughProfile) {
                    EXPECT_EQ(bytes.left(4).size(), 4);
                    EXPECT_EQ(bytes.mid(36, 4), QByteArray("acsp")) << "a profile, written through the link";
                } else {
                    EXPECT_EQ(bytes, QByteArray("bytes"));
                }
                if (c.targetExists) {
                    struct stat st {};
                    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(c.target)).constData(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the replaced file keeps its permissions";
                }
            }
        }
        EXPECT_EQ(Entries(dir.filePath("store")).filter(QRegularExpression("^\\.")), QStringList{});
        EXPECT_EQ(Entries(dir.filePath("icc")), QStringList{"display.icc"});
    }
}

// Bytes that tell where they lie: each 4 KiB block starts with its number.
QByteArray Numbered(int kib, char fill)
{
    QByteArray bytes(kib * 1024, fill);
    for (int block = 0; block < kib / 4; ++block) {
        const QByteArray number = QByteArray::number(block) + '\n';
        bytes.replace(block * 4096, number.size(), number);
    }
    return bytes;
}

// A long file handed over in pieces, as the measurement writers hand over their lines,
// long enough to be synced step by step while it is written: put in place whole, with
// the old file's permissions, when every piece went through; the old file as it was,
// and nothing beside it, when it is given up or the disk fills half-way. The old
// file's room comes back once the new one stands, a long one's as a short one's.
TEST(TrelmoFileReplace, ALongFileInPiecesIsPutInPlaceWholeOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kDiskKib = 5120;
    struct Case {
        const char* name;
        int oldKib;   // 0: no file there before
        int newKib;
        bool commit;
        bool fits;
        // Written as many small pieces of unlike sizes, more at a time than one write of
        // the system takes, instead of 64 KiB a write.
        bool gathered = false;
    };
    const Case cases[] = {
        {"over a long old file", 1536, 3072, true, true},
        {"over a short old file", 64, 3072, true, true},
        {"as a new file", 0, 2048, true, true},
        {"given up half-way", 1536, 2048, false, true},
        {"outgrowing the disk", 256, 6144, true, false},
        {"as a new file, gathered", 0, 3072, true, true, true},
        {"outgrowing the disk, gathered", 256, 6144, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmallDisk disk(dir.filePath(QString::fromUtf8(c.name).replace(' ', '-')), kDiskKib);
        if (!disk.mounted() && !c.fits) {
            std::cerr << "full disk not tried: " << disk.why().toStdString() << "\n";
            continue;
        }
        const QString path = disk.folder() + "/chart.txt";
        const QByteArray old = c.oldKib ? Numbered(c.oldKib, 'o') : QByteArray();
        if (c.oldKib) {
            ASSERT_TRUE(trelmo::replaceFile(path, old));
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        }
        const QByteArray bytes = Numbered(c.newKib, 'n');
        bool ok = false;
        int error = 0;
        QString why;
        {
            trelmo::FileReplacement file(path);
            if (c.gathered) {
                // Pieces of 0 to 2,999 bytes, 1,500 to a call.
                std::vector<iovec> pieces;
                for (int at = 0, i = 0; at < bytes.size(); i++) {
                    const int size = std::min((i * 7919) % 3000, int(bytes.size()) - at);
                    pieces.push_back({const_cast<char*>(bytes.constData()) + at, std::size_t(size)});
                    at += size;
                }
                for (size_t first = 0; first < pieces.size(); first += 1500)
                    file.write(pieces.data() + first, int(std::min<size_t>(1500, pieces.size() - first)));
            } else {
                for (int at = 0; at < bytes.size(); at += 65536)
                    file.write(bytes.constData() + at, std::size_t(std::min(65536, int(bytes.size()) - at)));
            }
            if (c.commit) {
                ok = file.commit(&why);
                error = errno;
            }
        }
        const bool placed = c.commit && c.fits;
        EXPECT_EQ(ok, placed) << why.toStdString();
        EXPECT_TRUE(ReadBytes(path) == (placed ? bytes : old)) << "the file holds " << ReadBytes(path).size() << " bytes";
        EXPECT_EQ(Entries(disk.folder()), (c.oldKib || placed) ? QStringList{"chart.txt"} : QStringList{});
        if (!c.fits) {
            EXPECT_EQ(error, ENOSPC);
            EXPECT_TRUE(why.contains(path + ": No space left on device")) << why.toStdString();
        }
        if (placed && c.oldKib) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        if (placed && disk.mounted()) {
            // The old file is let go beside the writer; its room must come back.
            const std::int64_t room = std::int64_t(kDiskKib - c.newKib - 64) * 1024;
            QDeadlineTimer deadline(10000);
            while (disk.freeBytes() < room && !deadline.hasExpired())
                QThread::msleep(5);
            EXPECT_GE(disk.freeBytes(), room) << "free bytes 10 s after the replace, with only the new file there";
        }
    }
}

// The mask is read without being changed: a thread that creates files meanwhile
// never gets one with bits the umask takes away.
TEST(TrelmoFileReplace, ANewFileFollowsTheUmaskAndNoOtherThreadSeesAMaskOfZero)
{
    QTemporaryDir dir(testsupport::MemoryFolderPattern(QStringLiteral("trelmo-umask")));
    ASSERT_TRUE(dir.isValid());
    const mode_t saved = ::umask(077);
    testsupport::UmaskProbe probe(dir.path(), 077);
    const QString path = dir.filePath("new.icc");
    for (int i = 0; i < 2000 || probe.created() < 1000; ++i) {
        QFile::remove(path);
        ASSERT_TRUE(trelmo::replaceFile(path, "x"));
    }
    probe.stop();
    ::umask(saved);
    EXPECT_EQ(probe.escaped(), 0) << "of " << probe.created() << " files the probe made";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each writer of the library on a full disk and in a read-only folder: false (or
// -1 with errno), the old file as it was, no temporary file beside it.
TEST(TrelmoFileReplace, WritersTheMachineRefusesKeepTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray old = "the old file, byte for byte\n";
    const QByteArray profile = enginetest::builtin("sRGB Profile.icc");
    const QString profilePath = enginetest::writeFile(dir, "display.icc", profile);
    const QString xyz = enginetest::writeFile(dir, "xyz.icc", enginetest::builtin("Generic XYZ Profile.icc"));
    struct Writer {
        const char* name;
        std::function<bool(const QString& path, QString* why, int* error)> write;
    };
    const Writer writers[] = {
        {"the checked writer",
         [](const QString& path, QString* why, int* error) {
             const bool ok = trelmo::replaceFile(path, QByteArray(64 * 1024, 'n'), why);
             *error = errno;
             return ok;
         }},
        {"a profile's save",
         [&](const QString& path, QString*, int* error) {
             std::unique_ptr<tsk_ColorProfileIF> p(tsk_ColorProfileIF::createProfile(profilePath, false));
             const bool ok = p && p->save(path);
             *error = errno;
             return ok;
         }},
        {"a long measurement file",
         [&](const QString& path, QString*, int* error) {
             CollectData set;
             set.mDataSpace = kSigCMYK;
             set.mPCS = kSigLab;
             set.mNumChannels = 4;
             set.mHasSpectrum = true;
             set.mAllocate(3000);
             for (int i = 0; i < set.mCount; ++i) {
                 G_COLOR& e = set.mEntries[i];
                 ClearEntry(e);
                 e.spectrum = {380, 730, 10, {}};
                 for (int k = 0; k < 36; ++k)
                     e.spectrum.values[k] = 0.01 * (i % 97 + k);
             }
             const bool ok = set.mSave(QFile::encodeName(path).constData(), 0x0002 | 0x0004 | 0x0040, 0, nullptr) == 0;
             *error = errno;
             return ok;
         }},
        {"create3DLut",
         [&](const QString& path, QString*, int* error) {
             const QByteArray display = QFile::encodeName(profilePath), space = QFile::encodeName(xyz),
                              out = QFile::encodeName(path);
             const bool ok = create3DLut(display.constData(), display.constData(), space.constData(),
                                         out.constData(), 17, 10, true, false) == 0;
             *error = errno;
             return ok;
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        {
            testsupport::SmallDisk disk(dir.filePath("disk"), 256);
            if (!disk.mounted()) {
                std::cerr << "full disk not tried: " << disk.why().toStdString() << "\n";
            } else {
                const QString path = dir.filePath("disk/target");
                ASSERT_TRUE(trelmo::replaceFile(path, old));
                ASSERT_TRUE(disk.fill());
                QString why;
                int error = 0;
                EXPECT_FALSE(w.write(path, &why, &error));
                EXPECT_EQ(error, ENOSPC);
                EXPECT_EQ(ReadBytes(path), old);
                EXPECT_EQ(Entries(dir.filePath("disk")), (QStringList{".filler", "target"}));
                if (!why.isEmpty()) {
                    EXPECT_TRUE(why.contains(path + ": No space left on device")) << why.toStdString();
                }
            }
        }
        const QString locked = dir.filePath("locked");
        QDir().mkpath(locked);
        const QString path = locked + "/target";
        ASSERT_TRUE(trelmo::replaceFile(path, old));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        {
            testsupport::ObeyFileModes asTheUser;
            QString why;
            int error = 0;
            EXPECT_FALSE(w.write(path, &why, &error));
            EXPECT_EQ(error, EACCES);
        }
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(Entries(locked), QStringList{"target"});
        QDir(locked).removeRecursively();
    }
}

} // namespace
