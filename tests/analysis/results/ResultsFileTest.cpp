/*
 * Tests the handling of results files on disk: loading and refusing them, saving over earlier
 * ones, choosing names, and rejecting output paths that are not ordinary files. A load gives
 * either a document or an error text, with a separate field for a file the system would not let it
 * read. The name functions are tested as text rules, except for the proposed name, which depends
 * on what the folder holds. Each test that touches the disk works in its own temporary folder, and
 * the helper write() makes the files there. Links, sockets and named pipes are made through Qt and
 * POSIX calls, so the tests need a Unix system.
 */
#include "analysis/results/ResultsFile.h"

#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Replaces a file of the same name. The file is closed when the local object is destroyed on
// return, so the bytes are on disk before the caller uses the path.
QString write(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(LoadResultsFile, RefusesWhatIsNoResultsDocument)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not xml", "this is not xml"},
        {"unclosed", "<r><a>"},
        {"document type with entities",
         "<!DOCTYPE r [<!ENTITY e \"xxxxxxxx\">]><r><DisplayName>&e;&e;</DisplayName></r>"},
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"},
        {"too large", QByteArray("<r>") + QByteArray(static_cast<int>(kMaxResultsFileBytes), 'x') + "</r>"},
    };
    for (const Case& c : cases) {
        const LoadedResults loaded = LoadResultsFile(write(folder, "bad.xml", c.bytes));
        EXPECT_FALSE(loaded.ok()) << c.what;
        EXPECT_FALSE(loaded.error.isEmpty()) << c.what;
    }
    EXPECT_FALSE(LoadResultsFile(folder.filePath("missing.xml")).ok());
    // A folder is given as the path here; it must be refused like a missing file.
    EXPECT_FALSE(LoadResultsFile(folder.path()).ok());

    // A file that cannot be read at all: the reason in the system's words, which
    // a file that was read and refused does not carry.
    const QString locked = write(folder, "locked.xml", "<Tarsel><Version>2</Version></Tarsel>");
    ASSERT_TRUE(testsupport::MakeUnreadableFile(locked));
    LoadedResults unread;
    {
        // File modes do not stop root from reading, so the load runs inside this guard. The guard
        // ends with the block, and the result is declared outside it to be checked afterwards.
        testsupport::ObeyFileModes user;
        unread = LoadResultsFile(locked);
    }
    EXPECT_FALSE(unread.ok());
    EXPECT_EQ(unread.unreadable, "Permission denied");
    EXPECT_EQ(unread.error, "The file cannot be opened: Permission denied.");
    // A file that was read but is not XML leaves the system's reason empty, so a caller can tell
    // the two failures apart.
    EXPECT_EQ(LoadResultsFile(write(folder, "notes.xml", "not xml")).unreadable, "");
}

