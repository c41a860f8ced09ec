#include "shared/settings/Preferences.h"
#include "shared/settings/PreferencesFiles.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/XmlPreferences.h"

#include "tests/shared/settings/SettingsFixture.h"
#include "tests/support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QDomDocument>
#include <QFileInfo>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <optional>
#include <cstdint>
#include <limits>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A store with two keys of its own, like the programs' subclasses.
class TwoKeyPrefs : public Preferences {
public:
    TwoKeyPrefs(const QString& fileName = QStringLiteral("Preferences"))
        : Preferences("Veltrano", "Test", fileName, DeferLoad{})
    {
        Load();
    }
    void SetDefaultValues() override
    {
        SetValue("alpha", QStringLiteral("A"), false);
        SetValue("beta", QStringLiteral("B"), false);
    }
};

class QuelloSettingsPreferencesTest : public SettingsFixture {
protected:
    QString FilePath() const { return Folder("Veltrano", "Test") + "/Preferences.xml"; }

    void WriteFile(const QByteArray& body) { WriteAll(FilePath(), body); }

    // The file's elements as key=value pairs in file order, and the root's name.
    QStringList FileEntries(QString* rootName = nullptr) const
    {
        QDomDocument document;
        EXPECT_TRUE(document.setContent(ReadAll(FilePath())));
        const QDomElement root = document.documentElement();
        if (rootName)
            *rootName = root.tagName() + "@" + root.attribute("App");
        QStringList entries;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            entries << e.tagName() + "=" + e.text();
        return entries;
    }
};

TEST_F(QuelloSettingsPreferencesTest, FreshStoreWritesItsDefaultsInOrder)
{
    TwoKeyPrefs prefs;
    QString root;
    EXPECT_EQ(FileEntries(&root), (QStringList{"alpha=A", "beta=B"}));
    EXPECT_EQ(root, "Preferences@TestWriter");
    EXPECT_TRUE(mMessages.empty());
}

TEST_F(QuelloSettingsPreferencesTest, MissingKeyAnswersEmptyValues)
{
    TwoKeyPrefs prefs;
    EXPECT_EQ(prefs.GetValue("nothing"), "");
    EXPECT_FALSE(prefs.GetValueBoolean("nothing"));
    EXPECT_EQ(prefs.GetValueInteger("nothing"), 0);
    EXPECT_EQ(prefs.GetValueDouble("nothing"), 0.0);
}

TEST_F(QuelloSettingsPreferencesTest, ReadsValuesAsTheFileSpellsThem)
{
    WriteFile("<Preferences>"
              "<t1>true</t1><t2>True</t2><t3>TRUE</t3><f1> true</f1><f2>1</f2><f3>yes</f3>"
              "<i1>30</i1><i2>2.9</i2><i3>-2.9</i3><i4>12abc</i4><i5>abc</i5><i6>1e30</i6><i7>-1e30</i7>"
              "<d1>0.5</d1><d2>-1.25e-3</d2><d3>x1</d3>"
              "</Preferences>");
    TwoKeyPrefs prefs;
    for (const char* key : {"t1", "t2", "t3"})
        EXPECT_TRUE(prefs.GetValueBoolean(key)) << key;
    for (const char* key : {"f1", "f2", "f3", "alpha"})
        EXPECT_FALSE(prefs.GetValueBoolean(key)) << key;

    const struct {
        const char* key;
        std::int64_t value;
    } integers[] = {{"i1", 30}, {"i2", 2}, {"i3", -2}, {"i4", 12}, {"i5", 0},
                    {"i6", std::numeric_limits<std::int64_t>::max()},
                    {"i7", std::numeric_limits<std::int64_t>::min()}};
    for (const auto& c : integers)
        EXPECT_EQ(prefs.GetValueInteger(c.key), c.value) << c.key;

    EXPECT_EQ(prefs.GetValueDouble("d1"), 0.5);
    EXPECT_EQ(prefs.GetValueDouble("d2"), -1.25e-3);
    EXPECT_EQ(prefs.GetValueDouble("d3"), 0.0);
}

TEST_F(QuelloSettingsPreferencesTest, TypedSettersStoreTextThatReadsBack)
{
    // Under a decimal-comma locale as well: the text must not follow it.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    {
        TwoKeyPrefs prefs;
        prefs.SetValue("count", std::int64_t{42});
        prefs.SetValue("negative", -7);
        prefs.SetValue("flag", true);
        prefs.SetValue("ratio", 0.1);
        prefs.SetValue("big", 1e300);
        prefs.SetValue("text", QStringLiteral("a < b & \"c\""), true);
        EXPECT_EQ(prefs.GetValue("count"), "42");
        EXPECT_EQ(prefs.GetValue("negative"), "-7");
        EXPECT_EQ(prefs.GetValue("flag"), "True");
        EXPECT_EQ(prefs.GetValue("ratio"), "0.1");
        EXPECT_EQ(prefs.GetValueDouble("ratio"), 0.1);
        EXPECT_EQ(prefs.GetValueDouble("big"), 1e300);
    }
    std::setlocale(LC_ALL, previous.c_str());
    if (!german)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked under the C locale only";

    TwoKeyPrefs reopened;
    EXPECT_EQ(reopened.GetValue("text"), "a < b & \"c\"");
    EXPECT_EQ(FileEntries().mid(2, 3), (QStringList{"count=42", "negative=-7", "flag=True"}));
}

