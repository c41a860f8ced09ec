#pragma once
// The program's keys as the X server sends them. The server delivers a key to a
// window; the toolkit hands it to whichever of the program's windows has the
// keyboard focus by its own account, even where the server delivered it to another
// one. A key the server delivered to a window of the program that is no longer
// shown (one queued for a prompt that has gone, or sent to it by XSendEvent, as
// `xdotool key --window` and some assistive tools send keys) is meant for that
// window alone: handed on, it would answer the window shown since.
//
// A key held down is repeated by the server as a release and a press at one time;
// the toolkit marks such a press as a repeat only where it finds both in its queue
// at once, so on a busy program a repeat can look like a new press.

#include <cstdint>

namespace qwm {

// From now on keys for a window that is not shown go nowhere, and every key the
// server sends is kept track of for heldKeyRepeat. Once for the application, on
// the main thread; nothing where the program's windows are not X windows.
void watchKeys();

// Main thread: whether the key press with that key code (the toolkit's native scan
// code) and server time was the server's repeat of a key held down: it came while
// the key was down (within a second of its last press), or at the very time of
// the key's release. False for presses not watched (sent by XSendEvent, or
// without watchKeys).
bool heldKeyRepeat(std::uint32_t keycode, unsigned long time);

} // namespace qwm
