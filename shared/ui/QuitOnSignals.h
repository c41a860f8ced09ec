#pragma once
// SIGTERM (what a logout sends) and SIGINT end a program through its own quit
// path, as its Quit command does: the signal handler only writes a byte, the
// event loop reads it and calls quit.

#include <functional>

namespace qui {

// The first thing a program does: from here on SIGTERM and SIGINT are taken in and
// kept for the quit path, also while the start waits (on a session bus that does
// not answer, say) before the application object exists. A write to a peer that
// has gone (SIGPIPE) fails instead of ending the program.
void catchQuitSignals();

// Once the application object exists; quit runs on the main thread once the event
// loop runs, for a signal that came before as well.
void quitOnSignals(std::function<void()> quit);

// True from the moment SIGTERM or SIGINT arrives, before the event loop has run
// the quit. A wait on the main thread ends at it: one that lets no events through
// would hold the quit back until it is over, and one that does would run on after
// the quit, with the program's end waiting behind it.
bool quitSignalled();

} // namespace qui
