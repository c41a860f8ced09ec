#include "analysis/wizard/WizardStartup.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/shell/App.h"
#include "analysis/wizard/MenuBarMac.h"
#include "analysis/wizard/ReportHandOff.h"
#include "analysis/wizard/wndMain.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QShortcut>

namespace wizard {

namespace {

QPointer<MenuBarMac>& MenuBar()
{
    static QPointer<MenuBarMac> bar;
    return bar;
}

// The application's handlers, bound by the items' names.
void BindItems(MenuBarMac& bar)
{
    for (QAction* item : bar.findChildren<QAction*>()) {
        const QString name = item->objectName();
        if (name == QLatin1String("MenuItemAbout"))
            QObject::connect(item, &QAction::triggered, [] { App::_MenuItemAbout_Action(); });
        else if (name == QLatin1String("FilePageSetup"))
            QObject::connect(item, &QAction::triggered, [] { App::_FilePageSetup_Action(); });
        else if (name == QLatin1String("FileQuit")) {
            // During a test the user is asked first; a Yes stops the test. A
            // report of a run never saved asks whether to save it.
            QObject::connect(item, &QAction::triggered, [] {
                if (guidance::MayQuit() && Report().MayClose())
                    App::_FileQuit_Action();
            });
            guidance::SetQuitItem(item);
        }
    }
}

} // namespace

void InstallIntoApp()
{
    App::installMenuBar = [] {
        MenuBar() = new MenuBarMac();
        BindItems(*MenuBar());
    };
    App::showMainWindow = []() -> QWidget* {
        wndMain& main = wndMain::Instance();
        // On this desktop the menu bar stands at the top of the main window, above
        // the page title.
        if (MenuBarMac* bar = MenuBar()) {
            bar->setParent(&main);
            bar->setGeometry(0, 0, main.width(), bar->sizeHint().height());
            bar->show();
            // F10 opens the menu bar's first menu, as on the desktops users know;
            // the menus' mnemonics (Alt+F) are the bar's own.
            auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), &main);
            QObject::connect(f10, &QShortcut::activated, bar, [bar] {
                if (!bar->actions().isEmpty())
                    bar->setActiveAction(bar->actions().constFirst());
            });
        }
        return &OpenMainWindow();
    };
}

QMenu* FileMenu()
{
    MenuBarMac* bar = MenuBar();
    return bar != nullptr && !bar->actions().isEmpty() ? bar->actions().constFirst()->menu() : nullptr;
}

} // namespace wizard
