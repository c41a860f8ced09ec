#pragma once
// The main window's part in the program's start-up: the application object shows
// the main window and installs the menu bar through these hooks.

class QMenu;

namespace wizard {

// Fills App::showMainWindow and App::installMenuBar.
void InstallIntoApp();

// The menu bar's File menu; null before the menu bar is installed.
QMenu* FileMenu();

} // namespace wizard
