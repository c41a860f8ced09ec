/*
 * Runs the renaming, trashing and show-in-file-manager operations on real profile files in
 * temporary folders, then judges them by what lies on the disk afterwards. The tests build their
 * input from one shared spec, call the operation, and compare bytes, modes, links and folder
 * contents as well as the returned result. Umask and XDG_DATA_HOME belong to the whole process, so
 * the tests that change them keep the old value and put it back. The Trash tests also need a
 * second file system, either a small mounted disk or /dev/shm, and leave those checks out where
 * there is none.
 */
#include "utility/profileops/ProfileFiles.h"

#include "platform/profile/IccContainer.h"
#include "utility/profiles/ProfileHandle.h"

#include "tests/support/HostileFiles.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using namespace ProfileOps;
using fixtures::sig;

namespace {

// Only the ICC version differs between two of these profiles. Files of one version can therefore
// stand in for each other in a byte comparison, while a 2.4 and a 4.3 file can be told apart.
fixtures::ProfileSpec privateProfile(double version)
{
    fixtures::ProfileSpec s;
    s.description = "Studio";
    s.version = version;
    s.copyright = "Someone";
    // The payloads of 7, 5 and 2 bytes are no multiples of four, so a copy that rounded tag
    // lengths up would show in the byte comparison. The 9 in TCPt is the number the rename test
    // expects back from privateDataVersion().
    s.rawTags = {{sig("vcgt"), fixtures::rawTag("vcgt", {0, 0, 0, 1, 0, 3, 0, 2, 0, 1, 0, 2, 0, 3, 0, 4})},
                 {sig("TCPt"), fixtures::rawTag("TCPt", {0, 0, 0, 9, 1, 2, 3})},
                 {sig("VT00"), fixtures::rawTag("VT00", {5, 5, 5, 5, 5})},
                 {sig("VT02"), fixtures::rawTag("VT02", {7, 7})}};
    return s;
}

TEST(RenamedProfile, KeepsEveryOtherTagByteForByte)
{
    // ICC version 2 and version 4 store the description in different tag types, so the rewriting
    // of "desc" has to be tried on both.
    for (double version : {2.4, 4.3}) {
        fixtures::TempFolder dir;
        const std::string source = fixtures::writeProfile(dir / "studio.icm", privateProfile(version));
        std::string written;
        // U+0100 and U+4E00 lie outside Latin-1, so a name squeezed through an 8-bit or ASCII
        // field would lose them and fail the description check below.
        const QString name = QString::fromUtf8("Studio B \u0100\u4e00 Gr\u00fcn");
        ASSERT_EQ(WriteRenamedProfile(source, name, written), SaveResult::Saved) << version;
        EXPECT_EQ(written, dir / (name.toStdString() + ".icc")) << "an .icm source gives an .icc file";

        const auto before = qprofile::IccContainer::fromFile(source);
        const auto after = qprofile::IccContainer::fromFile(written);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(before->tagSignatures(), after->tagSignatures());
        for (uint32_t tag : before->tagSignatures()) {
            // The description is the one tag a rename may change, so it is left out here and
            // checked on its own through ProfileHandle.
            if (tag == sig("desc"))
                continue;
            EXPECT_EQ(*before->tagData(tag), *after->tagData(tag)) << qprofile::sigText(tag) << " " << version;
        }
        auto headerBefore = before->header(), headerAfter = after->header();
        // The new description has another length, which changes the size field, and the profile ID
        // is a checksum over the contents. Both are blanked on each side so that the comparison
        // demands equality of all the other header fields.
        headerBefore.size = headerAfter.size = 0;
        headerBefore.profileId = headerAfter.profileId = {};
        EXPECT_EQ(headerBefore, headerAfter);
        const auto reread = UtilityProfiles::ProfileHandle::open(written);
        EXPECT_EQ(reread.description(), name.toStdString()) << "every letter kept";
        EXPECT_EQ(reread.privateDataVersion(), 9u);
        EXPECT_TRUE(std::filesystem::exists(source)) << "the source is never touched";
    }
}

// The cases run in one folder, and a reply that is saved leaves its file there for the later ones.
// A new case must therefore not reuse a name that an earlier one has written.
TEST(RenamedProfile, NamesThatAreTakenOrUnsafeAreRefused)
{
    fixtures::TempFolder dir;
    const std::string source = fixtures::writeProfile(dir / "studio.icc", privateProfile(2.4));
    fixtures::writeProfile(dir / "Office.icc", privateProfile(2.4));
    const auto sourceBytes = fixtures::readBytes(source);
    struct Case {
        QString reply;
        SaveResult result;
    };
    // A bare reply gets ".icc" added before the look-up, so "studio" meets studio.icc. The usual
    // limit is 255 bytes for a file name: 251 letters plus 4 for the extension just fit, 252 do
    // not. "Mine.ICM" already has a profile extension and keeps it as typed.
    const Case cases[] = {
        {"Office", SaveResult::Exists},
        {"OFFICE.icc", SaveResult::Exists},
        {"studio", SaveResult::Exists},      // the source itself
        {"../x", SaveResult::Refused},
        {"a/b", SaveResult::Refused},
        {"", SaveResult::Refused},
        {".", SaveResult::Refused},
        {"..", SaveResult::Refused},
        {QString("nul") + QChar(0) + "x", SaveResult::Refused},
        {QString("Gr") + QChar(QChar::ReplacementCharacter) + "n", SaveResult::Refused}, // a damaged text
        {QString(252, 'a'), SaveResult::Refused},   // 256 bytes with ".icc"
        {QString(251, 'a'), SaveResult::Saved},
        {"Mine.ICM", SaveResult::Saved},
    };
    for (const Case& c : cases) {
        // A marker value, so that a refusal which still wrote to the output parameter is noticed.
        std::string written = "untouched";
        const SaveResult r = WriteRenamedProfile(source, c.reply, written);
        if (c.reply == "OFFICE.icc") {
            // Case-sensitive file systems know no such file.
            EXPECT_TRUE(r == SaveResult::Exists || r == SaveResult::Saved);
            continue;
        }
        // Only the first 20 characters are printed, which keeps the 252-letter case readable.
        EXPECT_EQ(r, c.result) << c.reply.left(20).toStdString();
        if (r != SaveResult::Saved) {
            EXPECT_EQ(written, "untouched");
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "Mine.ICM"));
    // This is where "../x" would have landed, one level above the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../x.icc"));
    EXPECT_EQ(fixtures::readBytes(source), sourceBytes);
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".quello", 0), 0u) << entry.path();
}

