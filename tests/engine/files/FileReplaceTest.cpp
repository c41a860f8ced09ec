// The library's checked writer, and the library's writers that use it, on a disk
// filled to its last block and in a folder the user cannot write: the old file
// stays byte for byte, no temporary file is left, and the reason names the file
// and what the system said.
#include "engine/files/FileReplace.h"
#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/lut/Create3DLut.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>

#include <sys/stat.h>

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
                if (!why.isEmpty())
                    EXPECT_TRUE(why.contains(path + ": No space left on device")) << why.toStdString();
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
