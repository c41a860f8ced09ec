#pragma once
// SIGTERM (what a logout sends) and SIGINT end a program through its own quit
// path, as its Quit command does: the signal handler only writes a byte, the
// event loop reads it and calls quit.

#include <functional>

namespace qui {

// Once the application object exists; quit runs on the main thread.
void quitOnSignals(std::function<void()> quit);

} // namespace qui
