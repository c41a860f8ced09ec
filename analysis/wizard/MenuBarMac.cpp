#include "analysis/wizard/MenuBarMac.h"

#include "analysis/state/TextCatalogue.h"

#include <QAction>
#include <QMenu>

MenuBarMac::MenuBarMac(QWidget* parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBarMac"));
    FileMenu();
}

void MenuBarMac::FileMenu()
{
    QMenu* file = addMenu(Tarsel_Strings1::Menu_File());
    file->setObjectName(QStringLiteral("FileMenu"));
    file->menuAction()->setObjectName(QStringLiteral("FileMenu"));

    QAction* about = file->addAction(Tarsel_Strings1::MenuItem_About());
    about->setObjectName(QStringLiteral("MenuItemAbout"));
    about->setMenuRole(QAction::AboutRole);

    QAction* pageSetup = file->addAction(Tarsel_Strings1::kFilePageSetup());
    pageSetup->setObjectName(QStringLiteral("FilePageSetup"));
    pageSetup->setMenuRole(QAction::NoRole);

    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("FileQuit"));
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}
