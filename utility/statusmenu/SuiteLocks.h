#pragma once
// Coordination with the suite's other programs through named system-wide
// mutexes: "QuelloC" while the main calibration program runs, "QuelloCTarsel"
// while the display-analysis program runs, and the utility's own "QuelloCBusy"
// while it uses the sensor. A probe takes the name without waiting and gives it
// back at once; it answers whether someone else holds it.

class UtilityApp;

namespace statusmenu {

bool MerloIsRunning(UtilityApp& app);
bool TarselIsRunning(UtilityApp& app);
void SaveMerloStatus(UtilityApp& app, bool running);
// Sets running to MerloIsRunning; true when that differs from the status saved
// at start-up (which stays as it was).
bool MerloStatusChanged(UtilityApp& app, bool& running);

// Takes "QuelloCBusy". When another holder has it, the utility tells the user
// "Tried to re-lock a busy Quello! Utility will now quit." and quits.
void DoMutexSetBusy(UtilityApp& app);
// Gives "QuelloCBusy" back when the utility holds it.
void DoMutexClearBusy(UtilityApp& app);

} // namespace statusmenu