TEST(LoadResultsFile, SavedDocumentReadsBackTheSame)
{
    QTemporaryDir folder;
    QDomDocument document;
    // The name holds an escaped ampersand and a two-byte UTF-8 letter, two places where writing
    // and reading could change the text.
    ASSERT_TRUE(document.setContent(QByteArray(
        "<Tarsel><Version>2</Version><DisplayName>A &amp; B \xC3\xA4</DisplayName><gamut><white>1;2;3</white>"
        "</gamut></Tarsel>")));
    const QString path = folder.filePath("run.xml");
    ASSERT_TRUE(SaveResultsFile(document, path));
    const LoadedResults loaded = LoadResultsFile(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
    EXPECT_EQ(loaded.document()->toString(), document.toString());
    EXPECT_EQ(loaded.root.name, "Tarsel");
    // Entry 1 is DisplayName, since Version is entry 0. The value comes back unescaped, with a
    // plain ampersand.
    EXPECT_EQ(loaded.root.childElements().at(1)->value(), QString::fromUtf8("A & B \xC3\xA4"));

    QString error;
    // The folders in the path do not exist; saving must fail and say why, not create them.
    EXPECT_FALSE(SaveResultsFile(document, folder.filePath("no/such/folder/run.xml"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A save over an earlier file keeps what the user set on it: its permissions, and
// a link stays a link to the file that now holds the new results.
TEST(SaveResultsFile, TheReplacedFileKeepsItsModeAndALinkStaysALink)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QByteArray("<Tarsel><Version>2</Version></Tarsel>")));
    const QString earlier = write(folder, "earlier.xml", "<old/>");
    // Read and write for the owner and read for the group, mode 640, which differs from the usual
    // 644 of a new file, so a lost mode shows.
    ASSERT_TRUE(QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString link = folder.filePath("link.xml");
    ASSERT_TRUE(QFile::link(earlier, link));

    QString error;
    ASSERT_TRUE(SaveResultsFile(document, link, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Saved through the link but read from the target: the new content must be in the file the
    // link points to.
    EXPECT_EQ(LoadResultsFile(earlier).document()->toString(), document.toString());
    // Qt keeps four groups of permission bits, one hex digit each. The mask drops the second one,
    // the current user's, and leaves 0x6040 to compare.
    EXPECT_EQ(QFile::permissions(earlier) & 0x7077, // owner, group and others (not the user bits Qt adds)
              (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup) & 0x7077);
    // Hidden entries are listed as well, so a leftover temporary file whose name starts with a dot
    // would be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"earlier.xml", "link.xml"}))
        << "no temporary file is left";
}

TEST(ResultsFileNames, SuggestedAndExportNames)
{
    // Characters not allowed in file names are removed and not replaced, and the extension is
    // added even if nothing remains. The length 5 is given for the second name because it holds a
    // zero character, where a plain string literal would end.
    const std::pair<QString, QString> names[] = {
        {"Studio: 27/B*", "Studio 27B.xml"},
        {QString::fromLatin1("a\tb\0c", 5), "abc.xml"},
        {"\\/:*?\"<>|", ".xml"},
        {"", ".xml"},
        {"Dell U2720Q (2)", "Dell U2720Q (2).xml"},
    };
    for (const auto& [name, suggested] : names)
        EXPECT_EQ(SuggestedResultsFileName(name), suggested) << name.toStdString();

    struct Case {
        const char* chosen;
        const char* target;
    };
    // The extension is compared without regard to case and kept as typed. Another extension is not
    // replaced, so report.txt becomes report.txt.rtf.
    const Case cases[] = {{"/t/report", "/t/report.rtf"},
                          {"/t/report.rtf", "/t/report.rtf"},
                          {"/t/report.RTF", "/t/report.RTF"},
                          {"/t/report.txt", "/t/report.txt.rtf"}};
    for (const Case& c : cases)
        EXPECT_EQ(RtfTargetPath(c.chosen), c.target);

    // Results get ".xml" only where the name has no extension: the open dialog
    // lists "*.xml".
    const Case results[] = {{"/t/noext", "/t/noext.xml"},
                            {"/t/run.xml", "/t/run.xml"},
                            {"/t/run.XML", "/t/run.XML"},
                            {"/t/run.v2", "/t/run.v2"},
                            {"/t.d/noext", "/t.d/noext.xml"},
                            {"/t/.hidden", "/t/.hidden.xml"}};
    for (const Case& c : results)
        EXPECT_EQ(ResultsTargetPath(c.chosen), c.target) << c.chosen;
}

// The name proposed for a run is one no earlier run of the display took: the
// suggested name while it is free, else the first free numbered one (a dangling
// link counts as taken, as the file dialog would ask about it).
TEST(ResultsFileNames, TheProposedNameIsFreeInTheReportsFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* present; // files in the folder, "|" between them
        const char* suggested;
        const char* proposed;
    } cases[] = {
        {"", "Studio.xml", "Studio.xml"},
        {"Other.xml", "Studio.xml", "Studio.xml"},
        {"Studio.xml", "Studio.xml", "Studio 2.xml"},
        {"Studio.xml|Studio 2.xml|Studio 4.xml", "Studio.xml", "Studio 3.xml"},
        {".xml", ".xml", "2.xml"},
        {"Dell (2).xml", "Dell (2).xml", "Dell (2) 2.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        // The folder is shared by all cases, so the files of the previous one are removed first.
        // Hidden files must be included because ".xml" is one.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
        for (const QString& name : QString::fromLatin1(c.present).split(u'|', Qt::SkipEmptyParts))
            write(folder, name.toUtf8().constData(), "<run/>");
        EXPECT_EQ(FreshResultsFileName(folder.path(), QString::fromLatin1(c.suggested)), QString::fromLatin1(c.proposed));
    }
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    // The link's target was never made. A check that follows links would call the name free, yet
    // it must count as taken.
    ASSERT_TRUE(QFile::link(folder.filePath("gone.xml"), folder.filePath("Studio.xml")));
    EXPECT_EQ(FreshResultsFileName(folder.path(), QStringLiteral("Studio.xml")), QStringLiteral("Studio 2.xml"));
    // Without a folder there is nothing to compare with, and the suggestion comes back unchanged.
    EXPECT_EQ(FreshResultsFileName(QString(), QStringLiteral("Studio.xml")), QStringLiteral("Studio.xml"));
}

// What may not take a print: a FIFO, a device, a socket, also at the end of a link.
// Judged without opening anything: a FIFO nothing reads would block the opener
// for good, and this test with it.
TEST(RefusedOutputFile, AFifoADeviceOrASocketIsRefusedInWordsAndAFileIsNot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath("print.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = folder.filePath("s.pdf");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    // The path must fit the fixed array of the address with room for the closing zero, which the
    // zero initialisation above provides. A very long temporary path stops the test here instead
    // of writing past the array.
    ASSERT_LT(std::size_t(socketName.size()), sizeof(address.sun_path));
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder; no listen call is needed for the
    // file type to be seen.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(QFile::link(fifo, folder.filePath("link-to-fifo.pdf")));
    ASSERT_TRUE(QFile::link(folder.filePath("nowhere.pdf"), folder.filePath("dangling.pdf")));
    const QString file = write(folder, "earlier.pdf", "%PDF-1.4\n");
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));

    struct Case {
        QString path;
        const char* said; // what the refusal says; nullptr: not refused here
    };
    // Paths that do not exist yet, a dangling link, a folder and an empty path are all let
    // through, so a caller must still handle the failure to open them.
    const Case cases[] = {
        {fifo, "is a named pipe (FIFO), not a file"},
        {folder.filePath("link-to-fifo.pdf"), "is a named pipe (FIFO), not a file"},
        {QStringLiteral("/dev/null"), "is a device, not a file"},
        {socketPath, "is a socket, not a file"},
        {file, nullptr},
        {folder.filePath("new.pdf"), nullptr},
        {folder.filePath("dangling.pdf"), nullptr},
        {folder.filePath("folder"), nullptr},
        {QString(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString refused = RefusedOutputFile(c.path);
        if (c.said == nullptr) {
            EXPECT_EQ(refused, QString());
            continue;
        }
        // The message quotes the path as it was chosen. For the link this is the link's own name
        // and not that of the pipe behind it.
        EXPECT_TRUE(refused.startsWith(QLatin1Char('"') + c.path + QLatin1Char('"'))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QLatin1String(c.said))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QLatin1String("choose another name"))) << refused.toStdString();
    }
    ::close(listener);
    // Checks the target's path: opening the dangling link for writing would have created that
    // file.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("nowhere.pdf"))) << "nothing was made at the dangling link";
}

} // namespace
