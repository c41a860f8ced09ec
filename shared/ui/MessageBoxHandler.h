#pragma once
// How a program shows the messages of its library code (quello::ShowMessage: the
// settings store, the display database, the colour maths) in its own alert. The
// text still goes to standard error first, then showAlert puts it up on the GUI
// thread and the caller waits until the user has closed it. A caller on another
// thread (a measurement worker) is held until the GUI thread has shown and closed
// the alert; no window is made off the GUI thread. Before the application object
// exists and after it has gone, the text only goes to standard error.

#include <QString>

#include <functional>

namespace qui {

// Installs the handler for the rest of the program; an empty showAlert restores
// the standard-error default.
void InstallMessageBoxHandler(std::function<void(const QString& text)> showAlert);

} // namespace qui
