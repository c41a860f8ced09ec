#pragma once
// The utility shows the messages of its library code (the settings store, the
// display database) in its own alert, as any other alert of the program: modal,
// at most one at a time, and never dismissed by itself, since the dismissal delay
// is read from the very store that may be the one complaining.

namespace utility {

// Installed once the application object of Qt exists, before the first settings read.
void InstallMessageBoxHandler();

} // namespace utility
