#pragma once
// What the window manager may offer for the program's windows. A fixed-size
// window (a prompt, an alert, the browser) cannot be maximised, and a dialog that
// says nothing about its buttons gets whatever its manager grants by default
// (kwin: minimise and maximise): so as each top-level window is shown, the
// manager is told the window's own choice, from its flags, and never maximise
// where the size is fixed.

namespace qui {

// Installs the hint keeper on the application, once.
void installWindowHints();

} // namespace qui