TEST_F(QuelloSettingsPreferencesTest, InMemoryValueYieldsToTheFile)
{
    TwoKeyPrefs prefs;
    prefs.SetValue("alpha", QStringLiteral("memory"), false);
    prefs.SetValue("gamma", QStringLiteral("memory"), false);
    EXPECT_EQ(prefs.GetValue("alpha"), "A") << "the file holds alpha";
    EXPECT_EQ(prefs.GetValue("gamma"), "memory") << "the file lacks gamma";
}

TEST_F(QuelloSettingsPreferencesTest, TreeIsReadByTextNodes)
{
    WriteFile("<?xml version=\"1.0\"?>\n<Settings App=\"Other\">\n"
              "  <outer><inner>deep</inner></outer>\n"
              "  <twice>first</twice><twice>second</twice>\n"
              "  <alpha></alpha>\n"
              "  <beta><![CDATA[cdata]]></beta>\n"
              "  <foreign>kept</foreign>\n"
              "</Settings>\n");
    TwoKeyPrefs prefs;
    EXPECT_EQ(prefs.GetValue("inner"), "deep");
    EXPECT_EQ(prefs.GetValue("outer"), "");
    EXPECT_EQ(prefs.GetValue("twice"), "second");
    EXPECT_EQ(prefs.GetValue("alpha"), "A") << "an empty element leaves the value";
    EXPECT_EQ(prefs.GetValue("beta"), "B") << "CDATA is not read";

    QString root;
    const QStringList entries = FileEntries(&root);
    EXPECT_EQ(root, "Preferences@TestWriter") << "the root is renamed at the next write";
    EXPECT_EQ(entries, (QStringList{"alpha=A", "beta=B", "inner=deep", "twice=second", "foreign=kept"}));
    EXPECT_FALSE(prefs.Keys().contains("outer"));
}

TEST_F(QuelloSettingsPreferencesTest, EmptyValueFallsBackToItsDefaultNextTime)
{
    {
        TwoKeyPrefs prefs;
        prefs.SetValue("alpha", QString(), true);
        EXPECT_TRUE(ReadAll(FilePath()).contains("<alpha/>"));
    }
    TwoKeyPrefs again;
    EXPECT_EQ(again.GetValue("alpha"), "A");
}

TEST_F(QuelloSettingsPreferencesTest, NamesWithAndWithoutExtensionShareTheFile)
{
    TwoKeyPrefs withoutExtension("Preferences");
    withoutExtension.SetValue("shared", 1);
    TwoKeyPrefs withExtension("Preferences.xml");
    EXPECT_EQ(withExtension.GetValueInteger("shared"), 1);
    EXPECT_EQ(withExtension.FilePath(), FilePath());
}

TEST_F(QuelloSettingsPreferencesTest, BrokenFileIsKeptAndReplacedByDefaults)
{
    const QByteArray broken = "<Preferences><alpha>mine</alpha><beta>cut off";
    WriteFile(broken);
    TwoKeyPrefs prefs;

    ASSERT_EQ(mMessages.size(), 1u);
    const QStringList lines = QString::fromStdString(mMessages[0]).split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "Preferences.ReadPrefs");
    EXPECT_TRUE(lines[1].startsWith("err=")) << lines[1].toStdString();
    EXPECT_NE(lines[1], "err=0");
    EXPECT_EQ(lines[2], "what=");
    EXPECT_EQ(lines[3], "where=4");
    EXPECT_EQ(lines[4], "name=Preferences.xml");
    EXPECT_TRUE(lines[5].startsWith("The settings file " + FilePath() + " cannot be read: ")) << lines[5].toStdString();
    EXPECT_EQ(lines[6], "");

    EXPECT_EQ(ReadAll(FilePath() + ".broken"), broken);
    EXPECT_EQ(FileEntries(), (QStringList{"alpha=A", "beta=B"}));
}

// The copy kept of a broken file has the file's own permissions: a private file's
// copy was 0644, readable by anyone.
TEST_F(QuelloSettingsPreferencesTest, BrokenFilesCopyKeepsTheFilesMode)
{
    const mode_t savedMask = ::umask(022);
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        QFile::remove(FilePath() + ".broken");
        WriteFile("<Preferences><alpha>mine</alpha><beta>cut off");
        ASSERT_EQ(::chmod(QFile::encodeName(FilePath()).constData(), mode), 0);
        TwoKeyPrefs prefs;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(FilePath() + ".broken").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    ::umask(savedMask);
}

// The display-analysis program reads the utility's file: broken, it is said, and
// left for the utility to mend, byte for byte, with no copy beside it and nothing
// of the reader's written over it.
TEST_F(QuelloSettingsPreferencesTest, AReaderLeavesAnotherProgramsBrokenFileAsItIs)
{
    const QString folder = Folder("Veltrano", QCU_Prefs::kApplicationFolder);
    const QString file = folder + QStringLiteral("/Preferences.xml");
    const QByteArray broken = "<Preferences App=\"QuelloUtility\"><RecalDays>45</RecalDays><Ambient";
    WriteAll(file, broken);
    {
        QCU_Prefs reader("Veltrano", QCU_Prefs::kApplicationFolder, "Preferences", QCU_Prefs::Role::Reader);
        reader.SetValue(QStringLiteral("RecalDays"), QStringLiteral("7"), true);
    }
    EXPECT_EQ(ReadAll(file), broken);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.xml"});
    ASSERT_FALSE(mMessages.empty());
    EXPECT_TRUE(QString::fromStdString(mMessages[0]).contains(QStringLiteral("cannot be read"))) << mMessages[0];

    // The utility itself mends it, keeping a copy.
    mMessages.clear();
    QCU_Prefs owner("Veltrano", QCU_Prefs::kApplicationFolder, "Preferences");
    EXPECT_EQ(ReadAll(file + ".broken"), broken);
    EXPECT_NE(ReadAll(file), broken);
}

