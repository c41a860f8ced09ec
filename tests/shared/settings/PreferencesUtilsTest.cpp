/*
 * Checks which settings paths PreferencesUtils answers and what it creates on disk for them. The
 * tests ask for a path, then compare both the answer and the file system with what was expected,
 * under the temporary root that the fixture supplies. The failure cases also open a Preferences
 * store and count the texts collected in mMessages. The fixture restores XDG_CONFIG_HOME but not
 * HOME, so the tests that change HOME save it first and put it back at their end.
 */
#include "shared/settings/PreferencesUtils.h"

#include "tests/shared/settings/SettingsFixture.h"

#include <QDirIterator>
#include <QFileInfo>

#include <cstdint>

#include <sys/stat.h>

namespace {

using QuelloSettingsPreferencesUtilsTest = SettingsFixture;

TEST_F(QuelloSettingsPreferencesUtilsTest, CreatesCompanyThenApplicationFolder)
{
    const QString folder = PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello");
    EXPECT_EQ(folder, Folder("Veltrano", "Quello"));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Asked again, the existing folder is answered and nothing else appears.
    EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello"), folder);
    // Only the top level is listed, so this shows that no second company folder or stray file
    // appeared; names starting with a dot would need QDir::Hidden to be seen.
    EXPECT_EQ(QDir(ConfigHome()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"Veltrano"});
}

TEST_F(QuelloSettingsPreferencesUtilsTest, FileNamesGetOneXmlExtension)
{
    // An extension already there is recognised whatever its case and keeps its spelling, so
    // "Preferences.XML" does not become "Preferences.XML.xml". An empty name still gets the
    // extension and becomes ".xml".
    const struct {
        const char* given;
        const char* located;
    } cases[] = {
        {"Preferences", "Preferences.xml"},
        {"Preferences.xml", "Preferences.xml"},
        {"Preferences.XML", "Preferences.XML"},
        {"", ".xml"},
    };
    for (const auto& c : cases) {
        const QString path = PreferencesUtils::GetFolderItemForPreferencesFile("Veltrano", "Quello", c.given);
        EXPECT_EQ(path, Folder("Veltrano", "Quello") + "/" + c.located) << c.given;
        EXPECT_FALSE(QFileInfo::exists(path)) << "the file itself is not created";
    }
}

// A new account has no ~/.config: the XDG rules ask for it to be made, private.
TEST_F(QuelloSettingsPreferencesUtilsTest, MakesAMissingConfigurationFolderPrivate)
{
    const QString home = mRoot.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    // With the variable unset the location has to come from HOME; TearDown puts the variable back.
    qunsetenv("XDG_CONFIG_HOME");

    const QString folder = PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello");
    EXPECT_EQ(folder, home + "/.config/Veltrano/Quello");
    for (const QString& level : {home + "/.config", home + "/.config/Veltrano", folder}) {
        struct stat made {};
        ASSERT_EQ(::stat(QFile::encodeName(level).constData(), &made), 0) << level.toStdString();
        EXPECT_TRUE(S_ISDIR(made.st_mode)) << level.toStdString();
        // The mask drops the file type bits and leaves the permissions. A folder made with mode
        // 0777 under a umask of 022 would come out as 0755 and fail here, so every new level must
        // be made for its owner alone.
        EXPECT_EQ(made.st_mode & 0777, 0700u) << level.toStdString();
    }
    EXPECT_TRUE(mMessages.empty());
    qputenv("HOME", savedHome);
}

// Where no settings folder can be made, the user is told once and the store
// keeps its values in memory: nothing is written anywhere, least of all beside
// the program, where every user of the installation would share it.
TEST_F(QuelloSettingsPreferencesUtilsTest, FolderThatCannotBeMadeIsSaidOnceAndSettingsStayInMemory)
{
    const QString programFolder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
    // Taken before the first case and compared after each one, so a file left beside the test
    // program shows up in the case that wrote it.
    const QStringList programFiles = QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const struct {
        const char* name;
        const char* blocked; // the level that a file stands in for, under the test's root
    } cases[] = {
        {"a file in place of the configuration folder", "config-file"},
        {"a file in place of the company folder", "config/Veltrano"},
        {"a file in place of the application folder", "config/Veltrano/Quello"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A configuration folder of each case's own: the user is told once for each.
        const QString caseRoot = mRoot.path() + QStringLiteral("/case%1").arg(++n);
        // The count below is per case, so messages of the case before must go first.
        mMessages.clear();
        const QString blocked = caseRoot + "/" + c.blocked;
        // WriteAll makes the parent folders, so in the third case config and config/Veltrano are
        // real folders and only Quello is a file.
        WriteAll(blocked, "not a folder");
        // In the first case the configuration folder is itself the file; in the other two it is a
        // real folder and the file stands one or two levels below it.
        const QString configHome = QString(c.blocked) == "config-file" ? blocked : caseRoot + "/config";
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());

        // An empty string is the answer for failure, for the folder and the file alike. These
        // repeated requests, and the store opened next, are what make the single message below
        // meaningful.
        EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello"), QString());
        EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFile("Veltrano", "Quello", "Preferences"), QString());
        EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello"), QString());
        {
            // The store is destroyed at the end of this block, so anything it might write on
            // closing is on disk before the folders are examined.
            Preferences prefs("Veltrano", "Quello", "Preferences");
            prefs.SetValue("kept", std::int64_t{7});
            EXPECT_EQ(prefs.GetValueInteger("kept"), 7) << "the value lives on in memory";
            // With no file behind the store, deleting must neither fail nor clear the value held
            // in memory.
            prefs.DeleteFile();
            EXPECT_EQ(prefs.GetValueInteger("kept"), 7);
        }
        ASSERT_EQ(mMessages.size(), 1u) << "told once, however often the folder is asked for";
        const QString message = QString::fromStdString(mMessages[0]);
        // The message names the full folder that was wanted, even when the obstacle is higher up:
        // the first case expects config-file/Veltrano/Quello.
        EXPECT_TRUE(message.contains(configHome + "/Veltrano/Quello")) << mMessages[0];
        EXPECT_TRUE(message.contains("kept for this session only")) << mMessages[0];
        EXPECT_EQ(ReadAll(blocked), "not a folder");
        EXPECT_EQ(QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programFiles);
        // Nothing but what the test made: no settings file on disk.
        QStringList made;
        // The iterator gives full paths in no fixed order, hence the cut after the root and its
        // slash, and the sort.
        for (QDirIterator it(caseRoot, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            made << it.next().mid(caseRoot.size() + 1);
        made.sort();
        QStringList expected;
        // Each round drops the last path segment: "config/Veltrano/Quello" adds itself, then
        // "config/Veltrano", then "config", and the empty rest ends the loop.
        for (QString level = c.blocked; !level.isEmpty(); level = level.section('/', 0, -2))
            expected << level;
        expected.sort();
        EXPECT_EQ(made, expected);
    }
}

TEST_F(QuelloSettingsPreferencesUtilsTest, UserFolderFollowsXdgRules)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    // Set but empty counts the same as not set, so the answer falls back to HOME.
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(PreferencesUtils::UserPreferencesFolder(), "/home/someone/.config");
    qputenv("XDG_CONFIG_HOME", "relative/path"); // ignored, as XDG asks
    EXPECT_EQ(PreferencesUtils::UserPreferencesFolder(), "/home/someone/.config");
    // An absolute path is taken in place of HOME, and its trailing slash is dropped so that
    // joining further names gives no double slash.
    qputenv("XDG_CONFIG_HOME", "/srv/xdg-user/");
    EXPECT_EQ(PreferencesUtils::UserPreferencesFolder(), "/srv/xdg-user");
    qputenv("HOME", home);
}

} // namespace
