#pragma once
// The utility's minimal menu bar: one File menu ("FileMenu") holding the quit
// item ("FileQuit"). The status-bar menu is a separate object.

#include <QMenuBar>

class QAction;
class QMenu;

class Menu : public QMenuBar {
    Q_OBJECT
public:
    Menu();

    // The single instance, created on first use.
    static Menu& instance();

    void FileMenu();

    QMenu* fileMenu() const { return mFileMenu; }
    QAction* quitItem() const { return mQuit; }

private:
    QMenu* mFileMenu = nullptr;
    QAction* mQuit = nullptr;
};