// The reader writes the utility's file only where one of its settings changes:
// not at its start, nor for a setting set to what the file holds, whatever the
// file's layout and whose name it carries; a new value, or a key the file lacks
// (empty ones included), is written.
TEST_F(QuelloSettingsPreferencesTest, AReaderWritesAnotherProgramsFileOnlyWhereASettingChanges)
{
    const QString file = Folder("Veltrano", QCU_Prefs::kApplicationFolder) + QStringLiteral("/Preferences.xml");
    const auto utilityFile = [](const char* indent, bool reversed, const QString& skipped) {
        QStringList lines;
        for (const QCU_Prefs::Default& d : QCU_Prefs::Defaults()) {
            if (QLatin1String(d.key) == skipped)
                continue;
            lines << (*d.text ? QStringLiteral("%1<%2>%3</%2>").arg(QLatin1String(indent), QLatin1String(d.key),
                                                                    QLatin1String(d.text))
                              : QStringLiteral("%1<%2/>").arg(QLatin1String(indent), QLatin1String(d.key)));
        }
        if (reversed)
            std::reverse(lines.begin(), lines.end());
        return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preferences App=\"QuelloUtility\">\n" +
                lines.join(QLatin1Char('\n')) + "\n</Preferences>\n")
            .toUtf8();
    };
    const struct {
        const char* name;
        QByteArray file;
        const char* key;
        const char* value; // nullptr: nothing set after the start
        bool written;
    } cases[] = {
        {"as the utility wrote it", utilityFile("  ", false, {}), nullptr, nullptr, false},
        {"laid out by hand", utilityFile("\t", true, {}), nullptr, nullptr, false},
        {"a setting set to what it holds", utilityFile("  ", false, {}), "RecalDays", "30", false},
        {"an empty setting set to nothing", utilityFile("  ", false, {}), "WhatsNewURL", "", false},
        {"a setting changed", utilityFile("  ", false, {}), "RecalDays", "14", true},
        {"a key missing", utilityFile("  ", false, QStringLiteral("lutRes")), nullptr, nullptr, true},
        {"an empty key missing", utilityFile("  ", false, QStringLiteral("WhatsNewURL")), nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(file, c.file);
        {
            QCU_Prefs reader("Veltrano", QCU_Prefs::kApplicationFolder, "Preferences", QCU_Prefs::Role::Reader);
            if (c.value)
                reader.SetValue(QString::fromLatin1(c.key), QString::fromLatin1(c.value), true);
            EXPECT_TRUE(reader.LastWriteRefusal().isEmpty()) << reader.LastWriteRefusal().toStdString();
        }
        const QByteArray after = ReadAll(file);
        EXPECT_EQ(after != c.file, c.written) << after.toStdString();
        if (c.written)
            EXPECT_TRUE(after.contains("App=\"TestWriter\"")) << after.toStdString();
        EXPECT_TRUE(mMessages.empty());
    }
}

TEST_F(QuelloSettingsPreferencesTest, FileNestedPastTheLimitIsBrokenAndOneAtItIsRead)
{
    // ASCII text as UTF-16 with its byte-order mark.
    const auto Utf16 = [](const QByteArray& ascii) {
        QByteArray out("\xFF\xFE", 2);
        for (const char c : ascii)
            out.append(c).append('\0');
        return out;
    };
    // Elements inside one another, levels deep.
    const auto chain = [](int levels) {
        QByteArray open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<n>";
            close.prepend("</n>");
        }
        return open + close;
    };
    const int limit = Preferences::kMaxNestingDepth;
    const QByteArray root = "<Preferences><alpha>mine</alpha>";
    struct Case {
        const char* name;
        QByteArray file;
        bool broken;
    } cases[] = {
        {"at the limit", root + chain(limit - 1) + "</Preferences>", false},
        {"one past it", root + chain(limit) + "</Preferences>", true},
        {"deep in a comment only", "<!--" + chain(limit + 10) + "-->" + root + "</Preferences>", false},
        {"past it through an entity",
         "<!DOCTYPE Preferences [<!ENTITY deep \"" + chain(limit) + "\">]>" + root + "&deep;</Preferences>", true},
        // Tags are counted along the bytes before the file is parsed; what looks
        // like a tag inside a value, or a file whose bytes are not its
        // characters, must not make a deep file look shallow.
        {"at the limit, with empty elements and a declaration",
         "<?xml version=\"1.0\"?>" + root + QByteArray(chain(limit - 1)).replace("<n>", "<n><e/><f a='/>'/>") +
             "</Preferences>",
         false},
        {"one past it, with > and /> in quoted values",
         root + QByteArray(chain(limit)).replace("<n>", "<n a=\"x/>\" b='>'>") + "</Preferences>", true},
        {"one past it, in UTF-16", Utf16(root + chain(limit) + "</Preferences>"), true},
        {"at the limit, in UTF-16", Utf16(root + chain(limit - 1) + "</Preferences>"), false},
    };
    for (const Case& c : cases) {
        QFile::remove(FilePath());
        QFile::remove(FilePath() + ".broken");
        mMessages.clear();
        WriteFile(c.file);
        TwoKeyPrefs prefs;
        if (c.broken) {
            ASSERT_EQ(mMessages.size(), 1u) << c.name;
            EXPECT_EQ(QString::fromStdString(mMessages[0]).section('\n', 0, 0), "Preferences.ReadPrefs") << c.name;
            EXPECT_EQ(ReadAll(FilePath() + ".broken"), c.file) << c.name;
            EXPECT_EQ(prefs.GetValue("alpha"), "A") << c.name;
        } else {
            EXPECT_TRUE(mMessages.empty()) << c.name;
            EXPECT_EQ(prefs.GetValue("alpha"), "mine") << c.name;
        }
    }
}

