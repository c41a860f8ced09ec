#pragma once
// How a program shows the messages of its library code (quello::ShowMessage: the
// settings store, the display database, the colour maths) in its own alert. The
// text still goes to standard error first, then showAlert puts it up on the GUI
// thread and the caller waits until the user has closed it. No window is made off
// the GUI thread: a caller on another thread (a measurement worker) hands the
// alert to the GUI thread's event loop and waits there, unless it is told to end
// meanwhile (abandonWait answers true; the program may be waiting for it to end).
// Before the application object exists and after it has gone, the text only goes
// to standard error.

#include <QString>

#include <functional>

namespace qui {

// Installs the handler for the rest of the program; an empty showAlert restores
// the standard-error default. abandonWait is asked on the waiting thread.
void InstallMessageBoxHandler(std::function<void(const QString& text)> showAlert,
                              std::function<bool()> abandonWait = {});

} // namespace qui
