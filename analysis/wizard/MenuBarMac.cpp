/*
 * Builds the File menu in the constructor and gives the bar, the menu and each item a fixed object
 * name, so that they can be found whatever their captions say. FileMenu adds a new menu at each
 * call, so the constructor's one call is enough.
 */
#include "analysis/wizard/MenuBarMac.h"

#include "analysis/state/TextCatalogue.h"

#include <QAction>
#include <QMenu>

MenuBarMac::MenuBarMac(QWidget* parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBarMac"));
    FileMenu();
}

namespace {

// The caption with its first letter as the keyboard's mnemonic (Alt+letter); an
// "&" of the text itself stays a character.
QString WithMnemonic(QString caption)
{
    // Doubling comes before the prefix, so the mnemonic's own & stays single: Q&A becomes &Q&&A.
    return QLatin1Char('&') + caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

void MenuBarMac::FileMenu()
{
    QMenu* file = addMenu(WithMnemonic(Tarsel_Strings1::Menu_File()));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->menuAction()->setObjectName(QStringLiteral("FileMenu"));

    QAction* about = file->addAction(WithMnemonic(Tarsel_Strings1::MenuItem_About()));
    about->setObjectName(QStringLiteral("MenuItemAbout"));
    about->setMenuRole(QAction::AboutRole);

    QAction* pageSetup = file->addAction(WithMnemonic(Tarsel_Strings1::kFilePageSetup()));
    pageSetup->setObjectName(QStringLiteral("FilePageSetup"));
    // NoRole keeps Qt on macOS from moving the item by its caption.
    pageSetup->setMenuRole(QAction::NoRole);

    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("FileQuit"));
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}
