#pragma once
// The program's menu bar: one File menu with About, Page Setup... and Quit, each
// with its first letter as its mnemonic (Alt+F, then A, P or Q). The application
// binds the items' handlers by their names.

#include <QMenuBar>

class MenuBarMac final : public QMenuBar {
public:
    explicit MenuBarMac(QWidget* parent = nullptr);
    void FileMenu();
};
