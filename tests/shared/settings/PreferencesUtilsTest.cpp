#include "shared/settings/PreferencesUtils.h"

#include "tests/shared/settings/SettingsFixture.h"

#include <QFileInfo>

namespace {

using QuelloSettingsPreferencesUtilsTest = SettingsFixture;

TEST_F(QuelloSettingsPreferencesUtilsTest, CreatesCompanyThenApplicationFolder)
{
    const QString folder = PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello");
    EXPECT_EQ(folder, Folder("Veltrano", "Quello"));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Asked again, the existing folder is answered and nothing else appears.
    EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello"), folder);
    EXPECT_EQ(QDir(ConfigHome()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"Veltrano"});
}

TEST_F(QuelloSettingsPreferencesUtilsTest, FileNamesGetOneXmlExtension)
{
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

TEST_F(QuelloSettingsPreferencesUtilsTest, FallsBackToTheProgramFolder)
{
    const QString programFolder = PreferencesUtils::ProgramFolder();
    ASSERT_FALSE(programFolder.isEmpty());

    // A company level that cannot be made (a file is in the way).
    WriteAll(ConfigHome() + "/Blocked", "not a folder");
    EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFolder("Blocked", "Quello"), programFolder);

    // No Preferences folder at all: it is never created, and every company and
    // application meets in the same fallback folder.
    qputenv("XDG_CONFIG_HOME", (mRoot.path() + "/missing").toUtf8());
    EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFolder("Veltrano", "Quello"), programFolder);
    EXPECT_EQ(PreferencesUtils::GetFolderItemForPreferencesFolder("Other", "QuelloUtility"), programFolder);
    EXPECT_FALSE(QFileInfo::exists(mRoot.path() + "/missing"));
}

TEST_F(QuelloSettingsPreferencesUtilsTest, UserFolderFollowsXdgRules)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(PreferencesUtils::UserPreferencesFolder(), "/home/someone/.config");
    qputenv("XDG_CONFIG_HOME", "relative/path"); // ignored, as XDG asks
    EXPECT_EQ(PreferencesUtils::UserPreferencesFolder(), "/home/someone/.config");
    qputenv("XDG_CONFIG_HOME", "/srv/xdg-user/");
    EXPECT_EQ(PreferencesUtils::UserPreferencesFolder(), "/srv/xdg-user");
    qputenv("HOME", home);
}

} // namespace
