// The menu bar (File > Quit only) and the three file types.
#include "UtilityFixture.h"

#include "utility/app/FileTypes.h"
#include "utility/app/Menu.h"

#include <QAction>
#include <QMenu>

namespace utilitytest {
namespace {

using MenuTest = UtilityFixture;

TEST_F(MenuTest, MenuBarHoldsExactlyFileQuit)
{
    Menu bar;
    const QList<QAction*> menus = bar.actions();
    // A fatal check, because menus[0] is read next.
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), "File");
    ASSERT_NE(bar.fileMenu(), nullptr);
    const QList<QAction*> items = bar.fileMenu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->objectName(), "FileQuit");
    EXPECT_EQ(items[0]->text(), "Quit");
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[0]->isVisible());
    EXPECT_TRUE(items[0]->shortcut().isEmpty());
}

TEST_F(MenuTest, QuitFromTheFileMenuAsksNothing)
{
    Menu bar;
    // The menu is built apart from the application, so the test makes the link itself. trigger()
    // calls the slot directly, and the results can be checked on the following lines.
    QObject::connect(bar.quitItem(), &QAction::triggered, [this] { app->_FileQuit_Action(); });
    bar.quitItem()->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(app->fQuitting);
}

TEST_F(MenuTest, TheThreeFileTypes)
{
    // Both initializers run before the table is built, because its rows hold references to the
    // types and not copies.
    FileTypeProfiles::_Initialize();
    FileTypeCube::_Initialize();
    const struct {
        const FileType& type;
        const char *name, *extensions, *macType, *creator;
    } cases[] = {
        {FileTypeProfiles::ICCProfile(), "ICC Profile", ".icc", "prof", "sync"},
        {FileTypeProfiles::ICMProfile(), "ICM Profile", ".icm", "", ""},
        {FileTypeCube::CubeFileType(), "CUBE", ".cube", "????", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.Name, c.name);
        EXPECT_EQ(c.type.Extensions, c.extensions);
        EXPECT_EQ(c.type.MacType, c.macType);
        EXPECT_EQ(c.type.MacCreator, c.creator);
        EXPECT_EQ(c.type.MIMEType, "");
        EXPECT_TRUE(c.type.Imported);
        // The leading comma and space belong to the value and are the same for all three types.
        EXPECT_EQ(c.type.ConformsTo, ", public.data");
    }
    // Each class lists only its own types: two for the profiles, one for the cube.
    EXPECT_EQ(FileTypeProfiles::AllFileTypes().size(), 2u);
    EXPECT_EQ(FileTypeCube::AllFileTypes().size(), 1u);
    // The filter is made of the name and the extension with a star before it, "CUBE" and ".cube"
    // giving "CUBE (*.cube)".
    EXPECT_EQ(FileTypeCube::CubeFileType().Filter(), "CUBE (*.cube)") << "a save dialog offers .cube files";
}

} // namespace
} // namespace utilitytest
