#pragma once
// The main window's part in the program's start-up: the application object shows
// the main window and installs the menu bar through these hooks.

namespace wizard {

// Fills App::showMainWindow and App::installMenuBar.
void InstallIntoApp();

} // namespace wizard
