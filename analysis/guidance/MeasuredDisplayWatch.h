#pragma once
// The display a run measures, as the desktop showed it when the run began: the
// display services' display and the monitor of the X server that showed it. A
// display that goes while a test of the run is under way (its monitor unplugged
// or turned off, or no longer listed) stops that test as its Cancel would: the
// measured windows and the prompts go at once, so that nothing is shown or
// measured on another display, and the user is told which display went.

#include <QString>

namespace guidance {

// Begin Tests: the display under test (globals.gGamma, named as the main window's
// list showed it) and the monitor that shows it now.
void NoteMeasuredDisplay();
// Whether the display noted for the run in force has gone since. A run with none
// noted has the display under test noted now.
bool MeasuredDisplayGone();
// During a test, where the display has gone: the measured windows and the prompts
// hidden now, the run stopped, and the reason said once the step under way has run
// (StopTestAndSay). Answers whether it stopped the test.
bool StopIfMeasuredDisplayGone();
// What the user is told; name is the display's as the main window's list showed it.
QString DisplayGoneText(const QString& name);
// Judges the display at once whenever the toolkit hears of a screen removed, for
// the life of the application; installed once.
void WatchMeasuredDisplay();

} // namespace guidance