TEST_F(QuelloSettingsPreferencesTest, EachDistinctBrokenFileGetsItsOwnBackup)
{
    WriteFile("<one");
    { TwoKeyPrefs first; }
    WriteFile("<one"); // the same breakage again: already kept
    { TwoKeyPrefs second; }
    WriteFile("<two");
    { TwoKeyPrefs third; }
    EXPECT_EQ(ReadAll(FilePath() + ".broken"), "<one");
    EXPECT_EQ(ReadAll(FilePath() + ".broken-2"), "<two");
    EXPECT_FALSE(QFileInfo::exists(FilePath() + ".broken-3"));
    EXPECT_EQ(mMessages.size(), 3u);
}

TEST_F(QuelloSettingsPreferencesTest, UnchangedFileIsNotRewritten)
{
    { TwoKeyPrefs first; }
    struct stat before {};
    ASSERT_EQ(::stat(FilePath().toLocal8Bit().constData(), &before), 0);
    {
        TwoKeyPrefs second;
        second.SetValue("alpha", QStringLiteral("A"), true);
    }
    struct stat after {};
    ASSERT_EQ(::stat(FilePath().toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A change replaces the file by a rename, never by rewriting it in place.
    TwoKeyPrefs third;
    third.SetValue("alpha", QStringLiteral("changed"), true);
    struct stat changed {};
    ASSERT_EQ(::stat(FilePath().toLocal8Bit().constData(), &changed), 0);
    EXPECT_NE(changed.st_ino, before.st_ino);
    EXPECT_EQ(QDir(Folder("Veltrano", "Test")).entryList(QDir::Files), QStringList{"Preferences.xml"});
}

TEST_F(QuelloSettingsPreferencesTest, FailedWriteIsReportedAndKeepsTheValues)
{
    // A folder where the file should be: it can be neither read nor replaced.
    QDir().mkpath(FilePath());
    TwoKeyPrefs prefs;
    ASSERT_EQ(mMessages.size(), 2u);
    EXPECT_TRUE(QString::fromStdString(mMessages[0]).startsWith("Preferences.ReadPrefs\n"));
    const QStringList lines = QString::fromStdString(mMessages[1]).split('\n');
    EXPECT_EQ(lines[0], "Preferences.WritePrefs");
    EXPECT_EQ(lines[3], "where=10");
    EXPECT_EQ(lines[4], "name=Preferences");
    prefs.SetValue("alpha", QStringLiteral("memory"), false);
    EXPECT_EQ(prefs.GetValue("alpha"), "memory");
}

TEST_F(QuelloSettingsPreferencesTest, EntryThatXmlCannotHoldIsLeftOut)
{
    TwoKeyPrefs prefs;
    prefs.SetValue("not a name", 1);
    prefs.SetValue("control", QStringLiteral("bell\x07"), true);
    prefs.SetValue("gamma", QStringLiteral("G"), true);
    ASSERT_EQ(mMessages.size(), 3u);
    EXPECT_EQ(mMessages[0], "Preferences.WriteFields\nerr=1\nwhat=\nwhere=4\n");
    // The file stays readable and keeps every other entry.
    EXPECT_EQ(FileEntries(), (QStringList{"alpha=A", "beta=B", "gamma=G"}));
}

TEST_F(QuelloSettingsPreferencesTest, FileHoldsTheBytesTheDomWritesForItsEntries)
{
    // The store writes its file itself; other programs and older copies read
    // and compare it as the DOM wrote it, to the byte.
    const std::pair<const char*, QString> entries[] = {
        {"lessThan", QStringLiteral("a<b")},
        {"ampersand", QStringLiteral("x & y")},
        {"quotes", QStringLiteral("say \"hi\" and 'bye'")},
        {"sectionEnd", QStringLiteral("a]]>b ]]]> ]> ]]")},
        {"leadingGreater", QStringLiteral("> ]>")},
        {"whiteSpace", QStringLiteral("tab\there\nline\r\nend  ")},
        {"accents", QStringLiteral("\u00e9\u00fc \u20ac")},
        {"outsideTheBasicPlane", QString::fromUtf8("\xf0\x9d\x84\x9e clef")},
        {"empty", QString()},
        {"prefixed:name", QStringLiteral("v")},
        {"left out", QStringLiteral("never written")},
    };
    const QString writers[] = {QStringLiteral("TestWriter"), QStringLiteral("A&B <\"x\"> ]]>\t\r\n\u00e9")};
    for (const QString& writer : writers) {
        Preferences::SetWriterNameSource([writer] { return writer; });
        QFile::remove(FilePath());
        TwoKeyPrefs prefs;
        for (const auto& [key, value] : entries)
            prefs.SetValue(QString::fromLatin1(key), value, true);

        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("Preferences"));
        document.appendChild(root);
        root.setAttribute(QStringLiteral("App"), writer);
        const auto add = [&](const QString& key, const QString& value) {
            QDomElement element = document.createElement(key);
            if (!value.isEmpty())
                element.appendChild(document.createTextNode(value));
            root.appendChild(element);
        };
        add(QStringLiteral("alpha"), QStringLiteral("A"));
        add(QStringLiteral("beta"), QStringLiteral("B"));
        for (const auto& [key, value] : entries) {
            if (QString::fromLatin1(key) != QStringLiteral("left out"))
                add(QString::fromLatin1(key), value);
        }
        const QByteArray expected =
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + document.toByteArray(2);
        // As text, so that a difference shows where it is.
        EXPECT_EQ(ReadAll(FilePath()).toStdString(), expected.toStdString()) << writer.toStdString();
    }
}

TEST_F(QuelloSettingsPreferencesTest, SecondProgramSeesTheFirstOnesWrites)
{
    TwoKeyPrefs parent;
    parent.SetValue("parentValue", 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: it has its own store on the same file.
        TwoKeyPrefs other;
        const bool sawParent = other.GetValueInteger("parentValue") == 1;
        other.SetValue("childValue", sawParent ? 2 : -2);
        _exit(sawParent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other program did not see our write";
    EXPECT_EQ(parent.GetValueInteger("childValue"), 2);

    // Our next typed write carries the other program's value over.
    parent.SetValue("parentValue", 3);
    EXPECT_TRUE(FileEntries().contains("childValue=2"));
}

TEST_F(QuelloSettingsPreferencesTest, DeleteFileKeepsTheValues)
{
    TwoKeyPrefs prefs;
    prefs.SetValue("alpha", QStringLiteral("mine"), true);
    prefs.DeleteFile();
    EXPECT_FALSE(QFileInfo::exists(FilePath()));
    EXPECT_EQ(prefs.GetValue("alpha"), "mine");
    prefs.SetValue("beta", true);
    EXPECT_EQ(FileEntries(), (QStringList{"alpha=mine", "beta=True"}));
}

} // namespace

namespace {

// The same store on files held in memory leaves the same files, byte for byte,
// and shows the same messages as on disk, for sound, broken and oversized files.
TEST_F(QuelloSettingsPreferencesTest, StoreOnFilesInMemoryActsAsOnDisk)
{
    const std::pair<const char*, QByteArray> starts[] = {
        {"no file", QByteArray()},
        {"sound", "<Preferences><alpha>mine</alpha><x:y xmlns:x=\"u\">1</x:y></Preferences>"},
        {"broken", "<Preferences><alpha>mine</alpha><beta>cut off"},
        {"too large", QByteArray(static_cast<int>(Preferences::kMaxFileBytes) + 1, ' ')},
    };
    const QString folder = Folder("Veltrano", "Test");
    for (const auto& [what, start] : starts) {
        // Each start is tried twice, so that a broken file meets its earlier copy.
        const auto run = [&] {
            TwoKeyPrefs prefs;
            prefs.SetValue("gamma", std::int64_t{3});
            prefs.SetValue("alpha", QStringLiteral("bad\x01text"), true);
            const QString answer = prefs.GetValue("alpha") + prefs.GetValue("gamma");
            prefs.DeleteFile();
            prefs.WriteFile();
            return answer;
        };

        QDir(folder).removeRecursively();
        mMessages.clear();
        std::map<QString, QByteArray> onDisk;
        QStringList answers;
        for (int round = 0; round < 2; ++round) {
            if (!start.isEmpty())
                WriteFile(start);
            answers << run();
        }
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            onDisk[folder + '/' + name] = ReadAll(folder + '/' + name);
        const std::vector<std::string> diskMessages = mMessages;

        QDir(folder).removeRecursively();
        mMessages.clear();
        FilesInMemory memory;
        PreferencesFiles* previous = PreferencesFiles::setInstance(&memory);
        QStringList memoryAnswers;
        for (int round = 0; round < 2; ++round) {
            if (!start.isEmpty())
                memory.write(FilePath(), start);
            memoryAnswers << run();
        }
        PreferencesFiles::setInstance(previous);

        EXPECT_EQ(memory.files(), onDisk) << what;
        EXPECT_EQ(memoryAnswers, answers) << what;
        EXPECT_EQ(mMessages, diskMessages) << what;
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << what << ": written to disk";
    }
}

// Elements nested depth levels under the root, each holding the next.
QByteArray NestedFile(int depth)
{
    QByteArray xml = "<Preferences>";
    for (int i = 0; i < depth; ++i)
        xml += "<n>";
    xml += "deep";
    for (int i = 0; i < depth; ++i)
        xml += "</n>";
    return xml + "</Preferences>";
}

// Whatever another program or the user left at the settings path, the store
// comes up at once: it says so, keeps what was there when it was a file, and
// writes its defaults. A FIFO once blocked the start-up, and a file nested
// 100,000 deep once overflowed the stack.
TEST_F(QuelloSettingsPreferencesTest, UnusableFileAtTheSettingsPathGivesTheDefaults)
{
    enum class Kind { Fifo, File };
    const struct {
        const char* name;
        Kind kind;
        QByteArray body; // kept as ".broken" when it was a file
    } cases[] = {
        {"a FIFO", Kind::Fifo, {}},
        {"nested 100000 deep", Kind::File, NestedFile(100000)},
        {"larger than the cap", Kind::File,
         "<Preferences><alpha>" + QByteArray(int(Preferences::kMaxFileBytes), 'x') + "</alpha></Preferences>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Folder("Veltrano", "Test")).removeRecursively();
        QDir().mkpath(Folder("Veltrano", "Test"));
        mMessages.clear();
        if (c.kind == Kind::Fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(FilePath()).constData(), 0600), 0);
        else
            WriteFile(c.body);

        TwoKeyPrefs prefs;
        ASSERT_EQ(mMessages.size(), 1u);
        EXPECT_TRUE(QString::fromStdString(mMessages[0]).startsWith("Preferences.ReadPrefs\nerr=")) << mMessages[0];
        EXPECT_TRUE(QString::fromStdString(mMessages[0])
                        .contains("where=4\nname=Preferences.xml\nThe settings file " + FilePath() + " cannot be read: "))
            << mMessages[0];
        EXPECT_EQ(prefs.GetValue("alpha"), "A");
        // The write replaced whatever was there by a regular file of the defaults.
        EXPECT_TRUE(QFileInfo(FilePath()).isFile());
        EXPECT_EQ(FileEntries(), (QStringList{"alpha=A", "beta=B"}));
        if (c.kind == Kind::File)
            EXPECT_EQ(ReadAll(FilePath() + ".broken"), c.body);
        else
            EXPECT_FALSE(QFileInfo::exists(FilePath() + ".broken"));
    }
}

// Both programs' stores read through the same bounds.
TEST_F(QuelloSettingsPreferencesTest, ProgramStoresStartFromDefaultsOnADeepFile)
{
    const QString analysisFile = Folder("Veltrano", "Quello") + "/Preferences.xml";
    const QString utilityFile = Folder("Veltrano", QCU_Prefs::kApplicationFolder) + "/Preferences.xml";
    WriteAll(analysisFile, NestedFile(100000));
    WriteAll(utilityFile, NestedFile(100000));
    XmlPreferences analysis("Veltrano", "Quello", "Preferences.xml");
    QCU_Prefs utility("Veltrano", QCU_Prefs::kApplicationFolder, "Preferences");
    EXPECT_EQ(mMessages.size(), 2u);
    EXPECT_EQ(analysis.GetValue("maxDeltaE"), "30");
    EXPECT_EQ(utility.GetValue(QString::fromLatin1(QCU_Prefs::Defaults()[0].key)),
              QString::fromLatin1(QCU_Prefs::Defaults()[0].text));
    EXPECT_EQ(ReadAll(analysisFile + ".broken"), NestedFile(100000));
    EXPECT_EQ(ReadAll(utilityFile + ".broken"), NestedFile(100000));
}

// A key written by another version or program, with a prefix of its own, goes
// back into the file as it was read, with the declaration of its prefix.
TEST_F(QuelloSettingsPreferencesTest, UnknownPrefixedKeyIsWrittenBackAsRead)
{
    WriteFile("<Preferences xmlns:x=\"urn:other\"><alpha>mine</alpha><x:foo>keepme</x:foo></Preferences>");
    {
        TwoKeyPrefs prefs;
        prefs.SetValue("beta", QStringLiteral("changed"), true);
        EXPECT_EQ(prefs.GetValue("x:foo"), "keepme");
    }
    EXPECT_TRUE(mMessages.empty()) << mMessages[0];
    EXPECT_EQ(FileEntries(), (QStringList{"alpha=mine", "beta=changed", "x:foo=keepme"}));
    // The declaration stays, so the file remains valid with namespaces on.
    QDomDocument strict;
    EXPECT_TRUE(strict.setContent(ReadAll(FilePath()), true));
    EXPECT_EQ(strict.documentElement().firstChildElement("foo").namespaceURI(), "urn:other");
}

} // namespace

namespace {

// A settings file the user edited by hand, as the README invites for helpURL.
const QByteArray kHandEdited = "<?xml version=\"1.0\"?>\n<Preferences App=\"by hand\">\n"
                               "    <alpha>mine</alpha>\n    <helpURL>file:///home/me/help.html</helpURL>\n"
                               "</Preferences>\n";

QStringList Temporaries(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

// A replacement that fails at any step (a full disk fails the write or the flush, a
// read-only folder the open, a vanished folder the rename) leaves the old file as
// it was, and the store's message names the step where it failed.
TEST_F(QuelloSettingsPreferencesTest, AWriteThatFailsAtAnyStepKeepsTheOldFile)
{
    using Step = PreferencesFiles::WriteFailure::Step;
    const struct {
        Step step;
        long long error;
        const char* where;
    } cases[] = {
        {Step::Open, EACCES, "where=10"},
        {Step::Write, ENOSPC, "where=15"},
        {Step::Flush, ENOSPC, "where=16"},
        {Step::Rename, EXDEV, "where=16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        FilesInMemory memory;
        PreferencesFiles* previous = PreferencesFiles::setInstance(&memory);
        mMessages.clear();
        memory.write(FilePath(), kHandEdited);
        memory.failWrites(c.step, c.error);
        {
            TwoKeyPrefs prefs;
            prefs.SetValue("beta", QStringLiteral("changed"), true);
            // As the settings dialog's OK does: every control's setter, then a
            // write; the same bytes failing again are not said again.
            prefs.SetValue("alpha", QStringLiteral("mine"), true);
            prefs.WriteFile();
        }
        PreferencesFiles::setInstance(previous);
        EXPECT_EQ(memory.files(), (std::map<QString, QByteArray>{{FilePath(), kHandEdited}}));
        // Once at start-up and once for the changed value: each failed write is said.
        ASSERT_EQ(mMessages.size(), 2u);
        for (const std::string& message : mMessages) {
            const QStringList lines = QString::fromStdString(message).split('\n');
            ASSERT_EQ(lines.size(), 7) << message;
            EXPECT_EQ(lines[0], "Preferences.WritePrefs");
            EXPECT_EQ(lines[1], QStringLiteral("err=%1").arg(c.error));
            EXPECT_EQ(lines[3], c.where);
            EXPECT_EQ(lines[4], "name=Preferences");
            EXPECT_EQ(lines[5], QStringLiteral("The settings were not saved: cannot write %1: %2.")
                                    .arg(FilePath(), QString::fromLocal8Bit(std::strerror(c.error))));
        }
    }
}

// On a full disk and in a folder the user cannot write, a hand-edited file survives
// the store's start-up byte for byte, the failure is said, and no temporary file is
// left behind.
TEST_F(QuelloSettingsPreferencesTest, AHandEditedFileSurvivesAFullDiskAndAReadOnlyFolder)
{
    const QString folder = Folder("Veltrano", "Test");
    {
        QDir().mkpath(folder);
        testsupport::SmallDisk disk(folder, 256);
        if (!disk.mounted()) {
            std::cerr << "full disk not tried: " << disk.why().toStdString() << "\n";
        } else {
            WriteFile(kHandEdited);
            ASSERT_TRUE(disk.fill());
            mMessages.clear();
            {
                TwoKeyPrefs prefs;
                EXPECT_EQ(prefs.GetValue("helpURL"), "file:///home/me/help.html");
                prefs.SetValue("beta", QStringLiteral("changed"), true);
            }
            EXPECT_EQ(ReadAll(FilePath()), kHandEdited);
            EXPECT_EQ(Temporaries(folder), QStringList{".filler"}) << "a temporary file was left behind";
            ASSERT_EQ(mMessages.size(), 2u);
            EXPECT_TRUE(QString::fromStdString(mMessages[0]).startsWith(
                QStringLiteral("Preferences.WritePrefs\nerr=%1\nwhat=\nwhere=").arg(ENOSPC)))
                << mMessages[0];
            // Once there is room again, the next write goes through whole.
            disk.release();
            TwoKeyPrefs prefs;
            EXPECT_EQ(prefs.GetValue("helpURL"), "file:///home/me/help.html");
            EXPECT_TRUE(ReadAll(FilePath()).contains("<alpha>mine</alpha>"));
        }
    }

    QDir(folder).removeRecursively();
    WriteFile(kHandEdited);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    mMessages.clear();
    {
        testsupport::ObeyFileModes asTheUser;
        TwoKeyPrefs prefs;
        prefs.SetValue("beta", QStringLiteral("changed"), true);
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadAll(FilePath()), kHandEdited);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.xml"});
    ASSERT_EQ(mMessages.size(), 2u);
    EXPECT_TRUE(QString::fromStdString(mMessages[0]).startsWith(
        QStringLiteral("Preferences.WritePrefs\nerr=%1\nwhat=\nwhere=10\n").arg(EACCES)))
        << mMessages[0];
    // The folder refused the new file, not the file itself: the folder is named.
    EXPECT_TRUE(QString::fromStdString(mMessages[0])
                    .contains(QStringLiteral("the folder %1 cannot be written (Permission denied)").arg(folder)))
        << mMessages[0];
}

// The store's alert is all a desktop user sees of a settings file that cannot be
// read: after its own lines it names the file and the reason in words, the system's
// words where the system gave them (err=5 stands for a file of another account as
// well as for a folder in its place).
TEST_F(QuelloSettingsPreferencesTest, AFileThatCannotBeReadIsSaidWithTheFileAndTheReasonInWords)
{
    const struct {
        const char* what;
        std::function<void()> make;
        QString reason;
        bool asTheUser;
    } cases[] = {
        {"a file the user cannot read",
         [&] {
             WriteFile(kHandEdited);
             testsupport::MakeUnreadableFile(FilePath());
         },
         "Permission denied", true},
        {"a folder in its place", [&] { QDir().mkpath(FilePath()); }, "not a regular file", false},
        {"a cut-off file", [&] { WriteFile("<Preferences><alpha>mine"); },
         "it holds no settings the program can read (", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Folder("Veltrano", "Test")).removeRecursively();
        QDir().mkpath(Folder("Veltrano", "Test"));
        c.make();
        mMessages.clear();
        QString refusal;
        {
            std::optional<testsupport::ObeyFileModes> modes;
            if (c.asTheUser)
                modes.emplace();
            TwoKeyPrefs prefs;
            prefs.SetValue("beta", QStringLiteral("changed"), true);
            refusal = prefs.LastWriteRefusal();
        }
        ASSERT_FALSE(mMessages.empty());
        if (c.asTheUser) {
            // One true message: the file is kept, not also called read-only, and
            // a change is refused with the file named.
            EXPECT_EQ(mMessages.size(), 1u) << mMessages.back();
            EXPECT_TRUE(QString::fromStdString(mMessages[0]).contains(QStringLiteral("the file is kept as it is")))
                << mMessages[0];
            EXPECT_TRUE(refusal.contains(FilePath())) << refusal.toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(FilePath()).constData(), 0644), 0);
            EXPECT_EQ(ReadAll(FilePath()), kHandEdited) << "the file was written over";
        }
        const QStringList lines = QString::fromStdString(mMessages[0]).split('\n');
        ASSERT_EQ(lines.size(), 7) << mMessages[0];
        EXPECT_EQ(lines[0], "Preferences.ReadPrefs");
        EXPECT_EQ(lines[4], "name=Preferences.xml");
        EXPECT_TRUE(lines[5].startsWith("The settings file " + FilePath() + " cannot be read: " + c.reason))
            << lines[5].toStdString();
        EXPECT_TRUE(lines[5].endsWith('.')) << lines[5].toStdString();
    }
    QDir(Folder("Veltrano", "Test")).removeRecursively();
}

// A settings file the user made read-only (chmod a-w), itself or at the end of a
// link into a dotfiles folder: its settings are read, the file is kept byte for byte
// with its mode through starts and changes of a setting (root, who may write
// anything, included), and that is said once, in words. Writable again, it takes
// the store's values; read-only once more, it is said again.
TEST_F(QuelloSettingsPreferencesTest, AFileTheUserMadeReadOnlyIsReadKeptAndSaidOnce)
{
    const QString folder = Folder("Veltrano", "Test");
    const QString dotfiles = mRoot.path() + QStringLiteral("/dotfiles");
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link to a read-only file" : "a read-only file");
        QDir(folder).removeRecursively();
        QDir(dotfiles).removeRecursively();
        const QString file = linked ? dotfiles + QStringLiteral("/Preferences.xml") : FilePath();
        WriteAll(file, kHandEdited);
        if (linked) {
            QDir().mkpath(folder);
            ASSERT_TRUE(QFile::link(file, FilePath()));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        const auto saidReadOnly = [&] {
            int n = 0;
            for (const std::string& message : mMessages)
                n += QString::fromStdString(message).contains(QStringLiteral(" is read-only. ")) ? 1 : 0;
            return n;
        };
        mMessages.clear();
        for (int start = 0; start < 2; ++start) {
            TwoKeyPrefs prefs;
            EXPECT_EQ(prefs.GetValue("helpURL"), "file:///home/me/help.html");
            EXPECT_EQ(prefs.GetValue("alpha"), "mine");
            prefs.SetValue("beta", QStringLiteral("changed"), true);
            prefs.SetValue("alpha", QStringLiteral("other"), true);
            // Said once to the store's alert; told to each change that asks.
            EXPECT_TRUE(prefs.LastWriteRefusal().contains(QStringLiteral("read-only")))
                << prefs.LastWriteRefusal().toStdString();
        }
        EXPECT_EQ(ReadAll(FilePath()), kHandEdited);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(QFileInfo(FilePath()).isSymLink(), linked);
        EXPECT_EQ(Temporaries(folder), QStringList{}) << "a temporary file was left behind";
        ASSERT_EQ(mMessages.size(), 1u);
        const QString said = QString::fromStdString(mMessages[0]);
        EXPECT_TRUE(said.startsWith(QStringLiteral("Preferences.WritePrefs\n"))) << mMessages[0];
        EXPECT_TRUE(said.contains(QStringLiteral("The settings file %1 is read-only. ").arg(FilePath()))) << mMessages[0];

        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        {
            TwoKeyPrefs prefs;
            prefs.SetValue("beta", QStringLiteral("changed"), true);
            EXPECT_EQ(prefs.LastWriteRefusal(), QString());
        }
        EXPECT_TRUE(ReadAll(FilePath()).contains("<beta>changed</beta>"));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        {
            TwoKeyPrefs prefs;
            prefs.SetValue("beta", QStringLiteral("again"), true);
        }
        EXPECT_EQ(saidReadOnly(), 2);
        // Writable and written whole again: the next case starts as a fresh one.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        TwoKeyPrefs prefs;
        prefs.SetValue("beta", QStringLiteral("written"), true);
    }
}

// A file that cannot be read is said once, however often it is read while it stays
// so (a timer reads the utility's file every few seconds); it is said again once it
// breaks anew after a whole write.
TEST_F(QuelloSettingsPreferencesTest, AnUnreadableFileIsSaidOnceWhileItStaysSo)
{
    FilesInMemory memory;
    PreferencesFiles* previous = PreferencesFiles::setInstance(&memory);
    memory.write(FilePath(), "");
    // The disk is full: the empty file can be neither kept nor replaced.
    memory.failWrites(PreferencesFiles::WriteFailure::Step::Write, ENOSPC);
    const auto reads = [&] {
        int n = 0;
        for (const std::string& message : mMessages)
            n += QString::fromStdString(message).startsWith(QLatin1String("Preferences.ReadPrefs\n")) ? 1 : 0;
        return n;
    };
    {
        TwoKeyPrefs prefs;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(prefs.GetValue("alpha"), "A");
        TwoKeyPrefs another;
        EXPECT_EQ(another.GetValue("beta"), "B");
    }
    EXPECT_EQ(reads(), 1);

    // Room again: the defaults replace the broken file; a new breakage is said anew.
    memory.failWrites(std::nullopt);
    { TwoKeyPrefs prefs; }
    EXPECT_TRUE(memory.files().at(FilePath()).contains("<alpha>A</alpha>"));
    memory.write(FilePath(), "<cut");
    memory.failWrites(PreferencesFiles::WriteFailure::Step::Write, ENOSPC);
    {
        TwoKeyPrefs prefs;
        prefs.GetValue("alpha");
    }
    EXPECT_EQ(reads(), 2);
    EXPECT_EQ(memory.files().at(FilePath()), "<cut");
    PreferencesFiles::setInstance(previous);
}

} // namespace
