#pragma once
// A window hidden and shown again comes back where it was. Some window managers
// hand a window they stop managing back to the screen at their frame's place, not
// at the window's own, and the toolkit takes that for the window's place: shown
// again, it would come back higher by the height of the title bar, each time it
// was hidden. The keeper notes each top-level window's place as it is hidden and
// puts it back there as it is shown, unless the program placed the window anew
// meanwhile (a window the user moves is moved while shown). Likewise a window
// shown while one manager hands over to another: where a manager leaving or
// coming moves it, it goes back where it stood as the managers changed.

class QObject;

namespace qui {

// Installs the keeper on the application once.
void installPlaceKeeper(QObject* application);

} // namespace qui
