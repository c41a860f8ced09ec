/*
 * Builds the menu bar with its File menu and quit item; the constructor calls FileMenu, so the bar
 * is complete once created.
 */
#include "utility/app/Menu.h"

#include "utility/texts/UtilityTexts.h"

#include <QAction>
#include <QMenu>

Menu::Menu()
{
    setObjectName(QStringLiteral("Menu"));
    FileMenu();
}

Menu& Menu::instance()
{
    // Never deleted, so no destructor runs at exit. The QApplication must exist first, as for any
    // widget.
    static Menu* bar = new Menu();
    return *bar;
}

void Menu::FileMenu()
{
    mFileMenu = addMenu(UtilityStrings::kFile());
    mFileMenu->setObjectName(QStringLiteral("FileMenu"));
    mFileMenu->menuAction()->setObjectName(QStringLiteral("FileMenu"));
    mQuit = new QAction(Merlo3_10_Strings::IDS_Quit(), this);
    mQuit->setObjectName(QStringLiteral("FileQuit"));
    mQuit->setMenuRole(QAction::QuitRole);
    mQuit->setShortcut(QKeySequence());
    findChild<QMenu*>(QStringLiteral("FileMenu"))->addAction(mQuit);
}
