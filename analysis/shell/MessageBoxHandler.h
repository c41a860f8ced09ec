#pragma once
// The program shows the messages of its library code (the settings store, the
// display database, the colour maths) in its own alert, App::DoAlert with OK
// only; a measurement worker that has one waits until the user has closed it.

namespace shell {

// Installed once the application object of Qt exists, before the first settings read.
void InstallMessageBoxHandler();

} // namespace shell
