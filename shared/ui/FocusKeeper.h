#pragma once
// A window manager that takes over from another (restarted, or replaced by the
// user) gives the keyboard focus to nobody: the program's window that had it
// would stay without it until the user clicks, and the click is lost. The keeper
// hears the manager selection change hands (an X event, not a question asked on a
// timer) and, when the program had the focus as the old manager went, asks the new
// one to give it back to that window whenever the focus goes to nobody while the
// managers change over, however long that takes on a busy machine. A focus the
// user gave another program meanwhile is left there.

class QObject;

namespace qui {

// Installs the keeper on the application once; it acts only where the windows are
// X windows.
void installFocusKeeper(QObject* application);

} // namespace qui