// A copy keeps the mode of the profile it is made from, whatever the umask: a
// private profile stays private, a shared one stays readable by everyone.
TEST(RenamedProfile, TheNewFileHasTheSourcesMode)
{
    // With this mask a file created as 0644 comes out as 0600, so the group and world bits can
    // only survive if the copy sets its mode explicitly.
    const mode_t mask = ::umask(0077);
    for (const mode_t mode : {mode_t(0600), mode_t(0644), mode_t(0640)}) {
        // The trace shows the mode in decimal: 0644 appears as 420.
        SCOPED_TRACE(mode);
        fixtures::TempFolder dir;
        const std::string source = fixtures::writeProfile(dir / "studio.icc", privateProfile(4.3));
        // The mode is set after writing because chmod ignores the umask, while creating the file
        // does not.
        ASSERT_EQ(::chmod(source.c_str(), mode), 0);
        std::string written;
        ASSERT_EQ(WriteRenamedProfile(source, "Copy", written), SaveResult::Saved);
        struct stat st {};
        ASSERT_EQ(::stat(written.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions together with the setuid,
        // setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    ::umask(mask);
}

// A profile kept as a link: the new name is a second link with the same text, the
// file it names untouched until its description is written, beside itself and with
// its mode; a taken name is refused and a link to nothing makes no profile.
TEST(RenamedProfile, ALinkedProfileIsRenamedAsALink)
{
    fixtures::TempFolder dir;
    std::filesystem::create_directories(dir / "icc");
    std::filesystem::create_directories(dir / "dotfiles");
    const std::string target = fixtures::writeProfile(dir / "dotfiles/linked.icc", privateProfile(2.4));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const auto targetBytes = fixtures::readBytes(target);
    // A relative link, as dotfile managers make them.
    const std::string link = dir / "icc/linked.icc";
    // The text is resolved from the link's own folder, so a second link beside the first can carry
    // the same text and still reach dotfiles/linked.icc.
    ASSERT_EQ(::symlink("../dotfiles/linked.icc", link.c_str()), 0);
    fixtures::writeProfile(dir / "icc/Taken.icc", privateProfile(2.4));

    std::string renamed = "untouched";
    EXPECT_EQ(LinkRenamedProfile(link, "Taken", renamed), SaveResult::Exists);
    EXPECT_EQ(LinkRenamedProfile(link, "a/b", renamed), SaveResult::Refused);
    EXPECT_EQ(renamed, "untouched");
    ASSERT_EQ(LinkRenamedProfile(link, "Dotted", renamed), SaveResult::Saved);
    EXPECT_EQ(renamed, dir / "icc/Dotted.icc");
    EXPECT_TRUE(std::filesystem::is_symlink(renamed));
    // The stored text is compared, not the file it leads to: an absolute path to the same target
    // would fail here.
    EXPECT_EQ(std::filesystem::read_symlink(renamed), "../dotfiles/linked.icc");
    EXPECT_EQ(fixtures::readBytes(target), targetBytes) << "the linked file is not touched";

    // The description is written through the link. Replacing the path given would put a plain file
    // where the link was, hence the second is_symlink check, and the result is read from the
    // target itself.
    ASSERT_TRUE(WriteProfileDescription(renamed, "Dotted"));
    EXPECT_TRUE(std::filesystem::is_symlink(renamed));
    EXPECT_EQ(UtilityProfiles::ProfileHandle::open(target).description(), "Dotted");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const char* folder : {"icc", "dotfiles"})
        for (const auto& entry : std::filesystem::directory_iterator(dir / folder))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();

    std::string error;
    // The target does not exist. The error has to name the link that was asked for, and no file
    // may appear at the place the link points to.
    ASSERT_EQ(::symlink("../dotfiles/gone.icc", (dir / "icc/gone.icc").c_str()), 0);
    EXPECT_FALSE(WriteProfileDescription(dir / "icc/gone.icc", "Gone", &error));
    EXPECT_EQ(error, "cannot read " + (dir / "icc/gone.icc") + " as a profile");
    EXPECT_FALSE(std::filesystem::exists(dir / "dotfiles/gone.icc"));
}

TEST(Trash, MovesTheFileWithItsTrashInfo)
{
    fixtures::TempFolder dir;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // The Trash lies in the Trash folder below XDG_DATA_HOME, so this keeps the test away from the
    // user's real one.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir / "data"));
    const std::string file = fixtures::writeProfile(dir / "old.icc", privateProfile(2.4));
    EXPECT_TRUE(MoveToTrash(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(dir / "data/Trash/files/old.icc"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data/Trash/info/old.icc.trashinfo"));
    EXPECT_FALSE(MoveToTrash(file)) << "gone already";
    EXPECT_FALSE(MoveToTrash(""));

    // The info file names the original place escaped as in URLs, so that a file
    // manager puts back the right file; a second file of one name gets a name of its own.
    const std::string odd = fixtures::writeProfile(dir / "100% Lab/Gr\u00fcn #1.icc", privateProfile(2.4));
    // The same file name from another folder, in the other ICC version, so that the bytes show
    // which of the two files became "(2)".
    const std::string same = fixtures::writeProfile(dir / "other/Gr\u00fcn #1.icc", privateProfile(4.3));
    const std::vector<uint8_t> sameBytes = fixtures::readBytes(same);
    ASSERT_TRUE(MoveToTrash(odd));
    ASSERT_TRUE(MoveToTrash(same));
    // A missing info file reads as an empty string, which then fails the comparison instead of
    // stopping the test.
    const auto infoOf = [&](const std::string& name) {
        std::ifstream in(dir / ("data/Trash/info/" + name + ".trashinfo"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string first = infoOf("Gr\u00fcn #1.icc");
    const std::string second = infoOf("Gr\u00fcn #1 (2).icc");
    // The text is cut before the deletion date, which changes from run to run. In the path '%',
    // the space, '#' and the two UTF-8 bytes of the u-umlaut become %25, %20, %23 and %C3%BC,
    // while the slashes stay bare.
    EXPECT_EQ(first.substr(0, first.find("DeletionDate=")),
              "[Trash Info]\nPath=" + dir.path() + "/100%25%20Lab/Gr%C3%BCn%20%231.icc\n");
    EXPECT_EQ(second.substr(0, second.find("DeletionDate=")),
              "[Trash Info]\nPath=" + dir.path() + "/other/Gr%C3%BCn%20%231.icc\n");
    EXPECT_TRUE(QRegularExpression("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")
                    .match(QString::fromStdString(first))
                    .hasMatch())
        << first;
    EXPECT_EQ(fixtures::readBytes(dir / "data/Trash/files/Gr\u00fcn #1 (2).icc"), sameBytes);

    // A file of another file system is copied into the Trash and then removed.
    struct stat shm {}, tmp {};
    // Different device numbers mean that rename() cannot move the file, so this block reaches the
    // copying path; on a single file system it would prove nothing new.
    if (::stat("/dev/shm", &shm) == 0 && ::stat(dir.path().c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev) {
        const fixtures::TempFolder elsewhere("/dev/shm/quello-trash");
        const std::string far = fixtures::writeProfile(elsewhere / "far.icc", privateProfile(2.4));
        const std::vector<uint8_t> farBytes = fixtures::readBytes(far);
        ASSERT_TRUE(MoveToTrash(far));
        EXPECT_FALSE(std::filesystem::exists(far));
        EXPECT_EQ(fixtures::readBytes(dir / "data/Trash/files/far.icc"), farBytes);
        EXPECT_NE(infoOf("far.icc").find("Path=" + elsewhere.path() + "/far.icc\n"), std::string::npos);
    }
    // If the variable was unset before, it is now set but empty, which the XDG rules treat the
    // same way.
    qputenv("XDG_DATA_HOME", oldDataHome);
}

// Moved across file systems, a profile comes out of the Trash as it went in: its
// bytes, its mode and its modification time, as a rename would have kept them. When
// the Trash's disk is full the file stays where it was and the reason names the file.
TEST(Trash, AFileFromAnotherFileSystemKeepsItsModeAndTime)
{
    fixtures::TempFolder dir;
    const testsupport::SmallDisk other(QString::fromStdString(dir / "other"), 512);
    // Where no disk can be mounted (an ordinary account), /dev/shm is the other file
    // system, when it is one.
    std::unique_ptr<fixtures::TempFolder> shared;
    // Both set-ups end in this one path: the mounted disk by default, or the /dev/shm folder,
    // which the pointer above keeps alive until the test ends.
    std::string otherFolder = dir / "other";
    if (!other.mounted()) {
        struct stat shm {}, tmp {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
            GTEST_SKIP() << "no second file system: " << other.why().toStdString()
                         << ", and /dev/shm is none apart from " << dir.path();
        shared = std::make_unique<fixtures::TempFolder>("/dev/shm/quello-trash");
        otherFolder = shared->path();
    }
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir / "data"));

    const std::string far = fixtures::writeProfile(otherFolder + "/far.icc", privateProfile(2.4));
    const std::vector<uint8_t> bytes = fixtures::readBytes(far);
    ASSERT_EQ(::chmod(far.c_str(), 0640), 0);
    // The first entry is the access time, the second the modification time. They differ by 123
    // seconds, and the second has a nanosecond part, so swapped times or a copy cut to whole
    // seconds would be caught below.
    const struct timespec times[2] = {{1000000000, 0}, {1000000123, 456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, far.c_str(), times, 0), 0);
    std::string why;
    ASSERT_TRUE(MoveToTrash(far, &why)) << why;
    EXPECT_FALSE(std::filesystem::exists(far));
    const std::string trashed = dir / "data/Trash/files/far.icc";
    EXPECT_EQ(fixtures::readBytes(trashed), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(trashed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000123);
    EXPECT_EQ(st.st_mtim.tv_nsec, 456789);

    // Now the Trash is on the full disk.
    testsupport::SmallDisk full(QString::fromStdString(dir / "full"), 256);
    if (!full.mounted()) {
        // The skip is printed by hand because GTEST_SKIP would mark the whole test as skipped
        // although its first half has already run.
        std::cout << "[  SKIPPED ] the Trash on a full disk: " << full.why().toStdString() << "\n";
        qputenv("XDG_DATA_HOME", oldDataHome);
        return;
    }
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir / "full"));
    // This file lies outside the small disk, so trashing it needs a copy, and it is built from the
    // same spec as far.icc, so its bytes can be held against the ones read earlier.
    const std::string near = fixtures::writeProfile(dir / "near.icc", privateProfile(2.4));
    // The first move creates the Trash's folders while there is still room, so the failure after
    // fill() cannot come from creating them.
    ASSERT_TRUE(MoveToTrash(fixtures::writeProfile(dir / "first.icc", privateProfile(2.4)))) << "the Trash's folders";
    ASSERT_TRUE(full.fill());
    EXPECT_FALSE(MoveToTrash(near, &why));
    EXPECT_EQ(fixtures::readBytes(near), bytes) << "the file stays whole where it was";
    EXPECT_FALSE(std::filesystem::exists(dir / "full/Trash/files/near.icc"));
    // A failed move must take back its info file too, or the Trash would list a file it does not
    // hold.
    EXPECT_FALSE(std::filesystem::exists(dir / "full/Trash/info/near.icc.trashinfo"));
    EXPECT_NE(why.find(dir / "full/Trash/"), std::string::npos) << why;
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    full.release();
    qputenv("XDG_DATA_HOME", oldDataHome);
}

TEST(ShowOnDisk, AsksTheFileManagerThenOpensTheFolder)
{
    fixtures::TempFolder dir;
    // A space, '%' and letters outside ASCII: the file manager reads a URI, which
    // holds none of them bare.
    const std::string file = fixtures::writeProfile(dir / "Gr\u00fc\u00dfe 100% Cal.icc", privateProfile(2.4));
    QStringList asked;
    QUrl opened;
    FileManager manager;
    // Answering false plays a file manager that cannot show the item, which must lead on to
    // openFolder with the containing folder.
    manager.showItems = [&](const QStringList& uris) {
        asked = uris;
        return false;
    };
    manager.openFolder = [&](const QUrl& folder) {
        opened = folder;
        return true;
    };
    EXPECT_TRUE(ShowFileOnDisk(file, manager));
    EXPECT_EQ(asked, QStringList{QString::fromStdString("file://" + dir.path() + "/Gr%C3%BC%C3%9Fe%20100%25%20Cal.icc")});
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(dir.path())));
    // Cleared so that the address left from the first call cannot be mistaken for a second
    // opening: once showItems succeeds, the folder must not be opened as well.
    opened.clear();
    manager.showItems = [](const QStringList&) { return true; };
    EXPECT_TRUE(ShowFileOnDisk(file, manager));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(ShowFileOnDisk(dir / "missing.icc", manager));
}

} // namespace
