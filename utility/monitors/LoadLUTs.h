#pragma once
// Reloading the calibration curves of every calibrated display: the calibration
// plug-in assigns each display's current profile again, which loads the
// profile's curves into the display's gamma table.

#include "shared/displays/DisplayObject.h"

#include "platform/profile/ProfileServices.h"

#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace UtilityMonitors {

class HealthMonitors;

namespace LoadLUTs {

// Reloads the displays whose database record marks them as calibrated, then every
// other display with a profile the user chose (through the browser, say) whether
// or not the main calibration program ever recorded it, as the system's colour
// service puts every display profile in force at login, wake and display change.
// A profile chosen in the desktop's colour settings since is taken over first, and
// every display's profile is published to the desktop at the end. With report, each
// reload writes its lines to the status log between two separators.
void MyLoadAllLUTs(HealthMonitors& monitors, bool report);
// Says in the status log, and on stderr, each choice made in the desktop's colour
// settings that could not be taken over, and what the display keeps instead.
void SayRefusedChoices(HealthMonitors& monitors, const std::vector<qprofile::ProfileServices::RefusedChoice>& refused);
// Says in the status log, and on stderr, each chosen profile whose file is gone and
// what the display has in its place.
void SayLostChoices(HealthMonitors& monitors, const std::vector<qprofile::ProfileServices::LostChoice>& lost);
// Loads the chosen profile of each active display not in `reloaded` (UUIDs).
void LoadChosenProfiles(HealthMonitors& monitors, const std::set<std::string>& reloaded, bool report);
// Reloads one display: 0, or non-zero when the plug-in reported a failure (the
// status log then says so instead of reporting success). A display no longer
// connected answers 0, and the log says it is gone.
std::int64_t LoadOneLUT(HealthMonitors& monitors, DisplayInfo::DisplayObject& display, QString& message,
                        bool report);
// The per-display result hook; it shows nothing.
void DisplayStartupDialog(DisplayInfo::DisplayObject& display, const QString& message, std::int64_t status);
// Clearing the curves is left to the system; nothing to do.
void MyClearAllLUTs();

// The status-log text of a reload that failed.
QString ProfileNotLoadedText();
// The status-log text after a display's name when the display went away before or
// during its reload; no failure.
QString DisplayGoneText();

} // namespace LoadLUTs

} // namespace UtilityMonitors
